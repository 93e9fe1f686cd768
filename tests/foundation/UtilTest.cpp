/*
 * Tests the foundation helpers: number-literal parsing with a radix suffix and a size, hex digits,
 * conversion between hex, bytes and binary text, and ASCII text helpers. Parameterized suites run
 * tables of inputs through ParseNumber, HexToBytes and BinaryToHex, and plain tests cover
 * DigitSet, HexDigitValue, BytesToHex, Trim, case conversion and Quoted. The rejected-number cases
 * also fix what ParseNumber leaves in its output arguments when it fails. The HexToBytes failures
 * fix the exact exception text.
 */
#include "foundation/Util.h"

#include <gtest/gtest.h>

#include <string>

// One accepted literal, with the value and the byte size ParseNumber must report; the sizes in the
// table are only 1, 2 and 4.
struct NumberCase {
    std::string Text;
    std::uint32_t Value;
    std::uint8_t Size;
};

class NumberLiteral : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberLiteral, ReadsValueAndSize) {
    // Both outputs start at values no case expects, so a parse that forgot to write either one
    // fails the test.
    std::uint8_t Size = 99;
    std::uint32_t Value = 12345;
    ASSERT_TRUE(ParseNumber(GetParam().Text, Size, Value)) << GetParam().Text;
    EXPECT_EQ(Value, GetParam().Value) << GetParam().Text;
    EXPECT_EQ(Size, GetParam().Size) << GetParam().Text;
}

// A suffix of h, b, o or q, or d, in either case, selects radix 16, 2, 8 or 10, and no suffix
// means decimal. The value wraps modulo 2^32 ("4294967296" gives 0, "4294967297" gives 1) and the
// size follows the wrapped value. "FFFFFFh" fits in three bytes but reports size 4.
INSTANTIATE_TEST_SUITE_P(
    Util, NumberLiteral,
    testing::Values(NumberCase{"10", 10, 1}, NumberCase{"10h", 16, 1}, NumberCase{"10b", 2, 1},
                    NumberCase{"17o", 15, 1}, NumberCase{"99d", 99, 1}, NumberCase{"100h", 256, 2},
                    NumberCase{"10000h", 65536, 4}, NumberCase{"FFFFFFh", 0xFFFFFF, 4},
                    NumberCase{"0FFh", 255, 1}, NumberCase{"0ffh", 255, 1}, NumberCase{"abh", 0xAB, 1},
                    NumberCase{"255", 255, 1}, NumberCase{"256", 256, 2}, NumberCase{"65535", 65535, 2},
                    NumberCase{"FFFFFFFFh", 0xFFFFFFFF, 4}, NumberCase{"4294967296", 0, 1},
                    NumberCase{"4294967297", 1, 1}, NumberCase{"0", 0, 1}, NumberCase{"0FFH", 255, 1},
                    NumberCase{"FFH", 255, 1}, NumberCase{"10B", 2, 1}, NumberCase{"17Q", 15, 1},
                    NumberCase{"17q", 15, 1}, NumberCase{"17O", 15, 1}, NumberCase{"99D", 99, 1}));

// Text that ParseNumber must refuse, paired with the Value it leaves behind.
struct RejectedNumber {
    std::string Text;
    std::uint32_t ValueAfter; // 0 after a digit failure, unchanged (7) otherwise
};

class NumberLiteralRejected : public testing::TestWithParam<RejectedNumber> {};

TEST_P(NumberLiteralRejected, FailsAndTouchesValueOnlyForBadDigits) {
    // Sentinels: Size must stay 3 in every rejected case, and Value either stays 7 or is reset to
    // 0.
    std::uint8_t Size = 3;
    std::uint32_t Value = 7;
    EXPECT_FALSE(ParseNumber(GetParam().Text, Size, Value)) << GetParam().Text;
    EXPECT_EQ(Value, GetParam().ValueAfter) << GetParam().Text;
    EXPECT_EQ(Size, 3) << GetParam().Text;
}

