// Text is UTF-8 inside Ombrix; files written on Windows arrive as Windows-1252,
// and the programs Ombrix builds call the ANSI functions, so string data
// leaves as Windows-1252.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

bool IsValidUtf8(std::string_view Text);
std::string Windows1252ToUtf8(std::string_view Text);
// Text as read from a file: kept when it is UTF-8 (a leading byte-order mark dropped),
// converted from UTF-16 when it starts with that byte-order mark (a unit that is no
// character becomes U+FFFD), converted from Windows-1252 otherwise.
std::string DecodeFileText(std::string_view Bytes);

// The first line (0-based) of decoded text that holds a character no text file
// has (NUL, control characters other than tab, form feed, vertical tab and
// carriage return), with a German message naming the problem (free of the
// tree delimiters, so that it can stand in an error list).
struct TNonTextLine {
    std::size_t Line = 0;
    std::string Message;
};
std::optional<TNonTextLine> FindNonTextLine(const std::vector<std::string>& Lines);
// Windows-1252 bytes of UTF-8 text, or nothing when a character has no code there.
std::optional<std::string> Utf8ToWindows1252(std::string_view Text);
// The first character of UTF-8 Text (as UTF-8) that has no Windows-1252 code,
// or nothing when every character has one.
std::optional<std::string> FirstCharacterOutsideWindows1252(std::string_view Text);
