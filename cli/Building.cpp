#include "cli/Building.h"

#include "linker/OutputFiles.h"
#include "linker/PELink.h"

#include <iostream>

bool BuildSourceFile(const TFileArguments& Arguments, std::string& ExeName) {
    RefuseOutputsOverSource(Arguments.FileName, true);
    TAssemblyResult Result = AssembleSourceFile(Arguments.FileName);
    const bool HasErrors = PrintAssemblyErrors(Arguments.FileName, Result, std::cerr);
    if (Arguments.Has("--trees"))
        PrintTrees(Result, std::cout);
    if (HasErrors)
        return false;
    ExeName = ExeFileNameFor(Arguments.FileName);
    TPELinker Linker;
    Linker.Link(ExeName, Result.Program);
    return true;
}
