// Single instructions on the emulator: a one-statement program, registers
// and flags in, registers and flags out. Expected values follow the Intel manual.
#include "SimulatorTestSupport.h"

namespace {

// One table row, run as statement 1 of a simulated program whose statement 2 is another
// instruction. The step must also move the program on to statement 2.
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

std::ostream& operator<<(std::ostream& Out, const TExecutorCase& Case) {
    return Out << Case.Name;
}

constexpr std::uint32_t Base = Flag::Reserved | Flag::IF; // 0x202

// Worked rows: CDQ copies the top bit of 0x80000000 into all of EDX, giving 0xFFFFFFFF. BSWAP
// reverses 0x11223344 to 0x44332211, in EAX and in EBX alike. LahfStoresFlags copies the low flags
// byte 46h into AH, giving 0x4600. InterruptFlagKeepsItsValue runs POPFD over a zero word on the
// stack; the popped 0 cannot clear IF, so Base comes back, and the mask ~0u compares every bit.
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
    {"PushfdThenPopfdNeedAStack", "90", {0}, Base, {0}, Base},
    {"SahfLoadsStatusFlags", "9E", {0xD500}, Base, {0xD500}, Base | 0xD5},
    {"LahfStoresFlags", "9F", {0}, Base | 0x46, {0x4600}, Base | 0x46},
    {"StdSetsDirection", "FD", {0}, Base, {0}, Base | Flag::DF},
    {"CldClearsDirection", "FC", {0}, Base | Flag::DF, {0}, Base},
    // IF is no user-mode flag: the program cannot clear it.
    {"InterruptFlagKeepsItsValue", "9D", {0}, Base, {0}, Base, ~0u},
    {"CmovTakesWhenEqual", "0F44C1", {1, 9}, Base | Flag::ZF, {9, 9}, Base | Flag::ZF},
};

class ExecutorTable : public testing::TestWithParam<TExecutorCase> {};

// Each row loads a fresh program with its bytes at statement 1. Registers and flags are
// overwritten after loading, so the row's inputs, not the loader's values, reach the instruction.
TEST_P(ExecutorTable, RegistersAndFlagsAfterOneInstruction) {
    const TExecutorCase& Case = GetParam();
    const auto Sim = SimulateEntries(std::string("0;1:") + Case.Hex + ";2:90");
    TRegisters In = Case.In;
    TRegisters Out = Case.Out;
    // POPFD takes its flags from the stack: the word there is the flags going in.
    if (std::string(Case.Hex) == "9D") {
        In[Reg::ESP] = Out[Reg::ESP] = TDebugger::StackBase - 4;
        Out[Reg::ESP] += 4;
        Sim->Machine.WriteMemory(In[Reg::ESP], {0, 0, 0, 0});
    }
    Sim->Machine.Registers = In;
    Sim->Machine.Flags = Case.FlagsIn;
    // One Step must run exactly this statement; a fault stops the row before the comparisons.
    ASSERT_EQ(Sim->Machine.Step().Reason, TStopReason::Stepped);
    EXPECT_EQ(Sim->Machine.Registers, Out);
    EXPECT_EQ(Sim->Machine.Flags & Case.FlagsChecked, Case.FlagsOut & Case.FlagsChecked);
    EXPECT_TRUE(Sim->Machine.Flags & Flag::Reserved);
    // Ending at statement 2 shows the step advanced by one statement.
    EXPECT_EQ(Sim->Machine.CurrentStatement(), 2);
}

