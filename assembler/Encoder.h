// The instruction encoder: writes a statement's bytes from its form's compiled
// template and its operands, and records on the way the address field the
// linker fills and the label a jump goes to.
#pragma once

#include "assembler/InstructionTable.h"
#include "assembler/Operands.h"
#include "assembler/Statement.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Four bytes that hold a data symbol's or an import's address: at Offset of
// the statement's bytes, holding Addend (mov x, 5; mov eax, [x+4]), or behind
// them (Offset -1), where the linker has always appended an address.
struct TAddressFixup {
    std::string Symbol;
    std::int32_t Offset = -1;
    std::int32_t Addend = 0;
};

// The label a jump or call goes to (its index in the symbol table) and the
// index of the code entry behind it.
struct TJumpFixup {
    std::int32_t Label = -1;
    std::int32_t Index = -1;
};

struct TEncoding {
    TInstructionBytes Bytes;
    std::optional<TAddressFixup> Address;
    std::optional<TJumpFixup> Jump;
};

// A prefix word's template (rep) in front of its string instruction's.
TTemplate JoinTemplates(const TTemplate& Prefix, const TTemplate& Template);

// Encodes the statement with the matched form's Template; State is the one the
// matcher left.
TEncoding EncodeStatement(const TTemplate& Template, TOperands Operands, TStatementState& State,
                          const TStatementContext& Context);

// What the log shows of an encoding, appended to Text: its bytes as bits,
// eight per byte in memory order, and its fixups as "[a:name]",
// "[a:name;p:offset]", "[a:name;z:index]" or "[z:index]" (nothing without one).
void AppendBitText(std::string& Text, const TInstructionBytes& Bytes);
void AppendReferenceText(std::string& Text, const TEncoding& Encoding);
