/*
 * Checks ConvertDataValues and IsValidSymbolName directly, then whole data lines through
 * TAssembler. ConvertDataValues turns a value list into little-endian bytes for a given element
 * size. It reports the written bytes as Hex, the total Size, a Repeat count for a single "n
 * dup(...)" and code-label References. On refusal it gives an Error text and sometimes the
 * UnknownName. The data line cases assemble ".DATA" plus one line and compare data tree, error,
 * symbol table and the logged line.
 */
#include "AssemblerTestSupport.h"

#include "assembler/DataSection.h"

#include <gtest/gtest.h>

namespace {

// One conversion case: the value list, the element size in bytes, the expected hex of the written
// bytes, and the total size.
struct TValueCase {
    std::string ValueList;
    int ElementSize;
    std::optional<std::string> Hex; // nothing: the list is rejected
    std::uint64_t Size;             // bytes in all
};

// Lets gtest show a case by its list and element size.
void PrintTo(const TValueCase& Case, std::ostream* Out) {
    *Out << Case.ValueList << " (" << Case.ElementSize << ")";
}

class ConvertDataValuesTest : public testing::TestWithParam<TValueCase> {
public:
    // Constant lookup that knows only LEN = 3; every other name is unknown.
    static std::optional<std::int64_t> Constants(const std::string& Name) {
        return Name == "LEN" ? std::optional<std::int64_t>(3) : std::nullopt;
    }
};

TEST_P(ConvertDataValuesTest, ConvertsToElements) {
    const TValueCase& Case = GetParam();
    const TDataValues Values = ConvertDataValues(Case.ValueList, Case.ElementSize, Constants);
    // A list must be refused exactly when the case gives no hex; hex and size are compared only
    // for accepted lists.
    ASSERT_EQ(Values.Error.empty(), Case.Hex.has_value()) << Case.ValueList << ": " << Values.Error;
    if (Case.Hex) {
        EXPECT_EQ(Values.Hex, *Case.Hex) << Case.ValueList;
        EXPECT_EQ(Values.Size, Case.Size) << Case.ValueList;
    }
}

// Elements are little-endian and padded to the element size. The suffixes h, b and o, in either
// case, mean hex, binary and octal. A value must fit its element, so 256 fails for bytes and 65536
// for words. An empty item between commas is skipped, while two numbers without a comma, an
// unknown name or a type word fail.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ConvertDataValuesTest,
    testing::Values(TValueCase{"1, 2, 3", 4, "010000000200000003000000", 12}, TValueCase{"5", 1, "05", 1},
                    TValueCase{"255", 8, "FF00000000000000", 8}, TValueCase{"10h", 1, "10", 1},
                    TValueCase{"101b", 1, "05", 1}, TValueCase{"17o", 1, "0F", 1},
                    TValueCase{"1 0", 1, std::nullopt, 0}, // a missing comma, never one number
                    TValueCase{"1,,2", 1, "0102", 2}, TValueCase{"255", 1, "FF", 1},
                    TValueCase{"256", 1, std::nullopt, 0}, TValueCase{"65535", 2, "FFFF", 2},
                    TValueCase{"65536", 2, std::nullopt, 0}, TValueCase{"1000", 4, "E8030000", 4},
                    TValueCase{"0FFFFFFFFh", 4, "FFFFFFFF", 4},
                    TValueCase{"12345678h", 8, "7856341200000000", 8}, TValueCase{"x", 1, std::nullopt, 0},
                    TValueCase{"-129", 1, std::nullopt, 0}, TValueCase{"FFH", 1, "FF", 1},
                    TValueCase{"dd", 4, std::nullopt, 0}));

