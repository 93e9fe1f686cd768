// The operand parser: register numbers, bit texts and the operand entries of
// every operand class, with the operands it rejects.
#include "StatementTestSupport.h"

#include "assembler/Operands.h"

#include <gtest/gtest.h>

namespace {

TEST(RegisterIndexTest, FindsEveryRegisterInAnyCase) {
    EXPECT_EQ(RegisterIndex("al"), 0);
    EXPECT_EQ(RegisterIndex("bh"), 7);
    EXPECT_EQ(RegisterIndex("sp"), 12);
    EXPECT_EQ(RegisterIndex("EAX"), 16);
    EXPECT_EQ(RegisterIndex("Edi"), 23);
    EXPECT_EQ(RegisterIndex("xyz"), -1);
    EXPECT_EQ(RegisterIndex(""), -1);
}

TEST(ToBitTextTest, WritesBytesInMemoryOrderMostSignificantBitFirst) {
    EXPECT_EQ(ToBitText(5, 3), "101");
    EXPECT_EQ(ToBitText(300, 16), "0010110000000001");
    EXPECT_EQ(ToBitText(static_cast<std::uint32_t>(-5), 8), "11111011");
    EXPECT_EQ(ToBitText(0x12345678, 32), "01111000010101100011010000010010");
    EXPECT_EQ(ToBitText(0x1FF, 12), "111111110001");
    EXPECT_EQ(ToBitText(7, 0), "");
}

struct TOperandCase {
    std::string Text;
    std::string Number;
    std::string Entry;   // contents of the operand entry, "" when rejected
    std::string Message; // what the rejection reports
};

void PrintTo(const TOperandCase& Case, std::ostream* Out) {
    *Out << Case.Text;
}

class ParseOperandTest : public testing::TestWithParam<TOperandCase> {};

TEST_P(ParseOperandTest, ClassifiesTheOperand) {
    const TOperandCase& Case = GetParam();
    std::vector<std::string> Messages;
    const TTree Operand = ParseOperand(Case.Text, Case.Number,
                                       [&](const std::string& Message) { Messages.push_back(Message); });
    EXPECT_EQ(Operand.GetContents(), Case.Entry);
    if (Case.Message.empty()) {
        EXPECT_TRUE(Messages.empty());
    } else {
        EXPECT_EQ(Messages, std::vector<std::string>{Case.Message});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Operands, ParseOperandTest,
    testing::Values(
        TOperandCase{"eax", "1", "r1[b:4;r:000]", ""}, TOperandCase{"EAX", "1", "r1[b:4;r:000]", ""},
        TOperandCase{"ebx", "2", "r2[b:4;r:011]", ""}, TOperandCase{"cl", "1", "r1[b:1;r:001]", ""},
        TOperandCase{"sp", "2", "r2[b:2;r:100]", ""}, TOperandCase{"5", "1", "c[b:1;c:00000101]", ""},
        TOperandCase{"300", "2", "c[b:2;c:0010110000000001]", ""},
        TOperandCase{"70000", "2", "c[b:4;c:01110000000100010000000100000000]", ""},
        TOperandCase{"FFh", "1", "c[b:1;c:11111111]", ""}, TOperandCase{"h", "1", "c[b:1;c:00000000]", ""},
        TOperandCase{"[ebx]", "2", "m[b:4;r:011]", ""}, TOperandCase{"[ESP]", "1", "m[b:4;r:100]", ""},
        TOperandCase{"byte ptr [esi]", "1", "m[b:1;r:110]", ""}, TOperandCase{"x", "2", "s[b:4;a:x]", ""},
        TOperandCase{"-5", "2", "s[b:4;a:-5]", ""}, TOperandCase{"foo bar", "1", "s[b:4;a:foo bar]", ""},
        TOperandCase{"dword ptr x", "2", "s[b:4;a:x]", ""},
        TOperandCase{"DWORD PTR x", "2", "s[b:4;a:x]", ""}, TOperandCase{"byte ptr x", "2", "s[b:1;a:x]", ""},
        TOperandCase{"word ptr x", "2", "s[b:2;a:x]", ""}, TOperandCase{"offset x", "2", "o[b:4;a:x]", ""},
        TOperandCase{"OFFSET Msg", "2", "o[b:4;a:Msg]", ""}, TOperandCase{"word x", "2", "", "PTR erwartet."},
        TOperandCase{"dword", "1", "", "PTR erwartet."},
        TOperandCase{"dword ptr", "1", "", "Symbolname nach PTR erwartet."},
        TOperandCase{"offset", "2", "", "Symbolname nach OFFSET erwartet."},
        TOperandCase{"", "2", "", "Leerer Parameter."},
        TOperandCase{"[ebx+4]", "2", "", "Ungültiger Speicheroperand: [ebx+4]"},
        TOperandCase{"[ ebx ]", "2", "", "Ungültiger Speicheroperand: [ ebx ]"},
        TOperandCase{"[x]", "2", "", "Ungültiger Speicheroperand: [x]"},
        TOperandCase{"dword ptr [x]", "2", "", "Ungültiger Speicheroperand: [x]"},
        TOperandCase{"offset [ebx]", "2", "", "Ungültiger Speicheroperand: [ebx]"},
        TOperandCase{"[bx]", "2", "", "Adressregister muss ein 32-Bit-Register sein: [bx]"},
        TOperandCase{"offset @ende", "2", "", "OFFSET auf ein Code-Label ist nicht möglich: @ende"}));

TEST(ReadOperandsTest, ReadsOperandsOfTheSameClassByPosition) {
    TStatementFixture Fixture;
    TTree Tree = Fixture.Operands({"8", "0"});
    const std::vector<TOperand> Operands = ReadOperands(Tree);
    ASSERT_EQ(Operands.size(), 2u);
    EXPECT_EQ(Operands[0].Constant, "00001000");
    EXPECT_EQ(Operands[1].Constant, "00000000");
}

} // namespace
