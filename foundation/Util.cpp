/*
 * Reads the assembly language's number literals, whose radix comes from a suffix letter, converts
 * between hexadecimal text, bit text and bytes, and supplies byte-wise trimming, case and quoting
 * helpers. ReadNumberLiteral does the parsing and ParseNumber adds a byte size on top of it. Both
 * check digits against DigitSet and convert them with HexDigitValue, which know only upper-case
 * letters, so the digits are upper-cased first. A bad hexadecimal character raises
 * EIllegalHexValue, which shows the character as UTF-8.
 */
#include "foundation/Util.h"

#include "foundation/TextEncoding.h"

#include <algorithm>
#include <cstdio>

namespace {

// The cast keeps bytes from 0x80 up, such as parts of UTF-8 characters, from being trimmed.
bool IsTrimmed(char C) {
    return static_cast<unsigned char>(C) <= ' ';
}

// The radix a literal's last character stands for, a suffix in either case;
// 0 for a character that is neither suffix nor digit.
int RadixOfLastCharacter(char Last) {
    switch (Last) {
    case 'b':
    case 'B':
        return 2;
    case 'o':
    case 'O':
    case 'q':
    case 'Q':
        return 8;
    case 'd':
    case 'D':
        return 10;
    case 'h':
    case 'H':
        return 16;
    default:
        // A final digit means decimal without suffix, so "0FF" has no radix and is no literal,
        // while "1B" reads as binary 1.
        return Last >= '0' && Last <= '9' ? 10 : 0;
    }
}

std::uint8_t SizeOfValue(std::uint32_t Value) {
    if (Value < 0x100)
        return 1;
    if (Value < 0x10000)
        return 2;
    return 4;
}

constexpr char HexDigitChars[] = "0123456789ABCDEF";

bool IsHexDigit(char C) {
    return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'F');
}

[[noreturn]] void ThrowIllegalHexValue(const std::string& Character) {
    throw EIllegalHexValue(Character + " ist keine hexadezimale Zahl.");
}

// The whole UTF-8 character starting at Text[Index], so that the message shows what the user typed.
std::string Utf8CharacterAt(std::string_view Text, std::size_t Index) {
    std::size_t Length = 1;
    // Continuation bytes have the form 10xxxxxx. A sequence that is still no valid UTF-8 is shown
    // as its first byte read as Windows-1252.
    while (Index + Length < Text.size() && (static_cast<unsigned char>(Text[Index + Length]) & 0xC0) == 0x80)
        ++Length;
    std::string Character(Text.substr(Index, Length));
    return IsValidUtf8(Character) ? Character : Windows1252ToUtf8(Character.substr(0, 1));
}

} // namespace

std::optional<TNumberLiteral> ReadNumberLiteral(const std::string& Text) {
    if (Trim(Text).empty())
        return std::nullopt;
    // The suffix is taken from the untrimmed text, so a trailing blank gives radix 0.
    const int Radix = RadixOfLastCharacter(Text.back());
    if (Radix == 0)
        return std::nullopt;
    // A literal without suffix ends in a digit that belongs to the number.
    const bool HasSuffix = !(Text.back() >= '0' && Text.back() <= '9');
    const std::string Digits =
        UpperCase(HasSuffix ? std::string_view(Text).substr(0, Text.size() - 1) : Text);
    // A suffix alone (b, h) is a name.
    if (Digits.empty() || Digits.find_first_not_of(DigitSet(Radix)) != std::string::npos)
        return std::nullopt;
    TNumberLiteral Literal;
    std::uint64_t Exact = 0;
    // Value wraps modulo 2^32 while Exact stops at 2^32: "100000000h" gives Value 0 and
    // FitsInto32Bits false.
    for (char Digit : Digits) {
        Literal.Value = Literal.Value * static_cast<std::uint32_t>(Radix) + HexDigitValue(Digit);
        // Once above 32 bits the exact value no longer matters, only that it is too large.
        Exact = std::min<std::uint64_t>(Exact * static_cast<std::uint64_t>(Radix) + HexDigitValue(Digit),
                                        std::uint64_t{1} << 32);
    }
    Literal.FitsInto32Bits = Exact < (std::uint64_t{1} << 32);
    return Literal;
}

bool ParseNumber(const std::string& Text, std::uint8_t& Size, std::uint32_t& Value) {
    if (Trim(Text).empty() || RadixOfLastCharacter(Text.back()) == 0)
        return false;
    // Value becomes 0 before parsing, so a text that passes the first check but is no literal
    // leaves Value 0 and Size unchanged.
    Value = 0;
    const std::optional<TNumberLiteral> Literal = ReadNumberLiteral(Text);
    if (!Literal)
        return false;
    Value = Literal->Value;
    // 0FFh gives 255 and size 1, 100h gives 256 and size 2, and 10000h gives size 4.
    Size = SizeOfValue(Value);
    return true;
}

