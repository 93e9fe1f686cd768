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

// A jump whose short form takes two bytes.
TStatementLayout Jump(std::uint32_t Start, std::uint32_t Size, const std::string& Label) {
    TStatementLayout Layout = Code(Start, Size);
    Layout.ShortSize = 2;
    Layout.Label = Label;
    return Layout;
}

TEST(PlanJumpSizesTest, AJumpReachesOnlyAfterTheOneBehindItShrank) {
    // 10: jmp @a; 11: jmp @b; 12: 124 bytes; @b: @a: 13: ret
    TSymbolTable Table = SymbolTableFromText("@a:134;@b:134");
    const TRunningSymbols Symbols(Table);
    const TLineLayouts Plan = PlanJumpSizes(
        {{10, Jump(0, 5, "@a")}, {11, Jump(5, 5, "@b")}, {12, Code(10, 124)}, {13, Code(134, 1)}},
        Symbols);
    EXPECT_TRUE(Plan.at(10).ShortJump);
    EXPECT_TRUE(Plan.at(11).ShortJump);
    EXPECT_EQ(Plan.at(10).Size, 2u);
    EXPECT_EQ(Plan.at(12).Start, 4u);
    EXPECT_EQ(Plan.at(13).Start, 128u);
}

TEST(PlanJumpSizesTest, TwoJumpsThatReachOnlyWhenBothAreShort) {
    // @top: 1: jmp @end; 2: 124 bytes; 3: jmp @top; @end: 4: ret
    TSymbolTable Table = SymbolTableFromText("@top:0;@end:134");
    const TRunningSymbols Symbols(Table);
    const TLineLayouts Plan = PlanJumpSizes(
        {{1, Jump(0, 5, "@end")}, {2, Code(5, 124)}, {3, Jump(129, 5, "@top")}, {4, Code(134, 1)}},
        Symbols);
    EXPECT_TRUE(Plan.at(1).ShortJump);
    EXPECT_TRUE(Plan.at(3).ShortJump);
    EXPECT_EQ(Plan.at(4).Start, 128u);
}

TEST(PlanJumpSizesTest, JumpsOutOfReachAndWithoutShortFormKeepTheirSize) {
    TSymbolTable Table = SymbolTableFromText("@far:140;@near:5");
    const TRunningSymbols Symbols(Table);
    TStatementLayout Call = Code(10, 5);
    Call.Label = "@near";
    const TLineLayouts Plan = PlanJumpSizes(
        {{1, Jump(0, 5, "@far")}, {2, Call}, {3, Code(15, 125)}, {4, Code(140, 1)}}, Symbols);
    EXPECT_FALSE(Plan.at(1).ShortJump); // 140 - 3 - 2 = 135
    EXPECT_EQ(Plan.at(1).Size, 5u);
    EXPECT_FALSE(Plan.at(2).ShortJump);
}

TEST(PlanJumpSizesTest, OrdersStatementsByPositionNotByLine) {
    TSymbolTable Table = SymbolTableFromText("@back:0");
    const TRunningSymbols Symbols(Table);
    const TLineLayouts Plan =
        PlanJumpSizes({{10, Code(0, 100)}, {9, Jump(100, 5, "@back")}}, Symbols);
    EXPECT_TRUE(Plan.at(9).ShortJump);
    EXPECT_EQ(Plan.at(9).Start, 100u);
}

} // namespace
