// What "Schritt zurück" needs: for each of the last steps, what the step
// changed (registers, flags, EIP, the bytes of memory it overwrote, the
// stack included, how long the output was), never a copy of the machine.
// Holds a bounded number of steps; the oldest go first.
#pragma once

#include "foundation/Util.h"
#include "simulator/AsmDebug.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

struct TMemoryPatch {
    std::uint32_t Address = 0;
    dByteArray OldBytes;
};

struct TStepRecord {
    TRegisters Registers{};
    std::uint32_t Flags = 0;
    std::uint32_t Eip = 0;
    std::vector<TMemoryPatch> Memory; // the stack included: it is memory
    std::size_t OutputLength = 0;
    bool BeforeApiCall = false; // a run had stopped in front of the API call at EIP
};

class TStepJournal {
public:
    static constexpr std::size_t DefaultCapacity = 10000;

    explicit TStepJournal(std::size_t Capacity = DefaultCapacity) : Capacity(Capacity) {}

    void Add(TStepRecord Record);
    // The latest step's record, taken out of the journal; nothing when it is empty.
    std::optional<TStepRecord> TakeLast();
    std::size_t Count() const { return Records.size(); }
    void Clear() { Records.clear(); }

private:
    std::size_t Capacity;
    std::deque<TStepRecord> Records;
};
