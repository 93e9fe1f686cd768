// The program's symbol table as the passes over the code see it. Labels get
// their positions in the first pass; in the later passes a statement that
// changes its size moves every label behind it. A pass meets its statements at
// rising positions, so a label that one move leaves in place is never moved
// again in that pass, and the labels still to be moved keep their order: they
// wait in position order and share one pending offset. A move therefore costs
// only the labels it passes, not the whole table.
#pragma once

#include "assembler/AssemblyResult.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A name as the code uses it, and the number TRunningSymbols::NameNumber gave
// it: a numbered name is found without hashing its text, which matters in
// passes that ask about every statement's symbol. -1: looked up by its text.
struct TSymbolRef {
    TSymbolRef(std::string_view Name, std::int32_t Number = -1) : Name(Name), Number(Number) {}
    TSymbolRef(const std::string& Name) : Name(Name) {}
    TSymbolRef(const char* Name) : Name(Name) {}

    std::string_view Name;
    std::int32_t Number = -1;
};

class TRunningSymbols {
public:
    explicit TRunningSymbols(TSymbolTable& Table) : Table(Table) {}

    // The number of Name, given when the name is first met; the same name
    // always gets the same number, until Clear.
    std::int32_t NameNumber(std::string_view Name);

    bool Exists(TSymbolRef Name) const { return Lookup(Name).Index.has_value(); }
    // Name's index in the table's InOrder(), once it is defined.
    std::optional<std::size_t> IndexOf(TSymbolRef Name) const { return Lookup(Name).Index; }
    // Whether Name is declared as a label anywhere in the code. The names are
    // known before the first pass places the labels: a jump to a label further
    // down must know that it jumps to a label.
    bool IsLabelName(TSymbolRef Name) const { return LabelNumber(Name) >= 0; }
    void NoteLabelName(std::string_view Name);
    // The number of a name noted as a label (NameNumber), -1 for any other:
    // statements keep the label they jump to as this number.
    std::int32_t LabelNumber(TSymbolRef Name) const;
    // A label's position so far; none for data names, imports and unknown names.
    std::optional<std::uint32_t> LabelPosition(TSymbolRef Name) const;
    // The same for the name of a number; none for -1.
    std::optional<std::uint32_t> LabelPosition(std::int32_t Number) const;
    // The index of the code entry a label stands in front of (see TAssembledProgram).
    std::optional<std::int32_t> LabelStatement(TSymbolRef Name) const;

    // Forgets the names and moves of an earlier assembly (the table is new).
    void Clear();
    // Starts the moves of a pass: every label waits to be moved.
    void BeginMoves();
    // Moves every label whose position is greater than After by Delta bytes.
    // After must not fall below the After of an earlier move since BeginMoves.
    void MoveLabelsBehind(std::uint32_t After, std::int64_t Delta);
    // Writes the pending offset into the labels' positions: the table then
    // holds the positions the pass left.
    void FinishMoves();

    // "name:value;..." in the order of definition, a label's value being its
    // position and that of a data name or import "a", as the log shows them.
    std::string Text() const;

private:
    // What the table and the label names hold for one name.
    struct TLookup {
        std::optional<std::size_t> Index; // in the table's InOrder()
        std::int32_t Number = -1;          // NameNumber, when the name has one
        bool Label = false;                // noted as a label
    };
    TLookup Lookup(TSymbolRef Name) const;
    // A numbered name: its text (a view of its key in Numbers), whether it
    // is a label, and its place in the table as last looked up there. The
    // table only grows while the labels are placed, so an index found stays
    // right, and a name not found is looked for again only once the table has grown.
    struct TNamed {
        std::string_view Name;
        bool Label = false;
        std::optional<std::size_t> Index;
        std::size_t TableSizeSeen = NotLookedFor; // the table's size when Index was last looked for
    };
    static constexpr std::size_t NotLookedFor = ~std::size_t{0};
    std::unordered_map<std::string, std::int32_t, TNameHash, std::equal_to<>> Numbers;
    mutable std::vector<TNamed> Named; // by number

    std::uint32_t PositionOf(std::size_t Index) const;
    // Writes the next waiting label's position into the table; it moves no more.
    void SettleNextWaiting();

    TSymbolTable& Table;
    std::vector<std::size_t> Waiting; // labels by position; those from Passed on still move
    std::size_t Passed = 0;
    std::vector<bool> Moves;          // per symbol: Pending applies to its position
    std::int64_t Pending = 0;
};
