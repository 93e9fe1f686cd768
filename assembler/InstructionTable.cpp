/*
 * Turns the instruction table file into a lookup of each mnemonic's forms, and rejects the whole
 * table with an EDataFileError naming file and line when any form breaks the rules.
 * LoadInstructionTable finds the file, ReadTable checks it opens and parses it as a tree, and
 * Compile walks it mnemonic by mnemonic, handing each form to CompileForm. CompileForm checks the
 * combination, then TemplateFault checks the template, and only then does CompileTemplate run.
 * CompileTemplate relies on a template holding only bits and placeholders, a whole number of bytes
 * long. Compile moves the tree's cursor and resets it before returning.
 */
#include "assembler/InstructionTable.h"

#include "assembler/Assembler.h"
#include "assembler/Operands.h"
#include "foundation/DataFiles.h"
#include "foundation/Util.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

// Keeping templates below this many bits lets every placeholder position fit the uint8_t that
// TTemplate::Places stores.
constexpr std::size_t MaxTemplateBits = 256;
constexpr std::size_t MostKeywords = 3;

// The length of the placeholder or bit at the start of Rest; 0 when none starts there.
std::size_t TemplateItemLength(std::string_view Rest) {
    // Rest must not be empty; both callers loop only while it is not. A bit takes one template
    // bit, a placeholder as many bits as it has letters, so "rrr" takes three.
    if (Rest.front() == '0' || Rest.front() == '1')
        return 1;
    for (std::string_view Placeholder : TemplatePlaceholders)
        if (Rest.starts_with(Placeholder))
            return Placeholder.size();
    return 0;
}

// The placeholder at the start of Rest, or none for a bit.
std::optional<std::size_t> PlaceholderAt(std::string_view Rest) {
    // The index follows TemplatePlaceholders, whose order matches TPlaceholder, so it indexes
    // TTemplate::Places directly.
    for (std::size_t Index = 0; Index < TemplatePlaceholders.size(); ++Index)
        if (Rest.starts_with(TemplatePlaceholders[Index]))
            return Index;
    return std::nullopt;
}

struct TNamedKeyword {
    std::string_view Name;
    TKeyword Keyword;
};

// Size 0 means any size for reg, imm and mem; the entries without a number get the default size 0.
constexpr std::array<TNamedKeyword, 19> NamedKeywords = {{
    {"reg", {TKeywordKind::Register, 0}},      {"reg8", {TKeywordKind::Register, 1}},
    {"reg16", {TKeywordKind::Register, 2}},    {"reg32", {TKeywordKind::Register, 4}},
    {"acc", {TKeywordKind::Accumulator}},      {"imm", {TKeywordKind::Immediate, 0}},
    {"imm8", {TKeywordKind::Immediate, 1}},    {"imm16", {TKeywordKind::Immediate, 2}},
    {"imm32", {TKeywordKind::Immediate, 4}},   {"simm8", {TKeywordKind::SignedByte, 1}},
    {"mem", {TKeywordKind::Memory, 0}},        {"mem8", {TKeywordKind::Memory, 1}},
    {"mem16", {TKeywordKind::Memory, 2}},      {"mem32", {TKeywordKind::Memory, 4}},
    {"ptr32", {TKeywordKind::Pointer32, 4}},   {"short", {TKeywordKind::Short}},
    {"near", {TKeywordKind::Near}},            {"memnear", {TKeywordKind::MemNear}},
    {"far", {TKeywordKind::Far}},
}};

