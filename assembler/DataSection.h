// The value side of data definitions: names and value lists, independent of
// a running assembly.
#pragma once

#include <optional>
#include <string>

// At least one character; digits, A-Z, a-z, "_" and ÄÖÜßäöü (UTF-8); not
// starting with a digit; "_" alone is the anonymous name and not allowed.
bool IsValidSymbolName(const std::string& Name);

struct TDataValues {
    std::string Hex; // upper-case hex digits of all elements in memory order
    int Count = 0;   // number of elements
};

// Converts a value list such as 1, 2, 0FFh or "Hallo", 0 or #13#10 into
// elements of ElementSize bytes (1, 2, 4 or 8), little-endian; nothing when
// the list is malformed, a value does not fit, or a character has no
// Windows-1252 code.
std::optional<TDataValues> ConvertDataValues(const std::string& ValueList, int ElementSize);
