// The instruction encoder, fed with a form's combination and template as the
// statement driver would find them. Expected bytes: GNU as (as --32, Intel
// syntax) or, where it prefers another encoding, objdump -M intel decoding
// these bytes as the instruction meant.
#include "StatementTestSupport.h"

#include "assembler/Encoder.h"
#include "assembler/Matcher.h"
#include "foundation/Util.h"

#include <gtest/gtest.h>

namespace {

class EncoderTest : public testing::Test, public TStatementFixture {
protected:
    void SetUp() override {
        SetSymbols("x:a;@back:0;@ende:10");
        SetLabelTargets({{"@back", 0}, {"@ende", 3}});
    }

    // Matches Combination, then encodes Template; returns hex and reference as the log shows them.
    std::string Encode(const std::string& Combination, const std::string& Template,
                       std::initializer_list<std::string> Texts, bool Simulate = false,
                       std::uint32_t Start = 0, const TStatementLayout* Previous = nullptr) {
        const std::vector<TOperand> Tree = Operands(Texts);
        const TStatementContext StatementContext = Context(Simulate, Start, Previous);
        State.TemplateBytes = static_cast<std::uint32_t>(Template.size() / 8);
        EXPECT_TRUE(MatchKeywords(Keywords(Combination), Tree, State, StatementContext)) << Combination;
        const TEncoding Encoding = EncodeStatement(CompileTemplate(Template), Tree, State, StatementContext);
        Bits.clear();
        AppendBitText(Bits, Encoding.Bytes);
        std::string Code = BytesToHex(Encoding.Bytes.View());
        AppendReferenceText(Code, Encoding);
        return Code;
    }