// Quoted text gives one Windows-1252 byte per character, so ü is FCh and € is 80h, and a character
// missing there is refused. Word elements widen each character, so AB becomes 41004200. Commas and
// # inside quotes are text. #n codes stop at 255 even in words. A doubled quote stands for one, an
// unterminated string fails, and a string may sit between numbers without commas.
INSTANTIATE_TEST_SUITE_P(
    StringsAndCodes, ConvertDataValuesTest,
    testing::Values(TValueCase{"\"Hallo\", 0", 1, "48616C6C6F00", 6}, TValueCase{"\"AB\"", 2, "41004200", 4},
                    TValueCase{"\"a,b\"", 1, "612C62", 3}, TValueCase{"\"a#1\"", 1, "612331", 3},
                    TValueCase{"\"\"", 1, "", 0}, TValueCase{"\"Grüße\"", 1, "4772FCDF65", 5},
                    TValueCase{"\"€\"", 1, "80", 1},
                    TValueCase{"\"\xE2\x86\x92\"", 1, std::nullopt, 0}, // no code
                    TValueCase{"\"abc", 1, std::nullopt, 0}, TValueCase{"#13#10", 1, "0D0A", 2},
                    // a quote written twice stands for itself
                    TValueCase{"'it''s', 0", 1, "6974277300", 5},
                    TValueCase{"\"say \"\"hi\"\"\", 0", 1, "73617920226869220" "0", 9},
                    TValueCase{"''''", 1, "27", 1}, TValueCase{"\"a'b\"", 1, "612762", 3},
                    TValueCase{"'x'''", 1, "7827", 2}, TValueCase{"'it''s", 1, std::nullopt, 0},
                    TValueCase{"#13, #10", 1, "0D0A", 2}, TValueCase{"#13, \"ab\"", 1, "0D6162", 3},
                    TValueCase{"\"ab\"#13#10, 0", 1, "61620D0A00", 5}, TValueCase{"#13", 2, "0D00", 2},
                    TValueCase{"#256", 2, std::nullopt, 0}, TValueCase{"#", 1, std::nullopt, 0},
                    TValueCase{"#\"a\"", 1, std::nullopt, 0}, TValueCase{"1\"a\"2", 1, "016102", 3}));

// Hex is the part written out; a list of one "n dup(...)" keeps it once with its count.
INSTANTIATE_TEST_SUITE_P(
    ExpressionsAndRepetitions, ConvertDataValuesTest,
    testing::Values(TValueCase{"-5, 10", 4, "FBFFFFFF0A000000", 8}, TValueCase{"-1", 1, "FF", 1},
                    TValueCase{"-128", 1, "80", 1}, TValueCase{"-0Bh", 2, "F5FF", 2},
                    TValueCase{"-1", 8, "FFFFFFFFFFFFFFFF", 8}, TValueCase{"-2147483648", 4, "00000080", 4},
                    TValueCase{"-32769", 2, std::nullopt, 0}, TValueCase{"'A', 'z'-'a'", 1, "4119", 2},
                    TValueCase{"'Hallo', 0", 1, "48616C6C6F00", 6}, TValueCase{"'ä'", 1, "E4", 1},
                    TValueCase{"LEN*2+1, (LEN+1) SHL 4", 1, "0740", 2}, TValueCase{"NOT 0", 4, "FFFFFFFF", 4},
                    TValueCase{"12 dup(0)", 1, "00", 12}, TValueCase{"3 DUP (1, 2)", 1, "0102", 6},
                    TValueCase{"1, 2 dup(0), 3", 1, "01000003", 4},
                    TValueCase{"2 dup(2 dup(7), 'a')", 1, "070761", 6}, TValueCase{"LEN dup(?)", 4, "", 12},
                    TValueCase{"0 dup(5)", 1, "05", 0}, TValueCase{"?, ?", 1, "", 2},
                    TValueCase{"1, ?", 1, "0100", 2}, TValueCase{"-1 dup(0)", 1, std::nullopt, 0},
                    TValueCase{"5 dup(0", 1, std::nullopt, 0}, TValueCase{"x dup(0)", 1, std::nullopt, 0},
                    TValueCase{"1, 20000000 dup(0)", 1, std::nullopt, 0},
                    TValueCase{"1 SHL 31", 4, "00000080", 4}, TValueCase{"-1 SHL 4", 1, "F0", 1},
                    TValueCase{"0FFFFFFFFh SHR 28", 1, "0F", 1},
                    // a repetition of an empty repetition writes nothing, however often
                    TValueCase{"1, 4000000000 dup(0 dup(1))", 1, "01", 1}));

