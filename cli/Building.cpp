#include "cli/Building.h"

#include "linker/PELink.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

std::string ExeNameFor(const std::string& SourceFileName) {
    return std::filesystem::path(SourceFileName).replace_extension(".exe").string();
}

bool BuildSourceFile(const TFileArguments& Arguments, std::string& ExeName) {
    TAssemblyResult Result = AssembleSourceFile(Arguments.FileName);
    const bool HasErrors = PrintAssemblyErrors(Arguments.FileName, Result, std::cerr);
    if (Arguments.Has("--trees"))
        PrintTrees(Result, std::cout);
    if (HasErrors)
        return false;
    ExeName = ExeNameFor(Arguments.FileName);
    TPELinker Linker;
    Linker.Link(ExeName, Result.CodeTree, Result.DataTree, Result.ImportTree);
    return true;
}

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

} // namespace

int RunAndWait(const std::vector<std::string>& CommandLine) {
    PrepareWineEnvironment();
    std::vector<char*> Arguments;
    for (const std::string& Word : CommandLine)
        Arguments.push_back(const_cast<char*>(Word.c_str()));
    Arguments.push_back(nullptr);
    pid_t Child = 0;
    if (posix_spawnp(&Child, Arguments[0], nullptr, nullptr, Arguments.data(), environ) != 0)
        throw EInOutError("Das Programm kann nicht gestartet werden: " + JoinCommandLine(CommandLine));
    int Status = 0;
    if (waitpid(Child, &Status, 0) != Child)
        throw EInOutError("Auf das Programm kann nicht gewartet werden: " + JoinCommandLine(CommandLine));
    if (WIFSIGNALED(Status))
        throw EInOutError("Das Programm wurde abgebrochen: " + JoinCommandLine(CommandLine));
    return WEXITSTATUS(Status);
}
