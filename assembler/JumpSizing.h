// Jump sizing between the first two passes: which jumps can take their short
// form once every label of the program is known.
#pragma once

#include "assembler/Statement.h"
#include "assembler/RunningSymbols.h"

#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

// The layout of each statement of a pass, by its source line (from 0); none
// for a line without a statement or whose statement failed.
class TLineLayouts {
public:
    TLineLayouts() = default;
    TLineLayouts(std::initializer_list<std::pair<int, TStatementLayout>> ByLine);

    const TStatementLayout* Find(int Line) const;
    // The layout of a line that has one (std::out_of_range otherwise).
    const TStatementLayout& at(int Line) const;
    void Set(int Line, const TStatementLayout& Layout);
    // Room for the lines of a program with LineCount lines.
    void Reserve(std::size_t LineCount) { Layouts.reserve(LineCount); }
    void clear() { Layouts.clear(); }
    const std::vector<std::optional<TStatementLayout>>& ByLine() const { return Layouts; }

private:
    std::vector<std::optional<TStatementLayout>> Layouts;
};

// From the statements of the first pass and the label
// positions it left in Symbols, the layout every statement should take in
// pass 2. Every jump with a short form and a known label starts short; a jump
// whose one-byte displacement does not reach its label takes its first-pass
// size again, until none changes. The first pass counted every jump at its
// largest, so no statement of the plan is larger than in pass 1, and every
// short jump of the plan reaches with the plan's final sizes.
TLineLayouts PlanJumpSizes(const TLineLayouts& FirstPass, const TRunningSymbols& Symbols);
