/*
 * Builds step records of overwritten bytes packed into runs, notes which bytes a step saved
 * already, and keeps a bounded queue of records that drops the oldest.
 */
#include "debugger/StepJournal.h"

void TStepRecord::AddOldByte(std::uint32_t Address, std::uint8_t Byte) {
    // Addresses 10h, 11h, 20h give patches (10h, 2) and (20h, 1).
    if (Memory.empty() || Memory.back().Address + Memory.back().Length != Address)
        Memory.push_back({Address, 0});
    ++Memory.back().Length;
    OldBytes.push_back(Byte);
}

bool TNotedBytes::Note(std::uint32_t Address) {
    if (!Last || LastPage != Address / 4096) {
        LastPage = Address / 4096;
        // The pointer stays valid, as inserting into an unordered_map does not move its elements.
        Last = &Pages[LastPage];
    }
    if (Last->test(Address % 4096))
        return false;
    Last->set(Address % 4096);
    return true;
}

void TStepJournal::Add(TStepRecord Record) {
    if (Capacity == 0)
        return;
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

