// ombrixc build and run, end to end: sources assembled and linked by the tool,
// the executables read by objdump and run under wine.
#include "CliTestSupport.h"
#include "tests/NeedsWine.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Adds helpers that read executables with objdump and that run ombrixc with a `PATH` of prepared
// scripts.
class BuildRunTest : public TToolTest {
protected:
    // Passes only if objdump recognises a 32-bit PE image and writes nothing to its error file.
    static void ExpectObjdumpReadsIt(const std::string& Exe) {
        const std::string Report = Objdump(Exe);
        EXPECT_NE(Report.find("file format pei-i386"), std::string::npos);
        EXPECT_EQ(ReadTextFile("objdump-errors.txt"), "");
    }

    static std::string Objdump(const std::string& Exe) {
        // `Exe` goes unquoted into the shell line, so the name must be free of spaces. Errors go
        // to `objdump-errors.txt`, which `ExpectObjdumpReadsIt` reads afterwards.
        const std::string CommandLine = "objdump -x " + Exe + " >objdump.txt 2>objdump-errors.txt";
        EXPECT_EQ(std::system(CommandLine.c_str()), 0);
        return ReadTextFile("objdump.txt");
    }

    // Runs ombrixc with PATH holding only a folder with these programs (shell
    // scripts by name) and a wine prefix that looks set up, so that no first
    // start is announced.
    static TToolRun RunWithPathOf(const std::string& Arguments,
                                  const std::vector<std::pair<std::string, std::string>>& Programs) {
        // `create_directory` does nothing for a folder that already exists, so one test can call
        // this helper twice.
        fs::create_directory("path");
        fs::create_directory("prefix");
        WriteSource("prefix/system.reg", "WINE REGISTRY Version 2\n");
        // The old value is copied into a string before `setenv` runs, since a later `setenv` may
        // change the storage that `getenv` points to.
        const char* const OldPrefix = std::getenv("WINEPREFIX");
        const std::string Prefix = OldPrefix != nullptr ? OldPrefix : "";
        setenv("WINEPREFIX", (fs::current_path() / "prefix").c_str(), 1);
        for (const auto& [Name, Script] : Programs) {
            WriteSource("path/" + Name, "#!/bin/sh\n" + Script);
            // `owner_all` replaces the permissions with read, write and execute for the owner
            // only, which is enough for the shell to start the script.
            fs::permissions("path/" + Name, fs::perms::owner_all);
        }
        const char* const OldPath = std::getenv("PATH");
        const std::string Path = OldPath != nullptr ? OldPath : "/usr/bin:/bin";
        // With only this folder on `PATH`, a call with no `Programs` finds no wine at all.
        setenv("PATH", (fs::current_path() / "path").c_str(), 1);
        const TToolRun Result = RunOmbrixc(Arguments);
        // Both variables are restored before returning, and `WINEPREFIX` is removed if it was
        // unset, so later calls such as objdump run with the user's environment.
        setenv("PATH", Path.c_str(), 1);
        if (OldPrefix != nullptr)
            setenv("WINEPREFIX", Prefix.c_str(), 1);
        else
            unsetenv("WINEPREFIX");
        return Result;
    }
};

// Pushes 3 as the argument of `ExitProcess`, so a run ends with exit code 3.
const char* const ExitSource = ".IMPORT\n"
                               "kernel32.dll:ExitProcess\n"
                               ".CODE\n"
                               "        push 3\n"
                               "        call ExitProcess\n";

TEST_F(BuildRunTest, BuildWritesTheExecutableBesideTheSource) {
    WriteSource("exit3.omb", ExitSource);
    // Without `-o`, the executable lands next to the source as `exit3.exe`.
    const TToolRun Build = RunOmbrixc("build exit3.omb");
    EXPECT_EQ(Build.ExitCode, 0) << Build.Errors;
    EXPECT_EQ(Build.Errors, "");
    ExpectObjdumpReadsIt("exit3.exe");
}

