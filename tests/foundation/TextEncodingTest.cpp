/*
 * Tests the text helpers used when reading source and data files: UTF-8 validation, conversion
 * between Windows-1252 and UTF-8, splitting text into lines, decoding raw file bytes to UTF-8, and
 * finding the first line that is not plain text. DecodeFileText picks one encoding for the whole
 * file. FindNonTextLine reports a 0-based line index with a German message.
 */
#include "foundation/SourceFiles.h"
#include "foundation/TextEncoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

struct Utf8Case {
    std::string Bytes;
    bool Valid;
};

class Utf8Validity : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Validity, AcceptsOnlyShortestFormScalarValues) {
    EXPECT_EQ(IsValidUtf8(GetParam().Bytes), GetParam().Valid);
}

// Truncated sequences, overlong forms, surrogates, values past U+10FFFF, a lone continuation byte
// and a lead byte followed by a non-continuation byte are all rejected.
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
    // Byte A0 keeps its code point and so takes the two-byte UTF-8 form.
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
    // The five unassigned bytes map to control code points instead of being lost, so all 256 bytes
    // convert back to themselves.
    EXPECT_EQ(Utf8ToWindows1252(Utf8), AllBytes);
}

TEST(TextWindows1252, CharactersWithoutACodeGiveNothing) {
    EXPECT_EQ(Utf8ToWindows1252("Hallo, Welt! äöüß €"), "Hallo, Welt! \xE4\xF6\xFC\xDF \x80");
    EXPECT_EQ(Utf8ToWindows1252(""), "");
    // The result is std::nullopt as soon as one character has no Windows-1252 byte, or when the
    // input is not valid UTF-8. Empty input gives an empty string, not nullopt.
    EXPECT_EQ(Utf8ToWindows1252("\xE2\x86\x92"), std::nullopt); // →
    EXPECT_EQ(Utf8ToWindows1252("\xF0\x9F\x98\x80"), std::nullopt);
    EXPECT_EQ(Utf8ToWindows1252("\xE4"), std::nullopt); // not UTF-8 at all
}

