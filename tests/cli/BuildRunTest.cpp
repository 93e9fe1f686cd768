// ombrixc build and run, end to end: sources assembled and linked by the tool,
// the executables read by objdump and run under wine.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

struct TRun {
    int ExitCode = -1;
    std::string Output;
    std::string Errors;
};

// Runs a command line through the shell in the current folder.
TRun RunShell(const std::string& CommandLine) {
    TRun Result;
    FILE* Pipe = popen((CommandLine + " 2>errors.txt").c_str(), "r");
    if (Pipe == nullptr)
        return Result;
    std::array<char, 4096> Buffer{};
    while (const std::size_t Count = fread(Buffer.data(), 1, Buffer.size(), Pipe))
        Result.Output.append(Buffer.data(), Count);
    const int Status = pclose(Pipe);
    Result.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    std::ifstream Errors("errors.txt");
    Result.Errors.assign(std::istreambuf_iterator<char>(Errors), std::istreambuf_iterator<char>());
    return Result;
}

const std::string Ombrixc = std::string(OMBRIX_BINARY_DIR) + "/ombrixc";

class BuildRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        PreviousFolder = fs::current_path();
        const fs::path Folder =
            PreviousFolder / "build-run" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(Folder);
        fs::create_directories(Folder);
        fs::current_path(Folder);
    }
    void TearDown() override { fs::current_path(PreviousFolder); }

    static void WriteSource(const std::string& Name, const std::string& Text) { std::ofstream(Name) << Text; }

    static void ExpectObjdumpReadsIt(const std::string& Exe) {
        const TRun Dump = RunShell("objdump -x " + Exe);
        EXPECT_EQ(Dump.ExitCode, 0);
        EXPECT_NE(Dump.Output.find("file format pei-i386"), std::string::npos);
        EXPECT_EQ(Dump.Errors, "");
    }

    static bool WineIsInstalled() { return std::system("command -v wine >/dev/null 2>&1") == 0; }

private:
    fs::path PreviousFolder;
};

const char* const ExitSource = ".IMPORT\n"
                               "kernel32.dll:ExitProcess\n"
                               ".CODE\n"
                               "        push 3\n"
                               "        call ExitProcess\n";

TEST_F(BuildRunTest, BuildWritesTheExecutableBesideTheSource) {
    WriteSource("exit3.omb", ExitSource);
    const TRun Build = RunShell(Ombrixc + " build exit3.omb");
    EXPECT_EQ(Build.ExitCode, 0) << Build.Errors;
    EXPECT_EQ(Build.Errors, "");
    ExpectObjdumpReadsIt("exit3.exe");
}

TEST_F(BuildRunTest, BuildWithErrorsWritesNoExecutable) {
    WriteSource("bad.omb", ".CODE\n        push\n");
    const TRun Build = RunShell(Ombrixc + " build bad.omb");
    EXPECT_EQ(Build.ExitCode, 1);
    EXPECT_TRUE(Build.Errors.starts_with("bad.omb:2: ")) << Build.Errors;
    EXPECT_FALSE(fs::exists("bad.exe"));
}

TEST_F(BuildRunTest, RunWithoutWineNamesTheCommandLine) {
    WriteSource("exit3.omb", ExitSource);
    fs::create_directory("empty-path");
    const TRun Result =
        RunShell("PATH=" + (fs::current_path() / "empty-path").string() + " " + Ombrixc + " run exit3.omb");
    EXPECT_EQ(Result.ExitCode, 2);
    EXPECT_EQ(Result.Errors, "ombrixc run: Das Programm kann nicht gestartet werden: wine exit3.exe\n");
}

TEST_F(BuildRunTest, RunPassesOnTheExitCodeOfTheProgram) {
    if (!WineIsInstalled())
        GTEST_SKIP() << "wine is not installed";
    WriteSource("exit3.omb", ExitSource);
    const TRun Result = RunShell(Ombrixc + " run exit3.omb");
    EXPECT_EQ(Result.ExitCode, 3) << Result.Errors;
}

// Data, imports from two DLLs, references in two code pages (the filler
// pushes the second half of the program past 4 KiB), and a line written
// through GetStdHandle and WriteFile.
std::string UpperCaseSource() {
    std::string Source = ".IMPORT\n"
                         "kernel32.dll:GetStdHandle\n"
                         "kernel32.dll:WriteFile\n"
                         "kernel32.dll:ExitProcess\n"
                         "user32.dll:CharUpperA\n"
                         ".DATA\n"
                         "Text     db \"Hallo aus Ombrix\", 13, 10\n"
                         "Written  dd ?\n"
                         ".CODE\n"
                         "        push offset Text\n"
                         "        call CharUpperA\n";
    for (int i = 0; i < 1400; ++i)
        Source += "        add eax, 0\n";
    Source += "        push 0FFFFFFF5h\n" // STD_OUTPUT_HANDLE
              "        call GetStdHandle\n"
              "        push 0\n"
              "        push offset Written\n"
              "        push 18\n"
              "        push offset Text\n"
              "        push eax\n"
              "        call WriteFile\n"
              "        push 5\n"
              "        call ExitProcess\n";
    return Source;
}

TEST_F(BuildRunTest, AProgramOverTwoPagesWritesToStandardOutput) {
    if (!WineIsInstalled())
        GTEST_SKIP() << "wine is not installed";
    WriteSource("upper.omb", UpperCaseSource());
    const TRun Result = RunShell(Ombrixc + " run upper.omb");
    EXPECT_EQ(Result.ExitCode, 5) << Result.Errors;
    EXPECT_EQ(Result.Output, "HALLO AUS OMBRIX\r\n");
    ExpectObjdumpReadsIt("upper.exe");
    const TRun Dump = RunShell("objdump -x upper.exe");
    EXPECT_NE(Dump.Output.find("DLL Name: USER32.DLL"), std::string::npos);
    EXPECT_NE(Dump.Output.find("Virtual Address: 00002000"), std::string::npos);
}

} // namespace