// Value stays 7 for empty or all-blank text and for text ending in neither a digit nor a suffix
// ("12x", "10 "). Text that gets as far as digit checking leaves 0: a bare suffix, "-5", "19o" (9
// is not octal), "2b", "G0h" or a leading blank.
INSTANTIATE_TEST_SUITE_P(Util, NumberLiteralRejected,
                         testing::Values(RejectedNumber{"", 7}, RejectedNumber{"   ", 7},
                                         RejectedNumber{"12x", 7}, RejectedNumber{"h", 0},
                                         RejectedNumber{"B", 0}, RejectedNumber{"d", 0}, RejectedNumber{"q", 0},
                                         RejectedNumber{"10 ", 7}, RejectedNumber{"-5", 0},
                                         RejectedNumber{"19o", 0}, RejectedNumber{"2b", 0},
                                         RejectedNumber{"G0h", 0}, RejectedNumber{" 10", 0},
                                         RejectedNumber{"\xC3\xA4h", 0}));

// DigitSet returns the first radix characters of the upper-case digit row.
TEST(UtilDigitSet, GrowsWithTheRadix) {
    EXPECT_EQ(DigitSet(2), "01");
    EXPECT_EQ(DigitSet(8), "01234567");
    EXPECT_EQ(DigitSet(10), "0123456789");
    EXPECT_EQ(DigitSet(16), "0123456789ABCDEF");
}

// The rejected characters sit just outside the accepted ranges ('/', ':', '@', 'G') or are
// lower-case letters, so both range edges and case are pinned.
TEST(UtilHexDigitValue, UpperCaseDigitsOnly) {
    EXPECT_EQ(HexDigitValue('0'), 0);
    EXPECT_EQ(HexDigitValue('9'), 9);
    EXPECT_EQ(HexDigitValue('A'), 10);
    EXPECT_EQ(HexDigitValue('F'), 15);
    for (char Bad : {'a', 'f', 'G', '/', ':', '@', ' '})
        EXPECT_THROW(HexDigitValue(Bad), EIllegalHexValue) << Bad;
}

struct HexCase {
    std::string Hex;
    dByteArray Bytes;
};

class HexToBytesCase : public testing::TestWithParam<HexCase> {};

// Digits are paired from the front.
TEST_P(HexToBytesCase, TwoDigitsPerByteInOrder) {
    EXPECT_EQ(HexToBytes(GetParam().Hex), GetParam().Bytes);
}

// An odd trailing digit makes no byte: "ABC" gives only 0xAB and "F" gives nothing.
INSTANTIATE_TEST_SUITE_P(Util, HexToBytesCase,
                         testing::Values(HexCase{"", {}}, HexCase{"0A1B", {0x0A, 0x1B}},
                                         HexCase{"ABC", {0xAB}}, HexCase{"F", {}},
                                         HexCase{"FF00E9", {0xFF, 0x00, 0xE9}}));

struct IllegalHexCase {
    std::string Hex;
    std::string Message;
};

class HexToBytesRejected : public testing::TestWithParam<IllegalHexCase> {};

// A try/catch is used instead of EXPECT_THROW so that the message text of the exception can be
// compared.
TEST_P(HexToBytesRejected, NamesTheCharacter) {
    try {
        HexToBytes(GetParam().Hex);
        FAIL() << "no exception for " << GetParam().Hex;
    } catch (const EIllegalHexValue& Error) {
        EXPECT_EQ(std::string(Error.what()), GetParam().Message);
    }
}