    TStatementState State;
    std::string Bits;
};

TEST_F(EncoderTest, RegistersGoIntoRegAndRmFields) {
    EXPECT_EQ(Encode("reg,reg", "1000101woorrrmmm", {"eax", "ebx"}), "8BC3");
    EXPECT_EQ(Bits, "1000101111000011");
    EXPECT_EQ(Encode("reg", "1111111woo000mmm", {"ecx"}), "FFC1");
    EXPECT_EQ(Encode("reg", "1111111woo000mmm", {"cl"}), "FEC1");
    EXPECT_EQ(Encode("reg", "1111111woo000mmm", {"cx"}), "66FFC1");
    EXPECT_EQ(Encode("reg32", "01010rrr", {"ebx"}), "53");
    EXPECT_EQ(Encode("memnear", "11111111oo100mmm", {"eax"}), "FFE0"); // jmp eax
}

TEST_F(EncoderTest, ImmediatesAreWidenedOrKept) {
    EXPECT_EQ(Encode("reg,imm", "1011wrrr", {"ecx", "5"}), "B905000000");
    EXPECT_EQ(Encode("reg,imm", "1011wrrr", {"cx", "300"}), "66B92C01");
    EXPECT_EQ(Encode("reg,imm", "1011wrrr", {"al", "5"}), "B005");
    EXPECT_EQ(Encode("reg,imm8", "10000011oo000mmm", {"ecx", "5"}), "83C105");
    EXPECT_EQ(Encode("reg,imm", "10000001oo000mmm", {"ecx", "5"}), "81C105000000");
    EXPECT_EQ(Encode("reg,simm8", "10000011oo000mmm", {"cx", "5"}), "6683C105");
    EXPECT_EQ(Encode("imm8", "11001101", {"21h"}), "CD21");
    EXPECT_EQ(Encode("imm32", "01101000", {"300"}), "682C010000");
    EXPECT_EQ(Encode("imm16", "11000010", {"8"}), "C20800");
    EXPECT_EQ(Encode("imm16,imm8", "11001000", {"8", "0"}), "C8080000"); // enter 8, 0
}

TEST_F(EncoderTest, MemoryThroughARegisterAsIA32EncodesIt) {
    EXPECT_EQ(Encode("reg,mem", "1000101woorrrmmm", {"eax", "[ebx]"}), "8B03");
    EXPECT_EQ(Encode("reg,mem", "1000101woorrrmmm", {"eax", "[esp]"}), "8B0424");
    EXPECT_EQ(Encode("reg,mem", "1000101woorrrmmm", {"eax", "[ebp]"}), "8B4500");
    EXPECT_EQ(Encode("mem,reg", "1000100woorrrmmm", {"[ebx]", "eax"}), "8903");
    EXPECT_EQ(Encode("mem,reg", "1000100woorrrmmm", {"byte ptr [esi]", "al"}), "8806");
    // The extra byte stands behind the ModRM byte, before the immediate.
    EXPECT_EQ(Encode("mem,imm", "1100011woo000mmm", {"dword ptr [ebp]", "5"}), "C7450005000000");
    EXPECT_EQ(Encode("mem,imm", "1100011woo000mmm", {"dword ptr [esp]", "5"}), "C7042405000000");
}

TEST_F(EncoderTest, SymbolsAndOffsetsLeaveTheirAddressToTheLinker) {
    EXPECT_EQ(Encode("reg,memnear", "1000101woorrrmmm", {"eax", "x"}), "8B05[a:x]");
    EXPECT_EQ(Encode("memnear,reg", "1000100woorrrmmm", {"x", "ebx"}), "891D[a:x]");
    EXPECT_EQ(Encode("reg,imm", "1011wrrr", {"eax", "offset x"}), "B8[a:x]");
    EXPECT_EQ(Encode("imm32", "01101000", {"offset x"}), "68[a:x]");
    // Anywhere else, or with a constant added, the four bytes stay in place and hold the constant.
    EXPECT_EQ(Encode("mem32,imm32", "11000111oo000mmm", {"x", "5"}), "C7050000000005000000[a:x;p:2]");
    EXPECT_EQ(Encode("reg,mem32", "1000101woorrrmmm", {"eax", "[x+4]"}), "8B0504000000[a:x;p:2]");
    EXPECT_EQ(Encode("mem16,imm16", "0110011011000111oo000mmm", {"word ptr [x+ecx*2-2]", "7"}),
              "66C7044DFEFFFFFF0700[a:x;p:4]");
    EXPECT_EQ(Encode("imm32", "01101000", {"offset x+8"}), "6808000000[a:x;p:1]");
}

TEST_F(EncoderTest, CodePassWritesDisplacementsFromTheEndOfTheInstruction) {
    const TStatementLayout Short = PassedLayout(2, true);
    const TStatementLayout Near = PassedLayout(5, false);
    // @ende lies 10 bytes after the jump's first byte.
    EXPECT_EQ(Encode("short", "11101011", {"@ende"}, false, 0, &Short), "EB08[z:3]");
    EXPECT_EQ(Encode("near", "11101001", {"@ende"}, false, 0, &Near), "E905000000[z:3]");
    EXPECT_EQ(Encode("near", "0000111110000100", {"@back"}, false, 20, &Near), "0F84E6FFFFFF[z:0]");
    EXPECT_EQ(Encode("short", "11101011", {"@back"}, false, 20, &Short), "EBEA[z:0]");
}

TEST_F(EncoderTest, SimulationCountsDisplacementsWithoutWritingThem) {
    EXPECT_EQ(Encode("near", "11101001", {"@later"}, true), "E9[a:@later]");
    EXPECT_EQ(State.Shift, 0);
    EXPECT_EQ(Encode("near", "11101001", {"@back"}, true, 20), "E9[a:@back;z:0]");
    EXPECT_EQ(State.Shift, 0);
    EXPECT_EQ(Encode("short", "11101011", {"@back"}, true, 20), "EB[a:@back;z:0]");
    EXPECT_EQ(State.Shift, -3);
}

TEST_F(EncoderTest, CodePassReportsASymbolNobodyDefined) {
    EXPECT_EQ(Encode("near", "11101001", {"@nirgends"}), "E9");
    EXPECT_EQ(Messages, std::vector<std::string>{"Symbol nicht gefunden: @nirgends"});
}

TEST(RunningSymbolsTest, AMoveShiftsOnlyTheLabelsBehindItsPosition) {
    TSymbolTable Table = SymbolTableFromText("x:a;@a:5;@b:12;@c:20");
    TRunningSymbols Symbols(Table);
    Symbols.BeginMoves();
    Symbols.MoveLabelsBehind(5, -3);
    EXPECT_EQ(Symbols.Text(), "x:a;@a:5;@b:9;@c:17");
    Symbols.BeginMoves();
    Symbols.MoveLabelsBehind(0, 2);
    EXPECT_EQ(Symbols.Text(), "x:a;@a:7;@b:11;@c:19");
    EXPECT_EQ(Symbols.LabelPosition("@c"), 19u);
    EXPECT_EQ(Symbols.LabelPosition("x"), std::nullopt);
}

// The moves of a pass come at rising positions; each must see the labels
// where the moves before it left them, whatever order they were defined in.
TEST(RunningSymbolsTest, MovesOfOnePassAddUpAsIfAppliedOneByOne) {
    TSymbolTable Table = SymbolTableFromText("@d:40;@a:4;x:a;@c:30;@b:10;@e:40");
    TRunningSymbols Symbols(Table);
    Symbols.BeginMoves();
    Symbols.MoveLabelsBehind(0, -3);  // all: 1 7 27 37 37
    Symbols.MoveLabelsBehind(2, 5);   // all but @a: 12 32 42 42
    EXPECT_EQ(Symbols.Text(), "@d:42;@a:1;x:a;@c:32;@b:12;@e:42");
    Symbols.MoveLabelsBehind(12, -4); // @c, @d, @e: 28 38 38
    Symbols.MoveLabelsBehind(28, 1);  // @d, @e
    Symbols.FinishMoves();
    EXPECT_EQ(Table.Find("@d")->Position, 39u);
    EXPECT_EQ(Symbols.Text(), "@d:39;@a:1;x:a;@c:28;@b:12;@e:39");
}

} // namespace
