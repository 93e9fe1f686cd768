// Starting the Win32 programs the linker writes: through wine on Linux,
// directly on Windows. Some Linux hosts cannot run 32-bit programs at all
// (kernels without IA-32 emulation); whether this one can is decided once per
// process by linking a tiny program and starting it (ProgramHost()). The
// command-line tool, the desktop program and the tests all ask that one probe.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The command line that starts a built Win32 program on this platform.
std::vector<std::string> ProgramStartCommand(const std::string& ExeName);

// How a command ended, as far as the probe needs to know.
struct TCommandOutcome {
    bool Started = false;    // false: there is no such program to start
    int ExitCode = -1;       // its exit status; -1 when a signal ended it
    std::string ErrorOutput; // what it wrote to standard error
};
using TCommandRunner = std::function<TCommandOutcome(const std::vector<std::string>& CommandLine)>;

// Runs the command line and waits for it, standard output discarded and
// standard error captured in a file of Folder.
TCommandOutcome RunCapturingErrors(const std::vector<std::string>& CommandLine,
                                   const std::filesystem::path& Folder);

// The exit code of the probe's program: ExitProcess(ProbeExitCode).
constexpr int ProbeExitCode = 42;

struct TProgramHost {
    enum TState { Runs, WineMissing, No32BitPrograms };
    TState State = Runs;
    // The German message for the user; empty when programs run.
    std::string Message;

    bool RunsPrograms() const { return State == Runs; }
};

// Links the probe's program into Folder and starts it with Runner. Throws
// what linking throws (a missing stub.hex, an unwritable folder).
TProgramHost ProbeProgramHost(const TCommandRunner& Runner, const std::filesystem::path& Folder);

// The probe with the real runner in a temporary folder, run on the first call
// only; every later call returns the same answer.
const TProgramHost& ProgramHost();

// Starts the command line and waits for it; returns its exit code. A command
// that cannot be started is an EInOutError naming the command line.
int RunAndWait(const std::vector<std::string>& CommandLine);