// The message is the offending character followed by fixed text. The lone byte in the last case
// must be reported in the same two-byte form that the case before it expects.
INSTANTIATE_TEST_SUITE_P(Util, HexToBytesRejected,
                         testing::Values(IllegalHexCase{"0g", "g ist keine hexadezimale Zahl."},
                                         IllegalHexCase{"ABx", "x ist keine hexadezimale Zahl."},
                                         IllegalHexCase{"0a", "a ist keine hexadezimale Zahl."},
                                         // The odd last digit is checked though it makes no byte.
                                         IllegalHexCase{"AB ", "  ist keine hexadezimale Zahl."},
                                         IllegalHexCase{"\xC3\xA4", "\xC3\xA4 ist keine hexadezimale Zahl."},
                                         IllegalHexCase{"\xE4", "\xC3\xA4 ist keine hexadezimale Zahl."}));

struct BinaryCase {
    std::string Binary;
    std::string Hex;
};

class BinaryToHexCase : public testing::TestWithParam<BinaryCase> {};

// Each complete group of four characters becomes one upper-case hex digit, and a remainder of one
// to three characters is dropped.
TEST_P(BinaryToHexCase, CompleteGroupsOfFour) {
    EXPECT_EQ(BinaryToHex(GetParam().Binary), GetParam().Hex);
}

// For example, "0110011010" splits into 0110, 0110 and a leftover "10", giving "66".
INSTANTIATE_TEST_SUITE_P(Util, BinaryToHexCase,
                         testing::Values(BinaryCase{"10111000", "B8"}, BinaryCase{"0110011010", "66"},
                                         BinaryCase{"101", ""}, BinaryCase{"", ""},
                                         BinaryCase{"1111111100000000", "FF00"},
                                         // Odd distance from '0' is a 1 bit: '3' is 1, '2' is 0.
                                         BinaryCase{"3232", "A"}));

TEST(UtilBytesToHex, UpperCaseTwoDigitsEach) {
    EXPECT_EQ(BytesToHex({}), "");
    // Every byte becomes two upper-case digits, keeping its leading zero.
    EXPECT_EQ(BytesToHex(dByteArray{0x0A, 0xFF, 0x00}), "0AFF00");
    // A lambda that is called at once builds the const array of all 256 byte values. The round
    // trip then checks BytesToHex and HexToBytes against each other for every value.
    const dByteArray All = [] {
        dByteArray Bytes;
        for (int I = 0; I < 256; ++I)
            Bytes.push_back(static_cast<std::uint8_t>(I));
        return Bytes;
    }();
    EXPECT_EQ(HexToBytes(BytesToHex(All)), All);
}

// Only ASCII blanks and control characters are stripped, from both ends. Bytes of 0x80 and above
// are kept, so multibyte text and a lone 0xA0 survive.
TEST(TextHelpers, TrimRemovesBlanksAndControlsButNotUtf8) {
    EXPECT_EQ(Trim(" \t\r\n a b \x01\x1F"), "a b");
    EXPECT_EQ(Trim(""), "");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim("\xC3\xA4"), "\xC3\xA4");
    EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0");
    // TrimLeft strips only the front.
    EXPECT_EQ(TrimLeft("  a  "), "a  ");
    EXPECT_EQ(TrimLeft(" "), "");
}

TEST(TextHelpers, CaseConversionTouchesAsciiLettersOnly) {
    EXPECT_EQ(UpperCase("mov eax, 0ffh; \xC3\xA4"), "MOV EAX, 0FFH; \xC3\xA4");
    EXPECT_EQ(LowerCase("KERNEL32.DLL \xC3\x84"), "kernel32.dll \xC3\x84");
    // '@', '[', '`' and '{' are the characters on either side of the letter ranges, so they pin
    // that no neighbour is converted.
    EXPECT_EQ(UpperCase("@[`{"), "@[`{");
    EXPECT_EQ(LowerCase("@[`{"), "@[`{");
}

// The text is wrapped in single quotes and each embedded quote is doubled, so empty text gives two
// quotes.
TEST(TextHelpers, QuotedDoublesEmbeddedQuotes) {
    EXPECT_EQ(Quoted(""), "''");
    EXPECT_EQ(Quoted("mnemos.tr"), "'mnemos.tr'");
    EXPECT_EQ(Quoted("it's"), "'it''s'");
}
