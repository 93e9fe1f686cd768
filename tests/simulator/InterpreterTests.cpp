// TDebugger::Execute: one statement at index 5 of a program whose data holds
// msg ("Hallo") and the reserved doubleword buf; registers, flags and stack
// before, and the next index, the messages and the machine after.
#include "FakeDialogs.h"
#include "simulator/AsmDebug.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Every row runs at this index, so a row that simply falls through expects Next = 6.
constexpr std::int32_t Index = 5;
constexpr std::uint32_t MsgAddress = 0x402040; // data at RVA 0x2000, behind the 64-byte signature
constexpr std::uint32_t BufAddress = 0x403000; // the reserved part on the next page
// The flags word after loading. ExpectFlags(Base) in refused rows checks that a refused statement
// left the flags alone. StdSetsDirection expects 0x602, which is Base plus the bit that STD sets.
constexpr std::uint32_t Base = 0x202;

// One statement for TDebugger::Execute: its bytes, the symbol its operand names (empty for none),
// the target index of a branch (-1 for none), a Setup run after loading, the index Execute must
// return, the exact list of dialog messages, and a Check run afterwards.
struct TCase {
    const char* Name;
    const char* Hex;
    const char* Symbol;
    std::int32_t Target;
    std::function<void(TDebugger&)> Setup;
    std::int32_t Next;
    std::vector<std::string> Messages;
    std::function<void(TDebugger&)> Check;
};

std::ostream& operator<<(std::ostream& Out, const TCase& Case) {
    return Out << Case.Name;
}

void Nothing(TDebugger&) {}

// The returned lambdas capture by value, because the table builds them once and they run long
// after these helpers have returned.
std::function<void(TDebugger&)> WithRegister(int Register, std::uint32_t Value) {
    return [=](TDebugger& M) { M.Registers[Register] = Value; };
}

// Entries are pushed in order, so the first one ends at the bottom. For example,
// PopAllSkipsSavedEsp pushes 1 to 8, and then EDI receives 8 and EAX receives 1.
std::function<void(TDebugger&)> WithStack(std::vector<TStackEntry> Entries) {
    return [=](TDebugger& M) {
        for (const TStackEntry& Entry : Entries)
            M.Stack.Push(Entry.Value, Entry.Tag);
    };
}

std::function<void(TDebugger&)> ExpectRegister(int Register, std::uint32_t Value) {
    return [=](TDebugger& M) { EXPECT_EQ(M.Registers[Register], Value) << "register " << Register; };
}

// Compares value and tag pairs from bottom to top. It also requires ESP to sit one doubleword
// below StackBase per entry: three entries mean StackBase - 12, and an empty stack means StackBase
// itself.
std::function<void(TDebugger&)> ExpectStack(std::vector<std::pair<std::int32_t, std::string>> Entries) {
    return [=](TDebugger& M) {
        std::vector<std::pair<std::int32_t, std::string>> Actual;
        for (const TStackEntry& Entry : M.Stack.Items())
            Actual.emplace_back(Entry.Value, Entry.Tag);
        EXPECT_EQ(Actual, Entries);
        EXPECT_EQ(M.Registers[Reg::ESP], TDebugger::StackBase - 4 * Entries.size());
    };
}

// Compares the whole flags word, reserved bit and IF included, with no mask.
std::function<void(TDebugger&)> ExpectFlags(std::uint32_t Flags) {
    return [=](TDebugger& M) { EXPECT_EQ(M.Flags, Flags); };
}

std::function<void(TDebugger&)> ExpectMemory(std::uint32_t Address, const char* Hex) {
    return [=](TDebugger& M) { EXPECT_EQ(M.ReadMemory(Address, 4), HexToBytes(Hex)); };
}

// Runs every check in order. Each check uses EXPECT, so a failing check does not hide the ones
// after it.
std::function<void(TDebugger&)> All(std::vector<std::function<void(TDebugger&)>> Steps) {
    return [=](TDebugger& M) {
        for (const auto& Step : Steps)
            Step(M);
    };
}

