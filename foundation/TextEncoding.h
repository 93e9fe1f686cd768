// Text is UTF-8 inside Ombrix; files written on Windows arrive as Windows-1252,
// and the programs Ombrix builds call the ANSI functions, so string data
// leaves as Windows-1252.
#pragma once

#include <optional>
#include <string>
#include <string_view>

bool IsValidUtf8(std::string_view Text);
std::string Windows1252ToUtf8(std::string_view Text);
// Text as read from a file: kept when it is UTF-8 (a leading byte-order mark dropped),
// converted from Windows-1252 when not.
std::string DecodeFileText(std::string_view Bytes);
// Windows-1252 bytes of UTF-8 text, or nothing when a character has no code there.
std::optional<std::string> Utf8ToWindows1252(std::string_view Text);
