/*
 * Prefixes each case's lines with ".IMPORT", assembles them and compares three results: the import
 * tree, the error tree and the final symbol table. The cases show that DLL names are upper-cased
 * and spaces around the colon are ignored. A repeated entry or a malformed one is reported on its
 * own line and left out. Function names keep their case, and DLLs stay in the order they first
 * appear. A separate test checks that the log has one indented line for each accepted import.
 */
#include "AssemblerTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct TImportCase {
    std::vector<std::string> Lines; // the lines after ".IMPORT"
    std::string ImportTree;
    std::string ErrorTree; // line indices count ".IMPORT" as line 0
    // Expected FinalSymbolTable text: one "name:a" per imported function, joined by ';' in the
    // order the entries appear; it is empty when no entry is accepted.
    std::string Symbols;
};

// gtest uses this to name a failing parameter; it prints only the case's input lines, which are
// enough to tell the cases apart.
void PrintTo(const TImportCase& Case, std::ostream* Out) {
    *Out << testing::PrintToString(Case.Lines);
}

class ImportSectionTest : public testing::TestWithParam<TImportCase> {};

TEST_P(ImportSectionTest, BuildsImportTreeErrorsAndSymbols) {
    // ".IMPORT" takes index 0, so case line i becomes source line i, and the indices in ErrorTree
    // can be read straight off the case's Lines.
    std::vector<std::string> Lines = {".IMPORT"};
    Lines.insert(Lines.end(), GetParam().Lines.begin(), GetParam().Lines.end());
    TAssembler Assembler;
    const TAssemblyResult Result = Assembler.Assemble(Lines, "imports.omb");
    EXPECT_EQ(Result.Trees().ImportTree.GetContents(), GetParam().ImportTree);
    EXPECT_EQ(Result.Trees().ErrorTree.GetContents(), GetParam().ErrorTree);
    // The symbol table is checked as well as the trees: a function refused for a clash, such as f
    // from b.dll, must leave no second entry there.
    EXPECT_EQ(FinalSymbolTable(Result), GetParam().Symbols);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportSectionTest,
    testing::Values(
        TImportCase{{"kernel32.dll:ExitProcess", "KERNEL32.DLL : GetStdHandle"},
                    "KERNEL32.DLL[ExitProcess;GetStdHandle]",
                    "",
                    "ExitProcess:a;GetStdHandle:a"},
        TImportCase{{"kernel32.dll:ExitProcess", "Kernel32.DLL:ExitProcess"},
                    "KERNEL32.DLL[ExitProcess]",
                    "2:Import-Eintrag bereits vorhanden.",
                    "ExitProcess:a"},
        // names of functions are case-sensitive
        TImportCase{{"kernel32.dll:ExitProcess", "kernel32.dll:exitprocess"},
                    "KERNEL32.DLL[ExitProcess;exitprocess]",
                    "",
                    "ExitProcess:a;exitprocess:a"},
        TImportCase{{"kernel32.dll", "a:b:c", ":ExitProcess", "kernel32.dll:", "kernel32.dll:Exit[1]"},
                    "",
                    "1:Ungültiger Import-Eintrag.;2:Ungültiger Import-Eintrag.;3:Ungültiger Import-Eintrag.;"
                    "4:Ungültiger Import-Eintrag.;5:Ungültiger Import-Eintrag: 'Exit(1)' ist kein gültiger Funktionsname.",
                    ""},
        // a DLL is named by its file name alone; a function by a name that reads as nothing else
        TImportCase{{"kernel32.dll:eax", "kernel32.dll:Ex itProcess", "kernel32.dll:a\"b", "/etc/passwd.dll:f",
                     "lib\\x.dll:f", "kernel32.dll:mov", "kernel32.dll:0FFh", "kernel32.dll:offset", "k|.dll:f"},
                    "",
                    "1:Ungültiger Import-Eintrag: 'eax' ist ein Registername.;"
                    "2:Ungültiger Import-Eintrag: 'Ex itProcess' ist kein gültiger Funktionsname.;"
                    "3:Ungültiger Import-Eintrag: 'a\"b' ist kein gültiger Funktionsname.;"
                    "4:Ungültiger Import-Eintrag: '/etc/passwd.dll' ist kein Dateiname ohne Ordner.;"
                    "5:Ungültiger Import-Eintrag: 'lib\\x.dll' ist kein Dateiname ohne Ordner.;"
                    "6:Ungültiger Import-Eintrag: 'mov' ist ein Befehl.;"
                    "7:Ungültiger Import-Eintrag: '0FFh' ist kein gültiger Funktionsname.;"
                    "8:Ungültiger Import-Eintrag: 'offset' ist ein reserviertes Wort.;"
                    "9:Ungültiger Import-Eintrag: 'k|.dll' ist kein Dateiname ohne Ordner.",
                    ""},
        // DLLs keep the order of their first appearance
        TImportCase{{"user32.dll:MessageBoxA", "kernel32.dll:ExitProcess", "user32.dll:wsprintfA",
                     "kernel32.dll:GetStdHandle"},
                    "USER32.DLL[MessageBoxA;wsprintfA];KERNEL32.DLL[ExitProcess;GetStdHandle]",
                    "",
                    "MessageBoxA:a;ExitProcess:a;wsprintfA:a;GetStdHandle:a"},
        // the same function from two DLLs: a call could not say which one it means
        TImportCase{{"a.dll:f", "b.dll:f"}, "A.DLL[f]", "2:Symbol bereits definiert: f", "f:a"}));

// The trailing "x" is not a valid import entry, so it adds no "Funktion" line; the pass heading
// follows the two accepted imports directly.
TEST(ImportLogTest, OneIndentedLinePerImport) {
    const TAssemblyResult Result = AssembleSource(
        {".IMPORT", "kernel32.dll:ExitProcess", "KERNEL32.DLL : GetStdHandle", "x"}, "importlog");
    const std::vector<std::string> Body = LogBody(Result);
    ASSERT_GE(Body.size(), 3u);
    // The DLL is named in its upper-cased form, even when the source wrote it in lower case.
    EXPECT_EQ(Body[1], "  Funktion 'ExitProcess' wird importiert aus 'KERNEL32.DLL'.");
    EXPECT_EQ(Body[2], "  Funktion 'GetStdHandle' wird importiert aus 'KERNEL32.DLL'.");
    EXPECT_EQ(Body[3], "  1.Durchlauf der Code-Liste (Simulationslauf: Label berechnen)");
}

} // namespace
