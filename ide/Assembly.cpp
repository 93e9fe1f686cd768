/*
 * Runs one assembly over a shared snapshot of the lines and maps that snapshot's line numbers onto
 * the current text. AssembleLines stores the snapshot together with its result or exception and
 * the finish time. TLineMap::Between compares the snapshot with the current text once, and Now
 * then translates each reported line.
 */
#include "ide/Assembly.h"

#include "assembler/Assembler.h"

#include <algorithm>

std::shared_ptr<TAssembly> AssembleLines(std::shared_ptr<const TSourceLines> Lines,
                                         const std::string& FileName) {
    auto Assembly = std::make_shared<TAssembly>();
    // Keeping the snapshot in the assembly lets the result's line numbers keep referring to the
    // text they were made from.
    Assembly->Lines = std::move(Lines);
    try {
        Assembly->Result = TAssembler().Assemble(*Assembly->Lines, FileName);
    } catch (...) {
        // The window shows the failure as it shows every failed command.
        Assembly->Failure = std::current_exception();
    }
    // The time is stamped after a success and after a failure alike.
    Assembly->Finished = std::chrono::steady_clock::now();
    return Assembly;
}

TLineMap TLineMap::Between(const TSourceLines& Assembled, const TSourceLines& Now) {
    TLineMap Map;
    if (Assembled == Now)
        return Map;
    const std::size_t Shorter = std::min(Assembled.size(), Now.size());
    std::size_t Head = 0;
    while (Head < Shorter && Assembled[Head] == Now[Head])
        ++Head;
    std::size_t Tail = 0;
    while (Head + Tail < Shorter && Assembled[Assembled.size() - 1 - Tail] == Now[Now.size() - 1 - Tail])
        ++Tail;
    Map.FUnchanged = false;
    Map.EqualHead = static_cast<int>(Head);
    Map.EqualTailFrom = static_cast<int>(Assembled.size() - Tail);
    Map.Shift = static_cast<int>(Now.size()) - static_cast<int>(Assembled.size());
    return Map;
}

std::optional<int> TLineMap::Now(int AssembledLine) const {
    if (FUnchanged || AssembledLine < EqualHead)
        return AssembledLine;
    // A message may name the line behind the last one (a missing end); it moves with the end.
    if (AssembledLine >= EqualTailFrom)
        return AssembledLine + Shift;
    return std::nullopt;
}
