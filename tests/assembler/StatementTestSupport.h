// Shared by the operand, matcher and encoder tests: a statement's view of a
// running assembly with its own symbol table, label index and message record.
#pragma once

#include "assembler/InstructionTable.h"
#include "assembler/Operands.h"
#include "assembler/Statement.h"

#include <initializer_list>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// A symbol table from its text as the log shows it, "x:a;@ende:10": a name
// with "a" is a data name, one with a number a label at that position.
inline TSymbolTable SymbolTableFromText(const std::string& Text) {
    TSymbolTable Table;
    std::istringstream Entries(Text);
    for (std::string Entry; std::getline(Entries, Entry, ';');) {
        const std::size_t Colon = Entry.rfind(':');
        const std::string Name = Entry.substr(0, Colon);
        const std::string Value = Entry.substr(Colon + 1);
        Table.Add(Value == "a" ? TSymbol{Name, TSymbolKind::Data, 4, 0, -1}
                               : TSymbol{Name, TSymbolKind::Label, 0, static_cast<std::uint32_t>(std::stoul(Value)),
                                         static_cast<std::int32_t>(TAssembledProgram::StatementIndex(0))});
    }
    return Table;
}

// A line as the previous pass left it: a short jump (2 bytes) or a near one (5).
inline TStatementLayout PassedLayout(std::uint32_t Size, bool ShortJump) {
    TStatementLayout Layout;
    Layout.Size = Size;
    Layout.ShortJump = ShortJump;
    return Layout;
}

class TStatementFixture {
public:
    TSymbolTable Table;
    TRunningSymbols Symbols{Table};
    std::vector<std::string> Messages;

    // Symbols as the log shows them, e.g. "x:a;@ende:10".
    void SetSymbols(const std::string& Text) { Table = SymbolTableFromText(Text); }
    // The code entry each label stands in front of, e.g. {{"@ende", 3}}.
    void SetLabelTargets(std::initializer_list<std::pair<std::string, std::size_t>> Targets) {
        for (const auto& [Label, CodeIndex] : Targets) {
            Table.Find(Label)->Statement = static_cast<std::int32_t>(TAssembledProgram::StatementIndex(CodeIndex));
        }
    }

    TStatementContext Context(bool Simulate, std::uint32_t Start = 0,
                              const TStatementLayout* Previous = nullptr) {
        return {Simulate, Symbols, Start, Previous,
                [this](const std::string& Message) { Messages.push_back(Message); }};
    }

    // A combination as the table loader compiles it.
    static std::vector<TKeyword> Keywords(const std::string& Combination) {
        std::string Fault;
        std::optional<std::vector<TKeyword>> Compiled = CompileCombination(Combination, Fault);
        if (!Compiled) {
            throw std::invalid_argument(Fault);
        }
        return *Compiled;
    }

    // The operands of operand texts, parsed as the statement driver does.
    std::vector<TOperand> Operands(std::initializer_list<std::string> Texts) {
        std::vector<TOperand> Parsed;
        for (const std::string& Text : Texts) {
            Parsed.push_back(ParseOperand(Text, [this](const std::string& Message) { Messages.push_back(Message); }));
        }
        return Parsed;
    }
};
