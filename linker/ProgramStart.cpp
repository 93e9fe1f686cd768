#include "linker/ProgramStart.h"

#include "assembler/Assembler.h"
#include "linker/PELink.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

std::vector<std::string> ProgramStartCommand(const std::string& ExeName) {
#ifdef _WIN32
    return {ExeName};
#else
    return {"wine", ExeName};
#endif
}

namespace {

std::string JoinCommandLine(const std::vector<std::string>& CommandLine) {
    std::string Joined;
    for (const std::string& Word : CommandLine)
        Joined += (Joined.empty() ? "" : " ") + Word;
    return Joined;
}

// Wine's own diagnostics would mix with the program's output, and its first
// start would offer to install components no program of Ombrix needs.
void PrepareWineEnvironment() {
    setenv("WINEDEBUG", "-all", 0);
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 0);
}

std::vector<char*> ArgumentVector(const std::vector<std::string>& CommandLine) {
    std::vector<char*> Arguments;
    for (const std::string& Word : CommandLine)
        Arguments.push_back(const_cast<char*>(Word.c_str()));
    Arguments.push_back(nullptr);
    return Arguments;
}

// The child's exit code, -1 when a signal ended it; nullopt when it cannot
// be waited for or is still running at the deadline.
std::optional<int> WaitForExitCode(pid_t Child, TDeadline Deadline = TDeadline::max()) {
    int Status = 0;
    for (;;) {
        const bool Blocking = Deadline == TDeadline::max();
        const pid_t Ended = waitpid(Child, &Status, Blocking ? 0 : WNOHANG);
        if (Ended == Child)
            return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
        if (Ended < 0 && errno == EINTR)
            continue;
        if (Ended != 0 || std::chrono::steady_clock::now() >= Deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string ReadWholeFile(const fs::path& Path) {
    std::ifstream File(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>()};
}

// The last line wine wrote, without the program's path in front of the reason:
// "/usr/lib/wine/wine: Exec format error" -> "Exec format error".
std::string LastReason(const std::string& ErrorOutput) {
    std::string Line;
    std::size_t End = ErrorOutput.find_last_not_of("\r\n");
    if (End != std::string::npos) {
        const std::size_t Start = ErrorOutput.find_last_of('\n', End);
        Line = ErrorOutput.substr(Start == std::string::npos ? 0 : Start + 1, End + 1 - (Start + 1));
    }
    const std::size_t Colon = Line.rfind(": ");
    return Colon == std::string::npos ? Line : Line.substr(Colon + 2);
}

TProgramHost WineMissing() {
    return {TProgramHost::WineMissing,
            "wine ist nicht installiert; es startet die erzeugten Programme. Installieren Sie die "
            "Debian-Pakete wine und wine32:i386 (vorher: dpkg --add-architecture i386)."};
}

const std::string UseTheSimulation = "Nutzen Sie die Simulation: ombrixc sim DATEI.";

// Why wine failed, in a few words: its last line, its exit status or the signal.
std::string FailureReason(const TCommandOutcome& Outcome) {
    const std::string Reason = LastReason(Outcome.ErrorOutput);
    if (!Reason.empty())
        return Reason;
    return Outcome.ExitCode < 0 ? "abgebrochen" : "Rückgabewert " + std::to_string(Outcome.ExitCode);
}

TProgramHost No32BitPrograms(const std::string& Reason) {
    return {TProgramHost::No32BitPrograms,
            "Dieses System kann keine 32-Bit-Programme ausführen (wine: " + Reason + "). " + UseTheSimulation};
}

TProgramHost WineFails(const TCommandOutcome& Outcome, int Attempts) {
    return {TProgramHost::WineFails, "wine hat das Testprogramm auch nach " + std::to_string(Attempts) +
                                         " Versuchen nicht ausgeführt (wine: " + FailureReason(Outcome) + "). " +
                                         UseTheSimulation};
}

TProgramHost WineTimedOut(std::chrono::milliseconds TimeLimit) {
    const auto Seconds = std::chrono::duration_cast<std::chrono::seconds>(TimeLimit).count();
    return {TProgramHost::WineTimedOut, "wine hat das Testprogramm nach " + std::to_string(Seconds) +
                                            " Sekunden nicht beendet; es wurde abgebrochen. " + UseTheSimulation};
}

bool Contains(const std::string& Text, const std::string& Part) {
    return std::search(Text.begin(), Text.end(), Part.begin(), Part.end(), [](char A, char B) {
               return std::tolower(static_cast<unsigned char>(A)) == std::tolower(static_cast<unsigned char>(B));
           }) != Text.end();
}

// What wine's failure says for certain about this host, if anything: the
// kernel refusing the 32-bit loader, wine refusing the image, or wine's own
// 32-bit system failing to load.
bool IsDefiniteNo(const TCommandOutcome& Outcome) {
    return Contains(Outcome.ErrorOutput, "Exec format error") || Contains(Outcome.ErrorOutput, "Bad EXE format") ||
           Contains(Outcome.ErrorOutput, "kernel32");
}

// The answer one start of the probe gives; nothing where it is not clear and
// the start is worth repeating (a wine server starting or ending meanwhile
// resets the connection or ends wine without a word).
std::optional<TProgramHost> Verdict(const TCommandOutcome& Outcome, const TProbeLimits& Limits) {
    if (Outcome.TimedOut)
        return WineTimedOut(Limits.TimeLimit);
    if (!Outcome.Started)
        return Outcome.StartError == ENOEXEC ? No32BitPrograms(std::strerror(ENOEXEC)) : WineMissing();
    // Debian's wine script reports a missing 32-bit part itself, and a
    // shell's 127 is a command it did not find.
    if (Outcome.ExitCode == 127 || Outcome.ErrorOutput.find("wine32") != std::string::npos)
        return WineMissing();
    if (Outcome.ExitCode == ProbeExitCode)
        return TProgramHost{};
    if (IsDefiniteNo(Outcome))
        return No32BitPrograms(FailureReason(Outcome));
    return std::nullopt;
}

// Waits until the wine server that served the failed start has gone, so that
// the next start meets a new one. Bounded: other programs may keep it busy.
void WaitForWineServer(const fs::path& Folder, const TProbeLimits& Limits, TDeadline Deadline) {
    const TDeadline Bound = std::chrono::steady_clock::now() + Limits.TimeLimit / 4;
    RunCapturingErrors({"wineserver", "-w"}, Folder, std::min(Bound, Deadline));
}

fs::path WinePrefix() {
    if (const char* Prefix = std::getenv("WINEPREFIX"); Prefix && *Prefix)
        return Prefix;
    const char* Home = std::getenv("HOME");
    return fs::path(Home ? Home : "") / ".wine";
}

// The smallest program that proves a start: its exit code has to come back.
void LinkProbeProgram(const fs::path& ExeName) {
    const std::vector<std::string> Lines = {".IMPORT", "kernel32.dll:ExitProcess", ".CODE",
                                            "push " + std::to_string(ProbeExitCode), "call ExitProcess"};
    TAssemblyResult Result = TAssembler().Assemble(Lines, fs::path(ExeName).replace_extension(".omb"));
    TPELinker().Link(ExeName.string(), Result.Program);
}

// A folder of this process's own below the system's temporary folder, removed with everything in it.
class TScratchFolder {
public:
    TScratchFolder() : Path(fs::temp_directory_path() / ("ombrix-probe-" + std::to_string(getpid()))) {
        fs::create_directories(Path);
    }
    ~TScratchFolder() {
        std::error_code Ignored;
        fs::remove_all(Path, Ignored);
    }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    const fs::path Path;
};

} // namespace

TCommandOutcome RunCapturingErrors(const std::vector<std::string>& CommandLine, const fs::path& Folder,
                                   TDeadline Deadline) {
    PrepareWineEnvironment();
    const fs::path ErrorFile = Folder / "errors.txt";
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, ErrorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // A group of its own, so that a command past its deadline goes with the
    // processes it started (a shell script's children, wine's loader).
    posix_spawnattr_t Attributes;
    posix_spawnattr_init(&Attributes);
    posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&Attributes, 0);
    std::vector<char*> Arguments = ArgumentVector(CommandLine);
    pid_t Child = 0;
    const int SpawnError = posix_spawnp(&Child, Arguments[0], &Actions, &Attributes, Arguments.data(), environ);
    posix_spawnattr_destroy(&Attributes);
    posix_spawn_file_actions_destroy(&Actions);
    TCommandOutcome Outcome;
    if (SpawnError != 0) {
        Outcome.StartError = SpawnError;
        return Outcome;
    }
    Outcome.Started = true;
    const std::optional<int> ExitCode = WaitForExitCode(Child, Deadline);
    if (!ExitCode) {
        kill(-Child, SIGKILL);
        WaitForExitCode(Child);
        Outcome.TimedOut = true;
    }
    Outcome.ExitCode = ExitCode.value_or(-1);
    Outcome.ErrorOutput = ReadWholeFile(ErrorFile);
    return Outcome;
}

void NoticeOnStandardError(const std::string& Text) {
    std::cerr << Text << std::endl;
}

bool WinePrefixIsNew() {
    std::error_code Ignored;
    return !fs::exists(WinePrefix() / "system.reg", Ignored);
}

TProgramHost ProbeProgramHost(const fs::path& Folder, const TNotice& Notice, const TProbeLimits& Limits) {
    const fs::path ExeName = Folder / "probe.exe";
    LinkProbeProgram(ExeName);
    const TDeadline Deadline = std::chrono::steady_clock::now() + Limits.TimeLimit;
    if (Notice && WinePrefixIsNew())
        Notice(WineSetupNotice);
    for (int Attempt = 0;; ++Attempt) {
        const TCommandOutcome Outcome = RunCapturingErrors(ProgramStartCommand(ExeName.string()), Folder, Deadline);
        if (const std::optional<TProgramHost> Host = Verdict(Outcome, Limits))
            return *Host;
        if (Attempt == Limits.Retries)
            return WineFails(Outcome, Attempt + 1);
        WaitForWineServer(Folder, Limits, Deadline);
    }
}

TProgramHost ProgramHost(const TNotice& Notice) {
    static std::mutex Probing;
    static bool Runs = false;
    const std::lock_guard Lock(Probing);
    if (Runs)
        return {};
    const TScratchFolder Folder;
    TProgramHost Host = ProbeProgramHost(Folder.Path, Notice);
    Runs = Host.RunsPrograms();
    return Host;
}

int RunAndWait(const std::vector<std::string>& CommandLine) {
    PrepareWineEnvironment();
    std::vector<char*> Arguments = ArgumentVector(CommandLine);
    pid_t Child = 0;
    if (posix_spawnp(&Child, Arguments[0], nullptr, nullptr, Arguments.data(), environ) != 0)
        throw EInOutError("Das Programm kann nicht gestartet werden: " + JoinCommandLine(CommandLine));
    const std::optional<int> ExitCode = WaitForExitCode(Child);
    if (!ExitCode)
        throw EInOutError("Auf das Programm kann nicht gewartet werden: " + JoinCommandLine(CommandLine));
    if (*ExitCode < 0)
        throw EInOutError("Das Programm wurde abgebrochen: " + JoinCommandLine(CommandLine));
    return *ExitCode;
}
