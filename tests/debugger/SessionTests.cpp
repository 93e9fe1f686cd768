// The debugging session driven as the windows and ombrixc drive it: a table of
// programs and commands, each with the statement and the state it stops at.
#include "debugger/DebugSession.h"
#include "tests/simulator/SimulatorTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Lines from 1: the cases name them.
const std::string Procedures = ".IMPORT\n"                   // 1
                               "kernel32.dll:ExitProcess\n"  // 2
                               "user32.dll:MessageBoxA\n"    // 3
                               ".DATA\n"                     // 4
                               "t db \"abc\", 0\n"           // 5
                               ".CODE\n"                     // 6
                               "        mov ecx, 3\n"        // 7
                               "@wieder:\n"                  // 8
                               "        call @eins\n"        // 9
                               "        loop @wieder\n"      // 10
                               "        push 0\n"            // 11
                               "        push offset t\n"     // 12
                               "        push offset t\n"     // 13
                               "        push 0\n"            // 14
                               "        call MessageBoxA\n"  // 15
                               "        push ebx\n"          // 16
                               "        call ExitProcess\n"  // 17
                               "@eins:\n"                    // 18
                               "        inc eax\n"           // 19
                               "        call @zwei\n"        // 20
                               "        ret\n"               // 21
                               "@zwei:\n"                    // 22
                               "\n"                          // 23
                               "        inc ebx\n"           // 24
                               "        ret\n";              // 25

// The mov eax, 7 after the faulting store shows whether going on past the fault really executes
// the rest of the program.
const std::string WriteToZero = ".CODE\n"             // 1
                                "        mov ebx, 0\n" // 2
                                "        mov [ebx], eax\n" // 3
                                "        mov eax, 7\n"; // 4

const std::string ReadFromZero = ".CODE\n        mov ebx, 0\n        mov eax, [ebx]\n";
const std::string WriteToCode = ".CODE\n        mov ebx, 401000h\n        mov [ebx], eax\n";
const std::string Division = ".CODE\n        mov ecx, 0\n        div ecx\n";
// Each round pushes EAX and then a return address, and no RET ever runs, so ESP falls 8 bytes per
// round until the stack is full.
const std::string Recursion = ".CODE\n@r:\n        push eax\n        call @r\n";
// lstrlenA is carried out by the simulation itself, which shows its result in a box.
const std::string Length = ".IMPORT\nkernel32.dll:lstrlenA\n.DATA\nt db \"abc\", 0\n.CODE\n" // 1-5
                           "        push offset t\n"                                          // 6
                           "        call lstrlenA\n"                                          // 7
                           "        mov ebx, eax\n";                                          // 8

// One program, breakpoints and a command list, with where the session must end up.
struct TSessionCase {
    const char* Name;
    const std::string* Source;
    std::vector<int> Breakpoints; // lines from 1
    // Blank-separated: step, over, out, run (Fortsetzen), to:N (to line N), back, restart.
    const char* Commands;
    int Line;          // the current statement's line afterwards, from 1
    const char* State; // bereit, api (in front of an API call), fehler, ende
    // Empty unless the case ends in a fault, and then compared with Fault()->Text.
    const char* FaultText = "";
};

const TSessionCase Cases[] = {
    {"BreakpointOnALabelStopsAtTheNextStatement", &Procedures, {8}, "run", 9, "bereit"},
    {"BreakpointOnAnEmptyLineStopsAtTheNextStatement", &Procedures, {23}, "run", 24, "bereit"},
    {"RunToALabelLine", &Procedures, {}, "to:18", 19, "bereit"},
    {"ARunStopsAtTheCallOfAnApiFunction", &Procedures, {}, "run", 15, "api"},
    {"TheNextRunCarriesTheApiCallOutAndEndsAtExitProcess", &Procedures, {}, "run run", 17, "ende"},
    {"AStepCarriesTheApiCallOut", &Procedures, {}, "run step", 16, "bereit"},
    {"ARunStopsAlsoWhereTheSimulationCarriesTheCallOutItself", &Length, {}, "run", 7, "api"},
    {"TheNextRunShowsTheResultAndGoesOn", &Length, {}, "run run", 8, "ende"},
    {"StepOverACall", &Procedures, {}, "step over", 10, "bereit"},
    {"StepOverStopsAtABreakpointInside", &Procedures, {24}, "step over", 24, "bereit"},
    {"StepOutOfTheInnerProcedure", &Procedures, {24}, "run out", 21, "bereit"},
    {"StepBackUndoesAWholeRun", &Procedures, {19}, "step run back", 9, "bereit"},
    {"StepBackFromTheEnd", &Procedures, {}, "run run back", 15, "api"},
    {"RestartGoesBackToTheFirstStatement", &Procedures, {}, "step step restart", 7, "bereit"},
    {"AStepAfterTheEndStartsAfresh", &Procedures, {}, "run run step", 7, "bereit"},
    {"AWriteToNoMemoryStops", &WriteToZero, {}, "run", 3, "fehler",
     "Schreibzugriff auf 00000000h in Zeile 3: dort liegt kein Speicher."},
    {"ARunGoesOnBehindTheFaultAndEndsPastTheLastStatement", &WriteToZero, {}, "run run", 4, "ende"},
    {"AStepGoesOnBehindTheFault", &WriteToZero, {}, "run step", 4, "bereit"},
    {"AReadFromNoMemoryStops", &ReadFromZero, {}, "step step", 3, "fehler",
     "Lesezugriff auf 00000000h in Zeile 3: dort liegt kein Speicher."},
    {"AWriteToTheCodeStops", &WriteToCode, {}, "run", 3, "fehler",
     "Schreibzugriff auf 00401000h in Zeile 3: dort darf das Programm nicht schreiben."},
    {"ADivisionByZeroStops", &Division, {}, "run", 3, "fehler",
     "Zeile 3: Division durch Null oder Überlauf bei der Division."},
    {"AnEndlessRecursionStopsWithAFullStack", &Recursion, {}, "run", 3, "fehler", "Zeile 3: Der Stack ist voll."},
};