// Value lists that cannot mean what they say are refused with the reason.
TEST(ConvertDataValuesTest, RefusesWhatCannotBeMeant) {
    // Ten thousand nested parentheses around 1.
    const std::string Deep = std::string(10000, '(') + "1" + std::string(10000, ')');
    // A thousand nested repetitions around 0.
    std::string DeepRepetition = "0";
    for (int Level = 0; Level < 1000; ++Level) {
        DeepRepetition = "1 dup(" + DeepRepetition + ")";
    }
    // Missing commas name both neighbours. Shifts whose result leaves 32 bits fail. Nested
    // parentheses, long sign chains and nested dup all hit the same depth limit. A repetition of
    // nothing is a format error however often it is repeated.
    const std::vector<std::pair<std::string, std::string>> Cases = {
        {"1 2 3", "Komma fehlt zwischen 1 und 2?"},
        {"0FFh 10h", "Komma fehlt zwischen 0FFh und 10h?"},
        {"1, LEN 2", "Komma fehlt zwischen LEN und 2?"},
        {"1 SHL 40", "Zahl zu groß: 1 SHL 40"},
        {"3 SHL 31", "Zahl zu groß: 3 SHL 31"},
        {"-1 SHL 32", "Zahl zu groß: -1 SHL 32"},
        {Deep, "Ausdruck zu tief geschachtelt."},
        {std::string(100000, '-') + "1", "Ausdruck zu tief geschachtelt."},
        {"NOT " + std::string(200, '+') + "1", "Ausdruck zu tief geschachtelt."},
        {DeepRepetition, "Ausdruck zu tief geschachtelt."},
        {"4294967295 dup( ), 1", "Ungültiges Daten-Format."},
        {"7 dup()", "Ungültiges Daten-Format."},
        {"5 dup(1, 3 dup(,))", "Ungültiges Daten-Format."},
        {"'a\xE2\x86\x92" "b'", "Zeichen '\xE2\x86\x92' gibt es in Windows-1252 nicht."},
        {"#13, \"\xE2\x86\x92\"", "Zeichen '\xE2\x86\x92' gibt es in Windows-1252 nicht."},
    };
    for (const auto& [List, Message] : Cases) {
        // Byte elements throughout; only the first 60 characters of a list go into a failure
        // message.
        EXPECT_EQ(ConvertDataValues(List, 1, ConvertDataValuesTest::Constants).Error, Message) << List.substr(0, 60);
    }
    // 100 levels are allowed, one more is not.
    EXPECT_EQ(ConvertDataValues(std::string(100, '(') + "1" + std::string(100, ')'), 1).Error, "");
    EXPECT_EQ(ConvertDataValues(std::string(101, '(') + "1" + std::string(101, ')'), 1).Error,
              "Ausdruck zu tief geschachtelt.");
}

TEST(ConvertDataValuesTest, ReportsWhyAListIsRefused) {
    // 100000001h needs 33 bits and does not fit a double word.
    EXPECT_EQ(ConvertDataValues("100000001h", 4).Error, "Zahl zu groß: 100000001h");
    EXPECT_EQ(ConvertDataValues("1/0", 4).Error, "Division durch Null: 1/0");
    // With a second item, the 20000000 copies must be written out and exceed the size limit. A
    // lone 4000000000 dup(0) is kept once, with its count in Repeat.
    EXPECT_EQ(ConvertDataValues("1, 20000000 dup(0)", 1).Error, "Daten-Definition zu groß.");
    // An unknown name is a format error, and UnknownName keeps the name.
    const TDataValues Unknown = ConvertDataValues("SIZE", 4);
    EXPECT_EQ(Unknown.Error, "Ungültiges Daten-Format.");
    EXPECT_EQ(Unknown.UnknownName, "SIZE");
    const TDataValues Large = ConvertDataValues("4000000000 dup(0)", 1);
    EXPECT_TRUE(Large.Error.empty());
    EXPECT_EQ(Large.Repeat, 4000000000u);
}

