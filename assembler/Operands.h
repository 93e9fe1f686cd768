// The operand parser: classifies one operand text into an operand entry, a
// small tree such as r1[b:4;r:000] that the matcher and the encoder read.
#pragma once

#include "assembler/Statement.h"
#include "foundation/Trees.h"

#include <cstdint>
#include <string>
#include <vector>

// Index of Name (any case) in al,cl,dl,bl,ah,ch,dh,bh,ax,...,edi, or -1.
// The index gives the size (1 << index / 8) and the register number (index % 8).
int RegisterIndex(const std::string& Name);

// The lowest Count bits of Value as "0"/"1": groups of eight from the least
// significant end, least significant group first, each group most significant
// bit first; so whole bytes read in little-endian memory order.
std::string ToBitText(std::uint32_t Value, int Count);

// The operand entry of Text (trimmed) in operand position Number ("1" or "2"),
// or an empty tree after reporting why the operand is not usable.
TTree ParseOperand(const std::string& Text, const std::string& Number, const TReportError& ReportError);

// One operand entry read back: the class letter (r, c, m, s, o) and its fields.
struct TOperand {
    char Class = 0;
    int Size = 0;         // "b"
    std::string Register; // "r", three bits
    std::string Constant; // "c", bit text
    std::string Name;     // "a", symbol name
};

// The operand entries of a statement's operand tree, in operand order. Read by
// position, so two operands of the same class (enter 8, 0) stay apart.
std::vector<TOperand> ReadOperands(TTree& OperandTree);
