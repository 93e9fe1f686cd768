#include "linker/ProgramStart.h"

#include "assembler/Assembler.h"
#include "linker/PELink.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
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

// The child's exit code, -1 when a signal ended it; nullopt when it cannot be waited for.
std::optional<int> WaitForExitCode(pid_t Child) {
    int Status = 0;
    if (waitpid(Child, &Status, 0) != Child)
        return std::nullopt;
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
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

TProgramHost No32BitPrograms(const TCommandOutcome& Outcome) {
    std::string Reason = LastReason(Outcome.ErrorOutput);
    if (Reason.empty())
        Reason = Outcome.ExitCode < 0 ? "abgebrochen" : "Rückgabewert " + std::to_string(Outcome.ExitCode);
    return {TProgramHost::No32BitPrograms, "Dieses System kann keine 32-Bit-Programme ausführen (wine: " +
                                               Reason + "). Nutzen Sie die Simulation: ombrixc sim DATEI."};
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

TCommandOutcome RunCapturingErrors(const std::vector<std::string>& CommandLine, const fs::path& Folder) {
    PrepareWineEnvironment();
    const fs::path ErrorFile = Folder / "errors.txt";
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, ErrorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<char*> Arguments = ArgumentVector(CommandLine);
    pid_t Child = 0;
    const int SpawnError = posix_spawnp(&Child, Arguments[0], &Actions, nullptr, Arguments.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    TCommandOutcome Outcome;
    if (SpawnError != 0)
        return Outcome;
    Outcome.Started = true;
    Outcome.ExitCode = WaitForExitCode(Child).value_or(-1);
    Outcome.ErrorOutput = ReadWholeFile(ErrorFile);
    return Outcome;
}

TProgramHost ProbeProgramHost(const TCommandRunner& Runner, const fs::path& Folder) {
    const fs::path ExeName = Folder / "probe.exe";
    LinkProbeProgram(ExeName);
    const TCommandOutcome Outcome = Runner(ProgramStartCommand(ExeName.string()));
    // Debian's wine script reports a missing 32-bit part itself, and a
    // shell's 127 is a command it did not find.
    if (!Outcome.Started || Outcome.ExitCode == 127 || Outcome.ErrorOutput.find("wine32") != std::string::npos)
        return WineMissing();
    if (Outcome.ExitCode != ProbeExitCode)
        return No32BitPrograms(Outcome);
    return {};
}

const TProgramHost& ProgramHost() {
    static const TProgramHost Host = [] {
        const TScratchFolder Folder;
        return ProbeProgramHost(
            [&](const std::vector<std::string>& CommandLine) {
                return RunCapturingErrors(CommandLine, Folder.Path);
            },
            Folder.Path);
    }();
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
