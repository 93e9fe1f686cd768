/*
 * Checks the assembler's text helpers on edge cases. The cases cover how SplitList cuts and trims
 * a line, how CleanLine strips comments outside quoted text, and how IndexOfWord finds a word in a
 * separated list.
 */
#include "assembler/Assembler.h"

#include <gtest/gtest.h>

namespace {

struct TSplitCase {
    std::string Text;
    std::string Separator;
    std::vector<std::string> Items;
};

void PrintTo(const TSplitCase& Case, std::ostream* Out) {
    *Out << '"' << Case.Text << '"';
}

class SplitListTest : public testing::TestWithParam<TSplitCase> {};

TEST_P(SplitListTest, SplitsIntoTrimmedItems) {
    EXPECT_EQ(SplitList(GetParam().Text, GetParam().Separator), GetParam().Items);
}

// With ";" as separator every item is kept, empty ones included, so "" gives one empty item. With
// " " empty items are dropped, so blank text gives none and runs of blanks count as one. Tabs and
// carriage returns are trimmed like blanks.
INSTANTIATE_TEST_SUITE_P(Cases, SplitListTest,
                         testing::Values(TSplitCase{"a;", ";", {"a", ""}}, TSplitCase{"", ";", {""}},
                                         TSplitCase{"   ", ";", {""}}, TSplitCase{"", " ", {}},
                                         TSplitCase{"   ", " ", {}},
                                         TSplitCase{" a ; b ;c ", ";", {"a", "b", "c"}},
                                         TSplitCase{"a;;b", ";", {"a", "", "b"}},
                                         TSplitCase{"x  dd   1, 2", " ", {"x", "dd", "1,", "2"}},
                                         TSplitCase{"mov eax, 1 // c // d", "//", {"mov eax, 1", "c", "d"}},
                                         TSplitCase{"a:b:c", ":", {"a", "b", "c"}},
                                         TSplitCase{"kernel32.dll:", ":", {"kernel32.dll", ""}},
                                         TSplitCase{"\tpush 0\r", " ", {"push", "0"}}));

TEST(CleanLineTest, RemovesCommentsAndBlanks) {
    // Comment marks inside single or double quotes are kept, and a doubled quote as in 'it''s;'
    // stays inside the string. Whichever comment mark comes first outside quotes ends the line.
    const std::vector<std::pair<std::string, std::string>> Cases = {
        {"mov eax, 1 ; comment", "mov eax, 1"},
        {"mov eax, 1 // comment", "mov eax, 1"},
        {"  ; only a comment", ""},
        {"// only a comment", ""},
        {"", ""},
        {"\t .code \r", ".code"},
        {"push 0 // a ; b", "push 0"},
        {"x db \"a;b\", 0 ; c", "x db \"a;b\", 0"}, // comment marks inside quotes are characters
        {"x db \"http://x;y\" // c", "x db \"http://x;y\""},
        {"cmp al, ';'", "cmp al, ';'"},
        {"s db 'it''s;', 0 ; c", "s db 'it''s;', 0"},
        {"cmp al, '\"' ; c", "cmp al, '\"'"},
    };
    for (const auto& [Line, Cleaned] : Cases) {
        EXPECT_EQ(CleanLine(Line), Cleaned) << Line;
    }
}

TEST(IndexOfWordTest, FindsTheWordInAnyCase) {
    // The comparison ignores case, and -1 means no match. An empty word matches nothing, and with
    // repeated separators the index of the first match, 1, is returned.
    EXPECT_EQ(IndexOfWord("db", "db,dw,dd,dq", ","), 0);
    EXPECT_EQ(IndexOfWord("DW", "db,dw,dd,dq", ","), 1);
    EXPECT_EQ(IndexOfWord("Dq", "db,dw,dd,dq", ","), 3);
    EXPECT_EQ(IndexOfWord("dz", "db,dw,dd,dq", ","), -1);
    EXPECT_EQ(IndexOfWord("", "db,dw,dd,dq", ","), -1);
    EXPECT_EQ(IndexOfWord("b", "a b  b", " "), 1);
}

} // namespace
