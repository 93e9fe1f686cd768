// A return value the user types for a simulated API call, read the same in
// the desktop program and in the terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

// The caption of the box that asks for an API call's return value (EAX).
inline constexpr std::string_view ReturnValueCaption = "Rückgabewert";

// The entry as a 32-bit value: decimal, negative, with the radix suffix of
// the language (0FFh, 101b, 17o, 12d) or as the disassembly shows it (0xff);
// otherwise the German reason why it is none.
std::variant<std::uint32_t, std::string> ParseReturnValue(std::string_view Entry);

// The value as the simulator's return-value box takes it: a literal of the
// language, "0FFFFFFFFh".
std::string ReturnValueLiteral(std::uint32_t Value);
