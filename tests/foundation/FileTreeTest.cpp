/*
 * Tests TFileTree, which reads a tree file from disk into the same bracket text that the in-memory
 * trees use. Comment lines are dropped, and UTF-8 and Windows-1252 files give the same tree. A
 * missing path gives no text, while an empty file gives an empty list. Faults raise
 * ENotAValidTreeString naming the file and the source line. LineAt maps a 1-based position in the
 * loaded text back to the line it came from.
 */
#include "foundation/Trees.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

using testing::ElementsAre;

namespace {

std::string DataPath(const std::string& Name) {
    return std::string(OMBRIX_TEST_DATA_DIR) + "/" + Name;
}

} // namespace

TEST(FileTree, CommentLinesOnlyInTheFirstColumn) {
    TFileTree Tree(DataPath("comments.tr"));
    EXPECT_EQ(Tree.Text(), "[;x]");
}

class FileTreeEncoding : public testing::TestWithParam<const char*> {};

TEST_P(FileTreeEncoding, SameTreeFromUtf8AndWindows1252) {
    TFileTree Tree(DataPath(GetParam()));
    EXPECT_EQ(Tree.GetContents(), "A[b:1;c:2];D:Grüße;E");
    EXPECT_EQ(Tree.GetValue("D"), "Grüße");
    // After loading, the cursor sits on the root list, which starts at position 1.
    EXPECT_EQ(Tree.CursorStart(), 1);
}

INSTANTIATE_TEST_SUITE_P(File, FileTreeEncoding, testing::Values("sample-utf8.tr", "sample-cp1252.tr"));

TEST(FileTree, MissingFileOrFolderGivesAnEmptyTree) {
    // A missing file, like a folder, gives no text at all, unlike an existing empty file, which
    // gives "[]".
    TFileTree Missing("no-such-file.tr");
    EXPECT_EQ(Missing.Text(), "");
    EXPECT_EQ(Missing.CursorStart(), 1);
    TFileTree Folder(OMBRIX_TEST_DATA_DIR);
    EXPECT_EQ(Folder.Text(), "");
}

TEST(FileTree, LoadLaterOrAgain) {
    // With false the constructor does not read the file; Load reads it then. A second Load
    // replaces any change made in memory, so the appended "y" is gone.
    TFileTree Tree(DataPath("comments.tr"), false);
    EXPECT_EQ(Tree.Text(), "");
    Tree.Load();
    EXPECT_EQ(Tree.Text(), "[;x]");
    Tree.Append("y");
    Tree.Load();
    EXPECT_EQ(Tree.Text(), "[;x]");
}

TEST(FileTree, InvalidContentsRaiseFromTheConstructor) {
    try {
        TFileTree Tree(DataPath("invalid.tr"));
        FAIL() << "no exception";
    } catch (const ENotAValidTreeString& Error) {
        EXPECT_EQ(Error.what(), "Die Datei '" + DataPath("invalid.tr") +
                                    "' ist kein gültiger Baum: Zeile 2: '[' wird nicht geschlossen.");
    }
}

// A broken table names its file and the line of the fault, counting comment
// and blank lines, and never quotes the whole text.
struct BrokenTreeFile {
    const char* Name;
    const char* Text;
    const char* Fault;
};

const BrokenTreeFile BrokenTreeFiles[] = {
    {"UnclosedList", "; Kommentar\nA\n[\nb:1\n\nC\n[\nd\n]\n", "Zeile 3: '[' wird nicht geschlossen"},
    {"CloseWithoutOpen", "A[b]\n\n; ]\nc]\nd\n", "Zeile 4: ']' ohne passende '['"},
    {"ListWithoutName", "A[b]\r\n;x\r\n[c]\r\n", "Zeile 3: '[' ohne Namen davor"},
    {"TextAfterAList", "A\n[\nb\n]x\n", "Zeile 4: nach ']' fehlt ';'"},
};

class FileTreeFault : public testing::TestWithParam<BrokenTreeFile> {};

TEST_P(FileTreeFault, NamesTheFileAndTheLine) {
    const std::string Name = std::string(GetParam().Name) + ".tr";
    std::ofstream(Name, std::ios::binary) << GetParam().Text;
    try {
        TFileTree Tree(Name);
        FAIL() << "no exception";
    } catch (const ENotAValidTreeString& Error) {
        EXPECT_EQ(Error.what(),
                  "Die Datei '" + Name + "' ist kein gültiger Baum: " + GetParam().Fault + ".");
    }
    std::filesystem::remove(Name);
}

INSTANTIATE_TEST_SUITE_P(File, FileTreeFault, testing::ValuesIn(BrokenTreeFiles),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(FileTree, EveryPositionHasTheLineItCameFrom) {
    const std::string Name = "lines.tr";
    std::ofstream(Name, std::ios::binary) << "; Kopf\nMOV\n[\nreg:1\n\n  imm:2\n]\nNOP[np:3]\n";
    TFileTree Tree(Name);
    ASSERT_EQ(Tree.Text(), "[MOV[reg:1;imm:2];NOP[np:3]]");
    const std::vector<std::pair<std::string, std::size_t>> Expected = {
        {"MOV", 2}, {"[reg", 3}, {"reg:1", 4}, {"imm:2", 6}, {"]", 7}, {"NOP", 8}, {"np:3", 8}};
    for (const auto& [Text, Line] : Expected)
        EXPECT_EQ(Tree.LineAt(static_cast<int>(Tree.Text().find(Text)) + 1), Line) << Text;
    std::filesystem::remove(Name);
}

TEST(FileTree, EmptyFileGivesAnEmptyList) {
    const std::string Name = "empty.tr";
    std::ofstream(Name).close();
    TFileTree Tree(Name);
    EXPECT_EQ(Tree.Text(), "[]");
    std::filesystem::remove(Name);
}

TEST(FileTree, ReadErrorIsReported) {
    // This file opens, but reading from its start fails.
    const std::string Unreadable = "/proc/self/mem";
    if (!std::filesystem::exists(Unreadable))
        GTEST_SKIP() << "needs Linux /proc";
    try {
        TFileTree Tree(Unreadable);
        FAIL() << "no exception";
    } catch (const std::runtime_error& Error) {
        EXPECT_STREQ(Error.what(), "Die Datei '/proc/self/mem' kann nicht gelesen werden.");
    }
}