// Each TSessionCase becomes its own instance of the test below.
class Session : public ::testing::TestWithParam<TSessionCase> {};

// The order of the checks decides overlaps: an ended session reports ende before any fault is
// looked at, and a fault wins over api.
std::string StateOf(const TDebugSession& Session) {
    if (Session.HasEnded())
        return "ende";
    if (Session.Fault())
        return "fehler";
    return Session.BeforeApiCall() ? "api" : "bereit";
}

int LineOf(const TDebugSession& Session) {
    const int Index = Session.CurrentStatement();
    return Index < 0 ? 0 : Session.Machine().Statements()[Index].Line + 1;
}

// Runs in slices, as the window does; slices of a few statements end anywhere in a loop.
void RunToItsStop(TDebugSession& Session, TRunMode Mode, int Line = -1) {
    // A refused start runs nothing and leaves the session as it was.
    if (!Session.Start(Mode, Line))
        return;
    // Slices start at 7 statements and double (7, 14, 28, …). Early stops therefore land at
    // varying points inside loops, while long runs still finish in few calls.
    for (std::uint64_t Slice = 7; Session.IsRunning(); Slice *= 2)
        Session.Resume(Slice);
}

void Perform(TDebugSession& Session, const std::string& Command) {
    if (Command == "step")
        Session.Step();
    else if (Command == "over")
        RunToItsStop(Session, TRunMode::StepOver);
    else if (Command == "out")
        RunToItsStop(Session, TRunMode::StepOut);
    else if (Command == "run")
        RunToItsStop(Session, TRunMode::Continue);
    else if (Command.starts_with("to:"))
        RunToItsStop(Session, TRunMode::ToLine, std::stoi(Command.substr(3)) - 1);
    else if (Command == "back") {
        // Every case that uses back expects the undo to succeed.
        EXPECT_TRUE(Session.StepBack());
    } else if (Command == "restart")
        Session.Restart();
    else
        FAIL() << "unknown command " << Command;
}

