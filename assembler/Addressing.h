// The bytes that address a memory operand, as IA-32 encodes them and GNU as
// chooses them: the mode and r/m fields of the ModRM byte, then a SIB byte and
// a displacement where the address needs them.
#pragma once

#include "assembler/Operands.h"
#include "assembler/Statement.h"

struct TAddressEncoding {
    int Mode = 0;             // the mod field, 0..3
    int RegisterOrMemory = 0; // the r/m field, 0..7
    TInstructionBytes AfterModRm; // the SIB byte and the displacement
    // Byte offset, within AfterModRm, of the four displacement bytes that
    // hold a symbol's address (its constant part until the linker adds the
    // address); -1 without a symbol.
    int SymbolOffset = -1;
};

// Mode 00 without displacement, 01 with a byte (-128..127), 10 with four;
// EBP as base always has a displacement, ESP as base and any index need a SIB
// byte, an address without base register a four-byte displacement (mode 00,
// r/m 101, or SIB base 101). A symbol always takes four bytes.
TAddressEncoding EncodeAddress(const TMemoryAddress& Address);
