/*
 * Feeds short source texts through TAssembler, via AssembleSource or a direct Assemble call, and
 * compares the text of the error, import, data and code trees, the kept log lines and the log
 * file. Error entries read "line:message", with zero-based source lines joined by ";". The log
 * names section starts with one-based lines. The code tree starts with the index of the code
 * directive and then lists "line:hex" per statement. The passes tests switch into a scratch folder
 * holding FixtureTable as mnemos.tr, so the logged encodings come from that table.
 */
#include "AssemblerTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Log lines count from one, so .IMPORT at index 2 shows as Zeile 3 and .CODE at index 6 as Zeile
// 7; the code tree holds that 6. The DLL name is upper-cased and lower-case .data is accepted.
// Imports and data names show "a" in the symbol table. Both labels stand at 0 because no statement
// follows them.
TEST(AssemblerDriverTest, LogOfSectionsLabelsAndPasses) {
    const TAssemblyResult Result = AssembleSource(
        {
            "; Beispiel",
            "vor der ersten Direktive",
            ".IMPORT",
            "kernel32.dll:ExitProcess",
            ".data",
            "x dd 1",
            ".CODE",
            "@start:",
            "@ende:   // Kommentar",
        },
        "sections");
    // LogBody drops the header, star line and EOF. Section captions carry a leading CR LF inside
    // the line string, so each adds a blank line in the file.
    const std::vector<std::string> Expected = {
        "\r\nImport-Sektion beginnt in Zeile 3",
        "  Funktion 'ExitProcess' wird importiert aus 'KERNEL32.DLL'.",
        "\r\nData-Sektion beginnt in Zeile 5",
        "  Ein initialisiertes DWORD-Feld der Länge 4 wird als 'x' vermerkt.",
        "\r\nCode-Sektion beginnt in Zeile 7",
        "  1.Durchlauf der Code-Liste (Simulationslauf: Label berechnen)",
        "    Label '@start' an der Stelle [CodeBase+0]",
        "    Label '@ende' an der Stelle [CodeBase+0]",
        "    Symboltabelle: ExitProcess:a;x:a;@start:0;@ende:0",
        "",
        "  2.Durchlauf der Code-Liste (Simulationslauf: Sprünge berechnen)",
        "    Symboltabelle: ExitProcess:a;x:a;@start:0;@ende:0",
        "",
        "  3.Durchlauf der Code-Liste (Code erzeugen)",
        "    Symboltabelle: ExitProcess:a;x:a;@start:0;@ende:0",
    };
    EXPECT_EQ(LogBody(Result), Expected);
    EXPECT_EQ(Result.LogLines.back(), "EOF");
    // Only the stray text at index 1 is refused; the comment line before it is not.
    EXPECT_EQ(Result.Trees().ErrorTree.GetContents(), "1:Anweisung außerhalb einer Sektion.");
    EXPECT_EQ(Result.Trees().CodeTree.GetContents(), "6");

    // The file is the kept lines joined with CR LF, including lines that hold their own CR LF.
    std::string File;
    for (const std::string_view Line : Result.LogLines) {
        File.append(Line).append("\r\n");
    }
    File.resize(File.size() - 2); // "EOF" has no line end
    EXPECT_EQ(ReadWholeFile("sections.log"), File);
}

// After a refused directive, following lines are skipped without errors until a valid directive
// comes. A directive with text after it counts as invalid, and lower-case ".import" opens the
// import section again.
TEST(AssemblerDriverTest, InvalidDirectiveSilencesLinesUntilTheNextDirective) {
    const TAssemblyResult Result = AssembleSource({
        ".IMPORT",
        ".IMPORT x",                // 1: invalid
        "kernel32.dll:ExitProcess", // ignored
        ".daten",                   // 3: invalid
        "x dd 1",                   // ignored
        ".import",
        "user32.dll:MessageBoxA",
    });
    EXPECT_EQ(Result.Trees().ErrorTree.GetContents(), "1:Ungültige Direktive.;3:Ungültige Direktive.");
    EXPECT_EQ(Result.Trees().ImportTree.GetContents(), "USER32.DLL[MessageBoxA]");
    EXPECT_EQ(Result.Trees().DataTree.GetContents(), "");
}