// Each radix adds to the smaller one's digits: 2 gives "01", 8 gives "01234567", 10 adds "89" and
// 16 adds "ABCDEF".
std::string DigitSet(int Radix) {
    std::string Digits = "01";
    if (Radix >= 8)
        Digits += "234567";
    if (Radix >= 10)
        Digits += "89";
    if (Radix >= 16)
        Digits += "ABCDEF";
    return Digits;
}

std::uint8_t HexDigitValue(char Digit) {
    // Lower-case letters are not digits here and raise EIllegalHexValue.
    if (Digit >= '0' && Digit <= '9')
        return static_cast<std::uint8_t>(Digit - '0');
    if (Digit >= 'A' && Digit <= 'F')
        return static_cast<std::uint8_t>(Digit - 'A' + 10);
    ThrowIllegalHexValue(Utf8CharacterAt(std::string_view(&Digit, 1), 0));
}

// Digits pair into bytes, high digit first. An odd last digit is dropped: "A1F" gives the single
// byte 0xA1.
dByteArray HexToBytes(std::string_view HexText) {
    dByteArray Bytes;
    Bytes.reserve(HexText.size() / 2);
    std::uint8_t Accumulator = 0;
    for (std::size_t I = 0; I < HexText.size(); ++I) {
        if (!IsHexDigit(HexText[I]))
            ThrowIllegalHexValue(Utf8CharacterAt(HexText, I));
        Accumulator = static_cast<std::uint8_t>(Accumulator * 16 + HexDigitValue(HexText[I]));
        if (I % 2 == 1) {
            Bytes.push_back(Accumulator);
            Accumulator = 0;
        }
    }
    return Bytes;
}

std::string BinaryToHex(std::string_view BinaryText) {
    std::string Hex;
    Hex.reserve(BinaryText.size() / 4);
    // Only whole groups of four count: "01011" gives "5" and its last character is ignored.
    for (std::size_t Group = 0; Group + 4 <= BinaryText.size(); Group += 4) {
        int Digit = 0;
        // A character is a 1 bit when its code differs from '0' by an odd number.
        for (std::size_t I = Group; I < Group + 4; ++I)
            Digit = Digit * 2 + (static_cast<unsigned char>(BinaryText[I]) & 1);
        Hex += HexDigitChars[Digit];
    }
    return Hex;
}

std::string BytesToHex(std::span<const std::uint8_t> Bytes) {
    std::string Hex;
    Hex.reserve(Bytes.size() * 2);
    for (std::uint8_t Byte : Bytes) {
        // The high nibble comes first, so byte 0x3C gives "3C".
        Hex += HexDigitChars[Byte >> 4];
        Hex += HexDigitChars[Byte & 0x0F];
    }
    return Hex;
}

std::string_view TrimmedLeftView(std::string_view Text) {
    const auto First = std::find_if_not(Text.begin(), Text.end(), IsTrimmed);
    return Text.substr(static_cast<std::size_t>(First - Text.begin()));
}

std::string_view TrimmedView(std::string_view Text) {
    Text = TrimmedLeftView(Text);
    const auto Last = std::find_if_not(Text.rbegin(), Text.rend(), IsTrimmed);
    // rend() - Last counts the characters up to the last kept one, and 0 when all were trimmed.
    return Text.substr(0, static_cast<std::size_t>(Text.rend() - Last));
}

std::string TrimLeft(std::string_view Text) {
    return std::string(TrimmedLeftView(Text));
}

std::string Trim(std::string_view Text) {
    return std::string(TrimmedView(Text));
}

std::string UpperCase(std::string_view Text) {
    std::string Result(Text);
    for (char& C : Result)
        if (C >= 'a' && C <= 'z')
            C = static_cast<char>(C - 'a' + 'A');
    return Result;
}

std::string LowerCase(std::string_view Text) {
    std::string Result(Text);
    for (char& C : Result)
        if (C >= 'A' && C <= 'Z')
            C = static_cast<char>(C - 'A' + 'a');
    return Result;
}

std::string HexDigits(std::uint32_t Value, int Width) {
    char Buffer[16];
    // The 0 flag pads with zeros to Width: Value 255 with Width 4 gives "00FF".
    std::snprintf(Buffer, sizeof Buffer, "%0*X", Width, Value);
    return Buffer;
}

std::string Quoted(std::string_view Text) {
    std::string Result = "'";
    for (char C : Text) {
        Result += C;
        // Each quote in the text is doubled so that the closing quote stays unambiguous.
        if (C == '\'')
            Result += '\'';
    }
    return Result + "'";
}
