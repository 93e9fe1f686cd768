/*
 * libFuzzer entry point; each input goes to FuzzExecuteStatements, and 0 is always returned.
 */
#include "fuzz/Execute.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    FuzzExecuteStatements(Data, Size);
    return 0;
}
