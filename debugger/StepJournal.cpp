#include "debugger/StepJournal.h"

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

