// A program of 1,500 statements with 300 labels, short and near jumps both
// ways, data, imports and errors of several kinds, assembled with a pinned copy
// of the instruction table. Its trees and its log were recorded before the
// assembler was made fast; every byte of them must stay the same. One change
// since: the second declaration of @L100 is refused ("Symbol bereits
// definiert"), so the jump to @L100 goes to the first one, as the simulation's did.
#include "AssemblerTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

const std::filesystem::path DataDir = OMBRIX_TEST_DATA_DIR;

// The log without its header and star line, which hold the date and time.
std::string WithoutHeader(const std::string& Log) {
    std::size_t Start = 0;
    for (int Line = 0; Line < 2 && Start != std::string::npos; ++Line) {
        Start = Log.find("\r\n", Start);
        Start = Start == std::string::npos ? Start : Start + 2;
    }
    return Start == std::string::npos ? std::string() : Log.substr(Start);
}

std::string Joined(const TLogLines& Lines, std::size_t From) {
    std::string Text;
    for (std::size_t Index = From; Index < Lines.size(); ++Index) {
        Text.append(Index > From ? "\r\n" : "").append(Lines[Index]);
    }
    return Text;
}

class GoldenProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        Scratch.WriteFile("mnemos.tr", ReadWholeFile(DataDir / "golden-mnemos.tr"));
        TAssembler Assembler;
        Result = Assembler.Assemble(FileLines(DataDir / "golden-program.omb"), "golden.omb");
        Log = ReadWholeFile("golden.log");
    }

    TScratchDirectory Scratch{"golden"};
    TAssemblyResult Result;
    std::string Log;
};

TEST_F(GoldenProgramTest, TreesAreUnchanged) {
    const std::vector<std::string> Trees = FileLines(DataDir / "golden-trees.txt");
    ASSERT_EQ(Trees.size(), 4u);
    EXPECT_EQ("CodeTree: " + Result.Trees().CodeTree.GetContents(), Trees[0]);
    EXPECT_EQ("DataTree: " + Result.Trees().DataTree.GetContents(), Trees[1]);
    EXPECT_EQ("ImportTree: " + Result.Trees().ImportTree.GetContents(), Trees[2]);
    EXPECT_EQ("ErrorTree: " + Result.Trees().ErrorTree.GetContents(), Trees[3]);
}

TEST_F(GoldenProgramTest, LogIsUnchanged) {
    const std::string Expected = ReadWholeFile(DataDir / "golden-log.txt");
    // Compared as one text first would print a megabyte on failure; the first
    // differing line is what helps.
    const std::vector<std::string> ExpectedLines = FileLines(DataDir / "golden-log.txt");
    const std::vector<std::string> WrittenLines = FileLines("golden.log");
    ASSERT_GE(WrittenLines.size(), 2u);
    for (std::size_t Index = 0; Index < ExpectedLines.size(); ++Index) {
        ASSERT_LT(Index + 2, WrittenLines.size()) << "log ends before line " << Index + 3;
        ASSERT_EQ(WrittenLines[Index + 2], ExpectedLines[Index]) << "log line " << Index + 3;
    }
    EXPECT_TRUE(WithoutHeader(Log) == Expected) << "the log file differs in its line ends or length";
    EXPECT_TRUE(Joined(Result.LogLines, 2) == Expected) << "LogLines differ from the log file";
}

} // namespace
