// Shared by the operand, matcher and encoder tests: a statement's view of a
// running assembly with its own symbol table, label index and message record.
#pragma once

#include "assembler/Operands.h"
#include "assembler/Statement.h"
#include "foundation/Trees.h"

#include <initializer_list>
#include <string>
#include <vector>

// A line as the previous pass left it: a short jump (2 bytes) or a near one (5).
inline TStatementLayout PassedLayout(std::uint32_t Size, bool ShortJump) {
    TStatementLayout Layout;
    Layout.Size = Size;
    Layout.ShortJump = ShortJump;
    return Layout;
}

class TStatementFixture {
public:
    TTree Symbols;
    TTree LabelIndex;
    std::vector<std::string> Messages;

    // Symbols as tree contents, e.g. "x:a;@ende:10".
    void SetSymbols(const std::string& Contents) { Symbols.SetContents(Contents); }
    void SetLabelIndex(const std::string& Contents) { LabelIndex.SetContents(Contents); }

    TStatementContext Context(bool Simulate, std::uint32_t Start = 0,
                              const TStatementLayout* Previous = nullptr) {
        Symbols.Reset();
        LabelIndex.Reset();
        return {Simulate, Symbols,  LabelIndex,
                Start,    Previous, [this](const std::string& Message) { Messages.push_back(Message); }};
    }

    // The operands of operand texts, parsed as the statement driver does.
    std::vector<TOperand> Operands(std::initializer_list<std::string> Texts) {
        std::vector<TOperand> Parsed;
        for (const std::string& Text : Texts) {
            Parsed.push_back(ParseOperand(Text, std::to_string(Parsed.size() + 1),
                                          [this](const std::string& Message) { Messages.push_back(Message); }));
        }
        return Parsed;
    }
};