TEST_F(BuildRunTest, BuildWithErrorsWritesNoExecutable) {
    WriteSource("bad.omb", ".CODE\n        push\n");
    const TToolRun Build = RunOmbrixc("build bad.omb");
    EXPECT_EQ(Build.ExitCode, 1);
    EXPECT_TRUE(Build.Errors.starts_with("bad.omb:2: ")) << Build.Errors;
    EXPECT_FALSE(fs::exists("bad.exe"));
}

// Both the missing wine and the host that cannot run 32-bit programs are
// pretended with a PATH of their own; the executable is built all the same.
TEST_F(BuildRunTest, RunWhereProgramsCannotRunSaysWhyAndPointsToTheSimulation) {
    WriteSource("exit3.omb", ExitSource);
    const TToolRun NoWine = RunWithPathOf("run exit3.omb", {});
    EXPECT_EQ(NoWine.ExitCode, 2);
    EXPECT_EQ(NoWine.Output, "");
    EXPECT_EQ(NoWine.Errors,
              "ombrixc run: wine ist nicht installiert; es startet die erzeugten Programme. Installieren Sie die "
              "Debian-Pakete wine und wine32:i386 (vorher: dpkg --add-architecture i386).\n");
    // `run` fails only when starting the program, after `exit3.exe` has been written, and objdump
    // still reads it.
    ExpectObjdumpReadsIt("exit3.exe");

    // The fake wine prints the loader's "Exec format error" and exits with 126. The expected
    // message quotes it shortened to `wine: Exec format error` and points to `sim`.
    const TToolRun No32Bit = RunWithPathOf(
        "run exit3.omb", {{"wine", "echo \"/usr/lib/wine/wine: Exec format error\" >&2\nexit 126\n"}});
    EXPECT_EQ(No32Bit.ExitCode, 2);
    EXPECT_EQ(No32Bit.Output, "");
    EXPECT_EQ(No32Bit.Errors, "ombrixc run: Dieses System kann keine 32-Bit-Programme ausführen (wine: Exec "
                              "format error). Nutzen Sie die Simulation: ombrixc sim DATEI.\n");
}

TEST_F(BuildRunTest, RunPassesOnTheExitCodeOfTheProgram) {
    // Skipped where the host cannot run the generated programs.
    OMBRIX_SKIP_UNLESS_PROGRAMS_RUN();
    WriteSource("exit3.omb", ExitSource);
    const TToolRun Result = RunOmbrixc("run exit3.omb");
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
    // Each `add eax, 0` takes 3 bytes (83 C0 00, as `add eax,0x5` shows in
    // `LanguageProgramsTest`). So 1400 lines make 4200 bytes, more than one 4096-byte page.
    for (int i = 0; i < 1400; ++i)
        Source += "        add eax, 0\n";
    // The arguments are pushed last to first: `WriteFile(eax, Text, 18, &Written, 0)`, with `eax`
    // the handle that `GetStdHandle` returned. 18 is the 16 characters of "Hallo aus Ombrix" plus
    // CR and LF. `CharUpperA` has already changed `Text` to capitals in place.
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
    OMBRIX_SKIP_UNLESS_PROGRAMS_RUN();
    WriteSource("upper.omb", UpperCaseSource());
    const TToolRun Result = RunOmbrixc("run upper.omb");
    EXPECT_EQ(Result.ExitCode, 5) << Result.Errors;
    // The exit code 5 and the line in capitals show that both the `user32` and the `kernel32`
    // imports were bound.
    EXPECT_EQ(Result.Output, "HALLO AUS OMBRIX\r\n");
    ExpectObjdumpReadsIt("upper.exe");
    const std::string Report = Objdump("upper.exe");
    EXPECT_NE(Report.find("DLL Name: USER32.DLL"), std::string::npos);
    EXPECT_NE(Report.find("Virtual Address: 00002000"), std::string::npos);
}

} // namespace
