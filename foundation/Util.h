// Number literals of the assembly language, hexadecimal and bit texts, and the
// small text helpers that the assembler, linker and simulator share.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using dByteArray = std::vector<std::uint8_t>;

// Raised for a character that is not a hexadecimal digit.
class EIllegalHexValue : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a literal such as 10, 0FFh, 101b, 17o, 99d. True on success; Size is
// the number of bytes the value needs (1, 2 or 4).
bool ParseNumber(const std::string& Text, std::uint8_t& Size, std::uint32_t& Value);
// A number literal's value in 32 bits (higher bits dropped, as ParseNumber
// keeps them) and whether the literal fits 32 bits at all; nothing when Text is
// no literal.
struct TNumberLiteral {
    std::uint32_t Value = 0;
    bool FitsInto32Bits = true;
};
std::optional<TNumberLiteral> ReadNumberLiteral(const std::string& Text);
// The digits allowed for radix 2, 8, 10 or 16 (letters in upper case).
std::string DigitSet(int Radix);
std::uint8_t HexDigitValue(char Digit);
dByteArray HexToBytes(std::string_view HexText);
std::string BinaryToHex(std::string_view BinaryText);
// Upper-case hexadecimal text of bytes, two digits each, in memory order.
std::string BytesToHex(std::span<const std::uint8_t> Bytes);
// Value in upper-case hexadecimal digits, at least Width of them.
std::string HexDigits(std::uint32_t Value, int Width);

// Trimming removes characters with codes up to 32 (blanks and control characters).
std::string Trim(std::string_view Text);
std::string TrimLeft(std::string_view Text);
// The same without a copy: the part of Text that trimming leaves.
std::string_view TrimmedView(std::string_view Text);
std::string_view TrimmedLeftView(std::string_view Text);
// Case conversions touch only the letters A-Z and a-z.
std::string UpperCase(std::string_view Text);
std::string LowerCase(std::string_view Text);
// The text in single quotes with embedded quotes doubled, as messages name a thing: 'it''s'.
std::string Quoted(std::string_view Text);
