/*
 * libFuzzer entry point; each input goes to FuzzFileTreeLoading, and 0 is always returned.
 */
#include "fuzz/FileTreeLoading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    FuzzFileTreeLoading(Data, Size);
    return 0;
}
