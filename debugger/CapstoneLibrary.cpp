/*
 * Resolves Capstone's functions once, from the shared library whose major version matches the
 * capstone.h built against, and hands out that same table on every later call.
 */
#include "debugger/CapstoneLibrary.h"

#include "foundation/SharedLibrary.h"

#include <string>

namespace {

TCapstoneLibrary Load() {
    const TSharedLibrary Library("libcapstone.so." + std::to_string(CS_API_MAJOR));
    TCapstoneLibrary Capstone;
// Each member is named as the function it holds.
#define BIND(Name) Library.Bind(Capstone.Name, #Name)
    BIND(cs_open);
    BIND(cs_close);
    BIND(cs_option);
    BIND(cs_disasm);
    BIND(cs_free);
    BIND(cs_regs_access);
#undef BIND
    return Capstone;
}

} // namespace

const TCapstoneLibrary& CapstoneLibrary() {
    // A function-local static is initialised on the first call only; if Load throws, the next call
    // tries again.
    static const TCapstoneLibrary Capstone = Load();
    return Capstone;
}
