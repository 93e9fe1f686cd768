/*
 * libFuzzer entry point; each input goes to FuzzValues, and 0 is always returned.
 */
#include "fuzz/Values.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    FuzzValues(Data, Size);
    return 0;
}
