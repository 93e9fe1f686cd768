// Runs for the debugger: breakpoints, a step budget, a pause from another
// thread, step over a CALL, step out of a procedure, stops before API calls.
#include "SimulatorTestSupport.h"

#include <thread>

namespace {

// Lines from 1: the breakpoint tests name them.
const std::string Procedures = ".IMPORT\n"                   // 1
                               "kernel32.dll:ExitProcess\n"  // 2
                               "user32.dll:MessageBoxA\n"    // 3
                               ".CODE\n"                     // 4
                               "        mov ecx, 3\n"        // 5
                               "@wieder:\n"                  // 6
                               "        call @eins\n"        // 7
                               "        loop @wieder\n"      // 8
                               "        push eax\n"          // 9
                               "        call ExitProcess\n"  // 10
                               "@eins:\n"                    // 11
                               "        inc eax\n"           // 12
                               "        call @zwei\n"        // 13
                               "        ret\n"               // 14
                               "@zwei:\n"                    // 15
                               "        inc ebx\n"           // 16
                               "        ret\n";              // 17

std::uint32_t AddressOfLine(const TDebugger& Machine, int Line) {
    for (const TPlacedStatement& Statement : Machine.Statements())
        if (Statement.Line + 1 == Line && Statement.Size > 0)
            return Statement.Address;
    ADD_FAILURE() << "no statement in line " << Line;
    return 0;
}

TEST(Run, StopsAtEachBreakpointAndPassesTheOneItStartsOn) {
    const auto Sim = Simulate(Procedures);
    Sim->Machine.SetBreakpoint(AddressOfLine(Sim->Machine, 16), true);
    for (int Round = 1; Round <= 3; ++Round) {
        ASSERT_EQ(Sim->Machine.Run().Reason, TStopReason::Breakpoint);
        EXPECT_EQ(Sim->Line(), 16);
        EXPECT_EQ(Sim->Machine.Registers[Reg::EAX], static_cast<std::uint32_t>(Round));
    }
    Sim->Machine.SetBreakpoint(AddressOfLine(Sim->Machine, 16), false);
    EXPECT_EQ(Sim->Machine.Run().Reason, TStopReason::Ended);
    EXPECT_EQ(Sim->Machine.ExitCode(), 3u);
}

// The emulator stops in front of a refused statement and at the end of the
// code also in a run that follows single steps.
// Only the breakpoint a run starts on is passed: a run that goes on behind an API call it carried out, or
// where its last slice spent its budget, stops at one there.
TEST(Run, StopsAtABreakpointWhereItGoesOnByItself) {
    const auto Sim = Simulate(".IMPORT\nkernel32.dll:lstrlenA\n.DATA\nt db \"abc\",0\n.CODE\n" // 1-5
                              "        push offset t\n"                                          // 6
                              "        call lstrlenA\n"                                          // 7
                              "@a:\n"                                                             // 8
                              "        inc ebx\n"                                                // 9
                              "        jmp @a\n");                                               // 10
    Sim->Machine.SetBreakpoint(AddressOfLine(Sim->Machine, 9), true);
    ASSERT_EQ(Sim->Machine.Run().Reason, TStopReason::Breakpoint);
    EXPECT_EQ(Sim->Line(), 9);
    EXPECT_EQ(Sim->Machine.Registers[Reg::EAX], 3u);
    EXPECT_EQ(Sim->Machine.Registers[Reg::EBX], 0u);
    // The loop's block is two statements: a budget of two is spent in front of the breakpoint.
    TRunLimits Limits;
    Limits.Steps = 2;
    ASSERT_EQ(Sim->Machine.Run(Limits).Reason, TStopReason::Budget);
    EXPECT_EQ(Sim->Line(), 9);
    Limits.GoesOn = true;
    EXPECT_EQ(Sim->Machine.Run(Limits).Reason, TStopReason::Breakpoint);
    EXPECT_EQ(Sim->Line(), 9);
    EXPECT_EQ(Sim->Machine.Registers[Reg::EBX], 1u);
}

TEST(Run, AfterStepsStopsAtARefusedStatementAndAtTheEnd) {
    const auto Sim = SimulateEntries("0;1:90;2:90;3:FA;4:40"); // nop, nop, cli, inc eax
    EXPECT_EQ(Sim->Machine.Step().Reason, TStopReason::Stepped);
    const TStop Refused = Sim->Machine.Run();
    EXPECT_EQ(Refused.Reason, TStopReason::Fault);
    EXPECT_EQ(Refused.Message, "Privilegierte Befehle unter Windows nicht zulässig.");
    EXPECT_EQ(Sim->Machine.CurrentStatement(), 3);
    Sim->Machine.SkipFaultingStatement();
    EXPECT_EQ(Sim->Machine.Run().Reason, TStopReason::Ended);
    EXPECT_EQ(Sim->Machine.Registers[Reg::EAX], 1u);
}

TEST(Run, AStepBudgetStopsAnEndlessLoop) {
    const auto Sim = Simulate(".CODE\n@a:\n        inc eax\n        jmp @a\n");
    TRunLimits Limits;
    Limits.Steps = 1000;
    EXPECT_EQ(Sim->Machine.Run(Limits).Reason, TStopReason::Budget);
    EXPECT_NEAR(Sim->Machine.Registers[Reg::EAX], 500u, 2u);
    EXPECT_GE(Sim->Machine.CurrentStatement(), 1);
}

// The window runs in slices of a time: each ends at a statement, and the next goes on from there.
TEST(Run, ATimeLimitStopsAnEndlessLoopAtAStatement) {
    const auto Sim = Simulate(".CODE\n@a:\n        inc eax\n        jmp @a\n");
    TRunLimits Limits;
    Limits.Time = std::chrono::milliseconds(20);
    ASSERT_EQ(Sim->Machine.Run(Limits).Reason, TStopReason::Budget);
    const std::uint32_t FirstSlice = Sim->Machine.Registers[Reg::EAX];
    EXPECT_GT(FirstSlice, 0u);
    EXPECT_GE(Sim->Machine.CurrentStatement(), 1);
    Limits.GoesOn = true;
    ASSERT_EQ(Sim->Machine.Run(Limits).Reason, TStopReason::Budget);
    EXPECT_GT(Sim->Machine.Registers[Reg::EAX], FirstSlice);
    EXPECT_GE(Sim->Machine.CurrentStatement(), 1);
}

TEST(Run, APauseFromAnotherThreadStopsAtAStatement) {
    const auto Sim = Simulate(".CODE\n@a:\n        inc eax\n        jmp @a\n");
    std::thread Pauser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Sim->Machine.RequestPause();
    });
    const TStop Stop = Sim->Machine.Run();
    Pauser.join();
    EXPECT_EQ(Stop.Reason, TStopReason::Paused);
    EXPECT_GT(Sim->Machine.Registers[Reg::EAX], 1000u);
    EXPECT_GE(Sim->Machine.CurrentStatement(), 1);
}

