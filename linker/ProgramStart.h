// Starting the Win32 programs the linker writes: through wine on Linux,
// directly on Windows. Some Linux hosts cannot run 32-bit programs at all
// (kernels without IA-32 emulation); whether this one can is decided by
// linking a tiny program and starting it (ProgramHost()). The command-line
// tool, the desktop program and the tests all ask that one probe.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The command line that starts a built Win32 program on this platform.
std::vector<std::string> ProgramStartCommand(const std::string& ExeName);

// How a command ended, as far as the probe needs to know.
struct TCommandOutcome {
    bool Started = false;    // false: it could not be started
    int StartError = 0;      // when not started: the errno of the failed start
    int ExitCode = -1;       // its exit status; -1 when a signal ended it
    bool TimedOut = false;   // it was still running at the deadline and was killed
    std::string ErrorOutput; // what it wrote to standard error
};

using TDeadline = std::chrono::steady_clock::time_point;

// Runs the command line and waits for it, standard output discarded and
// standard error captured in a file of Folder. A command still running at the
// deadline is killed, together with the processes it started in its group.
TCommandOutcome RunCapturingErrors(const std::vector<std::string>& CommandLine,
                                   const std::filesystem::path& Folder, TDeadline Deadline = TDeadline::max());

// The exit code of the probe's program: ExitProcess(ProbeExitCode).
constexpr int ProbeExitCode = 42;

struct TProgramHost {
    enum TState { Runs, WineMissing, No32BitPrograms, WineFails, WineTimedOut };
    TState State = Runs;
    // The German message for the user; empty when programs run.
    std::string Message;

    bool RunsPrograms() const { return State == Runs; }
};

// Wine's first start in a new prefix builds it, which takes a while; this is
// said before the probe waits for it.
inline const std::string WineSetupNotice = "Wine wird eingerichtet (einmalig, etwa 30 Sekunden) ...";
using TNotice = std::function<void(const std::string& Text)>;
// Writes the notice as a line on standard error.
void NoticeOnStandardError(const std::string& Text);

// Whether wine's prefix (WINEPREFIX, else ~/.wine) has not been set up yet.
bool WinePrefixIsNew();

struct TProbeLimits {
    // The whole probe, retries and waits for the wine server included.
    std::chrono::milliseconds TimeLimit = std::chrono::seconds(120);
    // Starts after the first one that ended without a clear answer.
    int Retries = 3;
};

// Links the probe's program into Folder and starts it through wine. Only a
// definite sign (an exec format error, "Bad EXE format", kernel32 failing to
// load) means that 32-bit programs cannot run; any other failure waits for the
// wine server to settle and tries again. Throws what linking throws (a missing
// stub.hex, an unwritable folder).
TProgramHost ProbeProgramHost(const std::filesystem::path& Folder, const TNotice& Notice,
                              const TProbeLimits& Limits = {});

// The probe in a temporary folder. A host that runs programs is remembered for
// the rest of the process; any other answer is probed again on the next call,
// since the user may install or repair wine meanwhile.
TProgramHost ProgramHost(const TNotice& Notice = NoticeOnStandardError);

// Starts the command line and waits for it; returns its exit code. A command
// that cannot be started is an EInOutError naming the command line.
int RunAndWait(const std::vector<std::string>& CommandLine);
