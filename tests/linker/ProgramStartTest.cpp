// The probe that decides whether this host runs the linked programs, with a
// pretended runner for each answer it can give, and the runner it uses.
#include "LinkerTestSupport.h"

#include "linker/ProgramStart.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

struct TProbeCase {
    const char* Host;
    TCommandOutcome Outcome;
    TProgramHost::TState State;
    const char* Message;
};

const char* const WineMissingMessage =
    "wine ist nicht installiert; es startet die erzeugten Programme. Installieren Sie die Debian-Pakete wine "
    "und wine32:i386 (vorher: dpkg --add-architecture i386).";

const TProbeCase ProbeCases[] = {
    {"RunsPrograms", {true, ProbeExitCode, ""}, TProgramHost::Runs, ""},
    {"KernelWithoutIA32",
     {true, 126, "/usr/bin/wine: 40: exec: /usr/lib/wine/wine: Exec format error\n"},
     TProgramHost::No32BitPrograms,
     "Dieses System kann keine 32-Bit-Programme ausführen (wine: Exec format error). Nutzen Sie die "
     "Simulation: ombrixc sim DATEI."},
    {"SilentFailure",
     {true, 1, ""},
     TProgramHost::No32BitPrograms,
     "Dieses System kann keine 32-Bit-Programme ausführen (wine: Rückgabewert 1). Nutzen Sie die Simulation: "
     "ombrixc sim DATEI."},
    {"KilledBySignal",
     {true, -1, ""},
     TProgramHost::No32BitPrograms,
     "Dieses System kann keine 32-Bit-Programme ausführen (wine: abgebrochen). Nutzen Sie die Simulation: "
     "ombrixc sim DATEI."},
    {"NoWineOnPath", {false, -1, ""}, TProgramHost::WineMissing, WineMissingMessage},
    {"ShellDidNotFindIt", {true, 127, "sh: 1: wine: not found\n"}, TProgramHost::WineMissing, WineMissingMessage},
    {"Without32BitWine",
     {true, 1, "it looks like wine32 is missing, you should install it.\n"},
     TProgramHost::WineMissing,
     WineMissingMessage},
};

class ProgramHostProbe : public TLinkerFolderTest, public testing::WithParamInterface<TProbeCase> {};

TEST_P(ProgramHostProbe, AnswersFromTheStartOfALinkedProgram) {
    std::vector<std::vector<std::string>> Started;
    const TProgramHost Host = ProbeProgramHost(
        [&](const std::vector<std::string>& CommandLine) {
            Started.push_back(CommandLine);
            // The program exists when it is started and is a PE image that exits with the probe's code.
            const TObjdumpView View = ObjdumpView(CommandLine.back());
            EXPECT_EQ(View.Format, "pei-i386");
            EXPECT_EQ(View.Imports, std::vector<std::string>{"KERNEL32.DLL:ExitProcess"});
            return GetParam().Outcome;
        },
        Folder);
    ASSERT_EQ(Started.size(), 1u);
    EXPECT_EQ(Started[0], ProgramStartCommand((Folder / "probe.exe").string()));
    EXPECT_EQ(Host.State, GetParam().State);
    EXPECT_EQ(Host.RunsPrograms(), GetParam().State == TProgramHost::Runs);
    EXPECT_EQ(Host.Message, GetParam().Message);
}

INSTANTIATE_TEST_SUITE_P(Hosts, ProgramHostProbe, testing::ValuesIn(ProbeCases),
                         [](const auto& Info) { return std::string(Info.param.Host); });

class RunCapturingErrorsTest : public TLinkerFolderTest {};

TEST_F(RunCapturingErrorsTest, GivesTheExitCodeAndTheErrorOutput) {
    const TCommandOutcome Outcome =
        RunCapturingErrors({"sh", "-c", "echo fort; echo 'x: kaputt' >&2; exit 3"}, Folder);
    EXPECT_TRUE(Outcome.Started);
    EXPECT_EQ(Outcome.ExitCode, 3);
    EXPECT_EQ(Outcome.ErrorOutput, "x: kaputt\n");
}

TEST_F(RunCapturingErrorsTest, AProgramThatIsNotThereIsNotStarted) {
    const TCommandOutcome Outcome = RunCapturingErrors({"ombrix-gibt-es-nicht"}, Folder);
    EXPECT_FALSE(Outcome.Started);
}

TEST_F(RunCapturingErrorsTest, AProgramEndedByASignalHasNoExitCode) {
    const TCommandOutcome Outcome = RunCapturingErrors({"sh", "-c", "kill -9 $$"}, Folder);
    EXPECT_TRUE(Outcome.Started);
    EXPECT_EQ(Outcome.ExitCode, -1);
}

} // namespace
