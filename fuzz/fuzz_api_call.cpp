/*
 * libFuzzer entry point; each input goes to FuzzApiCall, and 0 is always returned.
 */
#include "fuzz/ApiCall.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    FuzzApiCall(Data, Size);
    return 0;
}
