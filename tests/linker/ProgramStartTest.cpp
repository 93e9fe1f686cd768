// The probe that decides whether this host runs the linked programs, against
// a pretended wine on PATH for each answer it can give, and the runner it uses.
#include "LinkerTestSupport.h"

#include "linker/ProgramStart.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the test's duration.
class TEnvironmentSetting {
public:
    // Name is stored as the pointer passed in, not copied, so it has to outlive the object; every
    // caller here passes a string literal. The old value is captured before setenv so the
    // destructor can put it back.
    TEnvironmentSetting(const char* Name, const std::string& Value) : Name(Name) {
        if (const char* Old = std::getenv(Name))
            Previous = Old;
        // The third argument 1 makes setenv replace a value that is already set instead of keeping
        // it.
        setenv(Name, Value.c_str(), 1);
    }
    // Restores the variable as it was: it gets its old value back, or is removed when it was unset
    // before, so an unset variable does not come back as an empty one.
    ~TEnvironmentSetting() {
        if (Previous)
            setenv(Name, Previous->c_str(), 1);
        else
            unsetenv(Name);
    }
    // Copying is deleted so two objects can never restore the same variable, which would let the
    // second restore undo the first.
    TEnvironmentSetting(const TEnvironmentSetting&) = delete;
    TEnvironmentSetting& operator=(const TEnvironmentSetting&) = delete;

private:
    const char* Name;
    // Empty means the variable was not set at all, which is not the same as set to an empty
    // string.
    std::optional<std::string> Previous;
};

// Host becomes the name of the generated test instance, so each row needs a distinct name made
// only of letters and digits.
struct TProbeCase {
    const char* Host;
    // The body of the pretended wine, a shell script; $1 is the probe's
    // program and $n the number of this start, from 1. Null: no wine on PATH.
    const char* Wine;
    TProgramHost::TState State;
    // Empty in every row whose State is Runs.
    const char* Message;
    int Starts;       // how often the probe started wine
    int ServerWaits;  // how often it waited for the wine server in between
};

const char* const WineMissingMessage =
    "wine ist nicht installiert; es startet die erzeugten Programme. Installieren Sie die Debian-Pakete wine "
    "und wine32:i386 (vorher: dpkg --add-architecture i386).";

// In every row with retries, ServerWaits is Starts minus one: the fake wine runs again only after
// one wait for the server. ServerResetThenRuns and KilledThenRuns fail on start 1 ($n = 1) and
// exit 42 on start 2, giving 2 starts and 1 wait. SilentFailureEveryTime gives 4 starts and 3
// waits, matching "4 Versuchen" in its message. NeverReturns outlives the 2-second limit set in
// Probe and expects no retry.
const TProbeCase ProbeCases[] = {
    {"RunsPrograms", "cp \"$1\" started.exe; exit 42", TProgramHost::Runs, "", 1, 0},
    {"KernelWithoutIA32", "echo '/usr/bin/wine: 40: exec: /usr/lib/wine/wine: Exec format error' >&2; exit 126",
     TProgramHost::No32BitPrograms,
     "Dieses System kann keine 32-Bit-Programme ausführen (wine: Exec format error). Nutzen Sie die "
     "Simulation: ombrixc sim DATEI.",
     1, 0},
    {"ImageRefused", "printf '%s\\n' 'wine: Bad EXE format for Z:\\tmp\\probe.exe.' >&2; exit 1",
     TProgramHost::No32BitPrograms,
     "Dieses System kann keine 32-Bit-Programme ausführen (wine: Bad EXE format for Z:\\tmp\\probe.exe.). Nutzen "
     "Sie die Simulation: ombrixc sim DATEI.",
     1, 0},
    {"Kernel32DoesNotLoad", "echo 'wine: could not load kernel32.dll, status c0000135' >&2; exit 1",
     TProgramHost::No32BitPrograms,
     "Dieses System kann keine 32-Bit-Programme ausführen (wine: could not load kernel32.dll, status c0000135). "
     "Nutzen Sie die Simulation: ombrixc sim DATEI.",
     1, 0},
    {"ServerResetThenRuns",
     "if [ $n = 1 ]; then echo 'wine: Connection reset by peer' >&2; exit 1; fi; exit 42",
     TProgramHost::Runs, "", 2, 1},
    {"KilledThenRuns", "if [ $n = 1 ]; then kill -9 $$; fi; exit 42", TProgramHost::Runs, "", 2, 1},
    {"SilentFailureEveryTime", "exit 1", TProgramHost::WineFails,
     "wine hat das Testprogramm auch nach 4 Versuchen nicht ausgeführt (wine: Rückgabewert 1). Nutzen Sie die "
     "Simulation: ombrixc sim DATEI.",
     4, 3},
    {"NeverReturns", "exec sleep 600", TProgramHost::WineTimedOut,
     "wine hat das Testprogramm nach 2 Sekunden nicht beendet; es wurde abgebrochen. Nutzen Sie die Simulation: "
     "ombrixc sim DATEI.",
     1, 0},
    {"NoWineOnPath", nullptr, TProgramHost::WineMissing, WineMissingMessage, 0, 0},
    {"ShellDidNotFindIt", "echo 'sh: 1: wine: not found' >&2; exit 127", TProgramHost::WineMissing,
     WineMissingMessage, 1, 0},
    {"Without32BitWine", "echo 'it looks like wine32 is missing, you should install it.' >&2; exit 1",
     TProgramHost::WineMissing, WineMissingMessage, 1, 0},
};

