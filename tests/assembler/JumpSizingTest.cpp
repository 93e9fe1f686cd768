// Planning the short jumps from the statements of the first pass.
#include "assembler/JumpSizing.h"

#include "StatementTestSupport.h"

#include <gtest/gtest.h>

namespace {

TStatementLayout Code(std::uint32_t Start, std::uint32_t Size) {
    TStatementLayout Layout;
    Layout.Start = Start;
    Layout.Size = Size;
    return Layout;
}

// Labels placed as Text says ("@a:134;@b:0"), their names noted as the
// assembler notes them before the first pass.
struct TPlacedLabels {
    explicit TPlacedLabels(const std::string& Text) : Table(SymbolTableFromText(Text)), Symbols(Table) {
        for (const TSymbol& Symbol : Table.InOrder()) {
            Symbols.NoteLabelName(Symbol.Name);
        }
    }
    TSymbolTable Table;
    TRunningSymbols Symbols;
};

// A jump to Label whose short form takes two bytes.
TStatementLayout Jump(std::uint32_t Start, std::uint32_t Size, const TRunningSymbols& Symbols,
                      const std::string& Label) {
    TStatementLayout Layout = Code(Start, Size);
    Layout.ShortSize = 2;
    Layout.Label = Symbols.LabelNumber(Label);
    return Layout;
}

TEST(PlanJumpSizesTest, AJumpReachesOnlyAfterTheOneBehindItShrank) {
    // 10: jmp @a; 11: jmp @b; 12: 124 bytes; @b: @a: 13: ret
    const TPlacedLabels Labels("@a:134;@b:134");
    const TRunningSymbols& Symbols = Labels.Symbols;
    const TLineLayouts Plan = PlanJumpSizes(
        {{10, Jump(0, 5, Symbols, "@a")}, {11, Jump(5, 5, Symbols, "@b")}, {12, Code(10, 124)}, {13, Code(134, 1)}},
        Symbols);
    EXPECT_TRUE(Plan.at(10).ShortJump);
    EXPECT_TRUE(Plan.at(11).ShortJump);
    EXPECT_EQ(Plan.at(10).Size, 2u);
    EXPECT_EQ(Plan.at(12).Start, 4u);
    EXPECT_EQ(Plan.at(13).Start, 128u);
}

TEST(PlanJumpSizesTest, TwoJumpsThatReachOnlyWhenBothAreShort) {
    // @top: 1: jmp @end; 2: 124 bytes; 3: jmp @top; @end: 4: ret
    const TPlacedLabels Labels("@top:0;@end:134");
    const TRunningSymbols& Symbols = Labels.Symbols;
    const TLineLayouts Plan = PlanJumpSizes(
        {{1, Jump(0, 5, Symbols, "@end")}, {2, Code(5, 124)}, {3, Jump(129, 5, Symbols, "@top")}, {4, Code(134, 1)}},
        Symbols);
    EXPECT_TRUE(Plan.at(1).ShortJump);
    EXPECT_TRUE(Plan.at(3).ShortJump);
    EXPECT_EQ(Plan.at(4).Start, 128u);
}

TEST(PlanJumpSizesTest, JumpsOutOfReachAndWithoutShortFormKeepTheirSize) {
    const TPlacedLabels Labels("@far:140;@near:5");
    const TRunningSymbols& Symbols = Labels.Symbols;
    TStatementLayout Call = Code(10, 5);
    Call.Label = Symbols.LabelNumber("@near");
    const TLineLayouts Plan = PlanJumpSizes(
        {{1, Jump(0, 5, Symbols, "@far")}, {2, Call}, {3, Code(15, 125)}, {4, Code(140, 1)}}, Symbols);
    EXPECT_FALSE(Plan.at(1).ShortJump); // 140 - 3 - 2 = 135
    EXPECT_EQ(Plan.at(1).Size, 5u);
    EXPECT_FALSE(Plan.at(2).ShortJump);
}

TEST(PlanJumpSizesTest, OrdersStatementsByPositionNotByLine) {
    const TPlacedLabels Labels("@back:0");
    const TRunningSymbols& Symbols = Labels.Symbols;
    const TLineLayouts Plan =
        PlanJumpSizes({{10, Code(0, 100)}, {9, Jump(100, 5, Symbols, "@back")}}, Symbols);
    EXPECT_TRUE(Plan.at(9).ShortJump);
    EXPECT_EQ(Plan.at(9).Start, 100u);
}

} // namespace
