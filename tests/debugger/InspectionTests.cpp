// What a paused program shows besides registers and memory: the call stack,
// watched expressions, and values changed by hand, which step back undoes.
#include "debugger/DebugSession.h"
#include "tests/simulator/SimulatorTestSupport.h"

#include <gtest/gtest.h>

namespace {

// The trailing comments number the source lines from 1, as the tests below do. @aussen builds a
// frame with push ebp and mov ebp, esp. @innen builds none, so on the stack it has only its return
// address and the pushed 3.
const std::string Nested = ".DATA\n"                          // 1
                           "werte dd 10, 20, 30\n"            // 2
                           "zeichen db \"AB\"\n"              // 3
                           ".CODE\n"                          // 4
                           "        push 7\n"                 // 5
                           "        push 5\n"                 // 6
                           "        call @aussen\n"           // 7
                           "        nop\n"                    // 8
                           "@aussen:\n"                       // 9
                           "        push ebp\n"               // 10
                           "        mov ebp, esp\n"           // 11
                           "        push 3\n"                 // 12
                           "        call @innen\n"            // 13
                           "        pop ebp\n"                // 14
                           "        ret 8\n"                  // 15
                           "@innen:\n"                        // 16
                           "        mov ecx, 2\n"             // 17
                           "        mov esi, offset zeichen\n" // 18
                           "        ret 4\n";                 // 19

// Stops in front of the statement of Line (from 1).
void RunTo(TDebugSession& Session, int Line) {
    // Start takes a zero-based line, hence Line - 1. A refused start is a fatal failure that
    // leaves RunTo at once, and no Resume is tried.
    ASSERT_TRUE(Session.Start(TRunMode::ToLine, Line - 1));
    // The ToLine run is driven until IsRunning turns false, that is, until it stops in front of
    // the requested statement or somewhere else.
    while (Session.IsRunning())
        Session.Resume(0);
}

// In front of ret 4 in @innen, two calls are active. The innermost comes first: @innen, entered
// from call @innen, then @aussen, entered from call @aussen.
TEST(CallStack, NamesEachActiveProcedureItsCallAndTheParametersOfASetUpFrame) {
    TFakeDialogs Dialogs;
    TDebugSession Session(Dialogs, AssembleProgram(Nested), "a.omb");
    RunTo(Session, 19);
    const std::vector<TCallFrame> Frames = Session.CallStack();
    ASSERT_EQ(Frames.size(), 2u);
    EXPECT_EQ(Frames[0].Procedure, "@innen");
    // CallStatement is an index into Statements(), and that statement's Line is zero-based, so
    // adding 1 gives the source line of call @innen.
    EXPECT_EQ(Session.Machine().Statements()[Frames[0].CallStatement].Line + 1, 13);
    EXPECT_EQ(Frames[0].ProcedureLine + 1, 17);
    // @innen never sets EBP, so no parameters are reported for it, although the pushed 3 lies on
    // the stack.
    EXPECT_TRUE(Frames[0].Parameters.empty()); // no frame of its own
    EXPECT_EQ(Frames[1].Procedure, "@aussen");
    EXPECT_EQ(Session.Machine().Statements()[Frames[1].CallStatement].Line + 1, 7);
    // The parameters are read upward from @aussen's frame. [ebp+8] holds 5, the last value pushed,
    // and [ebp+12] holds 7, so the order is {5, 7}.
    EXPECT_EQ(Frames[1].Parameters, (std::vector<std::uint32_t>{5, 7}));
}

TEST(CallStack, IsEmptyOutsideAnyProcedure) {
    TFakeDialogs Dialogs;
    TDebugSession Session(Dialogs, AssembleProgram(Nested), "a.omb");
    // In front of call @aussen only push 7 and push 5 have run, and no CALL has been made yet.
    RunTo(Session, 7);
    EXPECT_TRUE(Session.CallStack().empty());
}

// An empty Error means the evaluation must succeed, with Value and a Size given in bytes.
struct TWatchCase {
    const char* Expression;
    std::uint32_t Value;
    int Size;
    const char* Error;
};

TEST(Watches, ReadRegistersMemoryAndAddressesInTheOperandSyntax) {
    TFakeDialogs Dialogs;
    TDebugSession Session(Dialogs, AssembleProgram(Nested), "a.omb");
    RunTo(Session, 19); // ECX = 2, ESI = offset zeichen, EBP = the frame of @aussen
    // Worked values: werte[ecx*4] with ECX = 2 is werte+8, the third dword, 30. A bare label or an
    // unsized [ebp+8] reads a dword. cl is one byte of ECX. word ptr [esi] puts 'A' in the low
    // byte and 'B' in the high byte. esi+1 is read as a dword at zeichen+1 whose value is exactly
    // 'B'. offset werte yields the address itself. [0] fails because no memory lies there.
    const TWatchCase Cases[] = {
        {"ecx", 2, 4, ""},
        {"cl", 2, 1, ""},
        {"[ebp+8]", 5, 4, ""},
        {"dword ptr [ebp+12]", 7, 4, ""},
        {"werte[ecx*4]", 30, 4, ""},
        {"werte", 10, 4, ""},
        {"byte ptr [esi]", 'A', 1, ""},
        {"word ptr [esi]", 'A' | 'B' << 8, 2, ""},
        {"esi+1", 'B', 4, ""},
        {"offset werte", Session.Machine().DataAddress("werte").value(), 4, ""},
        {"[0]", 0, 4, "Bei 00000000h liegt kein Speicher."},
    };
    for (const TWatchCase& Case : Cases) {
        // SCOPED_TRACE makes each failure name the expression it came from.
        SCOPED_TRACE(Case.Expression);
        const TWatchValue Watch = Session.Evaluate(Case.Expression);
        EXPECT_EQ(Watch.Error, Case.Error);
        // Value and Size are compared only when no error is expected, since a failed evaluation
        // has no defined value.
        if (Watch.Error.empty()) {
            EXPECT_EQ(Watch.Value, Case.Value);
            EXPECT_EQ(Watch.Size, Case.Size);
        }
    }
    // A malformed and an empty expression must both give some error text; the wording is not
    // checked.
    EXPECT_FALSE(Session.Evaluate("eax +* 3").Error.empty());
    EXPECT_FALSE(Session.Evaluate("").Error.empty());
}

TEST(Changes, RegistersFlagsAndMemoryChangeWhilePausedAndStepBackUndoesEachOne) {
    TFakeDialogs Dialogs;
    TDebugSession Session(Dialogs, AssembleProgram(Nested), "a.omb");
    // One step runs push 7, so the session is paused. The registers and flags saved next are the
    // state that four StepBacks must restore.
    Session.Step();
    const TRegisters Registers = Session.Machine().Registers;
    const std::uint32_t Flags = Session.Machine().Flags;
    const std::uint32_t Werte = Session.Machine().DataAddress("werte").value();
    int Stops = 0;
    // The handler is hooked after the step, so it counts only the stops raised by the changes made
    // while paused.
    Session.Events.Stopped = [&](const TStop&) { ++Stops; };
    ASSERT_TRUE(Session.SetRegister(Reg::EBX, 0x1234));
    ASSERT_TRUE(Session.SetFlags(Flags | Flag::CF | Flag::ZF));
    ASSERT_TRUE(Session.WriteMemory(Werte, {0x2A, 0, 0, 0}));
    // Nothing is mapped at address 0, so the write is refused and raises no Stopped, which keeps
    // the count at 3.
    EXPECT_FALSE(Session.WriteMemory(0, {1}));
    EXPECT_EQ(Stops, 3); // the views show each change
    EXPECT_EQ(Session.Machine().Registers[Reg::EBX], 0x1234u);
    // The bytes 2A 00 00 00 are little-endian, so the dword werte reads back as 42.
    EXPECT_EQ(Session.Evaluate("werte").Value, 42u);
    // The next step runs with the changed values.
    Session.Step();
    // The step runs push 5, which leaves EBX alone, so the value set by hand is still there.
    EXPECT_EQ(Session.Machine().Registers[Reg::EBX], 0x1234u);
    // Undo runs in reverse order. This first StepBack undoes the step, the next undoes the memory
    // write, then the flags change, then the register change.
    EXPECT_TRUE(Session.StepBack());
    EXPECT_TRUE(Session.StepBack());
    EXPECT_EQ(Session.Evaluate("werte").Value, 10u);
    EXPECT_TRUE(Session.StepBack());
    EXPECT_EQ(Session.Machine().Flags, Flags);
    EXPECT_TRUE(Session.StepBack());
    EXPECT_EQ(Session.Machine().Registers, Registers);
}

} // namespace
