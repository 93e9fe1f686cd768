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

class TRunningSymbols {
public:
    explicit TRunningSymbols(TSymbolTable& Table) : Table(Table) {}

    bool Exists(std::string_view Name) const { return Lookup(Name).Index.has_value(); }
    // Whether Name is declared as a label anywhere in the code. The names are
    // known before the first pass places the labels: a jump to a label further
    // down must know that it jumps to a label.
    bool IsLabelName(std::string_view Name) const { return LabelNumber(Name) >= 0; }
    void NoteLabelName(std::string Name);
    // Each label name noted gets a number, in the order noted: statements keep
    // the label they jump to as this number. -1 for a name that is no label.
    std::int32_t LabelNumber(std::string_view Name) const;
    // A label's position so far; none for data names, imports and unknown names.
    std::optional<std::uint32_t> LabelPosition(std::string_view Name) const;
    // The same for the label of a number; none for -1 and a label not placed yet.
    std::optional<std::uint32_t> LabelPosition(std::int32_t Number) const;
    // The index of the code entry a label stands in front of (see TAssembledProgram).
    std::optional<std::int32_t> LabelStatement(std::string_view Name) const;

    // Forgets the label names and moves of an earlier assembly (the table is new).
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
    // What the table and the label names hold for one name. Matching a
    // statement asks about the same name for every form it tries, so the last
    // answer is kept until another name is asked for or the table grows.
    struct TLookup {
        std::string Name;
        std::size_t TableSize = 0;
        std::optional<std::size_t> Index; // in the table's InOrder()
        std::int32_t LabelNumber = -1;
    };
    const TLookup& Lookup(std::string_view Name) const;
    mutable TLookup Last;
    mutable bool LastValid = false;

    std::uint32_t PositionOf(std::size_t Index) const;
    // Writes the next waiting label's position into the table; it moves no more.
    void SettleNextWaiting();

    TSymbolTable& Table;
    std::unordered_map<std::string, std::int32_t, TNameHash, std::equal_to<>> LabelNumbers;
    std::vector<std::string_view> LabelNames; // by number, views of LabelNumbers' keys
    std::vector<std::size_t> Waiting; // labels by position; those from Passed on still move
    std::size_t Passed = 0;
    std::vector<bool> Moves;          // per symbol: Pending applies to its position
    std::int64_t Pending = 0;
};