// A taken branch returns Target + 1: JzTaken with Target 9 gives 10, and LoopFromZeroWraps with
// Target 1 gives 2 because ECX 0 - 1 = 0xFFFFFFFF is not zero. A call at index 5 pushes tag "5",
// and a return to tag "2" continues at 3. msg read as a doubleword is 0x6C6C6148, with H in the
// low byte. ESP may change only by multiples of 4 and must stay within the stack:
// AddEspReleasesEntries drops two of three entries, and SubEspReservesEntries adds two zero
// entries.
const TCase Cases[] = {
    // Moves and immediates.
    {"MovImmediate", "B805000000", "", -1, Nothing, 6, {}, ExpectRegister(Reg::EAX, 5)},
    {"MovSymbolAddress", "B8", "msg", -1, Nothing, 6, {}, ExpectRegister(Reg::EAX, MsgAddress)},
    {"MovUnknownSymbolGivesImageBase",
     "B8",
     "nirgends",
     -1,
     Nothing,
     6,
     {},
     ExpectRegister(Reg::EAX, 0x400000)},
    {"MovAh",
     "B407",
     "",
     -1,
     WithRegister(Reg::EAX, 0x12345678),
     6,
     {},
     ExpectRegister(Reg::EAX, 0x12340778)},
    {"MovAl",
     "B007",
     "",
     -1,
     WithRegister(Reg::EAX, 0x12345678),
     6,
     {},
     ExpectRegister(Reg::EAX, 0x12345607)},
    {"MovFromDirectOffset", "A1", "msg", -1, Nothing, 6, {}, ExpectRegister(Reg::EAX, 0x6C6C6148)},
    {"MovFromSymbol", "8B05", "msg", -1, Nothing, 6, {}, ExpectRegister(Reg::EAX, 0x6C6C6148)},
    {"MovToDirectOffset",
     "A3",
     "buf",
     -1,
     WithRegister(Reg::EAX, 0x11223344),
     6,
     {},
     ExpectMemory(BufAddress, "44332211")},
    {"LeaOfSymbol", "8D1D", "msg", -1, Nothing, 6, {}, ExpectRegister(Reg::EBX, MsgAddress)},
    {"OperandSizePrefixRunsWhole", "6690", "", -1, Nothing, 6, {}, ExpectRegister(Reg::EAX, 0)},
    // Bit 1 of the flags always reads as 1, so SAHF of D5h gives 2D7h.
    {"SahfLoadsStatusFlags", "9E", "", -1, WithRegister(Reg::EAX, 0xD500), 6, {}, ExpectFlags(0x2D7)},
    {"LahfStoresFlags",
     "9F",
     "",
     -1,
     [](TDebugger& M) { M.Flags = 0x246; },
     6,
     {},
     ExpectRegister(Reg::EAX, 0x4600)},
    {"StdSetsDirection", "FD", "", -1, Nothing, 6, {}, ExpectFlags(0x602)},
    {"SegmentMoveHasNoEffect", "8ED8", "", -1, Nothing, 6, {}, ExpectRegister(Reg::EAX, 0)},

    // The tagged stack.
    {"PushSymbolKeepsItsName",
     "68",
     "msg",
     -1,
     Nothing,
     6,
     {},
     ExpectStack({{static_cast<std::int32_t>(MsgAddress), "msg"}})},
    {"PushImmediate", "680A000000", "", -1, Nothing, 6, {}, ExpectStack({{10, ""}})},
    {"PushByteSignExtends", "6AFF", "", -1, Nothing, 6, {}, ExpectStack({{-1, ""}})},
    {"PushRegister", "53", "", -1, WithRegister(Reg::EBX, 77), 6, {}, ExpectStack({{77, ""}})},
    {"PushEspPushesItsValueBefore",
     "54",
     "",
     -1,
     Nothing,
     6,
     {},
     ExpectStack({{static_cast<std::int32_t>(TDebugger::StackBase), ""}})},
    {"PopRegisterDropsTag",
     "59",
     "",
     -1,
     WithStack({{9, "msg"}}),
     6,
     {},
     All({ExpectRegister(Reg::ECX, 9), ExpectStack({})})},
    {"PopFromEmptyStack",
     "58",
     "",
     -1,
     WithRegister(Reg::EAX, 5),
     6,
     {"Der Stack ist leer."},
     ExpectRegister(Reg::EAX, 0)},
    {"PushAllThenStackHoldsEight",
     "60",
     "",
     -1,
     WithRegister(Reg::EDI, 8),
     6,
     {},
     ExpectStack({{0, ""},
                  {0, ""},
                  {0, ""},
                  {0, ""},
                  {static_cast<std::int32_t>(TDebugger::StackBase), ""},
                  {0x401000, ""},
                  {0, ""},
                  {8, ""}})},
    {"PopAllSkipsSavedEsp",
     "61",
     "",
     -1,
     WithStack({{1, ""}, {2, ""}, {3, ""}, {4, ""}, {5, ""}, {6, ""}, {7, ""}, {8, ""}}),
     6,
     {},
     All({ExpectRegister(Reg::EAX, 1), ExpectRegister(Reg::ECX, 2), ExpectRegister(Reg::EDX, 3),
          ExpectRegister(Reg::EBX, 4), ExpectRegister(Reg::EBP, 6), ExpectRegister(Reg::ESI, 7),
          ExpectRegister(Reg::EDI, 8), ExpectStack({})})},
    {"PushSegmentWordPopsAs65535",
     "07",
     "",
     -1,
     WithStack({{0xFFFF, ""}}),
     6,
     {},
     [](TDebugger& M) { EXPECT_EQ(M.Segments.ES, 0xFFFF); }},
    {"PushFs", "0FA0", "", -1, [](TDebugger& M) { M.Segments.FS = 0x3B; }, 6, {}, ExpectStack({{0x3B, ""}})},
    {"PopGs",
     "0FA9",
     "",
     -1,
     WithStack({{0x2B, ""}}),
     6,
     {},
     [](TDebugger& M) { EXPECT_EQ(M.Segments.GS, 0x2B); }},
    {"PushFlags", "9C", "", -1, Nothing, 6, {}, ExpectStack({{0x202, ""}})},
    // A user-mode POPFD cannot change IF or set the trap flag.
    {"PopFlagsOnlyUserFlags", "9D", "", -1, WithStack({{0x8D5 | 0x100, ""}}), 6, {}, ExpectFlags(0xAD7)},
    {"PushMemoryOperand", "FF35", "msg", -1, Nothing, 6, {}, ExpectStack({{0x6C6C6148, ""}})},
    {"PushRegisterThroughGroup5", "FFF1", "", -1, WithRegister(Reg::ECX, 3), 6, {}, ExpectStack({{3, ""}})},
    {"PopIntoMemory",
     "8F05",
     "buf",
     -1,
     WithStack({{42, "x"}}),
     6,
     {},
     All({ExpectMemory(BufAddress, "2A000000"), ExpectStack({})})},
    {"PopIntoMemoryOutsideKeepsEntry",
     "8F05",
     "nirgends",
     -1,
     WithStack({{42, "x"}}),
     6,
     {"Zugriff außerhalb des gültigen Bereiches."},
     ExpectStack({{42, "x"}})},

    // ESP in the tagged-stack model.
    {"AddEspReleasesEntries",
     "83C408",
     "",
     -1,
     WithStack({{1, ""}, {2, ""}, {3, ""}}),
     6,
     {},
     ExpectStack({{1, ""}})},
    {"SubEspReservesEntries",
     "83EC08",
     "",
     -1,
     WithStack({{1, ""}}),
     6,
     {},
     ExpectStack({{1, ""}, {0, ""}, {0, ""}})},
    {"EspMovedByTwoIsRefused",
     "83C402",
     "",
     -1,
     WithStack({{1, ""}}),
     6,
     {"ESP kann nur um Vielfache von 4 verändert werden."},
     All({ExpectStack({{1, ""}}), ExpectFlags(Base)})},
    {"EspBelowTheBottomIsRefused",
     "83C410",
     "",
     -1,
     WithStack({{1, ""}}),
     6,
     {"ESP zeigt außerhalb des Stacks."},
     ExpectStack({{1, ""}})},
    {"PopEspToItsOwnValue", "5C", "", -1, WithStack({{static_cast<std::int32_t>(TDebugger::StackBase), ""}}), 6, {},
     ExpectStack({})},
    {"PopEspToForeignValueIsRefused", "5C", "", -1, WithStack({{8, "t"}}), 6, {"ESP zeigt außerhalb des Stacks."},
     ExpectStack({{8, "t"}})},
    {"PushMemoryOutsidePushesNothing", "FF35", "nirgends", -1, Nothing, 6,
     {"Zugriff außerhalb des gültigen Bereiches."}, ExpectStack({})},
    {"ReturnReleasingTwoBytesIsRefused", "C20200", "", -1, WithStack({{1, ""}, {0, "2"}}), 3,
     {"ESP kann nur um Vielfache von 4 verändert werden."}, ExpectStack({{1, ""}})},
    {"IncEspIsRefused",
     "44",
     "",
     -1,
     Nothing,
     6,
     {"ESP kann nur um Vielfache von 4 verändert werden."},
     ExpectStack({})},
    {"MovEspEbpReleasesTheFrame",
     "8BE5",
     "",
     -1,
     [](TDebugger& M) {
         // 7 is pushed first, at StackBase - 4, and EBP points at it; two zero entries lie above.
         // Setting ESP from EBP returns ESP to StackBase - 4, which releases the two entries and
         // leaves only 7.
         M.Stack.Push(7, "");
         M.Registers[Reg::EBP] = TDebugger::StackBase - 4;
         M.Stack.Push(0, "");
         M.Stack.Push(0, "");
     },
     6,
     {},
     ExpectStack({{7, ""}})},
    {"LeaveRestoresEbp",
     "C9",
     "",
     -1,
     [](TDebugger& M) {
         // 0x1234 sits at StackBase - 4 with EBP pointing at it, and one zero entry lies above.
         // LEAVE sets ESP from EBP and pops that slot into EBP, giving EBP 0x1234 and an empty
         // stack with ESP back at StackBase.
         M.Stack.Push(0x1234, "");
         M.Registers[Reg::EBP] = TDebugger::StackBase - 4;
         M.Stack.Push(0, "");
     },
     6,
     {},
     All({ExpectRegister(Reg::EBP, 0x1234), ExpectStack({})})},
    {"LeaveWithForeignEbpIsRefused",
     "C9",
     "",
     -1,
     WithRegister(Reg::EBP, 0x401000),
     6,
     {"ESP zeigt außerhalb des Stacks."},
     ExpectRegister(Reg::EBP, 0x401000)},
    {"EnterBuildsAFrame",
     "C8080000",
     "",
     -1,
     WithRegister(Reg::EBP, 0x99),
     6,
     {},
     All({ExpectStack({{0x99, ""}, {0, ""}, {0, ""}}), ExpectRegister(Reg::EBP, TDebugger::StackBase - 4)})},
    {"EnterWithNestingIsRefused",
     "C8080001",
     "",
     -1,
     Nothing,
     6,
     {"ENTER mit Schachtelungstiefe nicht implementiert."},
     ExpectStack({})},

    // Jumps, calls and returns.
    {"CallPushesReturnTag", "E8", "", 4, Nothing, 5, {}, ExpectStack({{0, "5"}})},
    {"ReturnToTaggedCaller", "C3", "", -1, WithStack({{0, "2"}}), 3, {}, ExpectStack({})},
    {"ReturnReleasesParameters",
     "C20800",
     "",
     -1,
     WithStack({{1, ""}, {2, ""}, {0, "2"}}),
     3,
     {},
     ExpectStack({})},
    {"ReturnToPlainValue",
     "C3",
     "",
     -1,
     WithStack({{0, ""}}),
     6,
     {"Rücksprungziel außerhalb des Code-Bereiches!"},
     ExpectStack({})},
    {"ReturnToSymbolTag",
     "C3",
     "",
     -1,
     WithStack({{0, "msg"}}),
     6,
     {"Ungültiges Rücksprungziel."},
     ExpectStack({})},
    {"JzTaken", "74", "", 9, [](TDebugger& M) { M.Flags = 0x246; }, 10, {}, Nothing},
    {"JzNotTaken", "74", "", 9, Nothing, 6, {}, Nothing},
    {"NearJzTaken", "0F84", "", 9, [](TDebugger& M) { M.Flags = 0x246; }, 10, {}, Nothing},
    {"NearJzNotTaken", "0F84", "", 9, Nothing, 6, {}, Nothing},
    {"LoopEndsAtZero", "E2", "", 1, WithRegister(Reg::ECX, 1), 6, {}, ExpectRegister(Reg::ECX, 0)},
    {"LoopFromZeroWraps",
     "E2",
     "",
     1,
     WithRegister(Reg::ECX, 0),
     2,
     {},
     ExpectRegister(Reg::ECX, 0xFFFFFFFF)},
    {"LoopeNeedsZero", "E1", "", 1, WithRegister(Reg::ECX, 5), 6, {}, ExpectRegister(Reg::ECX, 4)},
    {"LoopneStopsOnZero", "E0", "", 1, [](TDebugger& M) {
         // ECX drops from 5 to 4, which is not zero, but flags 0x246 make the zero condition hold
         // (JzTaken takes its jump with the same flags). So LOOPNE falls through to 6. With Base
         // flags, the next row takes the loop to Target + 1 = 2.
         M.Registers[Reg::ECX] = 5;
         M.Flags = 0x246;
     },
     6, {}, ExpectRegister(Reg::ECX, 4)},
    {"LoopneTakenWhileNotZero", "E0", "", 1, WithRegister(Reg::ECX, 5), 2, {}, ExpectRegister(Reg::ECX, 4)},
    {"JecxzTaken", "E3", "", 7, Nothing, 8, {}, Nothing},
    {"JumpWithoutTarget", "EB", "", -1, Nothing, 6, {"Sprungziel außerhalb des Code-Bereiches!"}, Nothing},
    {"IndirectJumpToLabel", "FFE0", "", 3, Nothing, 4, {}, Nothing},

    // Refused statements.
    {"RepeatedPrefix", "666690", "", -1, Nothing, 6, {"Ungültiger Befehl."}, Nothing},
    {"LonePrefix", "66", "", -1, Nothing, 6, {"Ungültiger Befehl."}, Nothing},
    {"EmptyStatement", "", "", -1, Nothing, 6, {"Ungültiger Befehl."}, Nothing},
    {"Bound", "6200", "", -1, Nothing, 6, {"Ungültiger Befehl."}, Nothing},
    {"LockedPush", "F050", "", -1, Nothing, 6, {"Ungültiger Befehl."}, ExpectStack({})},
    {"TwoByteAlone", "0F", "", -1, Nothing, 6, {"Fehlendes Subkommando. [0F]"}, Nothing},
    {"Ud2", "0F0B", "", -1, Nothing, 6, {"Undefiniertes Subkommando. [0F0B]"}, Nothing},
    {"Syscall", "0F05", "", -1, Nothing, 6, {"Ungültiges Subkommando. [0F]"}, Nothing},
    {"Group5Alone", "FF", "", -1, Nothing, 6, {"Fehlendes Subkommando. [FF]"}, Nothing},
    {"FarCallThroughMemory", "FF1D", "msg", -1, Nothing, 6, {"Ungültiger Befehl."}, Nothing},
    {"Int21", "CD21", "", -1, Nothing, 6, {"Interrupt-Aufrufe nicht zulässig."}, Nothing},
    {"In", "E460", "", -1, Nothing, 6, {"Port-Befehle unter Windows nicht möglich."}, Nothing},
    {"Outsb", "6E", "", -1, Nothing, 6, {"Port-Befehle unter Windows nicht möglich."}, Nothing},
    {"Fld1", "D9E8", "", -1, Nothing, 6, {"Koprozessor-Befehle nicht implementiert."}, Nothing},
    {"Cli",
     "FA",
     "",
     -1,
     Nothing,
     6,
     {"Privilegierte Befehle unter Windows nicht zulässig."},
     ExpectFlags(Base)},
    {"Hlt", "F4", "", -1, Nothing, 6, {"Privilegierte Befehle unter Windows nicht zulässig."}, Nothing},
    {"Lgdt",
     "0F0115",
     "msg",
     -1,
     Nothing,
     6,
     {"Privilegierte Befehle unter Windows nicht zulässig."},
     Nothing},
    {"MovFromCr0",
     "0F20C0",
     "",
     -1,
     Nothing,
     6,
     {"Privilegierte Befehle unter Windows nicht zulässig."},
     Nothing},
    {"Wrmsr", "0F30", "", -1, Nothing, 6, {"Privilegierte Befehle unter Windows nicht zulässig."}, Nothing},

    // Faults of the program: a message, and the statement has no effect.
    {"ReadThroughNullPointer",
     "8B00",
     "",
     -1,
     WithRegister(Reg::EBX, 3),
     6,
     {"Zugriff außerhalb des gültigen Bereiches."},
     All({ExpectRegister(Reg::EAX, 0), ExpectRegister(Reg::EBX, 3)})},
    {"WriteIntoCode",
     "A300104000",
     "",
     -1,
     Nothing,
     6,
     {"Zugriff außerhalb des gültigen Bereiches."},
     Nothing},
    {"ReadThroughEsp",
     "8B0424",
     "",
     -1,
     WithStack({{1, ""}}),
     6,
     {"Zugriff außerhalb des gültigen Bereiches."},
     ExpectStack({{1, ""}})},
    {"DivisionByZero",
     "F7F1",
     "",
     -1,
     WithRegister(Reg::EAX, 10),
     6,
     {"Division durch Null oder Überlauf bei der Division."},
     ExpectRegister(Reg::EAX, 10)},
};

