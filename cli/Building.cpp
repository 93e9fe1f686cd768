#include "cli/Building.h"

#include "linker/PELink.h"

#include <filesystem>
#include <iostream>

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