std::string TextOf(const fs::path& File) {
    const dByteArray Bytes = ReadFile(File);
    return {Bytes.begin(), Bytes.end()};
}

// A missing file leaves the stream failed, so getline fails at once and the count is 0.
// NoWineOnPath relies on this, because wine.log is never written there.
int LinesIn(const fs::path& File) {
    std::ifstream Stream(File);
    int Lines = 0;
    for (std::string Line; std::getline(Stream, Line);)
        ++Lines;
    return Lines;
}

// A folder "bin" in the test's folder holding a pretended wine (when given)
// and wineserver, each noting its starts in a file of the test's folder. The
// probe sees only that folder on PATH; the scripts use the system's tools.
class ProgramHostProbe : public TLinkerFolderTest, public testing::WithParamInterface<TProbeCase> {
protected:
    // The script first sets its own PATH so it can find echo and wc, although the probe's PATH
    // holds only bin. It then appends its arguments as one line to Name.log. The append comes
    // before the wc count, so n includes the current start: the first start sees n = 1.
    void WriteScript(const std::string& Name, const std::string& Body) {
        const fs::path Script = Folder / "bin" / Name;
        fs::create_directories(Script.parent_path());
        std::ofstream(Script) << "#!/bin/sh\nPATH=/usr/bin:/bin\necho \"$*\" >> '" << (Folder / (Name + ".log")).string()
                              << "'\nn=$(wc -l < '" << (Folder / (Name + ".log")).string() << "')\n"
                              << Body << '\n';
        // fs::permissions replaces the existing bits by default, leaving owner read, write and
        // execute; without execute the probe could not start the script.
        fs::permissions(Script, fs::perms::owner_all);
    }
    // The 2-second TimeLimit is the figure NeverReturns expects in its message. PATH is changed
    // only while this call runs and is restored when Path is destroyed on return.
    TProgramHost Probe(const TNotice& Notice = {}) {
        TProbeLimits Limits;
        Limits.TimeLimit = std::chrono::seconds(2);
        // Only bin is on PATH, so a case without a wine script leaves the probe no wine to find.
        const TEnvironmentSetting Path("PATH", (Folder / "bin").string());
        return ProbeProgramHost(Folder, Notice, Limits);
    }
};

TEST_P(ProgramHostProbe, AnswersOnlyWhatTheStartsOfALinkedProgramShow) {
    // wineserver is written in every case, and every wait the probe makes for it adds one line
    // "-w" to wineserver.log. With ServerWaits = 0 the expected text is empty.
    WriteScript("wineserver", "exit 0");
    if (GetParam().Wine)
        WriteScript("wine", GetParam().Wine);
    const TProgramHost Host = Probe();
    EXPECT_EQ(Host.State, GetParam().State);
    // RunsPrograms() must agree with State: true for Runs and false for every other state.
    EXPECT_EQ(Host.RunsPrograms(), GetParam().State == TProgramHost::Runs);
    EXPECT_EQ(Host.Message, GetParam().Message);
    EXPECT_EQ(LinesIn(Folder / "wine.log"), GetParam().Starts);
    std::string Waits;
    for (int Wait = 0; Wait < GetParam().ServerWaits; ++Wait)
        Waits += "-w\n";
    EXPECT_EQ(TextOf(Folder / "wineserver.log"), Waits);
}

