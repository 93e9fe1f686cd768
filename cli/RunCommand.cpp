// ombrixc run [-o EXE] FILE: builds FILE, runs its ".exe" (through wine on Linux) and
// exits with the program's exit code.
#include "cli/Building.h"
#include "linker/ProgramStart.h"

namespace {

int RunRun(const std::vector<std::string>& Arguments) {
    std::string ExeName;
    if (!BuildSourceFile(ParseFileArguments(Arguments, BuildOptions), ExeName))
        return 1;
    // Checked after building: the executable is worth having even where it cannot run.
    const TProgramHost Host = ProgramHost();
    if (!Host.RunsPrograms())
        throw EInOutError(Host.Message);
    return RunAndWait(ProgramStartCommand(ExeName));
}

const bool Registered = RegisterCommand(
    "run", {"run [--trees] [-o DATEI] [--log DATEI | --kein-log] DATEI",
            "erzeugt das Programm wie build, führt es aus (unter Linux mit wine)\n"
            "und gibt seinen Rückgabewert zurück",
            RunRun});

} // namespace