// A keyword of a combination, lower case: a named one, a register name or a number.
std::optional<TKeyword> CompileKeyword(const std::string& Word) {
    for (const TNamedKeyword& Named : NamedKeywords)
        if (Named.Name == Word)
            return Named.Keyword;
    // The size comes from the index in groups of eight: 0-7 give 1, 8-15 give 2, 16-23 give 4;
    // index 17 gives 1 << 2 = 4.
    if (const int Register = RegisterIndex(Word); Register >= 0)
        return TKeyword{TKeywordKind::NamedRegister, 1 << (Register / 8), Register};
    std::int64_t Constant = 0;
    const auto [End, Error] = std::from_chars(Word.data(), Word.data() + Word.size(), Constant);
    // from_chars accepts a leading minus, so that check refuses negative numbers; the End check
    // refuses trailing text, so "1a" is no keyword while "1" yields constant 1.
    if (!Word.empty() && Word.front() != '-' && Error == std::errc() && End == Word.data() + Word.size())
        return TKeyword{TKeywordKind::ImpliedConstant, 0, -1, Constant};
    return std::nullopt;
}

TFileTree ReadTable(const std::string& Path) {
    std::error_code Error;
    // The error_code overload keeps is_directory from throwing on a path it cannot inspect.
    if (std::filesystem::is_directory(Path, Error) || !std::ifstream(Path, std::ios::binary))
        throw EDataFileError("Die Befehlstabelle '" + Path + "' kann nicht gelesen werden.");
    try {
        return TFileTree(Path);
    } catch (const ENotAValidTreeString& Error) {
        throw EDataFileError(Error.what());
    }
}

// One form of Mnemonic, whose text begins at FormStart of the table's text;
// a form that breaks the rules is refused with its line.
TForm CompileForm(const TFileTree& Table, const std::string& Mnemonic, const std::string& Form,
                  std::size_t FormStart) {
    const std::string Combination = Table.KeyOf(Form);
    const std::string Template = Table.ValueOf(Form);
    std::string Fault;
    std::optional<std::vector<TKeyword>> Keywords = CompileCombination(Combination, Fault);
    // The template is checked only once the combination compiled, so Fault holds the first problem
    // found.
    if (Keywords) {
        Fault = TemplateFault(Template).value_or("");
    }
    if (!Fault.empty()) {
        throw EDataFileError("Die Befehlstabelle '" + Table.FileName() + "' ist fehlerhaft: Zeile " +
                             std::to_string(Table.LineAt(static_cast<int>(FormStart) + 1)) + ": " + Mnemonic + " " +
                             Trim(Combination) + ": " + Fault);
    }
    // Fault is empty only when both checks passed; CompileCombination sets it on each failure, so
    // *Keywords holds a value here.
    return TForm{Combination, std::move(*Keywords), CompileTemplate(Template)};
}

// The forms of every mnemonic, in table order; only the first entry of a name
// counts, as entering it by name finds. A form's text is found again inside
// its mnemonic's list to learn where it stands.
TInstructionTable Compile(TFileTree& Table) {
    TInstructionTable Compiled;
    Table.Reset();
    for (const std::string& Mnemonic : Table.ChildKeys()) {
        // A repeated mnemonic is skipped, so its first entry keeps its forms, matching what
        // entering it by name finds.
        if (Compiled.FormsOf(Mnemonic) != nullptr) {
            continue;
        }
        Table.Reset();
        Table.Enter(Mnemonic);
        std::size_t Searched = static_cast<std::size_t>(Table.CursorStart() - 1);
        std::vector<TForm> Forms;
        for (const std::string& Form : Table.Children()) {
            // Searching onward from the previous form maps identical form texts to successive
            // positions; when a text is not found, the position stays at Searched and the search
            // does not advance.
            const std::size_t Found = Table.Text().find(Form, Searched);
            const std::size_t FormStart = Found == std::string::npos ? Searched : Found;
            Forms.push_back(CompileForm(Table, Mnemonic, Form, FormStart));
            Searched = FormStart + (Found == std::string::npos ? 0 : Form.size());
        }
        Compiled.Add(Mnemonic, std::move(Forms));
    }
    // Resetting leaves the cursor where Compile found it after its own first Reset.
    Table.Reset();
    return Compiled;
}

} // namespace

