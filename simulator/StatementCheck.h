// Which statements the simulated machine refuses before they run, and which
// bytes must never reach the emulator's decoder.
#pragma once

#include "foundation/Util.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The message a statement is refused with (a user-mode Windows program may
// not run it, or the simulator does not carry it out), or "" when it runs.
std::string RefusalOf(std::span<const std::uint8_t> Code);

// Offsets in Image at which decoding would meet an encoding that ends the
// process in Unicorn 2.0.1 (FF /3 and FF /5 with a register operand, with
// or without prefixes in front).
std::vector<std::uint32_t> UndecodableOffsets(const dByteArray& Image);