// Before any directive only EQU constants and comments pass; the data, import, label and
// instruction lines at indices 2 to 5 are each reported, and nothing is recorded.
TEST(AssemblerDriverTest, BeforeTheFirstDirectiveOnlyConstantsAndComments) {
    const TAssemblyResult Result = AssembleSource(
        {"; Konstanten", "LEN EQU 4", "x dd 1", "kernel32.dll:ExitProcess", "@start", "mov eax, 1", ".CODE", "mov ecx, LEN"});
    EXPECT_EQ(Result.Trees().ErrorTree.GetContents(),
              "2:Anweisung außerhalb einer Sektion.;3:Anweisung außerhalb einer Sektion.;"
              "4:Anweisung außerhalb einer Sektion.;5:Anweisung außerhalb einer Sektion.");
    EXPECT_EQ(Result.Trees().DataTree.GetContents(), "");
    EXPECT_EQ(Result.Trees().ImportTree.GetContents(), "");
    // The constant is logged before any section caption, with the two-blank indentation.
    EXPECT_EQ(LogBody(Result).front(), "  Die Konstante 'LEN' hat den Wert 4.");
}

TEST(AssemblerDriverTest, LabelDeclarations) {
    TAssembler Assembler;
    const TAssemblyResult Result = Assembler.Assemble(
        {
            ".CODE", "@start:",
            "@start", // 2: no colon
            "@a[1]:", // 3: would break the symbol table
            "@x:y:",  // 4: likewise
            "@ende: ; Ende",
            "@start:", // declared again: refused, the first one counts
            "@loop: dec ecx", // 7: label and statement
            "@back:jmp @loop",
        },
        "labels.omb");
    // Faulty declarations and the repeated @start are reported without stopping the run; a label
    // may be followed by a comment or a statement on its line.
    EXPECT_EQ(Result.Trees().ErrorTree.GetContents(),
              "2:Fehlerhafte Label-Deklaration.;3:Fehlerhafte Label-Deklaration.;"
              "4:Fehlerhafte Label-Deklaration.;6:Symbol bereits definiert: @start");
    // Label values count code entries, not lines: @start, @ende and @loop all stand before dec
    // ecx, entry 0, and @back stands before the jump, entry 1.
    EXPECT_EQ(FinalSymbolTable(Result), "@start:0;@ende:0;@loop:0;@back:1");
    for (const auto& [Label, CodeIndex] : {std::pair<std::string, int>{"@start", 0}, {"@ende", 0}, {"@loop", 0}, {"@back", 1}}) {
        EXPECT_EQ(CodeIndexOfLabel(Result, Label), CodeIndex) << Label;
    }
    // A short jump: dec ecx takes one byte, and the two-byte jump at offset 1 ends at 3, so the
    // displacement to @loop is 0 - 3 = -3 = FDh.
    EXPECT_EQ(Result.Trees().CodeTree.GetContents(), "0;7:49;8:EBFD[z:0]");
}

TEST(AssemblerDriverTest, ErrorsDoNotStopTheAssembly) {
    const TAssemblyResult Result = AssembleSource({
        ".IMPORT",
        "kernel32.dll",
        "kernel32.dll:ExitProcess",
        ".DATA",
        "x",
        "y db 1",
        ".falsch",
        ".CODE",
        "@oben",
    });
    // Each faulty line gives one message and the run goes on: an import without ":function", a
    // data name without type, an unknown directive, a label without colon. Lines after ".falsch"
    // are skipped until ".CODE" at index 7, and valid import and data lines are still recorded.
    EXPECT_EQ(Result.Trees().ErrorTree.GetContents(), "1:Ungültiger Import-Eintrag.;"
                                              "4:Zu wenige Parameter bei der Daten-Definition: x;"
                                              "6:Ungültige Direktive.;8:Fehlerhafte Label-Deklaration.");
    EXPECT_EQ(Result.Trees().ImportTree.GetContents(), "KERNEL32.DLL[ExitProcess]");
    EXPECT_EQ(Result.Trees().DataTree.GetContents(), "y:01");
    EXPECT_EQ(Result.LogLines.back(), "EOF");
}

