#include "assembler/InstructionTable.h"

#include "foundation/DataFiles.h"
#include "foundation/Util.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

constexpr std::size_t MaxTemplateBits = 256;

// The length of the placeholder or bit at the start of Rest; 0 when none starts there.
std::size_t TemplateItemLength(std::string_view Rest) {
    if (Rest.front() == '0' || Rest.front() == '1')
        return 1;
    for (std::string_view Placeholder : TemplatePlaceholders)
        if (Rest.starts_with(Placeholder))
            return Placeholder.size();
    return 0;
}

TFileTree ReadTable(const std::string& Path) {
    std::error_code Error;
    if (std::filesystem::is_directory(Path, Error) || !std::ifstream(Path, std::ios::binary))
        throw EDataFileError("Die Befehlstabelle '" + Path + "' kann nicht gelesen werden.");
    try {
        return TFileTree(Path);
    } catch (const ENotAValidTreeString& Error) {
        throw EDataFileError(Error.what());
    }
}

// Every form of every mnemonic; the first one that breaks the rules is refused
// with its line. A form's text is found again inside its mnemonic's list to
// learn where it stands.
void CheckForms(TFileTree& Table) {
    Table.Reset();
    for (const std::string& Mnemonic : Table.ChildKeys()) {
        Table.Reset();
        Table.Enter(Mnemonic);
        const int ListStart = Table.CursorStart();
        for (const std::string& Form : Table.Children()) {
            const std::string Template = Table.ValueOf(Form);
            const std::optional<std::string> Fault = TemplateFault(Template);
            if (!Fault)
                continue;
            const std::size_t Position = Table.Text().find(Form, static_cast<std::size_t>(ListStart - 1));
            throw EDataFileError("Die Befehlstabelle '" + Table.FileName() + "' ist fehlerhaft: Zeile " +
                                 std::to_string(Table.LineAt(static_cast<int>(Position) + 1)) + ": " +
                                 Mnemonic + " " + Trim(Table.KeyOf(Form)) + ": " + *Fault);
        }
    }
    Table.Reset();
}

} // namespace

std::optional<std::string> TemplateFault(std::string_view Template) {
    std::size_t Bits = 0;
    for (std::string_view Rest = Template; !Rest.empty(); Rest.remove_prefix(TemplateItemLength(Rest))) {
        if (TemplateItemLength(Rest) == 0)
            return "die Schablone '" + std::string(Template) + "' enthält '" + std::string(Rest.substr(0, 1)) +
                   "' (erlaubt sind 0, 1, rrr, mmm, oo und w).";
        Bits += TemplateItemLength(Rest);
    }
    if (Bits == 0 || Bits % 8 != 0 || Bits >= MaxTemplateBits)
        return "die Schablone '" + std::string(Template) + "' hat " + std::to_string(Bits) +
               " Bits (erlaubt ist ein Vielfaches von 8 unter 256).";
    return std::nullopt;
}

TFileTree LoadInstructionTable() {
    TFileTree Table = ReadTable(RequireDataFile("mnemos.tr", "Befehlstabelle"));
    CheckForms(Table);
    return Table;
}
