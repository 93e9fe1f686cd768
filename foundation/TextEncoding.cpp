/*
 * Converts between UTF-8 and two other encodings: UTF-16 with a byte-order mark, and Windows-1252.
 * It also checks decoded lines for characters a text file does not hold. NextCodePoint is the one
 * strict UTF-8 decoder behind validation, conversion back to Windows-1252, the search for
 * unmappable characters and the line check. AppendUtf8 is the one encoder behind every conversion
 * into UTF-8. Windows-1252 maps both ways through HighControlRange, and every other byte stands
 * for the code point of the same value.
 */
#include "foundation/TextEncoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace {

// Code points of the bytes 0x80-0x9F. The five bytes Windows-1252 leaves undefined
// keep their C1 control code point, so every byte has a character and back.
constexpr std::array<char32_t, 32> HighControlRange = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view Utf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view Utf16BigEndianMark = "\xFE\xFF";
constexpr char32_t ReplacementCharacter = 0xFFFD;

char32_t CodePointOf(unsigned char Byte) {
    return Byte >= 0x80 && Byte < 0xA0 ? HighControlRange[Byte - 0x80] : Byte;
}

// Writes a code point in one to four bytes, with the lead byte carrying the length. Example:
// U+00E9 is below 0x800, so it becomes 0xC0|(0xE9>>6)=0xC3 and 0x80|(0xE9&0x3F)=0xA9. Callers pass
// only scalar values: single-byte mappings, combined surrogate pairs or U+FFFD.
void AppendUtf8(std::string& Out, char32_t CodePoint) {
    if (CodePoint < 0x80) {
        Out += static_cast<char>(CodePoint);
    } else if (CodePoint < 0x800) {
        Out += static_cast<char>(0xC0 | (CodePoint >> 6));
        Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
    } else if (CodePoint < 0x10000) {
        Out += static_cast<char>(0xE0 | (CodePoint >> 12));
        Out += static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
    } else {
        Out += static_cast<char>(0xF0 | (CodePoint >> 18));
        Out += static_cast<char>(0x80 | ((CodePoint >> 12) & 0x3F));
        Out += static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
    }
}

bool IsHighSurrogate(char32_t Unit) {
    return Unit >= 0xD800 && Unit <= 0xDBFF;
}

bool IsLowSurrogate(char32_t Unit) {
    return Unit >= 0xDC00 && Unit <= 0xDFFF;
}

// The 16-bit units behind the byte-order mark; an odd last byte is a unit of its own
// that no character fits.
std::vector<char32_t> Utf16Units(std::string_view Bytes, bool BigEndian) {
    std::vector<char32_t> Units;
    for (std::size_t Index = 0; Index + 1 < Bytes.size(); Index += 2) {
        const auto First = static_cast<unsigned char>(Bytes[Index]);
        const auto Second = static_cast<unsigned char>(Bytes[Index + 1]);
        // Example: the bytes 41 00 give the unit 0x0041 little-endian and 0x4100 big-endian.
        Units.push_back(BigEndian ? (First << 8 | Second) : (Second << 8 | First));
    }
    if (Bytes.size() % 2 != 0)
        Units.push_back(ReplacementCharacter);
    return Units;
}

std::string Utf16ToUtf8(std::string_view Bytes, bool BigEndian) {
    const std::vector<char32_t> Units = Utf16Units(Bytes, BigEndian);
    std::string Utf8;
    for (std::size_t Index = 0; Index < Units.size(); ++Index) {
        const char32_t Unit = Units[Index];
        if (IsHighSurrogate(Unit) && Index + 1 < Units.size() && IsLowSurrogate(Units[Index + 1])) {
            // A high unit followed by a low one forms one code point, and ++Index consumes the low
            // unit. Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            AppendUtf8(Utf8, 0x10000 + ((Unit - 0xD800) << 10) + (Units[++Index] - 0xDC00));
        } else {
            // A surrogate without its partner becomes U+FFFD. Other units are code points as they
            // stand, including the U+FFFD added for an odd last byte.
            AppendUtf8(Utf8, IsHighSurrogate(Unit) || IsLowSurrogate(Unit) ? ReplacementCharacter : Unit);
        }
    }
    return Utf8;
}