TEST(AssemblerDriverTest, OnlyTheFirstErrorOfALineIsKept) {
    TAssembler Assembler;
    Assembler.SetCurrentLine(3);
    Assembler.ReportError("erste Meldung");
    Assembler.ReportError("zweite Meldung");
    Assembler.SetCurrentLine(1);
    Assembler.ReportError("andere Zeile");
    EXPECT_EQ(Assembler.Result.Program.ErrorTreeText(), "3:erste Meldung;1:andere Zeile");
}

// '[' and ']' in a message appear as '(' and ')', so x[1] becomes x(1) and does not nest in the
// tree.
TEST(AssemblerDriverTest, BracketsInAMessageKeepTheErrorTreeIntact) {
    const TAssemblyResult Result = AssembleSource({".DATA", "x[1]", "y]"});
    EXPECT_EQ(Result.Trees().ErrorTree.GetContents(), "1:Zu wenige Parameter bei der Daten-Definition: x(1);"
                                              "2:Zu wenige Parameter bei der Daten-Definition: y)");
}

// The .code at index 3 supersedes the .CODE at index 0.
TEST(AssemblerDriverTest, CodeTreeStartsWithTheLastCodeDirective) {
    const TAssemblyResult Result = AssembleSource({".CODE", ".DATA", "x db 1", ".code"});
    EXPECT_EQ(Result.Trees().CodeTree.GetContents(), "3");
}

// A code section without statements keeps only its directive index. An empty source still runs the
// passes without errors, and its last log line is an empty symbol table.
TEST(AssemblerDriverTest, EmptyOrMissingCodeSectionStillFinishes) {
    const TAssemblyResult Empty = AssembleSource({".CODE"});
    EXPECT_EQ(Empty.Trees().CodeTree.GetContents(), "0");
    EXPECT_EQ(Empty.LogLines.back(), "EOF");

    const TAssemblyResult Nothing = AssembleSource({});
    EXPECT_EQ(Nothing.Trees().ErrorTree.GetContents(), "");
    EXPECT_EQ(LogBody(Nothing).back(), "    Symboltabelle: ");
}

TEST(AssemblerDriverTest, ResultTreesAreHandedOverWithTheirCursorReset) {
    // Imports of one DLL gather under its first entry, so a.dll:h joins A.DLL after f although
    // b.dll came in between.
    TAssemblyResult Result = AssembleSource({".IMPORT", "a.dll:f", "b.dll:g", "a.dll:h"});
    // Appending at the cursor reaches the outermost list only after a reset.
    TProgramTrees Trees = Result.Trees();
    Trees.ImportTree.Append("C.DLL");
    EXPECT_EQ(Trees.ImportTree.GetContents(), "A.DLL[f;h];B.DLL[g];C.DLL");
}

} // namespace

namespace {

// A small instruction table of its own keeps these logs independent of data/mnemos.tr.
const char* const FixtureTable = "; fixture\r\n"
                                 "NOP[np:10010000]\r\n"
                                 "JMP[short:11101011;near:11101001]\r\n";

// FixtureTable gives NOP the single form 10010000, hex 90. Every pass logs each statement with its
// position, operand combination, table bits, generated bits and hex.
TEST(AssemblerPassesTest, LogOfAProgramWithStatementsLineByLine) {
    const TScratchDirectory Folder("passes-log");
    Folder.WriteFile("mnemos.tr", FixtureTable);
    TAssembler Assembler;
    const TAssemblyResult Result =
        Assembler.Assemble({".CODE", "nop", "@hier:", "nop ; zweites"}, "passes.omb");

    std::vector<std::string> Expected = {"\r\nCode-Sektion beginnt in Zeile 1",
                                         "  1.Durchlauf der Code-Liste (Simulationslauf: Label berechnen)"};
    // Builds one pass's expected lines: the label line comes only when WithLabel is set, just
    // before the statement at position 1.
    const auto AddStatements = [&Expected](bool WithLabel) {
        for (const std::string Position : {"0", "1"}) {
            if (WithLabel && Position == "1") {
                Expected.push_back("    Label '@hier' an der Stelle [CodeBase+1]");
            }
            Expected.push_back("    Mnemonik NOP an der Stelle [CodeBase+" + Position + "]");
            Expected.push_back("      Parameterkombination: <keine>");
            Expected.push_back("      zugehöriger Binärcode: 10010000");
            Expected.push_back("      generierter Binärcode: 10010000");
            Expected.push_back("      Hexcode: 90");
        }
        Expected.push_back("    Symboltabelle: @hier:1");
    };
    AddStatements(true);
    Expected.push_back("");
    Expected.push_back("  2.Durchlauf der Code-Liste (Simulationslauf: Sprünge berechnen)");
    AddStatements(false);
    Expected.push_back("");
    Expected.push_back("  3.Durchlauf der Code-Liste (Code erzeugen)");
    AddStatements(false);

    EXPECT_EQ(LogBody(Result), Expected);
    EXPECT_EQ(Result.Trees().CodeTree.GetContents(), "0;1:90;3:90");
    EXPECT_EQ(Result.Trees().ErrorTree.GetContents(), "");
    EXPECT_EQ(CodeIndexOfLabel(Result, "@hier"), 1); // the statement after the label
}

TEST(AssemblerPassesTest, FailedStatementsNeitherStopTheRunNorCountForLabels) {
    const TScratchDirectory Folder("passes-errors");
    Folder.WriteFile("mnemos.tr", FixtureTable);
    TAssembler Assembler;
    const TAssemblyResult Result =
        Assembler.Assemble({".CODE", "fehlt", "nop eax", "nop", "@weiter:", "jmp @weiter"}, "errors.omb");
    EXPECT_EQ(Result.Trees().ErrorTree.GetContents(),
              "1:Unbekannter Befehl: fehlt;2:Zu viele Parameter.");
    EXPECT_EQ(Result.Trees().CodeTree.GetContents(), "0;3:90;5:EBFE[z:1]");
    EXPECT_EQ(CodeIndexOfLabel(Result, "@weiter"), 1);
    EXPECT_EQ(Result.LogLines.back(), "EOF");
}

} // namespace

