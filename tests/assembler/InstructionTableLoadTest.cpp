// Loading the instruction table: a table the assembler cannot trust is refused
// when it is loaded, with its file and line, before any statement could come
// out wrong.
#include "AssemblerTestSupport.h"

#include "assembler/InstructionTable.h"
#include "foundation/DataFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// One broken-table scenario: Name becomes the test's suffix, Table is written verbatim as
// mnemos.tr, and Message is the exact text of the EDataFileError.
struct TableCase {
    const char* Name;
    const char* Table;
    const char* Message;
};

const char* const FormatHint = " (erlaubt sind 0, 1, rrr, mmm, oo und w).";

const TableCase BrokenTables[] = {
    {"UnknownTemplateBit", "PUSH[imm8:0110x010]",
     "Die Befehlstabelle 'mnemos.tr' ist fehlerhaft: Zeile 1: PUSH imm8: die Schablone '0110x010' enthält 'x'"
     " (erlaubt sind 0, 1, rrr, mmm, oo und w)."},
    {"ShortTemplate", "; Kopf\n\nNOP[np:10010000]\nPUSH\n[\nreg32:01010rrr\n  imm8 : 011\n]\n",
     "Die Befehlstabelle 'mnemos.tr' ist fehlerhaft: Zeile 7: PUSH imm8: die Schablone '011' hat 3 Bits"
     " (erlaubt ist ein Vielfaches von 8 unter 256)."},
    {"BrokenPlaceholder", "INC[reg:1111111woo000mm0]",
     "Die Befehlstabelle 'mnemos.tr' ist fehlerhaft: Zeile 1: INC reg: die Schablone '1111111woo000mm0' enthält "
     "'m' (erlaubt sind 0, 1, rrr, mmm, oo und w)."},
    {"FormWithoutTemplate", "NOP\n[\nnp\n]",
     "Die Befehlstabelle 'mnemos.tr' ist fehlerhaft: Zeile 3: NOP np: die Schablone '' hat 0 Bits"
     " (erlaubt ist ein Vielfaches von 8 unter 256)."},
    {"TooLong", "NOP\n[\nnp:10010000\nnp:"
                "1001000010010000100100001001000010010000100100001001000010010000"
                "1001000010010000100100001001000010010000100100001001000010010000"
                "1001000010010000100100001001000010010000100100001001000010010000"
                "1001000010010000100100001001000010010000100100001001000010010000\n]",
     "Die Befehlstabelle 'mnemos.tr' ist fehlerhaft: Zeile 4: NOP np: die Schablone '"
     "1001000010010000100100001001000010010000100100001001000010010000"
     "1001000010010000100100001001000010010000100100001001000010010000"
     "1001000010010000100100001001000010010000100100001001000010010000"
     "1001000010010000100100001001000010010000100100001001000010010000' hat 256 Bits"
     " (erlaubt ist ein Vielfaches von 8 unter 256)."},
    {"UnknownKeyword", "NOP[np:10010000]\nMOV[reg32,regx:1000101111rrrmmm]",
     "Die Befehlstabelle 'mnemos.tr' ist fehlerhaft: Zeile 2: MOV reg32,regx: die Kombination 'reg32,regx' enthält "
     "das unbekannte Schlüsselwort 'regx'."},
    {"NpBesideAnOperand", "NOP\n[\nnp:10010000\nnp, reg:10010000\n]",
     "Die Befehlstabelle 'mnemos.tr' ist fehlerhaft: Zeile 4: NOP np, reg: die Kombination 'np, reg' enthält "
     "das unbekannte Schlüsselwort 'np'."},
    {"FourOperands", "IMUL\n[\nreg32,reg32,simm8:0110101111rrrmmm\nreg,reg,reg,reg:0000111110101111\n]",
     "Die Befehlstabelle 'mnemos.tr' ist fehlerhaft: Zeile 4: IMUL reg,reg,reg,reg: die Kombination 'reg,reg,reg,reg' "
     "hat 4 Parameter (erlaubt sind höchstens drei)."},
    {"NoValidTree", "NOP[np:10010000]\nPUSH\n[\nimm8:01101010\n\nMOV[reg32,reg32:1000101111rrrmmm]\n",
     "Die Datei 'mnemos.tr' ist kein gültiger Baum: Zeile 3: '[' wird nicht geschlossen."},
};

class InstructionTableLoad : public testing::TestWithParam<TableCase> {};

// Constructing TAssembler loads mnemos.tr from the working directory, the folder the scratch
// directory writes into. The FAIL is reached only if the constructor does not throw.
TEST_P(InstructionTableLoad, RefusesTheTableWithItsFileAndLine) {
    TScratchDirectory Folder("table-load");
    Folder.WriteFile("mnemos.tr", GetParam().Table);
    try {
        TAssembler Assembler;
        FAIL() << "the table was accepted";
    } catch (const EDataFileError& Error) {
        EXPECT_EQ(std::string(Error.what()), GetParam().Message);
    }
}

// Naming each instance after its Name field gives failures readable names such as
// Tables/InstructionTableLoad.RefusesTheTableWithItsFileAndLine/TooLong.
INSTANTIATE_TEST_SUITE_P(Tables, InstructionTableLoad, testing::ValuesIn(BrokenTables),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// TemplateFault returns nullopt for an accepted template. These four cover plain bits, rrr, mmm,
// oo and w, at lengths of one, two and three bytes.
TEST(InstructionTableLoadOk, EveryPlaceholderAndWholeBytesPass) {
    for (const char* Template : {"10010000", "01010rrr", "1000101woorrrmmm", "0110011011111111oo110mmm"})
        EXPECT_EQ(TemplateFault(Template), std::nullopt) << Template;
    TScratchDirectory Folder("table-load-ok");
    Folder.WriteFile("mnemos.tr", "; Tabelle\nNOP[np:10010000]\nPUSH\n[\nreg32:01010rrr\n]\n");
    // A table with just NOP and PUSH reg32 is enough for these two lines. Their code entries are
    // keyed by source line index: 1 holds 53 for push ebx, and 2 holds 90 for nop.
    const TAssemblyResult Result = AssembleSource({".CODE", "push ebx", "nop"});
    EXPECT_EQ(Result.Trees().ErrorTree.GetContents(), "");
    EXPECT_EQ(Result.Trees().CodeTree.GetContents(), "0;1:53;2:90");
}

TEST(InstructionTableLoadOk, AFolderInPlaceOfTheTableCannotBeRead) {
    TScratchDirectory Folder("table-folder");
    // A directory named mnemos.tr exists but cannot be read as a file. Loading then fails with the
    // read message rather than a format message.
    std::filesystem::create_directory("mnemos.tr");
    try {
        TAssembler Assembler;
        FAIL() << "the folder was accepted";
    } catch (const EDataFileError& Error) {
        EXPECT_EQ(std::string(Error.what()), "Die Befehlstabelle 'mnemos.tr' kann nicht gelesen werden.");
    }
}

} // namespace