INSTANTIATE_TEST_SUITE_P(Hosts, ProgramHostProbe, testing::ValuesIn(ProbeCases),
                         [](const auto& Info) { return std::string(Info.param.Host); });

TEST_F(ProgramHostProbe, StartsTheLinkedProgramThroughWine) {
    // The fake wine copies its first argument to started.exe in its working folder. The test then
    // finds that copy in Folder, so wine must have been started there with the probe's program.
    WriteScript("wine", "cp \"$1\" started.exe; exit 42");
    ASSERT_TRUE(Probe().RunsPrograms());
    // Exactly one line: wine was started once, with the path of probe.exe as its only argument.
    EXPECT_EQ(TextOf(Folder / "wine.log"), (Folder / "probe.exe").string() + "\n");
    // The copied program must be a 32-bit PE image whose only import is ExitProcess from
    // KERNEL32.DLL.
    const TObjdumpView View = ObjdumpView(Folder / "started.exe");
    EXPECT_EQ(View.Format, "pei-i386");
    EXPECT_EQ(View.Imports, std::vector<std::string>{"KERNEL32.DLL:ExitProcess"});
}

TEST_F(ProgramHostProbe, ANewWinePrefixIsAnnouncedBeforeWineStarts) {
    WriteScript("wine", "exit 42");
    // The first round uses a prefix folder that does not exist. The second uses one that holds a
    // system.reg, and there no notice is expected.
    for (const bool New : {true, false}) {
        const fs::path Prefix = Folder / (New ? "neu" : "alt");
        if (!New) {
            fs::create_directories(Prefix);
            std::ofstream(Prefix / "system.reg") << "WINE REGISTRY Version 2\n";
        }
        const TEnvironmentSetting WinePrefix("WINEPREFIX", Prefix.string());
        std::vector<std::string> Notices;
        // The callback checks wine.log at the moment of the notice. Zero lines shows that the
        // announcement came before wine's first start.
        Probe([&](const std::string& Text) {
            Notices.push_back(Text);
            EXPECT_EQ(LinesIn(Folder / "wine.log"), 0) << "announced after wine started";
        });
        EXPECT_EQ(Notices, New ? std::vector<std::string>{"Wine wird eingerichtet (einmalig, etwa 30 Sekunden) ..."}
                               : std::vector<std::string>{});
        // The log is removed after each round so the second round's zero-line check is not spoiled
        // by the first round's start.
        fs::remove(Folder / "wine.log");
    }
}

class RunCapturingErrorsTest : public TLinkerFolderTest {};

TEST_F(RunCapturingErrorsTest, GivesTheExitCodeAndTheErrorOutput) {
    const TCommandOutcome Outcome =
        RunCapturingErrors({"sh", "-c", "echo fort; echo 'x: kaputt' >&2; exit 3"}, Folder);
    EXPECT_TRUE(Outcome.Started);
    EXPECT_EQ(Outcome.ExitCode, 3);
    EXPECT_EQ(Outcome.ErrorOutput, "x: kaputt\n");
}

TEST_F(RunCapturingErrorsTest, AProgramPastItsDeadlineIsStopped) {
    const TCommandOutcome Outcome =
        RunCapturingErrors({"sh", "-c", "echo begonnen >&2; sleep 600"}, Folder,
                           std::chrono::steady_clock::now() + std::chrono::milliseconds(300));
    EXPECT_TRUE(Outcome.TimedOut);
    EXPECT_EQ(Outcome.ErrorOutput, "begonnen\n");
}

TEST_F(RunCapturingErrorsTest, AProgramThatIsNotThereIsNotStarted) {
    const TCommandOutcome Outcome = RunCapturingErrors({"ombrix-gibt-es-nicht"}, Folder);
    EXPECT_FALSE(Outcome.Started);
}

TEST_F(RunCapturingErrorsTest, AProgramEndedByASignalHasNoExitCode) {
    // The shell kills itself, so it does start but never returns normally. ExitCode -1 then tells
    // a signal apart from an exit code the program returned itself.
    const TCommandOutcome Outcome = RunCapturingErrors({"sh", "-c", "kill -9 $$"}, Folder);
    EXPECT_TRUE(Outcome.Started);
    EXPECT_EQ(Outcome.ExitCode, -1);
}

} // namespace
