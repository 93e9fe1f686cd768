#include "foundation/TextEncoding.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// Code points of the bytes 0x80-0x9F. The five bytes Windows-1252 leaves undefined
// keep their C1 control code point, so every byte has a character and back.
constexpr std::array<char32_t, 32> HighControlRange = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

char32_t CodePointOf(unsigned char Byte) {
    return Byte >= 0x80 && Byte < 0xA0 ? HighControlRange[Byte - 0x80] : Byte;
}

void AppendUtf8(std::string& Out, char32_t CodePoint) {
    if (CodePoint < 0x80) {
        Out += static_cast<char>(CodePoint);
    } else if (CodePoint < 0x800) {
        Out += static_cast<char>(0xC0 | (CodePoint >> 6));
        Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
    } else {
        Out += static_cast<char>(0xE0 | (CodePoint >> 12));
        Out += static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
    }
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
    constexpr std::array<char32_t, 5> ShortestForLength = {0, 0, 0x80, 0x800, 0x10000};
    if (CodePoint < ShortestForLength[Length] || CodePoint > 0x10FFFF ||
        (CodePoint >= 0xD800 && CodePoint <= 0xDFFF))
        return std::nullopt;
    Index += Length;
    return CodePoint;
}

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
    if (!IsValidUtf8(Bytes))
        return Windows1252ToUtf8(Bytes);
    if (Bytes.starts_with(ByteOrderMark))
        Bytes.remove_prefix(ByteOrderMark.size());
    return std::string(Bytes);
}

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
