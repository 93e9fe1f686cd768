// What "Schritt zurück" needs: for each of the last steps, what the step
// changed (registers, flags, EIP, the bytes of memory it overwrote, the
// stack included, how long the output was), never a copy of the machine.
// Holds a bounded number of steps; the oldest go first.
#pragma once

#include "foundation/Util.h"
#include "simulator/AsmDebug.h"

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

// Length bytes at Address as they were before the step; their old values lie one patch after the other in
// the record's OldBytes.
struct TMemoryPatch {
    std::uint32_t Address = 0;
    std::uint32_t Length = 0;
};

struct TStepRecord {
    TRegisters Registers{};
    std::uint32_t Flags = 0;
    std::uint32_t Eip = 0;
    std::vector<TMemoryPatch> Memory; // the stack included: it is memory
    dByteArray OldBytes;
    std::size_t OutputLength = 0;
    bool BeforeApiCall = false; // a run had stopped in front of the API call at EIP

    // Adds the old value of the byte at Address; a byte right behind the last one extends its patch.
    void AddOldByte(std::uint32_t Address, std::uint8_t Byte);
};

// The bytes whose old value a step's record holds already, one bit per byte
// of each 4 KiB page written: a run that writes the same variable millions of
// times notes it once, without an allocation per write.
class TNotedBytes {
public:
    // True when the byte at Address was not noted before; it is noted now.
    bool Note(std::uint32_t Address);
    void Clear() {
        Pages.clear();
        Last = nullptr;
    }

private:
    std::unordered_map<std::uint32_t, std::bitset<4096>> Pages;
    // The page noted in last, as writes come in runs: the map's entries stay where they are.
    std::bitset<4096>* Last = nullptr;
    std::uint32_t LastPage = 0;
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