TEST_P(Session, StopsAtTheRightStatementInTheRightState) {
    const TSessionCase& Case = GetParam();
    TFakeDialogs Dialogs;
    TDebugSession Session(Dialogs, AssembleProgram(*Case.Source), "fall.omb");
    std::vector<int> Lines;
    // The table lists breakpoints from 1, but the session takes zero-based lines.
    for (int Line : Case.Breakpoints)
        Lines.push_back(Line - 1);
    Session.SetBreakpointLines(Lines);
    std::istringstream Commands(Case.Commands);
    // The >> operator splits Commands at blanks, one command word at a time.
    for (std::string Command; Commands >> Command;)
        Perform(Session, Command);
    EXPECT_EQ(LineOf(Session), Case.Line);
    EXPECT_EQ(StateOf(Session), Case.State);
    EXPECT_EQ(Session.Fault() ? Session.Fault()->Text : "", Case.FaultText);
    // The file name given at construction must be reported unchanged.
    EXPECT_EQ(Session.FileName(), "fall.omb");
    // EIP is at the statement shown as the current one, unless the program ran past its end.
    const int Index = Session.CurrentStatement();
    // When EIP equals CodeEnd, the program ran past its last statement, so no statement address is
    // compared.
    if (Index >= 0 && Session.Machine().Eip != Session.Machine().CodeEnd()) {
        EXPECT_EQ(Session.Machine().Eip, Session.Machine().Statements()[Index].Address);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Session, ::testing::ValuesIn(Cases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// At an API call a run and single steps show one machine state: the CALL with its parameters on the stack.
TEST(SessionState, ARunAndSingleStepsStopAtAnApiCallInTheSameState) {
    TFakeDialogs Dialogs;
    TDebugSession Run(Dialogs, AssembleProgram(Procedures), "a.omb");
    RunToItsStop(Run, TRunMode::Continue);
    TDebugSession Stepped(Dialogs, AssembleProgram(Procedures), "a.omb");
    // Steps until the current statement is call MessageBoxA, where the run above stops as api.
    while (LineOf(Stepped) != 15)
        Stepped.Step();
    EXPECT_EQ(Run.Machine().Eip, Stepped.Machine().Eip);
    EXPECT_EQ(Run.Machine().Registers, Stepped.Machine().Registers);
    // The four pushes for MessageBoxA are on the stack, so StackView shows four entries.
    EXPECT_EQ(Run.Machine().StackView().size(), 4u);
    EXPECT_EQ(Run.CalledFunction(), "MessageBoxA");
    // Stopping in front of the call shows no message box yet: neither session has carried
    // MessageBoxA out.
    EXPECT_TRUE(Dialogs.Messages.empty());
}

TEST(SessionState, AFaultIsCountedAfterTheRunWentOnBehindIt) {
    TFakeDialogs Dialogs;
    TDebugSession Session(Dialogs, AssembleProgram(WriteToZero), "a.omb");
    std::vector<std::string> Notices;
    Session.Events.Notice = [&](const std::string& Text) { Notices.push_back(Text); };
    // The first run stops at the faulting store. The second goes on behind it, runs mov eax, 7 and
    // ends.
    RunToItsStop(Session, TRunMode::Continue);
    RunToItsStop(Session, TRunMode::Continue);
    EXPECT_TRUE(Session.HasEnded());
    ASSERT_TRUE(Session.FirstFault());
    // FirstFault keeps the zero-based line of the fault after the program has ended, and going on
    // posts exactly one Notice.
    EXPECT_EQ(Session.FirstFault()->Line, 3 - 1);
    EXPECT_EQ(Session.Machine().Registers[Reg::EAX], 7u);
    EXPECT_EQ(Notices, std::vector<std::string>{
                           "Weiter hinter der fehlerhaften Anweisung in Zeile 3 (wie ombrixc sim --weiter)."});
}

TEST(SessionState, BreakpointsBindToTheNextStatement) {
    TFakeDialogs Dialogs;
    TDebugSession Session(Dialogs, AssembleProgram(Procedures), "a.omb");
    EXPECT_EQ(Session.BoundLine(7 - 1), 7 - 1);
    EXPECT_EQ(Session.BoundLine(8 - 1), 9 - 1);
    EXPECT_EQ(Session.BoundLine(22 - 1), 24 - 1);
    EXPECT_EQ(Session.BoundLine(26 - 1), std::nullopt);
}

TEST(SessionState, StepBackTakesTheOutputBack) {
    const std::string Writer = ".IMPORT\nkernel32.dll:GetStdHandle\nkernel32.dll:WriteFile\n.DATA\n"
                               "t db \"hallo\"\nn dd ?\n.CODE\n        push -11\n        call GetStdHandle\n"
                               "        push 0\n        push offset n\n        push 5\n        push offset t\n"
                               "        push eax\n        call WriteFile\n        nop\n";
    TFakeDialogs Dialogs;
    TDebugSession Session(Dialogs, AssembleProgram(Writer), "a.omb");
    int TakenBack = 0;
    Session.Events.OutputTakenBack = [&] { ++TakenBack; };
    // The HasEnded test ends the loop even if the program never writes anything.
    while (Session.Output().empty() && !Session.HasEnded())
        Session.Step();
    EXPECT_EQ(Session.Output(), "hallo");
    EXPECT_TRUE(Session.StepBack());
    EXPECT_EQ(Session.Output(), "");
    // One StepBack removes the whole "hallo" and raises OutputTakenBack exactly once.
    EXPECT_EQ(TakenBack, 1);
}

// The session keeps no state that grows with the stack: a deep stack steps, steps back and runs out.
TEST(SessionState, ADeepStackStepsAndStepsBack) {
    TFakeDialogs Dialogs;
    TDebugSession Session(Dialogs, AssembleProgram(Recursion), "a.omb");
    ASSERT_TRUE(Session.Start(TRunMode::Continue));
    // Recursion never ends, so after a budget of 200'000 it must still be running, and Pause stops
    // it.
    Session.Resume(200'000);
    ASSERT_TRUE(Session.IsRunning());
    Session.Pause();
    const std::uint32_t Esp = Session.Machine().Registers[Reg::ESP];
    // At least 200000 bytes of stack are in use, that is, more than 25000 rounds of 8 bytes.
    EXPECT_LT(Esp, TDebugger::StackBase - 4 * 50'000);
    Session.Step();
    Session.Step();
    // The two steps run push eax and call @r, and each takes 4 from ESP.
    EXPECT_EQ(Session.Machine().Registers[Reg::ESP], Esp - 8);
    EXPECT_TRUE(Session.StepBack());
    EXPECT_TRUE(Session.StepBack());
    EXPECT_EQ(Session.Machine().Registers[Reg::ESP], Esp);
}

} // namespace
