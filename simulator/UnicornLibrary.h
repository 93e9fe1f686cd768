// Unicorn's functions, taken from libunicorn when the first engine opens:
// only simulating needs the emulator, and every other command of ombrixc
// would pay for mapping it at start.
#pragma once

#include <unicorn/unicorn.h>

// Named as in unicorn.h, so that its uc_ctl_* macros, which expand to a call
// of uc_ctl, work on the table too: Unicorn.uc_ctl_set_exits(...).
struct TUnicornLibrary {
    decltype(&::uc_open) uc_open;
    decltype(&::uc_close) uc_close;
    decltype(&::uc_strerror) uc_strerror;
    decltype(&::uc_ctl) uc_ctl;
    decltype(&::uc_mem_map) uc_mem_map;
    decltype(&::uc_mem_read) uc_mem_read;
    decltype(&::uc_mem_write) uc_mem_write;
    decltype(&::uc_reg_read) uc_reg_read;
    decltype(&::uc_reg_write) uc_reg_write;
    decltype(&::uc_hook_add) uc_hook_add;
    decltype(&::uc_hook_del) uc_hook_del;
    decltype(&::uc_emu_start) uc_emu_start;
    decltype(&::uc_emu_stop) uc_emu_stop;
    decltype(&::uc_context_alloc) uc_context_alloc;
    decltype(&::uc_context_save) uc_context_save;
    decltype(&::uc_context_restore) uc_context_restore;
    decltype(&::uc_context_free) uc_context_free;
};

// Loads the library built against (its major version is that of unicorn.h)
// on the first call; throws ELibraryMissing when it is not there.
const TUnicornLibrary& UnicornLibrary();
