// Capstone's functions, taken from libcapstone when the first disassembly
// needs them: only the run checks and the simulation window decode
// instructions, and every other command of ombrixc would pay for mapping it
// at start.
#pragma once

#include <capstone/capstone.h>

// Named as in capstone.h.
struct TCapstoneLibrary {
    decltype(&::cs_open) cs_open;
    decltype(&::cs_close) cs_close;
    decltype(&::cs_option) cs_option;
    decltype(&::cs_disasm) cs_disasm;
    decltype(&::cs_free) cs_free;
    decltype(&::cs_regs_access) cs_regs_access;
};

// Loads the library built against (its major version is that of
// capstone.h) on the first call; throws ELibraryMissing when it is not there.
const TCapstoneLibrary& CapstoneLibrary();