TEST(Run, StepOverRunsTheWholeCallEvenWithNestedCalls) {
    const auto Sim = Simulate(Procedures);
    Sim->Machine.Step(); // mov ecx, 3
    EXPECT_EQ(Sim->Line(), 7);
    EXPECT_EQ(Sim->Machine.StepOver().Reason, TStopReason::Stepped);
    EXPECT_EQ(Sim->Line(), 8);
    EXPECT_EQ(Sim->Machine.Registers[Reg::EAX], 1u);
    EXPECT_EQ(Sim->Machine.Registers[Reg::EBX], 1u);
    EXPECT_EQ(Sim->Machine.Registers[Reg::ESP], TDebugger::StackBase);
    const TStop LoopStep = Sim->Machine.StepOver(); // loop: a single step
    EXPECT_EQ(LoopStep.Reason, TStopReason::Stepped) << LoopStep.Message;
    EXPECT_EQ(Sim->Line(), 7);
}

TEST(Run, StepOverStopsAtABreakpointInside) {
    const auto Sim = Simulate(Procedures);
    Sim->Machine.Step();
    Sim->Machine.SetBreakpoint(AddressOfLine(Sim->Machine, 16), true);
    EXPECT_EQ(Sim->Machine.StepOver().Reason, TStopReason::Breakpoint);
    EXPECT_EQ(Sim->Line(), 16);
}