// Decodes one well-formed UTF-8 character at Text[Index] and advances Index past it;
// nothing when the bytes there are not a shortest-form encoding of a scalar value.
std::optional<char32_t> NextCodePoint(std::string_view Text, std::size_t& Index) {
    const auto Lead = static_cast<unsigned char>(Text[Index]);
    std::size_t Length;
    char32_t CodePoint;
    if (Lead < 0x80) {
        ++Index;
        return Lead;
    } else if (Lead >= 0xC2 && Lead <= 0xDF) {
        Length = 2;
        CodePoint = Lead & 0x1F;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Length = 3;
        CodePoint = Lead & 0x0F;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Length = 4;
        CodePoint = Lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (Index + Length > Text.size())
        return std::nullopt;
    for (std::size_t I = 1; I < Length; ++I) {
        const auto Continuation = static_cast<unsigned char>(Text[Index + I]);
        if ((Continuation & 0xC0) != 0x80)
            return std::nullopt;
        CodePoint = (CodePoint << 6) | (Continuation & 0x3F);
    }
    // The table is indexed by Length; a value below the smallest one that needs this length is an
    // overlong form. Example: E0 80 80 decodes to 0, which is below 0x800, and is refused. Values
    // past 0x10FFFF and directly encoded surrogates are refused too.
    constexpr std::array<char32_t, 5> ShortestForLength = {0, 0, 0x80, 0x800, 0x10000};
    if (CodePoint < ShortestForLength[Length] || CodePoint > 0x10FFFF ||
        (CodePoint >= 0xD800 && CodePoint <= 0xDFFF))
        return std::nullopt;
    // Index moves only on success, so a caller that stops at nullopt still points at the offending
    // byte.
    Index += Length;
    return CodePoint;
}

// Inverse of CodePointOf: ASCII and 0xA0-0xFF stand for themselves. Anything else must be in
// HighControlRange, whose slot i is byte 0x80+i; a C1 code point the table does not hold has no
// byte.
std::optional<char> Windows1252ByteOf(char32_t CodePoint) {
    if (CodePoint < 0x80 || (CodePoint >= 0xA0 && CodePoint <= 0xFF))
        return static_cast<char>(CodePoint);
    const auto Found = std::find(HighControlRange.begin(), HighControlRange.end(), CodePoint);
    if (Found == HighControlRange.end())
        return std::nullopt;
    return static_cast<char>(0x80 + (Found - HighControlRange.begin()));
}

} // namespace

bool IsValidUtf8(std::string_view Text) {
    for (std::size_t Index = 0; Index < Text.size();)
        if (!NextCodePoint(Text, Index))
            return false;
    return true;
}

std::string Windows1252ToUtf8(std::string_view Text) {
    std::string Utf8;
    Utf8.reserve(Text.size());
    for (char Byte : Text)
        AppendUtf8(Utf8, CodePointOf(static_cast<unsigned char>(Byte)));
    return Utf8;
}

std::string DecodeFileText(std::string_view Bytes) {
    // The UTF-16 marks are tested first, because their bytes never start valid UTF-8 and would
    // otherwise be read as Windows-1252 characters.
    if (Bytes.starts_with(Utf16LittleEndianMark) || Bytes.starts_with(Utf16BigEndianMark))
        return Utf16ToUtf8(Bytes.substr(2), Bytes.starts_with(Utf16BigEndianMark));
    // Validity is decided before the mark is dropped; the UTF-8 mark is itself valid UTF-8, so
    // text that starts with it stays on this path.
    if (!IsValidUtf8(Bytes))
        return Windows1252ToUtf8(Bytes);
    if (Bytes.starts_with(ByteOrderMark))
        Bytes.remove_prefix(ByteOrderMark.size());
    return std::string(Bytes);
}

