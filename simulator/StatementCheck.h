// What the simulated machine and its views know of a statement's instruction,
// decoded from its bytes in this one place: whether it calls, returns, repeats
// or is refused before it runs; and which bytes must never reach the
// emulator's decoder.
#pragma once

#include "foundation/Util.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct TInstructionFacts {
    bool Call = false;     // CALL rel32 or CALL r/m32
    bool Return = false;   // RET, RET n, RETF
    bool Repeated = false; // a REP or REPNE prefix: the emulator counts each element as an instruction
    // The message the statement is refused with (a user-mode Windows program
    // may not run it, or the simulator does not carry it out), or "" when it runs.
    std::string Refusal;
};

TInstructionFacts InstructionFactsOf(std::span<const std::uint8_t> Code);

// Offsets in Image at which decoding would meet an encoding that ends the
// process in Unicorn 2.0.1 (FF /3 and FF /5 with a register operand, with
// or without prefixes in front).
std::vector<std::uint32_t> UndecodableOffsets(const dByteArray& Image);
