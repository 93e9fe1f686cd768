// The operand parser: classifies one operand text into a typed operand, which
// the matcher and the encoder read; its operand entry, a small tree text such
// as r1[b:4;r:000], is rendered from it for the log.
#pragma once

#include "assembler/Expressions.h"
#include "assembler/Statement.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Index of Name (any case) in al,cl,dl,bl,ah,ch,dh,bh,ax,...,edi, or -1.
// The index gives the size (1 << index / 8) and the register number (index % 8).
int RegisterIndex(const std::string& Name);

// The lowest Count bits of Value as "0"/"1": groups of eight from the least
// significant end, least significant group first, each group most significant
// bit first; so whole bytes read in little-endian memory order.
std::string ToBitText(std::uint32_t Value, int Count);
// The same appended to Text.
void AppendBitText(std::string& Text, std::uint32_t Value, int Count);

// A memory operand through registers: [Base + Index * Scale + Displacement],
// plus a symbol's address when Symbol is set.
struct TMemoryAddress {
    int Base = -1;  // register number 0..7, -1 for none
    int Index = -1; // register number 0..7 except 4 (esp), -1 for none
    int Scale = 1;  // 1, 2, 4 or 8
    std::int64_t Displacement = 0;
    std::string Symbol;
};

// What kind of operand a text is; Rejected for one the parser refused.
enum class TOperandKind : std::uint8_t {
    Rejected,
    Register, // a register of 1, 2 or 4 bytes
    Constant, // a number
    Memory,   // memory through registers (or an absolute address)
    Symbol,   // a data name, an import or a code label, with a constant added
    Offset,   // the address of a data name, an import or a code label, with a constant added
};

struct TOperand {
    TOperandKind Kind = TOperandKind::Rejected;
    int Size = 0;           // bytes; 0 for memory that no size keyword sizes
    int Register = -1;      // Register: its number 0..7
    std::int64_t Value = 0; // Constant: the value as written; Symbol, Offset: the constant added to the address
    std::string Name;       // Symbol, Offset: the symbol
    TMemoryAddress Address; // Memory
    // Memory: byte, word or dword ptr stood before it; Symbol: so did a ptr,
    // or the symbol's declared type gave the size.
    bool SizeGiven = false;
    // The assembler's number for the symbol (TRunningSymbols::NameNumber),
    // given once the operand is parsed; -1 without one.
    std::int32_t SymbolNumber = -1;

    // The symbol the operand names (Name, or the address's symbol; empty for none).
    const std::string& SymbolName() const { return Kind == TOperandKind::Memory ? Address.Symbol : Name; }
    TSymbolRef SymbolRef() const { return {SymbolName(), SymbolNumber}; }
};

// A statement's operands, wherever they are kept.
using TOperands = std::span<const TOperand>;

// Appends the operand entry as the log shows it, a small tree text such as
// r1[b:4;r:000] for operand Number (from 1), to Text; nothing for a rejected operand.
void AppendOperandEntry(std::string& Text, const TOperand& Operand, std::size_t Number);

// The declared element size of a data symbol (db 1, dw 2, dd 4, dq 8) or an
// import (4), 0 for any other name.
using TDeclaredSize = std::function<int(const std::string& Name)>;
int NoDeclaredSize(const std::string& Name);

// The operand Text (trimmed). A rejected operand has the kind Rejected; why is reported.
TOperand ParseOperand(const std::string& Text, const TReportError& ReportError,
                      const TConstantLookup& Constants = NoConstant,
                      const TDeclaredSize& DeclaredSize = NoDeclaredSize);

// Splits a statement's operand text at the commas that stand outside quotes,
// brackets and parentheses; each item trimmed, a view into Text.
std::vector<std::string_view> SplitOperands(std::string_view Text);
