// The value side of data definitions: names and value lists, independent of
// a running assembly.
#pragma once

#include "assembler/Expressions.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// At least one character; digits, A-Z, a-z, "_" and ÄÖÜßäöü (UTF-8); not
// starting with a digit; "_" alone is the anonymous name and not allowed.
bool IsValidSymbolName(const std::string& Name);

// The most bytes one definition writes out element by element; a larger area
// is written as "n dup(...)" alone on its line, which is kept as a repetition.
constexpr std::uint64_t MaxWrittenDataBytes = 0x1000000;

// A code label in a value list (dd @a): the linker writes its address into
// the four bytes at Offset.
struct TDataReference {
    std::uint64_t Offset = 0;
    std::string Label;
};

struct TDataValues {
    std::string Hex;          // upper-case hex digits of the elements in memory order
    std::uint64_t Repeat = 1; // Hex stands this many times (a list of one "n dup(...)")
    bool Reserved = false;    // only "?": nothing written, Size bytes reserved
    std::uint64_t Size = 0;   // bytes in all
    std::string Error;        // German message when the list is refused; then the rest is void
    std::string UnknownName;  // a name that was no constant, when that made the list invalid
    std::vector<TDataReference> References; // offsets from the first byte; never in a kept repetition
};

// Whether a name in a double-word list may be a code label (one further down
// is not known yet); the assembler confirms that it is one once the labels are placed.
using TMayBeLabel = std::function<bool(const std::string& Name)>;
bool NoLabel(const std::string& Name);

// The message for an expression whose value depends on where the data lies.
std::string AddressIsNoNumber(const std::string& Expression);

// Converts a value list such as 1, -2, 'A', 0FFh, LEN*2, "Hallo", 0, #13#10 or
// 12 dup(0) into elements of ElementSize bytes (1, 2, 4 or 8), little-endian.
// A value must fit the element, read signed or unsigned; a character needs a
// Windows-1252 code. A double word may be a code label, alone or after
// OFFSET: a reference with four zero bytes.
TDataValues ConvertDataValues(const std::string& ValueList, int ElementSize,
                              const TConstantLookup& Constants = NoConstant, const TMayBeLabel& MayBeLabel = NoLabel);
