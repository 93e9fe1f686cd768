/*
 * Loads libunicorn by the major version of the unicorn.h it is compiled with and fills one table
 * of function pointers. UnicornLibrary builds that table on its first call and returns the same
 * one after that.
 */
#include "simulator/UnicornLibrary.h"

#include "foundation/SharedLibrary.h"

#include <string>

namespace {

TUnicornLibrary Load() {
    const TSharedLibrary Library("libunicorn.so." + std::to_string(UC_API_MAJOR));
    TUnicornLibrary Unicorn;
// Each member is named as the function it holds.
#define BIND(Name) Library.Bind(Unicorn.Name, #Name)
    BIND(uc_open);
    BIND(uc_close);
    BIND(uc_strerror);
    BIND(uc_ctl);
    BIND(uc_mem_map);
    BIND(uc_mem_read);
    BIND(uc_mem_write);
    BIND(uc_reg_read);
    BIND(uc_reg_write);
    BIND(uc_hook_add);
    BIND(uc_hook_del);
    BIND(uc_emu_start);
    BIND(uc_emu_stop);
    BIND(uc_context_alloc);
    BIND(uc_context_save);
    BIND(uc_context_restore);
    BIND(uc_context_free);
#undef BIND
    return Unicorn;
}

} // namespace

const TUnicornLibrary& UnicornLibrary() {
    // Load runs once; if it throws, initialization is not finished and the next call tries again.
    static const TUnicornLibrary Unicorn = Load();
    return Unicorn;
}
