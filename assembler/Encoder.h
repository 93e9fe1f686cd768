// The instruction encoder: fills a form's bit template from the operand
// entries and builds the statement's symbol reference for linker and simulator.
#pragma once

#include "assembler/Operands.h"
#include "assembler/Statement.h"
#include "foundation/Trees.h"

#include <cstdint>
#include <string>
#include <vector>

struct TEncoding {
    std::string Bits;      // the statement's bits, eight per byte in memory order
    std::string Reference; // "", "[a:name]", "[a:name;z:index]" or "[z:index]", for the log
    // The same typed: the symbol whose address stands behind the bits (the
    // linker writes it), and the label a jump goes to with its label index.
    std::string AddressSymbol;
    // An address inside the bits instead of behind them (mov x, 5; mov eax, [x+4]):
    // the byte offset of its four bytes, which hold AddressAddend, the constant
    // added to the symbol's address; -1 when the address stands behind the bits.
    std::int32_t AddressOffset = -1;
    std::int32_t AddressAddend = 0;
    std::string JumpLabel;
    std::int32_t JumpIndex = -1;
};

// Encodes the statement with the matched form's Template; State is the one the
// matcher left.
TEncoding EncodeStatement(const std::string& Template, const std::vector<TOperand>& Operands,
                          TStatementState& State, const TStatementContext& Context);
