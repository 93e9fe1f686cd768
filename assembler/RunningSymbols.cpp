/*
 * Keeps the names the code uses and the label positions while the passes run. A name gets a number
 * the first time it is met, and a numbered name keeps a cached index into the table. Between
 * BeginMoves and FinishMoves, the labels not yet passed wait in position order and share one
 * offset, Pending, which PositionOf adds to their stored positions. Each move first writes the
 * labels at or before its point into the table, then changes Pending for all the labels behind it.
 */
#include "assembler/RunningSymbols.h"

#include <algorithm>

std::uint32_t TRunningSymbols::PositionOf(std::size_t Index) const {
    const std::uint32_t Stored = Table.InOrder()[Index].Position;
    // A symbol defined after BeginMoves lies beyond Moves, so it keeps its stored position.
    return Index < Moves.size() && Moves[Index] ? static_cast<std::uint32_t>(Stored + Pending) : Stored;
}

std::int32_t TRunningSymbols::NameNumber(std::string_view Name) {
    if (const auto Found = Numbers.find(Name); Found != Numbers.end()) {
        return Found->second;
    }
    const auto Number = static_cast<std::int32_t>(Named.size());
    // The view points at the map's own key; unordered_map nodes stay put on rehash, so the view
    // stays valid until Clear.
    Named.push_back({Numbers.emplace(Name, Number).first->first});
    return Number;
}

TRunningSymbols::TLookup TRunningSymbols::Lookup(TSymbolRef Name) const {
    std::int32_t Number = Name.Number;
    if (Number < 0) {
        const auto Found = Numbers.find(Name.Name);
        // An unnumbered name that was never met is looked up by its text alone, with no number and
        // no label mark.
        if (Found == Numbers.end()) {
            return {Table.IndexOf(Name.Name), -1, false};
        }
        Number = Found->second;
    }
    TNamed& Entry = Named[static_cast<std::size_t>(Number)];
    const std::size_t TableSize = Table.InOrder().size();
    // A name not yet found is looked up again only when the table has grown since the last try; a
    // found index is kept.
    if (!Entry.Index && Entry.TableSizeSeen != TableSize) {
        Entry.Index = Table.IndexOf(Entry.Name);
        Entry.TableSizeSeen = TableSize;
    }
    return {Entry.Index, Number, Entry.Label};
}

std::optional<std::uint32_t> TRunningSymbols::LabelPosition(TSymbolRef Name) const {
    const std::optional<std::size_t> Index = Lookup(Name).Index;
    if (!Index || Table.InOrder()[*Index].Kind != TSymbolKind::Label) {
        return std::nullopt;
    }
    return PositionOf(*Index);
}

std::optional<std::uint32_t> TRunningSymbols::LabelPosition(std::int32_t Number) const {
    if (Number < 0) {
        return std::nullopt;
    }
    // The empty name is never read, because Lookup uses the number.
    return LabelPosition(TSymbolRef({}, Number));
}

std::optional<std::int32_t> TRunningSymbols::LabelStatement(TSymbolRef Name) const {
    const std::optional<std::size_t> Index = Lookup(Name).Index;
    if (!Index || Table.InOrder()[*Index].Kind != TSymbolKind::Label) {
        return std::nullopt;
    }
    return Table.InOrder()[*Index].Statement;
}

std::int32_t TRunningSymbols::LabelNumber(TSymbolRef Name) const {
    const TLookup Found = Lookup(Name);
    return Found.Label ? Found.Number : -1;
}

void TRunningSymbols::NoteLabelName(std::string_view Name) {
    Named[static_cast<std::size_t>(NameNumber(Name))].Label = true;
}

void TRunningSymbols::Clear() {
    Numbers.clear();
    Named.clear();
    Waiting.clear();
    Passed = 0;
    Moves.clear();
    Pending = 0;
}

void TRunningSymbols::BeginMoves() {
    // Writes out any offset a pass left pending before the waiting list is rebuilt.
    FinishMoves();
    const std::vector<TSymbol>& Symbols = Table.InOrder();
    Waiting.clear();
    for (std::size_t Index = 0; Index < Symbols.size(); ++Index) {
        if (Symbols[Index].Kind == TSymbolKind::Label) {
            Waiting.push_back(Index);
        }
    }
    // The stable sort keeps labels at equal positions in their order of definition.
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
        Text.append(Index == 0 ? "" : ";").append(Symbols[Index].Name).append(":");
        Text.append(Symbols[Index].Kind == TSymbolKind::Label ? std::to_string(PositionOf(Index)) : "a");
    }
    return Text;
}
