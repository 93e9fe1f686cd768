#include "foundation/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>

struct Utf8Case {
    std::string Bytes;
    bool Valid;
};

class Utf8Validity : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Validity, AcceptsOnlyShortestFormScalarValues) {
    EXPECT_EQ(IsValidUtf8(GetParam().Bytes), GetParam().Valid);
}

INSTANTIATE_TEST_SUITE_P(Text, Utf8Validity,
                         testing::Values(Utf8Case{"", true}, Utf8Case{"plain ASCII", true},
                                         Utf8Case{"\xC3\xA4\xC3\x9F", true}, Utf8Case{"\xE2\x82\xAC", true},
                                         Utf8Case{"\xF0\x9F\x98\x80", true},
                                         Utf8Case{"\xE4", false},             // Windows-1252 ä
                                         Utf8Case{"\xC3", false},             // cut off
                                         Utf8Case{"\xC0\xAF", false},         // overlong
                                         Utf8Case{"\xE0\x80\xAF", false},     // overlong
                                         Utf8Case{"\xED\xA0\x80", false},     // surrogate
                                         Utf8Case{"\xF4\x90\x80\x80", false}, // beyond U+10FFFF
                                         Utf8Case{"\x80", false}, Utf8Case{"\xC3\x28", false}));

TEST(TextWindows1252, HighBytesBecomeTheirCharacters) {
    EXPECT_EQ(Windows1252ToUtf8("Gr\xFC\xDF"), "Grüß");
    EXPECT_EQ(Windows1252ToUtf8("\x80\x84\x9F"), "€„Ÿ");
    EXPECT_EQ(Windows1252ToUtf8("\xA0"), "\xC2\xA0");
    // Bytes without a Windows-1252 character keep their control code point.
    EXPECT_EQ(Windows1252ToUtf8("\x81\x8D\x8F\x90\x9D"), "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D");
}

TEST(TextWindows1252, EveryByteSurvivesTheRoundTrip) {
    std::string AllBytes;
    for (int Byte = 0; Byte < 256; ++Byte)
        AllBytes += static_cast<char>(Byte);
    const std::string Utf8 = Windows1252ToUtf8(AllBytes);
    EXPECT_TRUE(IsValidUtf8(Utf8));
    EXPECT_EQ(Utf8ToWindows1252(Utf8), AllBytes);
}

TEST(TextWindows1252, CharactersWithoutACodeGiveNothing) {
    EXPECT_EQ(Utf8ToWindows1252("Hallo, Welt! äöüß €"), "Hallo, Welt! \xE4\xF6\xFC\xDF \x80");
    EXPECT_EQ(Utf8ToWindows1252(""), "");
    EXPECT_EQ(Utf8ToWindows1252("\xE2\x86\x92"), std::nullopt); // →
    EXPECT_EQ(Utf8ToWindows1252("\xF0\x9F\x98\x80"), std::nullopt);
    EXPECT_EQ(Utf8ToWindows1252("\xE4"), std::nullopt); // not UTF-8 at all
}

TEST(TextDecodeFileText, KeepsUtf8ConvertsTheRest) {
    EXPECT_EQ(DecodeFileText("a\xC3\xA4"), "a\xC3\xA4");
    EXPECT_EQ(DecodeFileText("a\xE4"), "a\xC3\xA4");
    EXPECT_EQ(DecodeFileText("\xEF\xBB\xBFx"), "x");
    // One stray byte makes the whole file Windows-1252, so valid-looking pairs convert too.
    EXPECT_EQ(DecodeFileText("\xC3\xA4\xE4"), "\xC3\x83\xC2\xA4\xC3\xA4");
}