INSTANTIATE_TEST_SUITE_P(Instructions, ExecutorTable, testing::ValuesIn(ExecutorCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct TFaultCase {
    const char* Name;
    const char* Hex;
    const char* Message;
};

// Both division rows use the same bytes. The test body gives QuotientTooLarge EDX = 5, so 5 * 2^32
// + 7 divided by 1 overflows, while the other rows see ECX = 0. Several refusals share the text
// Ungültiger Befehl., so Stop.Message alone does not tell them apart.
const TFaultCase FaultCases[] = {
    {"DivisionByZero", "F7F1", "Division durch Null oder Überlauf bei der Division."},
    {"QuotientTooLarge", "F7F1", "Division durch Null oder Überlauf bei der Division."},
    {"UndefinedOpcode", "0F0B", "Undefiniertes Subkommando. [0F0B]"},
    {"InvalidTwoByte", "0F05", "Ungültiges Subkommando. [0F]"},
    {"LoneTwoByteEscape", "0F", "Fehlendes Subkommando. [0F]"},
    {"LoneGroupFive", "FF", "Fehlendes Subkommando. [FF]"},
    {"RepeatedPrefix", "666690", "Ungültiger Befehl."},
    {"ReadFromAddressZero", "A100000000", "Zugriff außerhalb des gültigen Bereiches."},
    {"WriteToAddressZero", "A300000000", "Zugriff außerhalb des gültigen Bereiches."},
    {"BreakpointInstruction", "CC", "Interrupt-Aufrufe nicht zulässig."},
    {"InterruptCall", "CD21", "Interrupt-Aufrufe nicht zulässig."},
    {"PortInput", "E460", "Port-Befehle unter Windows nicht möglich."},
    {"Coprocessor", "D9E8", "Koprozessor-Befehle nicht implementiert."},
    {"SetInterruptFlag", "FB", "Privilegierte Befehle unter Windows nicht zulässig."},
    {"ReadControlRegister", "0F20C0", "Privilegierte Befehle unter Windows nicht zulässig."},
    // Far calls and jumps through a register: Unicorn 2.0.1 would end the process on decoding them.
    {"FarCallThroughRegister", "FFD9", "Ungültiger Befehl."},
    {"FarJumpThroughRegister", "66FFE8", "Ungültiger Befehl."},
    {"FarCallThroughMemory", "FF18", "Ungültiger Befehl."},
};

TEST(ExecutorFaults, FaultsLeaveRegistersAndFlagsAsTheyWere) {
    for (const TFaultCase& Case : FaultCases) {
        SCOPED_TRACE(Case.Name);
        const auto Sim = SimulateEntries(std::string("0;1:") + Case.Hex + ";2:90");
        const TRegisters In = std::string(Case.Name) == "QuotientTooLarge" ? TRegisters{7, 1, 5, 4, 0x12FFF0, 6, 7, 8}
                                                                          : TRegisters{7, 0, 0, 4, 0x12FFF0, 6, 7, 8};
        Sim->Machine.Registers = In;
        Sim->Machine.Flags = Base | Flag::CF;
        const TStop Stop = Sim->Machine.Step();
        EXPECT_EQ(Stop.Reason, TStopReason::Fault);
        EXPECT_EQ(Stop.Message, Case.Message);
        // After a fault the registers, the flags and the current statement are all as they were
        // before the step. Only SkipFaultingStatement moves past the statement, to statement 2.
        EXPECT_EQ(Sim->Machine.Registers, In);
        EXPECT_EQ(Sim->Machine.Flags, Base | Flag::CF);
        EXPECT_EQ(Sim->Machine.CurrentStatement(), 1);
        Sim->Machine.SkipFaultingStatement();
        EXPECT_EQ(Sim->Machine.CurrentStatement(), 2);
    }
}

// A jump into the middle of a statement must not let the emulator decode the
// far form hidden there: the program stops with a message, the process lives,
// whether it runs, is stepped, or runs after steps. (FF /7 is no far form.)
TEST(ExecutorFaults, HiddenFarFormsNeverReachTheDecoder) {
    // Four hidden byte sequences, each reached after 0, 2 or 10 prior steps. Stop starts
    // default-constructed, and the loop relies on that reading as Stepped, so zero steps go
    // straight to Run. A step that faults ends the loop, and Run follows only while every step so
    // far was Stepped.
    for (const char* Hidden : {"B8FFD99090", "B866FFE890", "B8FFD89090", "B8FFF89090"})
        for (const int Steps : {0, 2, 10}) {
            SCOPED_TRACE(std::string(Hidden) + " after steps: " + std::to_string(Steps));
            // mov eax, 401008h / jmp eax: into the hidden statement, one byte behind its start.
            const auto Sim = SimulateEntries(std::string("0;1:B808104000;2:FFE0;3:") + Hidden + ";4:90");
            TStop Stop;
            for (int Step = 0; Step < Steps && Stop.Reason == TStopReason::Stepped; ++Step)
                Stop = Sim->Machine.Step();
            if (Stop.Reason == TStopReason::Stepped)
                Stop = Sim->Machine.Run();
            // Whichever way it is reached, the jump itself is refused: the current statement stays
            // 2, the jump through EAX, and the message names 00401008h.
            EXPECT_EQ(Stop.Reason, TStopReason::Fault);
            EXPECT_EQ(Stop.Message, "Sprungziel 00401008h liegt mitten in der Anweisung in Zeile 4.");
            EXPECT_EQ(Sim->Machine.CurrentStatement(), 2);
        }
}

TEST(ExecutorMemory, StringInstructionsRunToTheEndOfTheirCount) {
    // x holds four initial bytes and y reserves four. Moving with ECX = 4 copies x into y and
    // leaves ESI four bytes past x.
    const auto Sim = SimulateEntries("0;1:F3A4;2:90", "x:41424344;y[4]");
    Sim->Machine.Registers[Reg::ECX] = 4;
    Sim->Machine.Registers[Reg::ESI] = Sim->Machine.SymbolValue("x");
    Sim->Machine.Registers[Reg::EDI] = Sim->Machine.SymbolValue("y");
    ASSERT_EQ(Sim->Machine.Step().Reason, TStopReason::Stepped);
    EXPECT_EQ(Sim->Machine.Registers[Reg::ECX], 0u);
    EXPECT_EQ(Sim->Machine.Registers[Reg::ESI], Sim->Machine.SymbolValue("x") + 4);
    EXPECT_EQ(Sim->Machine.ReadMemory(Sim->Machine.SymbolValue("y"), 4), HexToBytes("41424344"));
}

TEST(ExecutorMemory, CodeIsReadableButNotWritable) {
    const auto Sim = SimulateEntries("0;1:A100104000;2:A300104000;3:90");
    ASSERT_EQ(Sim->Machine.Step().Reason, TStopReason::Stepped);
    // Reading 0x401000, where the code starts, gives the statement's own first four bytes A1 00 10
    // 40 read little-endian. The next statement stores to the same address and is refused.
    EXPECT_EQ(Sim->Machine.Registers[Reg::EAX], 0x401000A1u);
    EXPECT_EQ(Sim->Machine.Step().Message, "Zugriff außerhalb des gültigen Bereiches.");
}

// The observer sees every write with the bytes it replaces, the program's and the simulator's.
TEST(ExecutorMemory, WriteObserverSeesOldBytes) {
    // Two writes happen during Run. The program's store of EAX into x replaces 01020304, and the
    // push in statement 2 replaces four zero bytes at StackBase - 4. The simulator's own
    // WriteMemory is observed too; its old bytes are DD CC BB AA, which is what the program's
    // store left in x.
    const auto Sim = SimulateEntries("0;1:A3[a:x];2:6A05;3:90", "x:01020304");
    std::vector<std::pair<std::uint32_t, dByteArray>> Writes;
    // The span only views the old bytes, so they are copied into a dByteArray before the callback
    // returns.
    Sim->Machine.ObserveWrites([&](std::uint32_t Address, std::span<const std::uint8_t> Old) {
        Writes.emplace_back(Address, dByteArray(Old.begin(), Old.end()));
    });
    Sim->Machine.Registers[Reg::EAX] = 0xAABBCCDD;
    Sim->Machine.Run();
    ASSERT_EQ(Writes.size(), 2u);
    EXPECT_EQ(Writes[0], std::make_pair(Sim->Machine.SymbolValue("x"), HexToBytes("01020304")));
    EXPECT_EQ(Writes[1], std::make_pair(TDebugger::StackBase - 4, dByteArray(4, 0)));
    Sim->Machine.WriteMemory(Sim->Machine.SymbolValue("x"), HexToBytes("01020304"));
    EXPECT_EQ(Writes.back(), std::make_pair(Sim->Machine.SymbolValue("x"), HexToBytes("DDCCBBAA")));
}

} // namespace
