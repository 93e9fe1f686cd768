/*
 * libFuzzer entry point; each input goes to FuzzTreeOperations, and 0 is always returned.
 */
#include "fuzz/TreeOperations.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    FuzzTreeOperations(Data, Size);
    return 0;
}
