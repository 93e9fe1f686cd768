// Operand-combination matching: which forms fit which operands, the facts the
// matcher records for the encoder, when a short jump is allowed, and its messages.
#include "StatementTestSupport.h"

#include "assembler/Matcher.h"

#include <gtest/gtest.h>

namespace {

// Each test keeps one State across all its Fits calls, so a check of State reads what the latest
// match left there. A flag that a test sets itself, such as AcceptUnknownShort, stays set for
// every later call in that test.
class MatcherTest : public testing::Test, public TStatementFixture {
protected:
    // The labels @back at 0 and @ahead at 200 are the targets the reach tests measure against. x
    // and ExitProcess are the names the tests use as data and import, and any other name, such as
    // y or @later, is unknown.
    void SetUp() override { SetSymbols("x:a;ExitProcess:a;@back:0;@ahead:200"); }

    // Whether Combination fits the operands in the code pass at position 0.
    bool Fits(const std::string& Combination, std::initializer_list<std::string> Texts,
              bool Simulate = false) {
        const std::vector<TOperand> Tree = Operands(Texts);
        return MatchKeywords(Keywords(Combination), Tree, State, Context(Simulate));
    }

    TStatementState State;
};

TEST_F(MatcherTest, RegistersFitTheirKeywords) {
    EXPECT_TRUE(Fits("reg,reg", {"eax", "ebx"}));
    EXPECT_TRUE(Fits("reg,reg", {"eax", "bl"})); // only memory operands are checked for size
    EXPECT_TRUE(Fits("reg32", {"ebx"}));
    EXPECT_FALSE(Fits("reg32", {"bx"}));
    EXPECT_TRUE(Fits("REG8", {"ah"}));
    EXPECT_TRUE(Fits("memnear", {"eax"}));
    EXPECT_FALSE(Fits("imm", {"eax"}));
}

// The acc keyword fits al, ax and eax without raising OperandSizePrefix, and so does reg16 with
// cx. The generic reg keyword given cx sets it, and the next match with ecx clears it again.
TEST_F(MatcherTest, AccumulatorAndOperandSizePrefix) {
    for (const std::string Register : {"al", "ax", "eax"}) {
        EXPECT_TRUE(Fits("acc", {Register})) << Register;
        EXPECT_FALSE(State.OperandSizePrefix) << Register;
    }
    EXPECT_FALSE(Fits("acc", {"ecx"}));
    EXPECT_TRUE(Fits("reg16", {"cx"}));
    EXPECT_FALSE(State.OperandSizePrefix);
    EXPECT_TRUE(Fits("reg", {"cx"}));
    EXPECT_TRUE(State.OperandSizePrefix);
    EXPECT_TRUE(Fits("reg", {"ecx"}));
    EXPECT_FALSE(State.OperandSizePrefix);
}

// A register name in the form matches that register only, in any case: cl fits, while cx and dl do
// not. The AX keyword leaves the operand-size prefix unset.
TEST_F(MatcherTest, ARegisterNameAsKeywordFitsExactlyThatRegister) {
    EXPECT_TRUE(Fits("reg,cl", {"eax", "cl"}));
    EXPECT_FALSE(Fits("reg,cl", {"eax", "cx"}));
    EXPECT_FALSE(Fits("reg,cl", {"eax", "dl"}));
    EXPECT_TRUE(Fits("AX", {"ax"}));
    EXPECT_FALSE(State.OperandSizePrefix);
    EXPECT_TRUE(Fits("mem,cl", {"[ebx]", "cl"})); // the count register has its own size
    EXPECT_TRUE(Messages.empty());
}

// np fits an empty operand list in either case. Any operand count that differs from the number of
// keywords is rejected silently, with no message.
TEST_F(MatcherTest, OperandCountAndNp) {
    EXPECT_TRUE(Fits("np", {}));
    EXPECT_TRUE(Fits("NP", {}));
    EXPECT_FALSE(Fits("reg", {}));
    EXPECT_FALSE(Fits("np", {"eax"}));
    EXPECT_FALSE(Fits("reg", {"eax", "ebx"}));
    EXPECT_TRUE(Messages.empty());
}

// 300 needs two bytes, so it fits imm16 and imm32 but not imm8. A wider fixed keyword records its
// own width, 4 for imm32, in ImmediateSizes. 70000 needs four bytes, and 200 fits imm8 as an
// unsigned byte.
TEST_F(MatcherTest, ConstantsInFirstPositionFitTheirOwnSizeOrAWiderFixedKeyword) {
    EXPECT_TRUE(Fits("imm", {"300"}));
    EXPECT_TRUE(Fits("imm16", {"300"}));
    EXPECT_FALSE(Fits("imm8", {"300"}));
    EXPECT_TRUE(Fits("imm32", {"300"}));
    EXPECT_EQ(State.ImmediateSizes[0], 4);
    EXPECT_FALSE(Fits("imm16", {"70000"}));
    EXPECT_TRUE(Fits("imm8", {"200"}));
}

TEST_F(MatcherTest, SignExtendedByteFitsOnlyUpTo127) {
    // simm8 takes only -128..127, so 128 fails even though it fits an unsigned byte.
    EXPECT_TRUE(Fits("simm8", {"127"}));
    EXPECT_FALSE(Fits("simm8", {"128"}));
    EXPECT_FALSE(Fits("simm8", {"300"}));
    EXPECT_TRUE(Fits("reg,simm8", {"ecx", "5"}));
    EXPECT_TRUE(State.KeepImmediateSize);
    EXPECT_FALSE(Fits("reg,simm8", {"ecx", "200"}));
    EXPECT_TRUE(Fits("reg32,simm8", {"ecx", "5"})); // the processor reads one byte whatever came first
    EXPECT_TRUE(State.KeepImmediateSize);
}

// KeepImmediateSize is set when imm8 follows the generic reg keyword or another constant. It is
// cleared for plain imm and for imm8 behind the sized reg32.
TEST_F(MatcherTest, SecondConstantKeepsItsSizeOnlyBehindAGenericFirstKeyword) {
    EXPECT_TRUE(Fits("reg,imm8", {"ecx", "5"}));
    EXPECT_TRUE(State.KeepImmediateSize);
    EXPECT_TRUE(Fits("reg,imm", {"ecx", "5"}));
    EXPECT_FALSE(State.KeepImmediateSize);
    EXPECT_TRUE(Fits("reg32,imm8", {"ecx", "5"}));
    EXPECT_FALSE(State.KeepImmediateSize);
    EXPECT_TRUE(Fits("imm16,imm8", {"8", "0"})); // enter 8, 0: a constant sets no operand size
    EXPECT_TRUE(State.KeepImmediateSize);
}

TEST_F(MatcherTest, ConstantLargerThanTheFirstOperand) {
    // The constant is measured against the first operand. 300 needs two bytes against al's one,
    // and offset x is a four-byte address against ax's two; both cases report the same message.
    EXPECT_FALSE(Fits("reg,imm", {"al", "300"}));
    EXPECT_EQ(Messages, std::vector<std::string>{"Konstante zu groß."});
    Messages.clear();
    EXPECT_FALSE(Fits("reg,imm", {"ax", "offset x"}));
    EXPECT_EQ(Messages, std::vector<std::string>{"Konstante zu groß."});
}

TEST_F(MatcherTest, ConstantBehindAnOperandWithoutSize) {
    std::vector<TOperand> Tree = Operands({"eax", "5"});
    // A default TOperand carries no size, so the constant has nothing to be measured against.
    Tree[0] = TOperand{};
    EXPECT_FALSE(MatchKeywords(Keywords("reg,imm"), Tree, State, Context(false)));
    EXPECT_EQ(Messages, std::vector<std::string>{"Größe des 1. Parameters unbekannt."});
}

TEST_F(MatcherTest, MoreThanThreeOperands) {
    const std::vector<TOperand> Tree = Operands({"eax", "ecx", "edx", "ebx"});
    // The four Register keywords are built directly so that the keyword count equals the four
    // operands, and the three-operand limit is what rejects the match.
    const std::vector<TKeyword> FourRegisters(4, TKeyword{TKeywordKind::Register});
    EXPECT_FALSE(MatchKeywords(FourRegisters, Tree, State, Context(false)));
    EXPECT_EQ(Messages, std::vector<std::string>{"Maximal drei Parameter möglich."});
}

// A memory operand without a size keyword takes the size of the register
// beside it; one with a size must agree with a form wanting the register's size.
TEST_F(MatcherTest, MemoryOperandsTakeOrMatchTheRegistersSize) {
    EXPECT_TRUE(Fits("reg,mem32", {"eax", "[ebx]"}));
    EXPECT_TRUE(Fits("reg8,mem8", {"al", "[ebx+4]"}));
    EXPECT_TRUE(Fits("mem8,reg8", {"[edi]", "dl"}));
    EXPECT_TRUE(Fits("reg,mem8", {"al", "byte ptr [ebx]"}));
    EXPECT_TRUE(Fits("reg32,mem8", {"eax", "byte ptr [esi]"})); // movzx
    EXPECT_TRUE(Messages.empty());
    EXPECT_FALSE(Fits("reg8,mem8", {"al", "dword ptr [ebx]"}));
    EXPECT_FALSE(Fits("mem,reg", {"word ptr [ebx]", "al"}));
    // Each message names the first operand's size first: al (1) against dword ptr (4), then word
    // ptr (2) against al (1).
    EXPECT_EQ(Messages, (std::vector<std::string>{
                            "Parameter-Größen stimmen nicht überein: 1. Parameter 1 Byte, 2. Parameter 4 Byte.",
                            "Parameter-Größen stimmen nicht überein: 1. Parameter 2 Byte, 2. Parameter 1 Byte."}));
}

// Without a register beside it, a memory operand needs its size keyword,
// except where the size does not matter (mem) or is a double word (ptr32).
TEST_F(MatcherTest, MemoryWithoutSizeFitsOnlyWhereNoSizeIsNeeded) {
    // A constant or cl beside an unsized memory operand lends it no size, and eax does not make
    // [esi] fit a mem8 slot. These rejections add no message.
    EXPECT_FALSE(Fits("mem32", {"[esi]"}));
    EXPECT_FALSE(Fits("mem32,imm32", {"[esi]", "5"}));
    EXPECT_FALSE(Fits("mem32,cl", {"[esi]", "cl"}));
    EXPECT_FALSE(Fits("reg32,mem8", {"eax", "[esi]"}));
    EXPECT_TRUE(Fits("mem32", {"dword ptr [esi]"}));
    EXPECT_TRUE(Fits("mem", {"[esi]"}));
    // ptr32 takes an unsized bracket or a symbol as a double word, but it refuses an explicit word
    // ptr.
    EXPECT_TRUE(Fits("ptr32", {"[ebx+4]"}));
    EXPECT_TRUE(Fits("ptr32", {"dword ptr [ebx]"}));
    EXPECT_FALSE(Fits("ptr32", {"word ptr [ebx]"}));
    EXPECT_TRUE(Fits("ptr32", {"x"}));
    EXPECT_TRUE(Messages.empty());
}

TEST_F(MatcherTest, ConstantKeywordsAndSignedBytes) {
    // The constant 1 written in the form fits the value 1 only, so 2 fails.
    EXPECT_TRUE(Fits("reg,1", {"eax", "1"}));
    EXPECT_EQ(State.ImmediateSizes[1], -1); // implied by the template, not written
    EXPECT_FALSE(Fits("reg,1", {"eax", "2"}));
    // -128 is the lowest signed byte, and -129 and 128 fall outside the range.
    EXPECT_TRUE(Fits("reg,simm8", {"eax", "-128"}));
    EXPECT_FALSE(Fits("reg,simm8", {"eax", "-129"}));
    EXPECT_FALSE(Fits("reg,simm8", {"eax", "128"}));
    EXPECT_TRUE(Fits("reg32,reg32,simm8", {"eax", "ebx", "-3"}));
}

TEST_F(MatcherTest, DataSymbolsAreMemoryOperandsOfTheirSize) {
    // x is a four-byte data symbol, so it fits mem but not mem8 unless written as byte ptr x. The
    // label @back does not fit mem.
    EXPECT_TRUE(Fits("reg32,mem8", {"eax", "byte ptr x"}));
    EXPECT_TRUE(Fits("mem16", {"word ptr x"}));
    EXPECT_TRUE(Fits("mem", {"x"}));
    EXPECT_FALSE(Fits("mem8", {"x"}));
    EXPECT_FALSE(Fits("mem", {"@back"}));
    EXPECT_TRUE(Messages.empty());
}

// A symbol's address may stand anywhere in the statement now: before an
// immediate, with a constant added, with registers.
TEST_F(MatcherTest, ASymbolsAddressFitsWithImmediatesAndConstants) {
    EXPECT_TRUE(Fits("mem32,imm32", {"x", "5"}));
    EXPECT_TRUE(Fits("mem32,simm8", {"x", "3"}));
    EXPECT_TRUE(Fits("mem32", {"[x+4]"}));
    EXPECT_TRUE(Fits("mem32,simm8", {"dword ptr [x+ebx]", "3"}));
    EXPECT_TRUE(Messages.empty());
}

TEST_F(MatcherTest, CodePassKeepsLabelsAndDataSymbolsApart) {
    // In the code pass a label fits near but not memnear or far. A data symbol fits memnear but
    // not short or near. offset x is an immediate address, so among these forms it fits imm32
    // only.
    EXPECT_FALSE(Fits("memnear", {"@back"}));
    EXPECT_FALSE(Fits("far", {"@back"}));
    EXPECT_TRUE(Fits("near", {"@back"}));
    EXPECT_FALSE(Fits("short", {"x"}));
    EXPECT_FALSE(Fits("near", {"x"}));
    EXPECT_TRUE(Fits("memnear", {"ExitProcess"}));
    EXPECT_TRUE(Fits("imm32", {"offset x"}));
    EXPECT_FALSE(Fits("memnear", {"offset x"}));
    EXPECT_FALSE(Fits("short", {"offset x"})); // an address is no displacement
    EXPECT_FALSE(Fits("near", {"offset x"}));
    EXPECT_TRUE(Messages.empty());
}

TEST_F(MatcherTest, UnknownSymbolFitsMemnearWithAMessage) {
    // An unknown name still fits memnear, so matching goes on, but its message is added.
    EXPECT_TRUE(Fits("memnear", {"y"}));
    EXPECT_EQ(Messages, std::vector<std::string>{"Symbol unbekannt: y"});
}

TEST_F(MatcherTest, SimulationLetsALabelFurtherDownFitShortOnlyOnTheSecondRound) {
    // @later is not in the table. In simulation it fits memnear and near without a message, unlike
    // y in the code pass. It fits short only once AcceptUnknownShort is set.
    EXPECT_TRUE(Fits("memnear", {"@later"}, true));
    EXPECT_TRUE(Fits("near", {"@later"}, true));
    EXPECT_FALSE(Fits("short", {"@later"}, true));
    State.AcceptUnknownShort = true;
    EXPECT_TRUE(Fits("short", {"@later"}, true));
    EXPECT_FALSE(State.ShortJump); // counted as a near displacement until the label is known
    EXPECT_TRUE(Messages.empty());
}

// A short jump of a one-byte opcode at Start reaches the label when the label
// lies within -128..127 bytes of Start + 2.
class ShortReachTest : public MatcherTest {
protected:
    // With TemplateBytes set to 1, the short jump is two bytes (opcode plus displacement), so
    // reach is measured from Start + 2. Previous is this statement's layout from the earlier pass,
    // or nullptr when there is none.
    bool FitsShort(bool Simulate, std::uint32_t Start, const TStatementLayout* Previous,
                   const std::string& Label) {
        const std::vector<TOperand> Tree = Operands({Label});
        State.TemplateBytes = 1;
        return MatchKeywords(Keywords("short"), Tree, State, Context(Simulate, Start, Previous));
    }
};

TEST_F(ShortReachTest, BackwardLabelWithin128Bytes) {
    // From 126 the jump ends at 128, and @back at 0 lies -128 away, the farthest backward reach.
    // From 127 the distance is -129, and the label name goes into ShortOutOfReach.
    EXPECT_TRUE(FitsShort(true, 126, nullptr, "@back"));
    EXPECT_TRUE(State.ShortJump);
    EXPECT_FALSE(FitsShort(true, 127, nullptr, "@back"));
    EXPECT_FALSE(State.ShortJump);
    EXPECT_EQ(State.ShortOutOfReach, "@back");
}

TEST_F(ShortReachTest, FirstPassWaitsForALabelFurtherDown) {
    // From 68 the jump ends at 70, and @ahead lies 200 - 70 = 130 bytes on. With no previous
    // layout, nothing is recorded in ShortOutOfReach. Setting AcceptUnknownShort lets short fit,
    // but the jump is still counted as near-sized.
    EXPECT_FALSE(FitsShort(true, 68, nullptr, "@ahead"));
    EXPECT_TRUE(State.ShortOutOfReach.empty());
    State.AcceptUnknownShort = true;
    EXPECT_TRUE(FitsShort(true, 68, nullptr, "@ahead"));
    EXPECT_FALSE(State.ShortJump);
}

TEST_F(ShortReachTest, SecondPassFollowsThePlan) {
    const TStatementLayout Short = PassedLayout(2, true);
    const TStatementLayout Near = PassedLayout(5, false);
    // With a short layout from the previous pass, short fits at 68 even though @ahead lies 130
    // bytes on. A near layout rejects short and records the label.
    EXPECT_TRUE(FitsShort(true, 68, &Short, "@ahead"));
    EXPECT_TRUE(State.ShortJump);
    EXPECT_FALSE(FitsShort(true, 68, &Near, "@ahead"));
    EXPECT_EQ(State.ShortOutOfReach, "@ahead");
}

TEST_F(ShortReachTest, CodePassKeepsTheSizeOfTheLastSimulationAndChecksTheReach) {
    const TStatementLayout Short = PassedLayout(2, true);
    const TStatementLayout Near = PassedLayout(5, false);
    // In the code pass a near size from the last simulation rejects short, even though @back is
    // only 0 - 12 = -12 away. A short size is kept, and the reach is still checked.
    EXPECT_FALSE(FitsShort(false, 10, &Near, "@back"));
    EXPECT_TRUE(FitsShort(false, 10, &Short, "@back"));
    EXPECT_TRUE(State.ShortJump);
    EXPECT_TRUE(FitsShort(false, 71, &Short, "@ahead")); // 200 - 73 = 127
    // From 70 the jump ends at 72, and 200 - 72 = 128, one byte past the reach.
    EXPECT_FALSE(FitsShort(false, 70, &Short, "@ahead"));
    EXPECT_EQ(State.ShortOutOfReach, "@ahead");
}

TEST(SymbolDistanceTest, LabelsDataAndUnknownNames) {
    // The fixture is used directly here, without a test class.
    TStatementFixture Fixture;
    Fixture.SetSymbols("x:a;@ende:10");
    std::int64_t Distance = -1;
    // The distance is the label's position minus the given end: 10 - 14 = -4.
    EXPECT_TRUE(SymbolDistance(Fixture.Context(true), "@ende", 14, Distance));
    EXPECT_EQ(Distance, -4);
    // A data symbol gives no distance: the call returns false and sets Distance to 0.
    EXPECT_FALSE(SymbolDistance(Fixture.Context(true), "x", 0, Distance));
    EXPECT_EQ(Distance, 0);
    EXPECT_FALSE(SymbolDistance(Fixture.Context(true), "y", 0, Distance));
    EXPECT_EQ(Fixture.Messages, std::vector<std::string>{"Symbol unbekannt: y"});
}

} // namespace