// All or nothing: the first malformed sequence, or the first character without a Windows-1252
// byte, makes the whole result nothing.
std::optional<std::string> Utf8ToWindows1252(std::string_view Text) {
    std::string Bytes;
    Bytes.reserve(Text.size());
    for (std::size_t Index = 0; Index < Text.size();) {
        const auto CodePoint = NextCodePoint(Text, Index);
        if (!CodePoint)
            return std::nullopt;
        const auto Byte = Windows1252ByteOf(*CodePoint);
        if (!Byte)
            return std::nullopt;
        Bytes += *Byte;
    }
    return Bytes;
}

std::optional<std::string> FirstCharacterOutsideWindows1252(std::string_view Text) {
    for (std::size_t Index = 0; Index < Text.size();) {
        const std::size_t Start = Index;
        const auto CodePoint = NextCodePoint(Text, Index);
        if (!CodePoint)
            return Windows1252ToUtf8(Text.substr(Start, 1));
        if (!Windows1252ByteOf(*CodePoint))
            return std::string(Text.substr(Start, Index - Start));
    }
    return std::nullopt;
}

namespace {

// Text saved as UTF-16 without a byte-order mark: as single bytes every other
// one of its Latin characters is a NUL.
bool LooksLikeUtf16(std::string_view Line) {
    std::size_t NulsAtEven = 0;
    std::size_t NulsAtOdd = 0;
    for (std::size_t Index = 0; Index < Line.size(); ++Index)
        if (Line[Index] == '\0')
            ++(Index % 2 == 0 ? NulsAtEven : NulsAtOdd);
    // True when, give or take one unit, at least half the bytes are NULs and all of them fall on
    // one parity. Either parity counts because a line split at an LF byte can start on a unit's
    // second byte. Example: "A\0B\0" has two odd NULs, 2*2+2 >= 4, and none at even positions.
    return std::max(NulsAtEven, NulsAtOdd) * 2 + 2 >= Line.size() && std::min(NulsAtEven, NulsAtOdd) == 0;
}

// A control character's code as the assembler writes numbers: "1Bh", "0ABh".
std::string HexCode(char32_t CodePoint) {
    constexpr std::string_view Digits = "0123456789ABCDEF";
    // Two hex digits of the low byte. A leading 0 keeps a code that starts with a letter from
    // reading as a name. Example: 0x1B gives "1Bh".
    std::string Code = {Digits[(CodePoint >> 4) & 0xF], Digits[CodePoint & 0xF], 'h'};
    return Code.front() >= 'A' ? "0" + Code : Code;
}

bool IsControlCharacter(char32_t CodePoint) {
    const bool Allowed = CodePoint == '\t' || CodePoint == '\v' || CodePoint == '\f' || CodePoint == '\r';
    // DEL and the C1 range count as control characters, as do all code points below 0x20 except
    // the four allowed.
    return !Allowed && (CodePoint < 0x20 || (CodePoint >= 0x7F && CodePoint < 0xA0));
}

// The message for a line that is not text, or nothing when it is.
std::optional<std::string> NonTextProblem(std::string_view Line) {
    // NUL is looked for first: it is valid UTF-8 and would otherwise be reported as control
    // character 00h, without the UTF-16 hint.
    if (Line.find('\0') != std::string_view::npos) {
        if (LooksLikeUtf16(Line))
            return "Die Datei ist in UTF-16 ohne Byte-Order-Mark gespeichert, bitte als UTF-8 speichern.";
        return "Die Datei ist keine Textdatei: NUL-Zeichen in der Zeile.";
    }
    for (std::size_t Index = 0; Index < Line.size();) {
        const std::optional<char32_t> CodePoint = NextCodePoint(Line, Index);
        if (!CodePoint)
            return "Die Datei ist keine Textdatei: ungültiges Zeichen in der Zeile.";
        if (IsControlCharacter(*CodePoint))
            return "Die Datei ist keine Textdatei: Steuerzeichen " + HexCode(*CodePoint) + " in der Zeile.";
    }
    return std::nullopt;
}

} // namespace

std::optional<TNonTextLine> FindNonTextLine(const std::vector<std::string>& Lines) {
    for (std::size_t Line = 0; Line < Lines.size(); ++Line)
        if (std::optional<std::string> Problem = NonTextProblem(Lines[Line]))
            return TNonTextLine{Line, std::move(*Problem)};
    return std::nullopt;
}