class InterpreterTable : public testing::TestWithParam<TCase> {};

// Each row gets a fresh machine and fake dialogs. The program holds one statement, but Execute is
// handed the row's bytes at Index directly. Setup runs after LoadProgram, so loading cannot
// overwrite what it sets.
TEST_P(InterpreterTable, OneStatement) {
    const TCase& Case = GetParam();
    TFakeDialogs Dialogs;
    TDebugger Machine(Dialogs);
    TTree Code, Data;
    Code.SetContents("0;1:90");
    Data.SetContents("msg:48616C6C6F00;buf[4]");
    Machine.LoadProgram(Code, Data);
    Case.Setup(Machine);
    // Execute returns the index to run next. The rows show Index + 1 for a fall-through, Target +
    // 1 for a taken branch, and the tag plus one for a return.
    EXPECT_EQ(Machine.Execute(Index, HexToBytes(Case.Hex), Case.Symbol, Case.Target), Case.Next);
    // The messages must match exactly, so an extra or missing dialog fails the row just as a wrong
    // text does.
    EXPECT_EQ(Dialogs.Messages, Case.Messages);
    Case.Check(Machine);
}

INSTANTIATE_TEST_SUITE_P(Statements, InterpreterTable, testing::ValuesIn(Cases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Six bytes, the five letters of msg and its zero, go into buf, which is reserved with eight bytes
// here. ECX counts from 6 to 0, ESI ends six bytes past msg, and no message appears.
TEST(Interpreter, StringInstructionsWithRepeatRunThroughEsiAndEdi) {
    TFakeDialogs Dialogs;
    TDebugger Machine(Dialogs);
    TTree Code, Data;
    Code.SetContents("0;1:F3A4");
    Data.SetContents("msg:48616C6C6F00;buf[8]");
    Machine.LoadProgram(Code, Data);
    Machine.Registers[Reg::ESI] = MsgAddress;
    Machine.Registers[Reg::EDI] = BufAddress;
    Machine.Registers[Reg::ECX] = 6;
    EXPECT_EQ(Machine.Execute(1, HexToBytes("F3A4"), "", -1), 2);
    EXPECT_EQ(Machine.ReadMemory(BufAddress, 6), HexToBytes("48616C6C6F00"));
    EXPECT_EQ(Machine.Registers[Reg::ESI], MsgAddress + 6);
    EXPECT_EQ(Machine.Registers[Reg::ECX], 0u);
    EXPECT_TRUE(Dialogs.Messages.empty());
}

// The example of the numbering: MOV ECX, 3; @l: DEC ECX; JNZ @l; CALL ExitProcess.
TEST(Interpreter, CountdownLoopEndsInExitProcess) {
    TFakeDialogs Dialogs;
    TDebugger Machine(Dialogs);
    TTree Code, Data;
    // Indices 1 to 4 hold the four statements. The conditional jump names index 1 as its target,
    // so a taken jump continues at 2. ECX runs 3, 2, 1, 0: the jump is taken twice and then falls
    // through to 4, where ExitProcess ends the program.
    Code.SetContents("3;4:B903000000;6:49;7:75[z:1];8:FF15[a:ExitProcess]");
    Machine.LoadProgram(Code, Data);
    // This 0 is the only stack entry when ExitProcess is reached, and the exit code reported
    // afterwards is 0.
    Machine.Stack.Push(0, "");
    std::vector<std::int32_t> Visited;
    // Execute returns an index of 0 or below once the program has ended, which stops the loop.
    for (std::int32_t Index = 1; Index > 0;) {
        Visited.push_back(Index);
        const TCodeStatement Statement = StatementAt(Code, Index);
        Index = Machine.Execute(Index, Statement.Code, Statement.Symbol, Statement.Target);
    }
    EXPECT_EQ(Visited, (std::vector<std::int32_t>{1, 2, 3, 2, 3, 2, 3, 4}));
    EXPECT_EQ(Dialogs.Messages, std::vector<std::string>{"Programm beendet.\r\n\r\nExitCode: 0"});
    EXPECT_EQ(Machine.ExitCode(), 0u);
}

// StatementAt reads statement i of the tree: the Line value before the colon, the hex bytes, the
// name in [a:...] as Symbol, and the index in [z:...] as Target, or -1 when there is none. Index 0
// yields no bytes.
TEST(Interpreter, StatementAtReadsBytesSymbolAndTarget) {
    TTree Code;
    Code.SetContents("3;4:8B05[a:x];6:EB08[z:12]");
    const TCodeStatement First = StatementAt(Code, 1);
    EXPECT_EQ(First.Line, 4);
    EXPECT_EQ(First.Code, HexToBytes("8B05"));
    EXPECT_EQ(First.Symbol, "x");
    EXPECT_EQ(First.Target, -1);
    const TCodeStatement Second = StatementAt(Code, 2);
    EXPECT_EQ(Second.Symbol, "");
    EXPECT_EQ(Second.Target, 12);
    EXPECT_TRUE(StatementAt(Code, 0).Code.empty());
}

} // namespace

namespace {

// Whatever the bytes, a statement ends in a next index or a message, never in
// an exception or a crash: every opcode, alone and with following bytes.
TEST(Interpreter, AnyBytesAreHandled) {
    TFakeDialogs Dialogs;
    TDebugger Machine(Dialogs);
    TTree Code, Data;
    Code.SetContents("0;1:90");
    Data.SetContents("msg:48616C6C6F00;buf[4]");
    Machine.LoadProgram(Code, Data);
    std::uint32_t Seed = 12345;
    // A fixed-seed linear congruential generator, so the same bytes come up on every run. uint32_t
    // arithmetic wraps modulo 2^32, and bits 16 to 23 of the state become the byte.
    const auto NextByte = [&Seed] {
        Seed = Seed * 1103515245 + 12345;
        return static_cast<std::uint8_t>(Seed >> 16);
    };
    // 256 first bytes, lengths 1 to 8 and two symbols make 4096 calls on one machine. Each call
    // therefore also meets whatever state the earlier calls left behind.
    for (int First = 0; First < 256; ++First) {
        for (int Length = 1; Length <= 8; ++Length) {
            for (const std::string Symbol : {"", "msg"}) {
                dByteArray Bytes = {static_cast<std::uint8_t>(First)};
                while (static_cast<int>(Bytes.size()) < Length)
                    Bytes.push_back(NextByte());
                SCOPED_TRACE(BytesToHex(Bytes) + " " + Symbol);
                // Only the absence of an exception is checked; the returned index and any messages
                // are ignored. The trace names the bytes and symbol of a case that throws.
                ASSERT_NO_THROW(Machine.Execute(5, Bytes, Symbol, -1));
            }
        }
    }
}

} // namespace
