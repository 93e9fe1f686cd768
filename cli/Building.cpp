/*
 * Builds an executable from one source for the build and run commands. It settles the executable's
 * name first, so a standard-input source without -o fails before anything is assembled. It then
 * refuses outputs that would overwrite the source, assembles, and prints errors and any trees. It
 * links only when there were no errors.
 */
#include "cli/Building.h"

#include "linker/OutputFiles.h"
#include "linker/PELink.h"

#include <iostream>

namespace {

// A source from the standard input has no place for its executable beside it.
std::string ExeFileNameOf(const TFileArguments& Arguments) {
    // -o wins even for a source from the standard input, so "-" together with -o is accepted.
    if (const std::optional<std::string> Named = Arguments.Value("-o"))
        return *Named;
    if (Arguments.FromStandardInput())
        throw EUsageError("Für einen Quelltext von der Standardeingabe fehlt -o DATEI.");
    return ExeFileNameFor(Arguments.FileName);
}

} // namespace

const TOptionNames BuildOptions = {{"--trees"}, {"-o"}};

bool BuildSourceFile(const TFileArguments& Arguments, std::string& ExeName) {
    ExeName = ExeFileNameOf(Arguments);
    // A source from the standard input has no path that an output could overwrite.
    if (!Arguments.FromStandardInput())
        RefuseOutputsOverSource(Arguments.FileName, "", ExeName);
    TAssemblyResult Result = AssembleSourceFile(Arguments);
    const bool HasErrors = PrintAssemblyErrors(Arguments.SourceName(), Result, std::cerr);
    if (Arguments.Has("--trees"))
        PrintTrees(Result, std::cout);
    // With errors nothing is linked, but ExeName still holds the name for the caller.
    if (HasErrors)
        return false;
    TPELinker Linker;
    Linker.Link(ExeName, Result.Program);
    return true;
}