// A name that may be a code label is a double word the linker fills in; a
// repetition of it is written out, one field per copy.
TEST(ConvertDataValuesTest, CodeLabelsAreReferences) {
    const TMayBeLabel AnyName = [](const std::string&) { return true; };
    // Every name may be a label here. "offset weiter" refers to weiter, and each reference takes
    // four zero bytes.
    const TDataValues Table = ConvertDataValues("@a, 7, offset weiter, 2 dup(@b)", 4, NoConstant, AnyName);
    ASSERT_EQ(Table.Error, "");
    EXPECT_EQ(Table.Hex, "000000000700000000000000" + std::string(16, '0'));
    EXPECT_EQ(Table.Repeat, 1u);
    // @a is at 0, 7 at 4, weiter at 8, and the two copies of @b at 12 and 16. Repeat stays 1
    // because the repetition is written out.
    const std::vector<std::pair<std::uint64_t, std::string>> Expected = {{0, "@a"}, {8, "weiter"}, {12, "@b"}, {16, "@b"}};
    std::vector<std::pair<std::uint64_t, std::string>> References;
    for (const TDataReference& Reference : Table.References) {
        References.emplace_back(Reference.Offset, Reference.Label);
    }
    EXPECT_EQ(References, Expected);
    // References need double-word elements, and without a label predicate the name is refused.
    EXPECT_EQ(ConvertDataValues("@a", 2, NoConstant, AnyName).Error, "Ungültiges Daten-Format.");
    EXPECT_EQ(ConvertDataValues("@a", 4).Error, "Ungültiges Daten-Format.");
}

TEST(IsValidSymbolNameTest, NameRule) {
    // Accepted letters include the German umlauts and ß but not é. A name may not start with a
    // digit, be a lone underscore, or hold -, ., a blank or @.
    for (const std::string Name : {"x", "_x", "x_1", "Gruß", "ÄÖÜäöüß", "abc_"}) {
        EXPECT_TRUE(IsValidSymbolName(Name)) << Name;
    }
    for (const std::string Name : {"", "_", "1x", "x-y", "x.y", "é", "x y", "@x"}) {
        EXPECT_FALSE(IsValidSymbolName(Name)) << Name;
    }
}

// Expected data tree, error, logged line and final symbol table for one data line.
struct TDataLineCase {
    std::string Line;
    std::string DataTree;
    std::string Error;   // message for the line, or empty
    std::string LogLine; // the line logged for it, or empty
    std::string Symbols;
};

void PrintTo(const TDataLineCase& Case, std::ostream* Out) {
    *Out << Case.Line;
}

class DataLineTest : public testing::TestWithParam<TDataLineCase> {};

TEST_P(DataLineTest, RecordsLogsAndReports) {
    const TDataLineCase& Case = GetParam();
    TAssembler Assembler;
    // The data line is source index 1, so its error carries "1:".
    const TAssemblyResult Result = Assembler.Assemble({".DATA", Case.Line}, "dataline.omb");
    EXPECT_EQ(Result.Trees().DataTree.GetContents(), Case.DataTree);
    EXPECT_EQ(Result.Trees().ErrorTree.GetContents(), Case.Error.empty() ? "" : "1:" + Case.Error);
    EXPECT_EQ(FinalSymbolTable(Result), Case.Symbols);
    const std::vector<std::string> Body = LogBody(Result);
    // Body[0] is the Data-Sektion caption. When a line logs nothing, the first pass caption
    // becomes Body[1].
    if (Case.LogLine.empty()) {
        EXPECT_EQ(Body[1], "  1.Durchlauf der Code-Liste (Simulationslauf: Label berechnen)");
    } else {
        EXPECT_EQ(Body[1], "  " + Case.LogLine);
    }
}

