// The native executor: single instructions on the emulator, registers and
// flags in, registers and flags out. Expected values follow the Intel manual.
#include "simulator/AsmExec.h"

#include <gtest/gtest.h>

namespace {

// One row of the table test: an instruction as hex, the registers and flags it starts from, and
// those it must leave. A short brace list such as {5} leaves the later registers zero, which
// MovEsiEaxSimulatesEsi relies on when it expects zeros outside positions 0 and 6.
struct TExecutorCase {
    const char* Name;
    const char* Hex;
    TRegisters In;
    std::uint32_t FlagsIn;
    TRegisters Out;
    std::uint32_t FlagsOut;
    // Flags the manual leaves undefined for the instruction are not compared.
    std::uint32_t FlagsChecked = Flag::UserMask;
};

// Lets gtest print a failing case by its Name.
std::ostream& operator<<(std::ostream& Out, const TExecutorCase& Case) {
    return Out << Case.Name;
}

// Rows start from this word with single flags added; InterruptFlagKeepsItsValue starts from the
// reserved bit alone instead, so STI finds IF clear.
constexpr std::uint32_t Base = Flag::Reserved | Flag::IF; // 0x202

// Register positions follow x86 numbering: XchgKeepsEbxBothWays swaps positions 0 and 3, and
// MovEsiEaxSimulatesEsi copies 0 into 6. Worked rows: 0xFFFFFFFF + 1 wraps to 0. Writing 07h to AH
// changes bits 8..15 only, so 0x12345678 becomes 0x12340778. 0x80000000 * 4 = 0x200000000, which
// leaves EAX 0 and EDX 2. AX = 100 divided by 7 gives 14 (0Eh) in AL and 2 in AH, hence 0x020E,
// with mask 0 because DIV leaves all flags undefined. 3 * -2 = -6 fits in 32 bits, so IMUL clears
// CF and OF.
const TExecutorCase ExecutorCases[] = {
    {"AddCarriesIntoZero", "0501000000", {0xFFFFFFFF}, Base, {0}, Base | 0x55},
    {"SubBorrowsBelowZero", "2D01000000", {0}, Base, {0xFFFFFFFF}, Base | 0x95},
    {"NopChangesNothing",
     "90",
     {1, 2, 3, 4, 5, 6, 7, 8},
     Base | Flag::CF,
     {1, 2, 3, 4, 5, 6, 7, 8},
     Base | Flag::CF},
    {"MovEsiEaxSimulatesEsi", "8BF0", {5}, Base, {5, 0, 0, 0, 0, 0, 5, 0}, Base},
    {"XchgKeepsEbxBothWays", "93", {1, 0, 0, 2}, Base, {2, 0, 0, 1}, Base},
    {"MovAhKeepsOtherBytes", "B407", {0x12345678}, Base, {0x12340778}, Base},
    {"MovAlKeepsOtherBytes", "B007", {0x12345678}, Base, {0x12345607}, Base},
    {"MovImmediate", "B805000000", {0}, Base, {5}, Base},
    {"IncKeepsCarry",
     "40",
     {0x7FFFFFFF},
     Base | Flag::CF,
     {0x80000000},
     Base | Flag::CF | Flag::OF | Flag::SF | Flag::AF | Flag::PF},
    {"XorClearsCarry",
     "31C0",
     {5},
     Base | Flag::CF,
     {0},
     Base | Flag::ZF | Flag::PF,
     Flag::UserMask & ~Flag::AF},
    {"ShiftLeftOverflow",
     "D1E0",
     {0x80000001},
     Base,
     {2},
     Base | Flag::CF | Flag::OF,
     Flag::UserMask & ~Flag::AF},
    {"MulWidensIntoEdx",
     "F7E1",
     {0x80000000, 4},
     Base,
     {0, 4, 2},
     Base | Flag::CF | Flag::OF,
     Flag::CF | Flag::OF},
    {"ImulTwoOperands", "0FAFC1", {3, 0xFFFFFFFE}, Base, {0xFFFFFFFA, 0xFFFFFFFE}, Base, Flag::CF | Flag::OF},
    {"DivByteGivesQuotientAndRemainder", "F6F1", {100, 7}, Base, {0x020E, 7}, Base, 0},
    {"CdqSignExtends", "99", {0x80000000}, Base, {0x80000000, 0, 0xFFFFFFFF}, Base},
    {"BswapEax", "0FC8", {0x11223344}, Base, {0x44332211}, Base},
    {"BswapEbx", "0FCB", {0, 0, 0, 0x11223344}, Base, {0, 0, 0, 0x44332211}, Base},
    {"SahfLoadsStatusFlags", "9E", {0xD500}, Base, {0xD500}, Base | 0xD5},
    {"LahfStoresFlags", "9F", {0}, Base | 0x46, {0x4600}, Base | 0x46},
    {"StdSetsDirection", "FD", {0}, Base, {0}, Base | Flag::DF},
    {"CldClearsDirection", "FC", {0}, Base | Flag::DF, {0}, Base},
    // IF is no user-mode flag: the program's STI cannot set it.
    {"InterruptFlagKeepsItsValue", "FB", {0}, Flag::Reserved, {0}, Flag::Reserved, ~0u},
    {"CmovTakesWhenEqual", "0F44C1", {1, 9}, Base | Flag::ZF, {9, 9}, Base | Flag::ZF},
};

class ExecutorTable : public testing::TestWithParam<TExecutorCase> {};

// A new executor per row keeps state from one row out of the next. Registers and Flags are copies
// because ExecuteInstruction writes its results back into them.
TEST_P(ExecutorTable, RegistersAndFlagsAfterOneInstruction) {
    const TExecutorCase& Case = GetParam();
    TNativeExecutor Executor;
    TRegisters Registers = Case.In;
    std::uint32_t Flags = Case.FlagsIn;
    ASSERT_EQ(Executor.ExecuteInstruction(HexToBytes(Case.Hex), Registers, Flags), TFault::None);
    EXPECT_EQ(Registers, Case.Out);
    // Masking both sides lets flags outside FlagsChecked differ. The STI row passes ~0u, so it
    // compares every bit, IF included.
    EXPECT_EQ(Flags & Case.FlagsChecked, Case.FlagsOut & Case.FlagsChecked);
    // This is checked apart from the mask, so even the DIV row with mask 0 must keep the reserved
    // bit.
    EXPECT_TRUE(Flags & Flag::Reserved);
}

INSTANTIATE_TEST_SUITE_P(Instructions, ExecutorTable, testing::ValuesIn(ExecutorCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct TFaultCase {
    const char* Name;
    const char* Hex;
    TRegisters In;
    TFault Fault;
};

// QuotientTooLarge divides EDX:EAX = 5 * 2^32 + 7 by ECX = 1. The quotient needs more than 32
// bits, so it faults just as DivisionByZero does with ECX = 0. Distinct values in the other
// registers make any change visible.
const TFaultCase FaultCases[] = {
    {"DivisionByZero", "F7F1", {7, 0, 0, 4, 5, 6, 7, 8}, TFault::DivideError},
    {"QuotientTooLarge", "F7F1", {7, 1, 5, 4, 5, 6, 7, 8}, TFault::DivideError}, // EDX:EAX / 1 > 2^32
    {"UndefinedOpcode", "0F0B", {1, 2, 3, 4, 5, 6, 7, 8}, TFault::InvalidInstruction},
    {"IncompleteInstruction", "B805", {1, 2, 3, 4, 5, 6, 7, 8}, TFault::InvalidInstruction},
    {"ReadFromAddressZero", "A100000000", {1, 2, 3, 4, 5, 6, 7, 8}, TFault::AccessViolation},
    {"WriteToAddressZero", "A300000000", {1, 2, 3, 4, 5, 6, 7, 8}, TFault::AccessViolation},
    {"BreakpointInstruction", "CC", {1, 2, 3, 4, 5, 6, 7, 8}, TFault::ProcessorException},
};

// A plain loop, with SCOPED_TRACE naming the failing row. CF is set on entry, so any rewrite of
// the flags by a faulting instruction shows up in the comparison.
TEST(ExecutorFaults, FaultsLeaveRegistersAndFlagsAsTheyWere) {
    for (const TFaultCase& Case : FaultCases) {
        SCOPED_TRACE(Case.Name);
        TNativeExecutor Executor;
        TRegisters Registers = Case.In;
        std::uint32_t Flags = Base | Flag::CF;
        EXPECT_EQ(Executor.ExecuteInstruction(HexToBytes(Case.Hex), Registers, Flags), Case.Fault);
        EXPECT_EQ(Registers, Case.In);
        EXPECT_EQ(Flags, Base | Flag::CF);
    }
}

// Loading from the place where the executor puts the instruction itself faults. ReadMemory reports
// nothing at that address either, so the program cannot reach those bytes.
TEST(ExecutorFaults, TheExecutionRegionIsNotPartOfTheProgram) {
    TNativeExecutor Executor;
    TRegisters Registers{};
    std::uint32_t Flags = Base;
    // MOV EAX, [0FFFF0000h]: where the executor places the instruction itself.
    EXPECT_EQ(Executor.ExecuteInstruction(HexToBytes("A10000FFFF"), Registers, Flags),
              TFault::AccessViolation);
    EXPECT_FALSE(Executor.ReadMemory(0xFFFF0000, 1));
}

// Instructions keep their place in the execution region while it has room;
// after it has filled up, old places get new bytes.
TEST(ExecutorFaults, RepeatedAndManyDistinctInstructionsRunWithTheirOwnBytes) {
    // One executor runs 1500 distinct instructions twice. They differ only in the immediate, so
    // EAX equal to Value shows that each ran with its own bytes rather than bytes an earlier
    // instruction left at the same place. For example, Value 1234 (04D2h) gives B8 D2 04 00 00.
    TNativeExecutor Executor;
    for (int Round = 0; Round < 2; ++Round) {
        for (std::uint32_t Value = 0; Value < 1500; ++Value) {
            TRegisters Registers{};
            std::uint32_t Flags = Base;
            const dByteArray MovEax = {0xB8, static_cast<std::uint8_t>(Value),
                                       static_cast<std::uint8_t>(Value >> 8), 0, 0};
            ASSERT_EQ(Executor.ExecuteInstruction(MovEax, Registers, Flags), TFault::None);
            ASSERT_EQ(Registers[Reg::EAX], Value);
        }
    }
}

// ECX = 4 moves four bytes and counts ECX down to 0; DF is clear in Base, so ESI and EDI each
// climb by 4. ReadText gives ABCD because the mapped bytes after the first four read as zero and
// end the text.
TEST(ExecutorMemory, StringInstructionsRunToTheEndOfTheirCount) {
    TNativeExecutor Executor;
    Executor.MapRegion(0x402000, 0x100, HexToBytes("41424344"), true);
    TRegisters Registers{};
    Registers[Reg::ECX] = 4;
    Registers[Reg::ESI] = 0x402000;
    Registers[Reg::EDI] = 0x402010;
    std::uint32_t Flags = Base;
    ASSERT_EQ(Executor.ExecuteInstruction(HexToBytes("F3A4"), Registers, Flags), TFault::None); // REP MOVSB
    EXPECT_EQ(Registers[Reg::ECX], 0u);
    EXPECT_EQ(Registers[Reg::ESI], 0x402004u);
    EXPECT_EQ(Registers[Reg::EDI], 0x402014u);
    EXPECT_EQ(Executor.ReadMemory(0x402010, 4), HexToBytes("41424344"));
    EXPECT_EQ(Executor.ReadText(0x402000), std::optional<std::string>("ABCD"));
}

// The 0x20-byte store from 0x402FF0 would reach 0x403010, past the region's end at 0x403000: 16
// bytes fit and the 17th faults. Nothing may be written, so all 16 bytes keep their 11h, and the
// registers, ECX and EDI included, stay as before.
TEST(ExecutorMemory, AFaultingStringInstructionWritesNothing) {
    TNativeExecutor Executor;
    Executor.MapRegion(0x402000, 0x1000, dByteArray(0x1000, 0x11), true);
    TRegisters Registers{};
    Registers[Reg::EAX] = 0x55;
    Registers[Reg::ECX] = 0x20;
    Registers[Reg::EDI] = 0x402FF0; // 16 bytes before the end of the region
    const TRegisters Before = Registers;
    std::uint32_t Flags = Base;
    EXPECT_EQ(Executor.ExecuteInstruction(HexToBytes("F3AA"), Registers, Flags), TFault::AccessViolation);
    EXPECT_EQ(Registers, Before);
    EXPECT_EQ(Executor.ReadMemory(0x402FF0, 16), dByteArray(16, 0x11));
}

TEST(ExecutorMemory, UndoLastWritesRestoresMemory) {
    TNativeExecutor Executor;
    Executor.MapRegion(0x402000, 0x1000, HexToBytes("01020304"), true);
    TRegisters Registers{};
    Registers[Reg::EAX] = 0xAABBCCDD;
    std::uint32_t Flags = Base;
    ASSERT_EQ(Executor.ExecuteInstruction(HexToBytes("A300204000"), Registers, Flags), TFault::None);
    EXPECT_EQ(Executor.ReadMemory(0x402000, 4), HexToBytes("DDCCBBAA"));
    Executor.UndoLastWrites();
    EXPECT_EQ(Executor.ReadMemory(0x402000, 4), HexToBytes("01020304"));
}

// Passing false as the last MapRegion argument makes the region read-only. The load gets 90h
// followed by three zero bytes, 0x00000090, and the store to the same address faults.
TEST(ExecutorMemory, ReadOnlyRegionsRefuseWrites) {
    TNativeExecutor Executor;
    Executor.MapRegion(0x401000, 0x10, HexToBytes("90"), false);
    TRegisters Registers{};
    std::uint32_t Flags = Base;
    EXPECT_EQ(Executor.ExecuteInstruction(HexToBytes("A100104000"), Registers, Flags), TFault::None);
    EXPECT_EQ(Registers[Reg::EAX], 0x90u);
    EXPECT_EQ(Executor.ExecuteInstruction(HexToBytes("A300104000"), Registers, Flags),
              TFault::AccessViolation);
}

// The region holds 0x1000 'x' bytes and no zero, so the text runs off the region and ReadText
// gives no value instead of a cut-off string. Address 0 is unmapped and gives no value either.
TEST(ExecutorMemory, ReadTextStopsAtUnmappedMemory) {
    TNativeExecutor Executor;
    Executor.MapRegion(0x402000, 0x1000, dByteArray(0x1000, 'x'), true);
    EXPECT_FALSE(Executor.ReadText(0x402000));
    EXPECT_FALSE(Executor.ReadText(0));
}

// The emulator's own SETcc is the oracle for every condition code and flag combination.
TEST(ConditionHolds, AgreesWithSetccForEveryConditionAndFlagCombination) {
    TNativeExecutor Executor;
    const std::uint32_t Bits[] = {Flag::CF, Flag::PF, Flag::ZF, Flag::SF, Flag::OF};
    // All 32 subsets of the five status flags are run against all 16 conditions, 512 runs in all.
    // Bit i of Combination adds Bits[i], so 5 (00101b) sets CF and ZF. Registers start at zero and
    // the SETcc result lands in EAX, so EAX != 0 is the emulator's verdict; Scratch keeps Flags as
    // the exact input for ConditionHolds.
    for (int Combination = 0; Combination < 32; ++Combination) {
        std::uint32_t Flags = Base;
        for (int i = 0; i < 5; ++i)
            if (Combination & (1 << i))
                Flags |= Bits[i];
        for (std::uint8_t Condition = 0; Condition < 16; ++Condition) {
            TRegisters Registers{};
            std::uint32_t Scratch = Flags;
            const dByteArray Setcc = {0x0F, static_cast<std::uint8_t>(0x90 | Condition), 0xC0};
            ASSERT_EQ(Executor.ExecuteInstruction(Setcc, Registers, Scratch), TFault::None);
            EXPECT_EQ(ConditionHolds(Condition, Flags), Registers[Reg::EAX] != 0)
                << "condition " << int(Condition) << " flags " << std::hex << Flags;
        }
    }
}

// 0x74 keeps 4 in its low four bits, so each pair must answer as condition 4 does for the same
// flags word.
TEST(ConditionHolds, OnlyTheLowFourBitsCount) {
    EXPECT_TRUE(ConditionHolds(4, 0x246));
    EXPECT_FALSE(ConditionHolds(4, 0x202));
    EXPECT_TRUE(ConditionHolds(0x74, 0x246));
    EXPECT_FALSE(ConditionHolds(0x74, 0x202));
}

} // namespace
