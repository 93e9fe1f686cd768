#include "assembler/Assembler.h"

#include "foundation/Util.h"

#include <algorithm>

namespace {

// The loader looks a DLL up by its file name alone. A folder, a character no
// Windows file name holds, or a bracket (which would change the structure of
// the import tree's text) makes it no such name.
bool IsDllFileName(const std::string& Name) {
    return std::none_of(Name.begin(), Name.end(), [](char Character) {
        return static_cast<unsigned char>(Character) < ' ' ||
               std::string_view("<>:\"/\\|?*[]").find(Character) != std::string_view::npos;
    });
}

} // namespace

void TAssembler::ParseImportLine(const std::string& Line) {
    const std::vector<std::string> Parts = SplitList(Line, ":");
    if (Parts.size() != 2 || Parts[0].empty() || Parts[1].empty()) {
        ReportError("Ungültiger Import-Eintrag.");
        return;
    }
    if (const std::string Problem = ImportProblem(Parts[0], Parts[1]); !Problem.empty()) {
        ReportError("Ungültiger Import-Eintrag: " + Problem);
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

// An imported function is called by its name in statements, so the name must be
// a symbol name that reads as nothing else.
std::string TAssembler::ImportProblem(const std::string& Dll, const std::string& Function) {
    if (!IsDllFileName(Dll)) {
        return Quoted(Dll) + " ist kein Dateiname ohne Ordner.";
    }
    if (!IsValidSymbolName(Function)) {
        return Quoted(Function) + " ist kein gültiger Funktionsname.";
    }
    if (const std::string Reason = ReservedNameReason(Function); !Reason.empty()) {
        return Quoted(Function) + " " + Reason;
    }
    return "";
}
