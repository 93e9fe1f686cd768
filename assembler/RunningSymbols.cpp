#include "assembler/RunningSymbols.h"

#include <algorithm>

std::uint32_t TRunningSymbols::PositionOf(std::size_t Index) const {
    const std::uint32_t Stored = Table.InOrder()[Index].Position;
    return Index < Moves.size() && Moves[Index] ? static_cast<std::uint32_t>(Stored + Pending) : Stored;
}

const TRunningSymbols::TLookup& TRunningSymbols::Lookup(std::string_view Name) const {
    const std::size_t TableSize = Table.InOrder().size();
    if (!LastValid || Last.TableSize != TableSize || Last.Name != Name) {
        Last.Name.assign(Name);
        Last.TableSize = TableSize;
        Last.Index = Table.IndexOf(Name);
        const auto Found = LabelNumbers.find(Name);
        Last.LabelNumber = Found == LabelNumbers.end() ? -1 : Found->second;
        LastValid = true;
    }
    return Last;
}

std::optional<std::uint32_t> TRunningSymbols::LabelPosition(std::string_view Name) const {
    const std::optional<std::size_t> Index = Lookup(Name).Index;
    if (!Index || Table.InOrder()[*Index].Kind != TSymbolKind::Label) {
        return std::nullopt;
    }
    return PositionOf(*Index);
}

std::optional<std::int32_t> TRunningSymbols::LabelStatement(std::string_view Name) const {
    const std::optional<std::size_t> Index = Lookup(Name).Index;
    if (!Index || Table.InOrder()[*Index].Kind != TSymbolKind::Label) {
        return std::nullopt;
    }
    return Table.InOrder()[*Index].Statement;
}

std::optional<std::uint32_t> TRunningSymbols::LabelPosition(std::int32_t Number) const {
    if (Number < 0) {
        return std::nullopt;
    }
    return LabelPosition(LabelNames[static_cast<std::size_t>(Number)]);
}

std::int32_t TRunningSymbols::LabelNumber(std::string_view Name) const {
    return Lookup(Name).LabelNumber;
}

void TRunningSymbols::NoteLabelName(std::string Name) {
    LastValid = false;
    const auto [Entry, Added] = LabelNumbers.try_emplace(std::move(Name), static_cast<std::int32_t>(LabelNames.size()));
    if (Added) {
        LabelNames.push_back(Entry->first);
    }
}

void TRunningSymbols::Clear() {
    LastValid = false;
    LabelNumbers.clear();
    LabelNames.clear();
    Waiting.clear();
    Passed = 0;
    Moves.clear();
    Pending = 0;
}

void TRunningSymbols::BeginMoves() {
    FinishMoves();
    const std::vector<TSymbol>& Symbols = Table.InOrder();
    Waiting.clear();
    for (std::size_t Index = 0; Index < Symbols.size(); ++Index) {
        if (Symbols[Index].Kind == TSymbolKind::Label) {
            Waiting.push_back(Index);
        }
    }
    std::stable_sort(Waiting.begin(), Waiting.end(), [&](std::size_t A, std::size_t B) {
        return Symbols[A].Position < Symbols[B].Position;
    });
    Passed = 0;
    Moves.assign(Symbols.size(), false);
    for (const std::size_t Index : Waiting) {
        Moves[Index] = true;
    }
}

void TRunningSymbols::SettleNextWaiting() {
    const std::size_t Index = Waiting[Passed++];
    Table.At(Index).Position = PositionOf(Index);
    Moves[Index] = false;
}

void TRunningSymbols::MoveLabelsBehind(std::uint32_t After, std::int64_t Delta) {
    // The labels at or before After stay where they are for the rest of the pass.
    while (Passed < Waiting.size() && PositionOf(Waiting[Passed]) <= After) {
        SettleNextWaiting();
    }
    Pending += Delta;
}

void TRunningSymbols::FinishMoves() {
    while (Passed < Waiting.size()) {
        SettleNextWaiting();
    }
    Pending = 0;
}

std::string TRunningSymbols::Text() const {
    std::string Text;
    const std::vector<TSymbol>& Symbols = Table.InOrder();
    for (std::size_t Index = 0; Index < Symbols.size(); ++Index) {
        Text += (Index == 0 ? "" : ";") + Symbols[Index].Name + ":" +
                (Symbols[Index].Kind == TSymbolKind::Label ? std::to_string(PositionOf(Index)) : "a");
    }
    return Text;
}