TEST(Run, StepOutReturnsToTheCaller) {
    const auto Sim = Simulate(Procedures);
    Sim->Machine.SetBreakpoint(AddressOfLine(Sim->Machine, 16), true);
    Sim->Machine.Run();
    Sim->Machine.SetBreakpoint(AddressOfLine(Sim->Machine, 16), false);
    EXPECT_EQ(Sim->Machine.StepOut().Reason, TStopReason::Stepped);
    EXPECT_EQ(Sim->Line(), 14);
    EXPECT_EQ(Sim->Machine.StepOut().Reason, TStopReason::Stepped);
    EXPECT_EQ(Sim->Line(), 8);
}

// Also a function the simulation carries out itself shows a box: the run stops in front of it too.
TEST(Run, StopsBeforeEveryApiCallButExitProcess) {
    const auto Sim = Simulate(".IMPORT\nuser32.dll:MessageBoxA\nkernel32.dll:lstrlenA\nkernel32.dll:ExitProcess\n"
                              ".DATA\nt db \"abc\",0\n.CODE\n"
                              "        push offset t\n        call lstrlenA\n        mov eax, [MessageBoxA]\n"
                              "        push 0\n        push offset t\n        push offset t\n        push 0\n"
                              "        call eax\n        push 0\n        call ExitProcess\n");
    TRunLimits Limits;
    Limits.StopAtApiCalls = true;
    Limits.Steps = 100;
    ASSERT_EQ(Sim->Machine.Run(Limits).Reason, TStopReason::ApiCall);
    EXPECT_TRUE(Sim->Dialogs.Messages.empty());
    // The next run carries lstrlenA out and stops at the call through a register, recognised all the
    // same once EAX holds the slot's target.
    ASSERT_EQ(Sim->Machine.Run(Limits).Reason, TStopReason::ApiCall);
    ASSERT_EQ(Sim->Dialogs.Messages.size(), 1u);
    EXPECT_EQ(Sim->Dialogs.Messages[0].rfind("API-Aufruf von 'lstrlenA'", 0), 0u);
    Sim->Dialogs.Answers = {std::optional<std::string>("1")};
    EXPECT_EQ(Sim->Machine.Run(Limits).Reason, TStopReason::Ended);
}

TEST(Run, ACallThroughARegisterReachesTheApi) {
    const auto Sim = Simulate(".IMPORT\nuser32.dll:MessageBoxA\n.DATA\nt db \"abc\",0\n.CODE\n"
                              "        mov ebx, [MessageBoxA]\n        push 0\n        push offset t\n"
                              "        push offset t\n        push 0\n        call ebx\n        nop\n");
    Sim->Dialogs.Answers = {std::optional<std::string>("6")};
    TRunLimits Limits;
    Limits.StopAtApiCalls = true;
    ASSERT_EQ(Sim->Machine.Run(Limits).Reason, TStopReason::ApiCall);
    EXPECT_TRUE(Sim->Dialogs.Messages.empty());
    EXPECT_EQ(Sim->Machine.Step().Reason, TStopReason::Stepped);
    EXPECT_EQ(Sim->Machine.Registers[Reg::EAX], 6u);
    EXPECT_EQ(Sim->Machine.Registers[Reg::ESP], TDebugger::StackBase);
    EXPECT_EQ(Sim->Line(), 12);
    ASSERT_EQ(Sim->Dialogs.Messages.size(), 1u);
    EXPECT_EQ(Sim->Dialogs.Messages[0].rfind("API-Aufruf von 'MessageBoxA'", 0), 0u);
}

} // namespace