TEST(TextWindows1252, FirstCharacterWithoutACodeIsNamed) {
    EXPECT_EQ(FirstCharacterOutsideWindows1252("Grüße €"), std::nullopt);
    // The result is the UTF-8 bytes of the first offending character only; the later one in the
    // same text is not reported.
    EXPECT_EQ(FirstCharacterOutsideWindows1252("a\xE2\x86\x92" "b\xF0\x9F\x98\x80"), "\xE2\x86\x92");
    EXPECT_EQ(FirstCharacterOutsideWindows1252("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
}

TEST(SourceLines, CrLfLfAndALoneCrEachEndALine) {
    using TLines = std::vector<std::string>;
    EXPECT_EQ(SplitSourceLines(".CODE\rpush 0"), (TLines{".CODE", "push 0"}));
    // "\n\r" counts as two line ends, LF and then a lone CR, which is where the empty lines come
    // from. A final terminator adds no empty line after it, yet "\n" alone still gives one empty
    // line.
    EXPECT_EQ(SplitSourceLines("a\r\nb\nc\r\rd\n\re\r\n"), (TLines{"a", "b", "c", "", "d", "", "e"}));
    EXPECT_EQ(SplitSourceLines(""), TLines{});
    EXPECT_EQ(SplitSourceLines("\n"), TLines{""});
}

TEST(TextDecodeFileText, KeepsUtf8ConvertsTheRest) {
    EXPECT_EQ(DecodeFileText("a\xC3\xA4"), "a\xC3\xA4");
    EXPECT_EQ(DecodeFileText("a\xE4"), "a\xC3\xA4");
    // A UTF-8 byte order mark is dropped.
    EXPECT_EQ(DecodeFileText("\xEF\xBB\xBFx"), "x");
    // One stray byte makes the whole file Windows-1252, so valid-looking pairs convert too.
    EXPECT_EQ(DecodeFileText("\xC3\xA4\xE4"), "\xC3\x83\xC2\xA4\xC3\xA4");
}

TEST(TextDecodeFileText, Utf16WithAByteOrderMarkIsReadAsUtf16) {
    using namespace std::string_literals;
    // FF FE starts little-endian and FE FF big-endian UTF-16. The mark is dropped, and CR LF pass
    // through unchanged as characters.
    EXPECT_EQ(DecodeFileText("\xFF\xFEm\0o\0v\0\r\0\n\0\xE4\0\xAC\x20"s), "mov\r\n\xC3\xA4\xE2\x82\xAC");
    EXPECT_EQ(DecodeFileText("\xFE\xFF\0m\0o\0v\x20\xAC"s), "mov\xE2\x82\xAC");
    // A surrogate pair is one character; a lone surrogate or a cut-off unit is none.
    EXPECT_EQ(DecodeFileText("\xFF\xFE\x3D\xD8\x00\xDE"s), "\xF0\x9F\x98\x80");
    // A high surrogate not followed by a low one becomes one replacement character, and the unit
    // after it is still read. An odd trailing byte also becomes one replacement character.
    EXPECT_EQ(DecodeFileText("\xFF\xFE\x3D\xD8x\0"s), "\xEF\xBF\xBDx");
    EXPECT_EQ(DecodeFileText("\xFF\xFEx\0y"s), "x\xEF\xBF\xBD");
}

struct NonTextCase {
    const char* Name;
    std::vector<std::string> Lines;
    std::optional<std::size_t> Line;
    std::string Message;
};

// Tab, form feed, vertical tab, CR and non-ASCII text are allowed in a line. NUL, other control
// characters (named by hex code), invalid UTF-8 and UTF-16 stored without a mark are not.
const NonTextCase NonTextCases[] = {
    {"Source", {".CODE", "\tmov eax, 1\f\v\r", "; Grüße €"}, std::nullopt, ""},
    {"NulInALine",
     {".CODE", "nop", std::string("mov eax,\0 1", 11), std::string("\0", 1)},
     2,
     "Die Datei ist keine Textdatei: NUL-Zeichen in der Zeile."},
    {"Utf16WithoutByteOrderMark",
     {std::string(".\0C\0O\0D\0E\0\r", 11), std::string("\0n\0o\0p\0\r", 8)},
     0,
     "Die Datei ist in UTF-16 ohne Byte-Order-Mark gespeichert, bitte als UTF-8 speichern."},
    {"Escape", {"nop", "mov eax, 1 \x1B[31m"}, 1, "Die Datei ist keine Textdatei: Steuerzeichen 1Bh in der Zeile."},
    {"Delete", {"\x7F"}, 0, "Die Datei ist keine Textdatei: Steuerzeichen 7Fh in der Zeile."},
    // What the bytes without a Windows-1252 character become.
    {"C1Control", {"nop", "x\xC2\x81"}, 1, "Die Datei ist keine Textdatei: Steuerzeichen 81h in der Zeile."},
    {"NotUtf8", {"x\xE4"}, 0, "Die Datei ist keine Textdatei: ungültiges Zeichen in der Zeile."},
};

class TextNonTextLine : public testing::TestWithParam<NonTextCase> {};

TEST_P(TextNonTextLine, NamesTheFirstLineThatIsNotText) {
    const std::optional<TNonTextLine> Found = FindNonTextLine(GetParam().Lines);
    ASSERT_EQ(Found.has_value(), GetParam().Line.has_value());
    if (Found) {
        // NulInALine expects 2, the third line, even though its fourth line holds a NUL as well.
        EXPECT_EQ(Found->Line, *GetParam().Line);
        EXPECT_EQ(Found->Message, GetParam().Message);
    }
}

INSTANTIATE_TEST_SUITE_P(Text, TextNonTextLine, testing::ValuesIn(NonTextCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });
