#include "AssemblerTestSupport.h"

#include "assembler/AssemblyResult.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace {

std::size_t CharacterCount(const std::string& Utf8) {
    std::size_t Count = 0;
    for (const unsigned char Byte : Utf8) {
        Count += (Byte & 0xC0) != 0x80;
    }
    return Count;
}

// A log of several megabytes spreads over blocks of text; a line longer than
// a block gets one of its own. Every line must read back as written, and the
// text written in parts must be the file's text, also when the written text
// is dropped (ombrixc keeps no lines).
TEST(LogLinesTest, ManyMegabytesReadBackLineByLineAndAsTheFileText) {
    for (const bool Keep : {true, false}) {
        TLogLines Lines;
        Lines.clear(Keep);
        std::vector<std::string> Written;
        std::ostringstream File;
        for (int Index = 0; Index < 6000; ++Index) {
            std::string Line = std::to_string(Index) + std::string(static_cast<std::size_t>(Index % 997), 'x');
            if (Index == 3000) {
                Line = std::string(3u << 20, 'L');
            }
            const bool Empty = Index % 500 == 7;
            Lines.Add(Empty ? 0 : 2, {Empty ? "" : "  ", Empty ? "" : std::string_view(Line)});
            Written.push_back(Empty ? "" : "    " + Line);
            if (Index % 1000 == 0) {
                Lines.WriteNewText([&](std::string_view Text) { File << Text; });
            }
        }
        if (!Keep) {
            ASSERT_EQ(Lines.size(), 999u); // the lines since the last write
            EXPECT_EQ(Lines[0], Written[5001]);
            EXPECT_EQ(Lines.back(), Written.back());
        }
        Lines.Add(0, "EOF", true);
        Written.push_back("EOF");
        Lines.WriteNewText([&](std::string_view Text) { File << Text; });

        std::string Text;
        for (std::size_t Index = 0; Index < Written.size(); ++Index) {
            Text.append(Written[Index]).append(Index + 1 < Written.size() ? "\r\n" : "");
        }
        EXPECT_TRUE(File.str() == Text) << "Keep " << Keep;
        if (Keep) {
            ASSERT_EQ(Lines.size(), Written.size());
            for (std::size_t Index = 0; Index < Written.size(); ++Index) {
                ASSERT_EQ(Lines[Index], Written[Index]) << "line " << Index;
            }
        } else {
            EXPECT_TRUE(Lines.empty());
        }
    }
}

TEST(AssemblyResultTest, HeaderAndStarLineOfEqualLength) {
    TAssemblyResult Result;
    Result.Init("Prüfung.omb"); // an umlaut takes two bytes but is one character
    Result.CloseLog();

    ASSERT_EQ(Result.LogLines.size(), 3u);
    const std::string Header(Result.LogLines[0]);
    EXPECT_TRUE(
        std::regex_match(Header, std::regex("Compiler-Logbericht zu 'Prüfung\\.omb' vom \\d\\d\\.\\d\\d\\.\\d{4} um \\d\\d:\\d\\d:\\d\\d Uhr")))
        << Header;
    EXPECT_EQ(Result.LogLines[1], std::string(CharacterCount(Header), '*'));
    EXPECT_EQ(Result.LogLines[2], "EOF");
    EXPECT_EQ(ReadWholeFile("Prüfung.log"), Header + "\r\n" + std::string(Result.LogLines[1]) + "\r\nEOF");
}

TEST(AssemblyResultTest, IndentationOfLogLines) {
    TAssemblyResult Result;
    Result.Init("indent.omb");
    Result.Log("level 0");
    Result.Indent();
    Result.Indent();
    Result.Log("level 2");
    Result.Log(""); // stays empty, no blanks
    Result.LogIndented("level 3", 1);
    Result.Log("\r\nbreak"); // blanks go before a leading break
    Result.Outdent();
    Result.Outdent();
    Result.Outdent(); // at level 0: stays there
    EXPECT_EQ(Result.LogIndent, 0);
    Result.Log("back at 0");
    Result.CloseLog();

    const std::vector<std::string> Expected = {"level 0",       "    level 2",   "",
                                               "      level 3", "    \r\nbreak", "back at 0"};
    EXPECT_EQ(LogBody(Result), Expected);
    const std::string File = ReadWholeFile("indent.log");
    const std::string Body =
        "level 0\r\n    level 2\r\n\r\n      level 3\r\n    \r\nbreak\r\nback at 0\r\nEOF";
    ASSERT_GE(File.size(), Body.size());
    EXPECT_EQ(File.substr(File.size() - Body.size()), Body);
}

TEST(AssemblyResultTest, LogIsOnDiskAfterFlush) {
    TAssemblyResult Result;
    Result.Init("flushed.omb");
    Result.Log("first");
    Result.FlushLog();
    const std::string File = ReadWholeFile("flushed.log");
    EXPECT_TRUE(File.ends_with("\r\nfirst\r\n")) << File;
    Result.CloseLog();
}

// A few megabytes of log: the assembler that keeps no lines writes each full
// block at once and the rest at the end of each pass; the file must be the
// one an assembler keeping its lines writes.
TEST(AssemblyResultTest, LogWithoutKeptLinesIsTheSameFile) {
    std::vector<std::string> Lines = {".CODE"};
    for (int Index = 0; Index < 3000; ++Index) {
        Lines.push_back("@L" + std::to_string(Index) + ":");
        Lines.push_back("mov eax, [ebx+ecx*4+" + std::to_string(Index) + "]");
        Lines.push_back("jne @L" + std::to_string(Index / 2));
    }
    const auto Body = [](const std::string& Log) { return Log.substr(Log.find("\r\n", Log.find("\r\n") + 2)); };
    TAssembler Keeping;
    const TAssemblyResult Kept = Keeping.Assemble(Lines, "kept.omb");
    TAssembler Dropping;
    Dropping.KeepLogLines = false;
    const TAssemblyResult Dropped = Dropping.Assemble(Lines, "dropped.omb");
    const std::string File = ReadWholeFile("dropped.log");
    ASSERT_GT(File.size(), 3u << 20);
    EXPECT_TRUE(Body(File) == Body(ReadWholeFile("kept.log")));
    EXPECT_EQ(Dropped.LogLines.size(), 0u);
    EXPECT_EQ(Kept.LogLines.back(), "EOF");
}

TEST(AssemblyResultTest, LogFileNameReplacesTheExtension) {
    EXPECT_EQ(TAssemblyResult::LogFileNameFor("hallo.omb"), "hallo.log");
    EXPECT_EQ(TAssemblyResult::LogFileNameFor("dir.x/prog"), "dir.x/prog.log");
    EXPECT_EQ(TAssemblyResult::LogFileNameFor("a.b.asm"), "a.b.log");
}

TEST(AssemblyResultTest, UnwritableLogFileIsAnInputOutputError) {
    TAssemblyResult Result;
    try {
        Result.Init("no-such-directory/prog.omb");
        ADD_FAILURE() << "no exception";
    } catch (const EInOutError& Error) {
        EXPECT_STREQ(Error.what(), "Die Log-Datei 'no-such-directory/prog.log' kann nicht angelegt werden.");
    }
}

TEST(AssemblyResultTest, MovedResultKeepsTreesAndLines) {
    TAssemblyResult Result = AssembleSource({".IMPORT", "kernel32.dll:ExitProcess"}, "moved");
    TAssemblyResult Holder = std::move(Result);
    EXPECT_EQ(Holder.Trees().ImportTree.GetContents(), "KERNEL32.DLL[ExitProcess]");
    EXPECT_EQ(Holder.LogLines.back(), "EOF");
    Result = std::move(Holder); // assigning back must neither leak nor free twice
    EXPECT_EQ(Result.Trees().ImportTree.GetContents(), "KERNEL32.DLL[ExitProcess]");
}

} // namespace
