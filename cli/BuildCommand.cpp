// ombrixc build [--trees] FILE: assembles FILE and, without errors, links its ".exe" beside it.
#include "cli/Building.h"

namespace {

int RunBuild(const std::vector<std::string>& Arguments) {
    std::string ExeName;
    return BuildSourceFile(ParseFileArguments(Arguments, {"--trees"}), ExeName) ? 0 : 1;
}

const bool Registered = RegisterCommand(
    "build", {"build [--trees] DATEI",
              "assembliert DATEI und erzeugt ohne Fehler das Programm daneben (DATEI.exe); --trees gibt die "
              "vier Bäume aus",
              RunBuild});

} // namespace
