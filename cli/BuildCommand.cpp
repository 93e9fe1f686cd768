// ombrixc build [--trees] [-o EXE] FILE: assembles FILE and, without errors,
// links its ".exe" beside it (or into EXE).
#include "cli/Building.h"

namespace {

int RunBuild(const std::vector<std::string>& Arguments) {
    std::string ExeName;
    return BuildSourceFile(ParseFileArguments(Arguments, BuildOptions), ExeName) ? 0 : 1;
}

const bool Registered = RegisterCommand(
    "build", {"build [--trees] [-o DATEI] [--log DATEI | --kein-log] DATEI",
              "assembliert DATEI und erzeugt ohne Fehler das Programm daneben (DATEI.exe)\n"
              "oder in der Datei von -o; --trees gibt die vier Bäume aus",
              RunBuild});

} // namespace
