#include "assembler/Assembler.h"

#include "foundation/Util.h"

namespace {

// Both parts land in tree texts (import tree, symbol table), where brackets
// would change the tree's structure; an empty part names nothing to import.
bool IsImportName(const std::string& Name) {
    return !Name.empty() && Name.find_first_of("[]") == std::string::npos;
}

} // namespace

void TAssembler::ParseImportLine(const std::string& Line) {
    const std::vector<std::string> Parts = SplitList(Line, ":");
    if (Parts.size() != 2 || !IsImportName(Parts[0]) || !IsImportName(Parts[1])) {
        ReportError("Ungültiger Import-Eintrag.");
        return;
    }
    const std::string Dll = UpperCase(Parts[0]);
    const std::string& Function = Parts[1]; // imported names are case-sensitive

    TTree& Imports = Result.ImportTree;
    Imports.Reset();
    if (Imports.Exists(Dll)) {
        Imports.Enter(Dll);
    } else {
        Imports.AddAndEnter(Dll);
    }
    if (Imports.Exists(Function)) {
        ReportError("Import-Eintrag bereits vorhanden.");
        return;
    }
    Imports.Append(Function);
    Symbols.Reset();
    Symbols.SetValue(Function, "a");
    Result.LogIndented("Funktion '" + Function + "' wird importiert aus '" + Dll + "'.", 1);
}
