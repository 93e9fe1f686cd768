#include "foundation/Trees.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
    EXPECT_EQ(Tree.CursorStart(), 1);
}

INSTANTIATE_TEST_SUITE_P(File, FileTreeEncoding, testing::Values("sample-utf8.tr", "sample-cp1252.tr"));

TEST(FileTree, MissingFileOrFolderGivesAnEmptyTree) {
    TFileTree Missing("no-such-file.tr");
    EXPECT_EQ(Missing.Text(), "");
    EXPECT_EQ(Missing.CursorStart(), 1);
    TFileTree Folder(OMBRIX_TEST_DATA_DIR);
    EXPECT_EQ(Folder.Text(), "");
}

TEST(FileTree, LoadLaterOrAgain) {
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
        EXPECT_STREQ(Error.what(), "'a[b' ist kein gültiger Baum!");
    }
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