// An unnamed definition is stored as "_", logged without a name and left out of the symbol table.
// Reserved data shows as name[size], a single repetition as name:hex[count], and 0 dup(1) as empty
// hex. A lone ? logs a value, several reserved elements a field. Tabs separate fields but stay
// inside quotes. h10 and b are names while abh reads as a number, and 300000000 bytes exceed the
// 268435456 allowed.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataLineTest,
    testing::Values(
        TDataLineCase{"x dd 1, 2, 3", "x:010000000200000003000000", "",
                      "Ein initialisiertes DWORD-Feld der Länge 12 wird als 'x' vermerkt.", "x:a"},
        TDataLineCase{"db 5", "_:05", "", "Ein initialisiertes BYTE-Feld der Länge 1 wird vermerkt.", ""},
        TDataLineCase{"y dw ?", "y[2]", "", "Ein uninitialisierter WORD-Wert wird als 'y' vermerkt.", "y:a"},
        TDataLineCase{"dq ?", "_[8]", "", "Ein uninitialisierter QWORD-Wert wird vermerkt.", ""},
        TDataLineCase{"msg   db   \"Hallo\", 0", "msg:48616C6C6F00", "",
                      "Ein initialisiertes BYTE-Feld der Länge 6 wird als 'msg' vermerkt.", "msg:a"},
        TDataLineCase{"z dq 255", "z:FF00000000000000", "",
                      "Ein initialisiertes QWORD-Feld der Länge 8 wird als 'z' vermerkt.", "z:a"},
        TDataLineCase{"w dw \"AB\"", "w:41004200", "",
                      "Ein initialisiertes WORD-Feld der Länge 4 wird als 'w' vermerkt.", "w:a"},
        TDataLineCase{"x DB 1", "x:01", "", "Ein initialisiertes BYTE-Feld der Länge 1 wird als 'x' vermerkt.",
                      "x:a"},
        TDataLineCase{"x dd 1000", "x:E8030000", "",
                      "Ein initialisiertes DWORD-Feld der Länge 4 wird als 'x' vermerkt.", "x:a"},
        TDataLineCase{"1x db 1", "", "Ungültiger Symbolname.", "", ""},
        TDataLineCase{"x dz 1", "", "Keine Typbestimmung in Daten-Definition.", "", ""},
        TDataLineCase{"x", "", "Zu wenige Parameter bei der Daten-Definition: x", "", ""},
        TDataLineCase{"x dd", "", "Ungültiges Daten-Format.", "", ""},
        TDataLineCase{"x db \"abc", "", "Ungültiges Daten-Format.", "", ""},
        TDataLineCase{"x db 256", "", "Ungültiges Daten-Format.", "", ""},
        TDataLineCase{"x db ?, ?", "x[2]", "", "Ein uninitialisiertes BYTE-Feld der Länge 2 wird als 'x' vermerkt.",
                      "x:a"},
        TDataLineCase{"table dd 10 dup(?)", "table[40]", "",
                      "Ein uninitialisiertes DWORD-Feld der Länge 40 wird als 'table' vermerkt.", "table:a"},
        TDataLineCase{"buffer db 12 dup(0)", "buffer:00[12]", "",
                      "Ein initialisiertes BYTE-Feld der Länge 12 wird als 'buffer' vermerkt.", "buffer:a"},
        TDataLineCase{"pattern db 3 dup(1, 2)", "pattern:0102[3]", "",
                      "Ein initialisiertes BYTE-Feld der Länge 6 wird als 'pattern' vermerkt.", "pattern:a"},
        TDataLineCase{"n dd -5, 10", "n:FBFFFFFF0A000000", "",
                      "Ein initialisiertes DWORD-Feld der Länge 8 wird als 'n' vermerkt.", "n:a"},
        TDataLineCase{"e db 0 dup(1)", "e:", "", "Ein initialisiertes BYTE-Feld der Länge 0 wird als 'e' vermerkt.",
                      "e:a"},
        TDataLineCase{"t\tdb\t\"a\tb\", 9", "t:61096209", "",
                      "Ein initialisiertes BYTE-Feld der Länge 4 wird als 't' vermerkt.", "t:a"}, // tabs separate
        TDataLineCase{"abh dd 6", "", "Ungültiger Symbolname: 'abh' ist eine Zahl.", "", ""},
        TDataLineCase{"b db 1", "b:01", "", "Ein initialisiertes BYTE-Feld der Länge 1 wird als 'b' vermerkt.", "b:a"},
        TDataLineCase{"eax dd 1", "", "Ungültiger Symbolname: 'eax' ist ein Registername.", "", ""},
        TDataLineCase{"MOV dd 1", "", "Ungültiger Symbolname: 'MOV' ist ein Befehl.", "", ""},
        TDataLineCase{"offset dd 1", "", "Ungültiger Symbolname: 'offset' ist ein reserviertes Wort.", "", ""},
        TDataLineCase{"h10 db 10H", "h10:10", "", "Ein initialisiertes BYTE-Feld der Länge 1 wird als 'h10' vermerkt.",
                      "h10:a"},
        TDataLineCase{"big dd 100000001h", "", "Zahl zu groß: 100000001h", "", ""},
        TDataLineCase{"big db 300000000 dup(0)", "", "Datenbereich zu groß: höchstens 268435456 Bytes.", "", ""},
        TDataLineCase{"x db SIZE dup(0)", "", "Ungültiges Daten-Format.", "", ""}));

