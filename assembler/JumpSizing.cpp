/*
 * Plans the pass-2 layout of each statement from the first-pass layouts and the known label
 * positions. The statements are put in code order, and each jump with a usable short form and a
 * known label is linked to the statement its label stands in front of. Every such jump then starts
 * short; any whose one-byte displacement no longer reaches is set back to its first-pass size,
 * round after round, until a round changes nothing. Final starts come from the summed sizes, and
 * the layouts are stored by source line.
 */
#include "assembler/JumpSizing.h"


#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

TLineLayouts::TLineLayouts(std::initializer_list<std::pair<int, TStatementLayout>> ByLine) {
    for (const auto& [Line, Layout] : ByLine) {
        Set(Line, Layout);
    }
}

const TStatementLayout* TLineLayouts::Find(int Line) const {
    const auto Index = static_cast<std::size_t>(Line);
    // Negative lines, lines past the end and empty slots all give null; at() turns that null into
    // std::out_of_range.
    return Line >= 0 && Index < Layouts.size() && Layouts[Index] ? &*Layouts[Index] : nullptr;
}

const TStatementLayout& TLineLayouts::at(int Line) const {
    const TStatementLayout* Layout = Find(Line);
    if (Layout == nullptr) {
        throw std::out_of_range("no layout for line " + std::to_string(Line));
    }
    return *Layout;
}

void TLineLayouts::Set(int Line, const TStatementLayout& Layout) {
    const auto Index = static_cast<std::size_t>(Line);
    if (Index >= Layouts.size()) {
        // Growing fills the skipped lines with empty optionals, so Find reports no layout for
        // them.
        Layouts.resize(Index + 1);
    }
    Layouts[Index] = Layout;
}

namespace {

struct TPlannedStatement {
    int Line = 0;
    TStatementLayout Layout;
    std::size_t Target = 0; // index of the statement the label stands in front of
    bool HasTarget = false;
    std::uint32_t NearSize = 0; // the jump's size in the first pass
};

std::vector<TPlannedStatement> InCodeOrder(const TLineLayouts& FirstPass) {
    std::vector<TPlannedStatement> Statements;
    const std::vector<std::optional<TStatementLayout>>& ByLine = FirstPass.ByLine();
    for (std::size_t Line = 0; Line < ByLine.size(); ++Line) {
        if (ByLine[Line]) {
            Statements.push_back({static_cast<int>(Line), *ByLine[Line]});
        }
    }
    // FindTargets searches this list by halving on Start, so it must be sorted by start position.
    std::sort(Statements.begin(), Statements.end(),
              [](const TPlannedStatement& A, const TPlannedStatement& B) {
                  return A.Layout.Start < B.Layout.Start;
              });
    return Statements;
}

// A label at position P stands in front of the first statement starting at P or later.
void FindTargets(std::vector<TPlannedStatement>& Statements, const TRunningSymbols& Symbols) {
    for (TPlannedStatement& Statement : Statements) {
        // A ShortSize of 0 means the form has no short jump; a short size above the first-pass
        // size could not make anything smaller.
        if (Statement.Layout.ShortSize == 0 || Statement.Layout.ShortSize > Statement.Layout.Size) {
            continue;
        }
        const std::optional<std::uint32_t> Label = Symbols.LabelPosition(Statement.Layout.Label);
        if (!Label) {
            continue;
        }
        const std::uint32_t Position = *Label;
        // The statements are in code order, so the first one at or behind the label is found by halving.
        const auto Behind =
            std::partition_point(Statements.begin(), Statements.end(), [&](const TPlannedStatement& Other) {
                return Other.Layout.Start < Position;
            });
        // Target equals Statements.size() when the label lies behind every statement; Starts has
        // one extra entry for that end position.
        Statement.Target = static_cast<std::size_t>(Behind - Statements.begin());
        Statement.HasTarget = true;
    }
}

std::vector<std::int64_t> Starts(const std::vector<TPlannedStatement>& Statements) {
    // Result[i] is the start of statement i counted from 0, with the total size in the last entry:
    // sizes 2, 5, 2 give 0, 2, 7, 9.
    std::vector<std::int64_t> Result(Statements.size() + 1, 0);
    for (std::size_t Index = 0; Index < Statements.size(); ++Index) {
        Result[Index + 1] = Result[Index] + Statements[Index].Layout.Size;
    }
    return Result;
}

// Whether statement Index, made short, reaches its label with the sizes so far.
bool ReachesShort(const std::vector<TPlannedStatement>& Statements, const std::vector<std::int64_t>& Start,
                  std::size_t Index) {
    const TStatementLayout& Layout = Statements[Index].Layout;
    std::int64_t Label = Start[Statements[Index].Target];
    if (Statements[Index].Target > Index) {
        // While the jump is already short, Size equals ShortSize and nothing is taken off.
        Label -= static_cast<std::int64_t>(Layout.Size) - Layout.ShortSize;
    }
    // The displacement counts from the end of the short instruction: a jump starting at 10 with
    // short size 2 and a label at 5 gives 5 - 12 = -7.
    const std::int64_t Displacement = Label - (Start[Index] + Layout.ShortSize);
    return Displacement >= -128 && Displacement <= 127;
}

} // namespace

TLineLayouts PlanJumpSizes(const TLineLayouts& FirstPass, const TRunningSymbols& Symbols) {
    std::vector<TPlannedStatement> Statements = InCodeOrder(FirstPass);
    FindTargets(Statements, Symbols);
    for (TPlannedStatement& Statement : Statements) {
        if (Statement.HasTarget) {
            // NearSize keeps the first-pass size so that the jump can take it back if the short
            // form does not reach.
            Statement.NearSize = Statement.Layout.Size;
            Statement.Layout.ShortJump = true;
            Statement.Layout.Size = Statement.Layout.ShortSize;
        }
    }
    // A round without a change has checked every short jump against the final sizes.
    for (bool Changed = true; Changed;) {
        Changed = false;
        // Starts are recomputed each round because a jump that grows moves every statement after
        // it. A jump only ever grows back once, so the rounds end.
        const std::vector<std::int64_t> Start = Starts(Statements);
        for (std::size_t Index = 0; Index < Statements.size(); ++Index) {
            TPlannedStatement& Statement = Statements[Index];
            if (Statement.Layout.ShortJump && Statement.HasTarget &&
                !ReachesShort(Statements, Start, Index)) {
                Statement.Layout.ShortJump = false;
                Statement.Layout.Size = Statement.NearSize;
                Changed = true;
            }
        }
    }
    TLineLayouts Plan;
    Plan.Reserve(FirstPass.ByLine().size());
    const std::vector<std::int64_t> Start = Starts(Statements);
    for (std::size_t Index = 0; Index < Statements.size(); ++Index) {
        // The plan's starts count from 0, not from the first statement's first-pass start.
        Statements[Index].Layout.Start = static_cast<std::uint32_t>(Start[Index]);
        Plan.Set(Statements[Index].Line, Statements[Index].Layout);
    }
    return Plan;
}
