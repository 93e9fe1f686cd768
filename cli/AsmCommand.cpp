// ombrixc asm [--trees] FILE: assembles FILE and writes its log beside it.
#include "cli/Commands.h"

#include <iostream>

namespace {

// Accepts --trees besides the options every command takes, and prints the trees even when the
// assembly had errors. The exit status is 1 with any error, else 0.
int RunAsm(const std::vector<std::string>& Arguments) {
    const TFileArguments Parsed = ParseFileArguments(Arguments, {{"--trees"}, {}});
    const TAssemblyResult Result = AssembleSourceFile(Parsed);
    const bool HasErrors = PrintAssemblyErrors(Parsed.SourceName(), Result, std::cerr);
    if (Parsed.Has("--trees")) {
        PrintTrees(Result, std::cout);
    }
    return HasErrors ? 1 : 0;
}

// The initialiser runs during static initialisation, so "asm" is registered before main looks up
// the command.
const bool Registered = RegisterCommand(
    "asm", {"asm [--trees] [--log DATEI | --kein-log] DATEI",
            "assembliert DATEI und schreibt das Compiler-Log daneben (DATEI.log);\n"
            "--trees gibt die vier Bäume aus",
            RunAsm});

} // namespace
