/*
 * libFuzzer entry point; each input goes to FuzzDifferential, and 0 is always returned.
 */
#include "fuzz/GeneratedProgram.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    FuzzDifferential(Data, Size);
    return 0;
}
