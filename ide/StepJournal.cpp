/*
 * Keeps a bounded journal of step records, newest last, and turns two snapshots of a memory range
 * into patches of the bytes that differ.
 */
#include "ide/StepJournal.h"

#include <algorithm>

void TStepJournal::Add(TStepRecord Record) {
    if (Capacity == 0)
        return;
    // When full, the oldest record goes, so the journal holds the last Capacity steps.
    if (Records.size() == Capacity)
        Records.pop_front();
    Records.push_back(std::move(Record));
}

std::optional<TStepRecord> TStepJournal::TakeLast() {
    if (Records.empty())
        return std::nullopt;
    TStepRecord Last = std::move(Records.back());
    Records.pop_back();
    return Last;
}

std::vector<TMemoryPatch> ChangedBytes(std::uint32_t Address, const dByteArray& Before, const dByteArray& After) {
    std::vector<TMemoryPatch> Patches;
    const std::size_t Size = std::min(Before.size(), After.size());
    for (std::size_t I = 0; I < Size;) {
        if (Before[I] == After[I]) {
            ++I;
            continue;
        }
        std::size_t End = I;
        while (End < Size && Before[End] != After[End])
            ++End;
        // Each patch holds the old bytes of one run of differing bytes: at Address 100, Before 01
        // 02 03 and After 01 09 08 give one patch at 101 holding 02 03.
        Patches.push_back({Address + static_cast<std::uint32_t>(I), {Before.begin() + I, Before.begin() + End}});
        I = End;
    }
    return Patches;
}
