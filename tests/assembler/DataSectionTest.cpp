#include "AssemblerTestSupport.h"

#include "assembler/DataSection.h"

#include <gtest/gtest.h>

namespace {

struct TValueCase {
    std::string ValueList;
    int ElementSize;
    std::optional<std::string> Hex; // nothing: the list is rejected
    int Count;
};

void PrintTo(const TValueCase& Case, std::ostream* Out) {
    *Out << Case.ValueList << " (" << Case.ElementSize << ")";
}

class ConvertDataValuesTest : public testing::TestWithParam<TValueCase> {};

TEST_P(ConvertDataValuesTest, ConvertsToElements) {
    const TValueCase& Case = GetParam();
    const std::optional<TDataValues> Values = ConvertDataValues(Case.ValueList, Case.ElementSize);
    ASSERT_EQ(Values.has_value(), Case.Hex.has_value()) << Case.ValueList;
    if (Values) {
        EXPECT_EQ(Values->Hex, *Case.Hex) << Case.ValueList;
        EXPECT_EQ(Values->Count, Case.Count) << Case.ValueList;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, ConvertDataValuesTest,
    testing::Values(TValueCase{"1, 2, 3", 4, "010000000200000003000000", 3}, TValueCase{"5", 1, "05", 1},
                    TValueCase{"255", 8, "FF00000000000000", 1}, TValueCase{"10h", 1, "10", 1},
                    TValueCase{"101b", 1, "05", 1}, TValueCase{"17o", 1, "0F", 1},
                    TValueCase{"1 0", 1, "0A", 1}, // blanks outside strings are dropped
                    TValueCase{"1,,2", 1, "0102", 2}, TValueCase{"255", 1, "FF", 1},
                    TValueCase{"256", 1, std::nullopt, 0}, TValueCase{"65535", 2, "FFFF", 1},
                    TValueCase{"65536", 2, std::nullopt, 0}, TValueCase{"1000", 4, "E8030000", 1},
                    TValueCase{"0FFFFFFFFh", 4, "FFFFFFFF", 1},
                    TValueCase{"12345678h", 8, "7856341200000000", 1}, TValueCase{"x", 1, std::nullopt, 0},
                    TValueCase{"-1", 1, std::nullopt, 0}, TValueCase{"FFH", 1, std::nullopt, 0},
                    TValueCase{"dd", 4, std::nullopt, 0}));

INSTANTIATE_TEST_SUITE_P(
    StringsAndCodes, ConvertDataValuesTest,
    testing::Values(TValueCase{"\"Hallo\", 0", 1, "48616C6C6F00", 6}, TValueCase{"\"AB\"", 2, "41004200", 2},
                    TValueCase{"\"a,b\"", 1, "612C62", 3}, TValueCase{"\"a#1\"", 1, "612331", 3},
                    TValueCase{"\"\"", 1, "", 0}, TValueCase{"\"Grüße\"", 1, "4772FCDF65", 5},
                    TValueCase{"\"€\"", 1, "80", 1},
                    TValueCase{"\"\xE2\x86\x92\"", 1, std::nullopt, 0}, // no code
                    TValueCase{"\"abc", 1, std::nullopt, 0}, TValueCase{"#13#10", 1, "0D0A", 2},
                    TValueCase{"#13, #10", 1, "0D0A", 2}, TValueCase{"#13, \"ab\"", 1, "0D6162", 3},
                    TValueCase{"\"ab\"#13#10, 0", 1, "61620D0A00", 5}, TValueCase{"#13", 2, "0D00", 1},
                    TValueCase{"#256", 2, std::nullopt, 0}, TValueCase{"#", 1, std::nullopt, 0},
                    TValueCase{"#\"a\"", 1, std::nullopt, 0}, TValueCase{"1\"a\"2", 1, "016102", 3}));

TEST(IsValidSymbolNameTest, NameRule) {
    for (const std::string Name : {"x", "_x", "x_1", "Gruß", "ÄÖÜäöüß", "abc_"}) {
        EXPECT_TRUE(IsValidSymbolName(Name)) << Name;
    }
    for (const std::string Name : {"", "_", "1x", "x-y", "x.y", "é", "x y", "@x"}) {
        EXPECT_FALSE(IsValidSymbolName(Name)) << Name;
    }
}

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
    const TAssemblyResult Result = Assembler.Assemble({".DATA", Case.Line}, "dataline.omb");
    EXPECT_EQ(Result.DataTree.GetContents(), Case.DataTree);
    EXPECT_EQ(Result.ErrorTree.GetContents(), Case.Error.empty() ? "" : "1:" + Case.Error);
    EXPECT_EQ(Assembler.Symbols.GetContents(), Case.Symbols);
    const std::vector<std::string> Body = LogBody(Result);
    if (Case.LogLine.empty()) {
        EXPECT_EQ(Body[1], "  1.Durchlauf der Code-Liste (Simulationslauf: Label berechnen)");
    } else {
        EXPECT_EQ(Body[1], "  " + Case.LogLine);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataLineTest,
    testing::Values(
        TDataLineCase{"x dd 1, 2, 3", "x:010000000200000003000000", "",
                      "Ein inialisiertes DWORD-Feld der Länge 12 wird als 'x' vermerkt.", "x:a"},
        TDataLineCase{"db 5", "_:05", "", "Ein inialisiertes BYTE-Feld der Länge 1 wird vermerkt.", ""},
        TDataLineCase{"y dw ?", "y[2]", "", "Ein uninialisierter WORD-Wert wird als 'y' vermerkt.", "y:a"},
        TDataLineCase{"dq ?", "_[8]", "", "Ein uninialisierter QWORD-Wert wird vermerkt.", ""},
        TDataLineCase{"msg   db   \"Hallo\", 0", "msg:48616C6C6F00", "",
                      "Ein inialisiertes BYTE-Feld der Länge 6 wird als 'msg' vermerkt.", "msg:a"},
        TDataLineCase{"z dq 255", "z:FF00000000000000", "",
                      "Ein inialisiertes QWORD-Feld der Länge 8 wird als 'z' vermerkt.", "z:a"},
        TDataLineCase{"w dw \"AB\"", "w:41004200", "",
                      "Ein inialisiertes WORD-Feld der Länge 4 wird als 'w' vermerkt.", "w:a"},
        TDataLineCase{"x DB 1", "x:01", "", "Ein inialisiertes BYTE-Feld der Länge 1 wird als 'x' vermerkt.",
                      "x:a"},
        TDataLineCase{"x dd 1000", "x:E8030000", "",
                      "Ein inialisiertes DWORD-Feld der Länge 4 wird als 'x' vermerkt.", "x:a"},
        TDataLineCase{"1x db 1", "", "Ungültiger Symbolname.", "", ""},
        TDataLineCase{"x dz 1", "", "Keine Typbestimmung in Daten-Definition.", "", ""},
        TDataLineCase{"x", "", "Zu wenige Parameter bei der Daten-Definition: x", "", ""},
        TDataLineCase{"x dd", "", "Ungültiges Daten-Format.", "", ""},
        TDataLineCase{"x db \"abc", "", "Ungültiges Daten-Format.", "", ""},
        TDataLineCase{"x db 256", "", "Ungültiges Daten-Format.", "", ""},
        TDataLineCase{"x db ?, ?", "", "Ungültiges Daten-Format.", "", ""}));

TEST(DataLineTest, NameDefinedTwiceGivesTwoEntries) {
    TAssembler Assembler;
    const TAssemblyResult Result = Assembler.Assemble({".DATA", "x db 1", "x db 2"}, "twice.omb");
    EXPECT_EQ(Result.DataTree.GetContents(), "x:01;x:02");
    EXPECT_EQ(Assembler.Symbols.GetContents(), "x:a;x:a");
}

} // namespace