// The limit holds for the section: several definitions together may not pass it either.
TEST(DataLineTest, SectionsKeepTheLinkersLimit) {
    TAssembler Assembler;
    const TAssemblyResult Result = Assembler.Assemble(
        {".DATA", "eins db 200000000 dup(?)", "zwei db 100000000 dup(?)", "drei db 200000000 dup(1)"},
        "limit.omb");
    // eins and zwei are both reserved and together need 300000000 bytes, so zwei is refused. drei
    // is initialised and is accepted beside eins, so the two kinds are counted apart.
    EXPECT_EQ(Result.Trees().DataTree.GetContents(), "eins[200000000];drei:01[200000000]");
    EXPECT_EQ(Result.Trees().ErrorTree.GetContents(), "2:Datenbereich zu groß: höchstens 268435456 Bytes.");
}

TEST(DataLineTest, ANameDefinedTwiceKeepsItsFirstDefinition) {
    TAssembler Assembler;
    const TAssemblyResult Result = Assembler.Assemble({".DATA", "x db 1", "x db 2"}, "twice.omb");
    // The second x is refused and the first value 01 stays.
    EXPECT_EQ(Result.Trees().DataTree.GetContents(), "x:01");
    EXPECT_EQ(Result.Trees().ErrorTree.GetContents(), "2:Symbol bereits definiert: x");
    EXPECT_EQ(FinalSymbolTable(Result), "x:a");
}

// Whether a name in a double-word list is a code label is known once the
// labels are placed; a name that is none is refused on its data line.
TEST(DataLineTest, CodeAddressesNameLabels) {
    TAssembler Assembler;
    const TAssemblyResult Result = Assembler.Assemble(
        {".IMPORT", "kernel32.dll:ExitProcess", ".DATA", "tab dd @a, weiter", "f dd fehlt", "g dd ExitProcess",
         "h dd eax", ".CODE", "@a: nop", "weiter: ret"},
        "labels.omb");
    // weiter is a code label although it lacks @. fehlt names nothing and is reported as unknown.
    // The import ExitProcess and the register eax are no labels and give format errors.
    EXPECT_EQ(Result.Trees().ErrorTree.GetContents(),
              "4:Symbol unbekannt: fehlt;5:Ungültiges Daten-Format.;6:Ungültiges Daten-Format.");
    ASSERT_FALSE(Result.Program.Data.empty());
    // tab is the first data entry; its second address field, weiter, lies four bytes in, after @a.
    const std::vector<TAddressField>& Fields = Result.Program.Data[0].Addresses;
    ASSERT_EQ(Fields.size(), 2u);
    EXPECT_EQ(Fields[1].Symbol, "weiter");
    EXPECT_EQ(Fields[1].Offset, 4u);
}

} // namespace
