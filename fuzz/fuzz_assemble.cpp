/*
 * libFuzzer entry point; each input goes to FuzzAssemble, and 0 is always returned.
 */
#include "fuzz/Assemble.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    FuzzAssemble(Data, Size);
    return 0;
}
