#include "assembler/Assembler.h"

#include "foundation/Util.h"

#include <algorithm>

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

    std::vector<TImportLibrary>& Imports = Result.Program.Imports;
    auto Library = std::find_if(Imports.begin(), Imports.end(),
                                [&](const TImportLibrary& Known) { return Known.Dll == Dll; });
    if (Library != Imports.end() &&
        std::find(Library->Functions.begin(), Library->Functions.end(), Function) != Library->Functions.end()) {
        ReportError("Import-Eintrag bereits vorhanden.");
        return;
    }
    const auto LibraryIndex = static_cast<std::uint32_t>(Library - Imports.begin());
    if (!DefineSymbol({Function, TSymbolKind::Import, 4, LibraryIndex, -1})) {
        return;
    }
    if (Library == Imports.end()) {
        Library = Imports.insert(Imports.end(), {Dll, {}});
    }
    Library->Functions.push_back(Function);
    Result.LogIndented("Funktion '" + Function + "' wird importiert aus '" + Dll + "'.", 1);
}
