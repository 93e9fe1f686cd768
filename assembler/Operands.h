// The operand parser: classifies one operand text into a typed operand. Its
// operand entry, a small tree text such as r1[b:4;r:000], is what the log shows.
#pragma once

#include "assembler/Expressions.h"
#include "assembler/Statement.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Index of Name (any case) in al,cl,dl,bl,ah,ch,dh,bh,ax,...,edi, or -1.
// The index gives the size (1 << index / 8) and the register number (index % 8).
int RegisterIndex(const std::string& Name);

// The lowest Count bits of Value as "0"/"1": groups of eight from the least
// significant end, least significant group first, each group most significant
// bit first; so whole bytes read in little-endian memory order.
std::string ToBitText(std::uint32_t Value, int Count);

// A memory operand through registers: [Base + Index * Scale + Displacement],
// plus a symbol's address when Symbol is set.
struct TMemoryAddress {
    int Base = -1;  // register number 0..7, -1 for none
    int Index = -1; // register number 0..7 except 4 (esp), -1 for none
    int Scale = 1;  // 1, 2, 4 or 8
    std::int64_t Displacement = 0;
    std::string Symbol;
};

struct TOperand {
    // r register, c constant, m memory through registers (or an absolute
    // address), s symbol (a data name, an import or a code label), o offset of
    // a symbol; 0 for an operand that was rejected.
    char Class = 0;
    int Size = 0;           // bytes; 0 for memory that no size keyword sizes
    std::string Register;   // r: register number as three bits
    std::string Constant;   // c: the value's bit text in Size bytes
    std::int64_t Value = 0; // c: the value as written; s, o: the constant added to the address
    std::string Name;       // s, o: the symbol
    TMemoryAddress Address; // m
    // m: byte, word or dword ptr stood before it; s: so did a ptr, or the
    // symbol's declared type gave the size.
    bool SizeGiven = false;
    std::string Entry;      // the operand entry, as the log shows it
};

// The declared element size of a data symbol (db 1, dw 2, dd 4, dq 8) or an
// import (4), 0 for any other name.
using TDeclaredSize = std::function<int(const std::string& Name)>;
int NoDeclaredSize(const std::string& Name);

// The operand Text (trimmed) in operand position Number ("1", "2", ...). A
// rejected operand has Class 0 and an empty Entry; why is reported.
TOperand ParseOperand(const std::string& Text, const std::string& Number, const TReportError& ReportError,
                      const TConstantLookup& Constants = NoConstant,
                      const TDeclaredSize& DeclaredSize = NoDeclaredSize);

// Splits a statement's operand text at the commas that stand outside quotes,
// brackets and parentheses; each item trimmed.
std::vector<std::string> SplitOperands(const std::string& Text);