namespace {

// Named constants: where they may stand, what they are worth, and what is refused.
TEST(ConstantDefinitionTest, ConstantsStandForTheirValues) {
    TAssembler Assembler;
    // Constants may precede the first section and may use EQU in any case or "=". Data and
    // constant lines see only earlier constants, while code lines see them all.
    const TAssemblyResult Result = Assembler.Assemble(
        {
            "MB_YESNO EQU 4",                  // 0: before the first section
            "MB_ICONQUESTION = 20h",           // 1
            ".DATA",                           // 2
            "LEN equ 3",                       // 3
            "buffer db LEN dup(0)",            // 4
            "werte dd LEN*2, -LEN",            // 5
            "zu_frueh db SPAETER",             // 6: defined further down
            "SPAETER = 1",                     // 7
            "LEN EQU 5",                       // 8: twice
            "buffer EQU 1",                    // 9: a data name
            "abh EQU 1",                       // 10: reads as a number
            "eax EQU 1",                       // 11: a register
            "NICHTS EQU",                      // 12
            "X EQU Y + 1",                     // 13
            "Y EQU 2",                         // 14
            "GROSS EQU 0FFFFFFFFh * 2",        // 15
            ".CODE",                           // 16
            "push MB_YESNO or MB_ICONQUESTION", // 17
            "mov ecx, LEN",                    // 18
            "push SPAETER",                    // 19: code sees every constant
        },
        "constants.omb");
    // Refused: SPAETER before its definition, LEN and buffer defined again, 'abh' reading as a hex
    // number, the register eax, an empty value, Y not yet defined, and 0FFFFFFFFh * 2 too large.
    EXPECT_EQ(Result.Trees().ErrorTree.GetContents(),
              "6:Konstante noch nicht definiert: SPAETER;8:Symbol bereits definiert: LEN;"
              "9:Symbol bereits definiert: buffer;10:Ungültiger Symbolname: 'abh' ist eine Zahl.;"
              "11:Ungültiger Symbolname: 'eax' ist ein Registername.;12:Ungültiger Ausdruck: ;13:Konstante noch nicht definiert: Y;"
              "15:Zahl zu groß: 0FFFFFFFFh * 2");
    // The first LEN = 3 stays: buffer gets three zeros, LEN*2 = 6 gives 06000000 and -LEN = -3
    // gives FDFFFFFF.
    EXPECT_EQ(Result.Trees().DataTree.GetContents(), "buffer:00[3];werte:06000000FDFFFFFF");
    // 4 or 20h = 24h is pushed as 6A24, LEN = 3 gives B903000000, and SPAETER = 1 gives 6A01.
    EXPECT_EQ(Result.Trees().CodeTree.GetContents(), "16;17:6A24;18:B903000000;19:6A01");
    EXPECT_EQ(LinesContaining(Result.LogLines, "Die Konstante 'LEN'"),
              std::vector<std::string>{"  Die Konstante 'LEN' hat den Wert 3."});
}

// "$" is where the data stands; the distance of two positions in the same part
// of the data is a number, a position alone or one across parts is an address.
TEST(ConstantDefinitionTest, DollarAndDataNamesGiveDistances) {
    TAssembler Assembler;
    const TAssemblyResult Result = Assembler.Assemble(
        {
            ".DATA",                     // 0
            "msg db 'Hallo', 0",         // 1
            "LEN equ $ - msg",           // 2
            "tab dd 1, 2, 3",            // 3
            "N = ($ - tab) / 4",         // 4
            "buf db 10 dup(?)",          // 5
            "BLEN EQU $ - buf",          // 6
            "pos dd $ - msg, 7",         // 7: "$" of a value list is where the list begins
            "nur EQU msg",               // 8
            "quer EQU buf - msg",        // 9
            "adr dd $",                  // 10
            ".CODE",                     // 11
            "SPAET EQU $",               // 12: no data position in the code section
            "mov ecx, LEN + N + BLEN",   // 13
        },
        "dollar.omb");
    // A lone data name, a distance across parts and a bare $ are addresses and are refused; in the
    // code section $ is no valid expression at all.
    EXPECT_EQ(Result.Trees().ErrorTree.GetContents(),
              "8:Eine Adresse ist keine Zahl, nur der Abstand zweier Adressen: msg;"
              "9:Eine Adresse ist keine Zahl, nur der Abstand zweier Adressen: buf - msg;"
              "10:Eine Adresse ist keine Zahl, nur der Abstand zweier Adressen: $;"
              "12:Ungültiger Ausdruck: $");
    // pos holds 12h = 18, the 6 bytes of msg plus the 12 bytes of tab. The reserved buf is not
    // between them, which is also why buf - msg is refused.
    EXPECT_EQ(Result.Trees().DataTree.GetContents(), "msg:48616C6C6F00;tab:010000000200000003000000;buf[10];pos:1200000007000000");
    // LEN = 6 for 'Hallo' and 0, N = 12 / 4 = 3 over three double words, and BLEN = 10 from the
    // reserved bytes.
    EXPECT_EQ(LinesContaining(Result.LogLines, "Die Konstante"),
              (std::vector<std::string>{"  Die Konstante 'LEN' hat den Wert 6.", "  Die Konstante 'N' hat den Wert 3.",
                                        "  Die Konstante 'BLEN' hat den Wert 10."}));
    // LEN + N + BLEN = 6 + 3 + 10 = 19 = 13h, hence B913000000.
    EXPECT_EQ(Result.Trees().CodeTree.GetContents(), "11;13:B913000000");
}

} // namespace