const std::vector<TForm>* TInstructionTable::FormsOf(const std::string& Mnemonic) const {
    const auto Found = Forms.find(Mnemonic);
    return Found == Forms.end() ? nullptr : &Found->second;
}

void TInstructionTable::Add(const std::string& Mnemonic, std::vector<TForm> MnemonicForms) {
    // emplace leaves an existing entry untouched, so a second Add for the same mnemonic has no
    // effect.
    Forms.emplace(Mnemonic, std::move(MnemonicForms));
}

std::optional<std::string> TemplateFault(std::string_view Template) {
    std::size_t Bits = 0;
    for (std::string_view Rest = Template; !Rest.empty(); Rest.remove_prefix(TemplateItemLength(Rest))) {
        // Returning here also keeps the loop from removing a zero-length prefix forever.
        if (TemplateItemLength(Rest) == 0)
            return "die Schablone '" + std::string(Template) + "' enthält '" + std::string(Rest.substr(0, 1)) +
                   "' (erlaubt sind 0, 1, rrr, mmm, oo und w).";
        Bits += TemplateItemLength(Rest);
    }
    // "10001011" is 8 bits and passes; "rrr" alone is 3 bits and fails, as does a template of 256
    // bits.
    if (Bits == 0 || Bits % 8 != 0 || Bits >= MaxTemplateBits)
        return "die Schablone '" + std::string(Template) + "' hat " + std::to_string(Bits) +
               " Bits (erlaubt ist ein Vielfaches von 8 unter 256).";
    return std::nullopt;
}

TTemplate CompileTemplate(std::string_view Template) {
    TTemplate Compiled;
    Compiled.Text = Template;
    // Each item's text is as long as its bit count, so the text length divided by 8 is the byte
    // count.
    Compiled.Bytes.assign(Template.size() / 8, 0);
    std::size_t Bit = 0;
    for (std::string_view Rest = Template; !Rest.empty(); Rest.remove_prefix(TemplateItemLength(Rest))) {
        if (const std::optional<std::size_t> Placeholder = PlaceholderAt(Rest)) {
            // Only the placeholder's first bit is recorded, once per occurrence: an "rrr" over
            // bits 2 to 4 appends 2.
            Compiled.Places[*Placeholder].push_back(static_cast<std::uint8_t>(Bit));
        } else if (Rest.front() == '1') {
            // Bit 0 is the most significant bit of byte 0, so bit 10 sets 0x80 >> 2 = 0x20 in byte
            // 1.
            Compiled.Bytes[Bit / 8] |= static_cast<std::uint8_t>(0x80U >> (Bit % 8));
        }
        Bit += TemplateItemLength(Rest);
    }
    return Compiled;
}

std::optional<std::vector<TKeyword>> CompileCombination(std::string_view Combination, std::string& Fault) {
    const std::vector<std::string> Words = SplitList(LowerCase(std::string(Combination)), ",");
    const std::string Written(TrimmedView(Combination));
    // "np" written alone means a form without operands.
    if (Words.size() == 1 && Words.front() == "np") {
        return std::vector<TKeyword>{};
    }
    // The count is checked before any keyword is read, so too many operands are reported even when
    // a keyword is also unknown.
    if (Words.size() > MostKeywords) {
        Fault = "die Kombination '" + Written + "' hat " + std::to_string(Words.size()) +
                " Parameter (erlaubt sind höchstens drei).";
        return std::nullopt;
    }
    std::vector<TKeyword> Keywords;
    for (const std::string& Word : Words) {
        const std::optional<TKeyword> Keyword = CompileKeyword(Word);
        if (!Keyword) {
            Fault = "die Kombination '" + Written + "' enthält das unbekannte Schlüsselwort '" + Word + "'.";
            return std::nullopt;
        }
        Keywords.push_back(*Keyword);
    }
    return Keywords;
}

TInstructionTable LoadInstructionTable() {
    TFileTree Table = ReadTable(RequireDataFile("mnemos.tr", "Befehlstabelle"));
    return Compile(Table);
}
