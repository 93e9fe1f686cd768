// ombrixc asm, end to end: the tool run as a process on source files.
#include "CliTestSupport.h"

#include <set>

namespace {

class AsmCommandTest : public TToolTest {};

const char* const ExitSource = ".IMPORT\nkernel32.dll:ExitProcess\n.CODE\npush 3\ncall ExitProcess\n";

const char* const SectionsSource = ".IMPORT\r\n"
                                   "kernel32.dll:ExitProcess\r\n"
                                   ".DATA\r\n"
                                   "Gruss db \"Grüße\", 0\r\n"
                                   "n dd ?\r\n"
                                   ".CODE\r\n"
                                   "@start:\r\n";

// The same source is run with the option before and after the file name, and both runs must give
// the same trees, exit 0 and nothing on the error stream. In the expected data tree, the
// uninitialised `n dd ?` shows as `n[4]` and not as bytes.
TEST_F(AsmCommandTest, PrintsTheFourTreesWithTheOptionBeforeOrAfterTheFile) {
    WriteSource("prog.omb", SectionsSource);
    const std::string Expected = "CodeTree: 5\n"
                                 "DataTree: Gruss:4772FCDF6500;n[4]\n"
                                 "ImportTree: KERNEL32.DLL[ExitProcess]\n"
                                 "ErrorTree: \n";
    // Each literal is copied into a `std::string`, so the two argument orders run one after the
    // other.
    for (const std::string Arguments : {"asm --trees prog.omb", "asm prog.omb --trees"}) {
        const TToolRun Run = RunOmbrixc(Arguments);
        // Streaming `Arguments` into each expectation names the argument order that failed.
        EXPECT_EQ(Run.ExitCode, 0) << Arguments;
        EXPECT_EQ(Run.Output, Expected) << Arguments;
        EXPECT_EQ(Run.Errors, "") << Arguments;
    }
}

// Without `--trees` nothing goes to standard output. The log is written into the source's folder
// `src/`, named after the source with `.log`.
TEST_F(AsmCommandTest, WritesTheLogBesideTheSource) {
    std::filesystem::create_directory("src");
    WriteSource("src/prog.omb", SectionsSource);
    const TToolRun Run = RunOmbrixc("asm src/prog.omb");
    EXPECT_EQ(Run.ExitCode, 0);
    EXPECT_EQ(Run.Output, "");
    const std::string Log = ReadTextFile("src/prog.log");
    // Only the start of the header is checked, because the text after `vom ` changes from run to
    // run. The log separates its lines with CR LF.
    EXPECT_TRUE(Log.starts_with("Compiler-Logbericht zu 'src/prog.omb' vom ")) << Log;
    // The log names the DLL in capitals although the source wrote `kernel32.dll`.
    EXPECT_NE(Log.find("\r\n  Funktion 'ExitProcess' wird importiert aus 'KERNEL32.DLL'.\r\n"),
              std::string::npos);
    // The log ends with the symbol table and `EOF`, with no line break after `EOF`.
    EXPECT_TRUE(Log.ends_with("Symboltabelle: ExitProcess:a;Gruss:a;n:a;@start:0\r\nEOF")) << Log;
}

TEST_F(AsmCommandTest, ReportsErrorsWithLinesCountedFromOne) {
    WriteSource("bad.omb", ".IMPORT\nkernel32.dll\n.DATA\nx dz 1\nx db 1\n.CODE\n@ende\n.stack\n");
    const TToolRun Run = RunOmbrixc("asm bad.omb");
    // Exit code 1 means errors in the source. Failures outside the source end with 2 (see
    // `FailuresOutsideTheSourceExitWithTwo`).
    EXPECT_EQ(Run.ExitCode, 1);
    EXPECT_EQ(Run.Output, "");
    // In line order, although labels are checked in the first pass, after the sections.
    EXPECT_EQ(Run.Errors, "bad.omb:2: Ungültiger Import-Eintrag.\n"
                          "bad.omb:4: Keine Typbestimmung in Daten-Definition.\n"
                          "bad.omb:7: Fehlerhafte Label-Deklaration.\n"
                          "bad.omb:8: Ungültige Direktive.\n");
}

// The single byte E4 and the UTF-8 pair C3 A4 behind a byte order mark must both give the same
// data bytes, E4 followed by the terminating 00.
TEST_F(AsmCommandTest, ReadsWindows1252AndUtf8Sources) {
    WriteSource("ansi.omb", ".DATA\ns db \"\xE4\", 0\n"); // "ä" as written by Windows
    const TToolRun Run = RunOmbrixc("asm --trees ansi.omb");
    EXPECT_EQ(Run.ExitCode, 0);
    // The search looks only for the data line, so the other trees in the output don't matter here.
    EXPECT_NE(Run.Output.find("DataTree: s:E400\n"), std::string::npos) << Run.Output;

    WriteSource("bom.omb", "\xEF\xBB\xBF.DATA\r\ns db \"\xC3\xA4\", 0\r\n"); // UTF-8 with a byte order mark
    const TToolRun WithMark = RunOmbrixc("asm --trees bom.omb");
    EXPECT_EQ(WithMark.ExitCode, 0);
    EXPECT_NE(WithMark.Output.find("DataTree: s:E400\n"), std::string::npos) << WithMark.Output;
}

TEST_F(AsmCommandTest, FailuresOutsideTheSourceExitWithTwo) {
    WriteSource("ok.omb", ".CODE\n");
    // `ErrorStart` is only a prefix, so messages such as the one for two files may continue with
    // more text.
    const struct {
        std::string Arguments;
        std::string ErrorStart;
    } Cases[] = {
        {"asm missing.omb", "ombrixc asm: Die Datei 'missing.omb' kann nicht gelesen werden."},
        {"asm", "ombrixc asm: Keine Quelltext-Datei angegeben."},
        {"asm --bäume ok.omb", "ombrixc asm: Unbekannte Option '--bäume'."},
        {"asm ok.omb other.omb", "ombrixc asm: Nur eine Quelltext-Datei erwartet"},
        {"assemble ok.omb", "ombrixc: unbekannter Befehl 'assemble'"},
        {"", "Aufruf: ombrixc"},
    };
    for (const auto& Case : Cases) {
        const TToolRun Run = RunOmbrixc(Case.Arguments);
        // Every case, including a call with no arguments that prints the usage text, exits with 2
        // and leaves standard output empty.
        EXPECT_EQ(Run.ExitCode, 2) << Case.Arguments;
        EXPECT_TRUE(Run.Errors.starts_with(Case.ErrorStart)) << Case.Arguments << ": " << Run.Errors;
        EXPECT_EQ(Run.Output, "") << Case.Arguments;
    }
}

// Where the log and the executable go, for a source from a file or from the
// standard input: the files each call leaves in the folder besides the source.
TEST_F(AsmCommandTest, LogAndExecutableWhereTheOptionsSay) {
    // `Written` holds the paths, relative to the folder, that the call must leave besides
    // `prog.omb` and the three redirect files. For example, `sim` exits with the program's code 3,
    // `build -` without `-o` fails with 2, and `--log` together with `--kein-log`, or with no
    // value, also fails with 2.
    const struct {
        std::string Arguments;
        std::string Input;
        int ExitCode;
        std::set<std::string> Written;
    } Cases[] = {
        {"asm prog.omb", "", 0, {"prog.log"}},
        {"asm --kein-log prog.omb", "", 0, {}},
        {"asm --log aus/bericht.txt prog.omb", "", 0, {"aus/bericht.txt"}},
        {"sim --kein-log prog.omb", "", 3, {}},
        {"build --log=bericht.txt -o aus/p.exe prog.omb", "", 0, {"bericht.txt", "aus/p.exe"}},
        {"build --kein-log -o p.exe -", ExitSource, 0, {"p.exe"}},
        {"asm -", ExitSource, 0, {}},
        {"asm --log bericht.txt -", ExitSource, 0, {"bericht.txt"}},
        {"build -", ExitSource, 2, {}},
        {"asm --log bericht.txt --kein-log prog.omb", "", 2, {}},
        {"asm --log", "", 2, {}},
    };
    for (const auto& Case : Cases) {
        // Labels each failure with the arguments of its case.
        SCOPED_TRACE(Case.Arguments);
        // `aus` is emptied so files from earlier cases don't count, and it is recreated so `--log
        // aus/...` and `-o aus/...` have a folder to write into.
        std::filesystem::remove_all("aus");
        std::filesystem::create_directory("aus");
        // Regular files in the folder are removed, including the redirect files of the last run,
        // so each case starts with only `prog.omb`.
        for (const auto& Entry : std::filesystem::directory_iterator("."))
            if (Entry.is_regular_file())
                std::filesystem::remove(Entry.path());
        WriteSource("prog.omb", ExitSource);
        const TToolRun Run = RunOmbrixc(Case.Arguments, Case.Input);
        EXPECT_EQ(Run.ExitCode, Case.ExitCode) << Run.Errors;
        std::set<std::string> Written;
        // The walk is recursive so that outputs inside `aus` count too. `lexically_relative` turns
        // `./aus/p.exe` into `aus/p.exe`, the form used in the cases.
        for (const auto& Entry : std::filesystem::recursive_directory_iterator("."))
            if (Entry.is_regular_file())
                Written.insert(Entry.path().lexically_relative(".").string());
        // These are the source and the files that `RunProgram` uses for standard input, output and
        // errors.
        for (const char* Own : {"prog.omb", "stdin.txt", "stdout.txt", "stderr.txt"})
            Written.erase(Own);
        EXPECT_EQ(Written, Case.Written);
    }
}

// Help and version exit with 0. The general help must contain the `asm` synopsis, and `asm --help`
// must start with its own usage line.
TEST_F(AsmCommandTest, HelpAndVersion) {
    const TToolRun Help = RunOmbrixc("--help");
    EXPECT_EQ(Help.ExitCode, 0);
    EXPECT_NE(Help.Output.find("asm [--trees] [--log DATEI | --kein-log] DATEI"), std::string::npos) << Help.Output;
    const TToolRun CommandHelp = RunOmbrixc("asm --help");
    EXPECT_EQ(CommandHelp.ExitCode, 0);
    EXPECT_TRUE(CommandHelp.Output.starts_with("Aufruf: ombrixc asm [--trees] [--log DATEI | --kein-log] DATEI"))
        << CommandHelp.Output;
    const TToolRun Version = RunOmbrixc("--version");
    EXPECT_EQ(Version.ExitCode, 0);
    EXPECT_TRUE(Version.Output.starts_with("ombrixc ")) << Version.Output;
}

} // namespace