// An assembler that is used again must not carry the sizes of the previous
// program's statements into the next one's jump plan.
TEST(AssemblerDriverTest, AReusedAssemblerAssemblesLikeANewOne) {
    std::vector<std::string> First = {".CODE"};
    First.insert(First.end(), 300, "nop");
    // The jump reaches its label with a short displacement; the first
    // program's statements stood on the blank lines in between.
    std::vector<std::string> Second = {".CODE", "jmp @e"};
    Second.insert(Second.end(), 100, "");
    Second.insert(Second.end(), 100, "nop");
    Second.insert(Second.end(), {"@e:", "ret"});
    TAssembler Reused;
    Reused.Assemble(First, "first.omb");
    TAssemblyResult Again = Reused.Assemble(Second, "again.omb");
    TAssemblyResult Fresh = TAssembler().Assemble(Second, "fresh.omb");
    // EB 64 is the short jump over 64h = 100 bytes, the hundred NOPs.
    EXPECT_EQ(Fresh.Program.Code().front().Bytes, (dByteArray{0xEB, 0x64}));
    EXPECT_EQ(Again.Trees().CodeTree.GetContents(), Fresh.Trees().CodeTree.GetContents());
    EXPECT_EQ(Again.Trees().ErrorTree.GetContents(), "");
}
