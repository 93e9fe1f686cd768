// The simulation window: starting with Step, the display formats and the
// colouring of changed values, the stack, the end of a program, running to
// the caret's line, and the commands while a simulation runs. The debugger
// commands (breakpoints, pause, step over and out, step back, variables,
// the return-value box) are tested in DebuggerTest.cpp.
#include "IdeFixture.h"

#include "ide/Appearance.h"
#include "ide/CodeEdit.h"
#include "ide/DebugViews.h"
#include "ide/EditorWindow.h"
#include "ide/ResultsWindow.h"
#include "ide/SimulationWindow.h"

#include "simulator/AsmDebug.h"
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <stdexcept>

namespace {

// Line numbers (from 0) matter to the tests below.
const QString Program = QStringLiteral(".IMPORT\n"                  // 0
                                       "kernel32.dll:ExitProcess\n" // 1
                                       ".DATA\n"                    // 2
                                       "msg db \"Hallo\", 0\n"      // 3
                                       ".CODE\n"                    // 4
                                       "        mov eax, 5\n"       // 5
                                       "        mov ebx, 7\n"       // 6
                                       "        push offset msg\n"  // 7
                                       "        push 1\n"           // 8
                                       "        push 2\n"           // 9
                                       "        push 3\n"           // 10
                                       "        mov ecx, 2\n"       // 11
                                       "@loop:\n"                   // 12
                                       "        dec ecx\n"          // 13
                                       "        jnz @loop\n"        // 14
                                       "        push 0\n"           // 15
                                       "        call ExitProcess\n" // 16
);

// Fixture for the simulation tests: it opens a source in an editor, starts the simulation with
// Step and reads the window's registers and the editor's caret. Line numbers used by its helpers
// and by the tests count from 0, like QTextBlock numbers.
class SimulationTest : public IdeTest {
protected:
    // Set by StartSimulation, or directly by tests that open their own source before the first
    // Step; SelectedLine and Selected read its Memo, so it must be set before they are called.
    TEditorWindow* Editor = nullptr;

    // Opens Text as sim.omb and triggers Step once. It returns the simulation window, or nullptr
    // when none opens, as for a code section without statements.
    TSimulationWindow* StartSimulation(const QString& Text = Program) {
        Editor = OpenSource("sim.omb", Text);
        // The first Step starts the simulation at the first statement without running it, so the
        // registers still hold their start values afterwards.
        TriggerAndWait(Main->Step);
        ProcessEvents();
        return Main->SimulationWindow();
    }
    TSimulationWindow* Simulation() const { return Main->SimulationWindow(); }
    // Each Step waits for its own completion before the next one is triggered, so Count steps run
    // one after another and never overlap.
    void StepTimes(int Count) {
        for (int I = 0; I < Count; ++I)
            TriggerAndWait(Main->Step);
        // Lets the window and the editor take up the last step's state before the caller reads
        // their fields.
        ProcessEvents();
    }
    // Register edits follow x86 register numbering in these tests: 0 shows EAX and 3 shows EBX, as
    // the steps over mov eax, 5 and mov ebx, 7 bear out.
    QLineEdit& Register(int Number) const { return *Simulation()->RegisterEdits[Number]; }
    // The simulation marks the current statement by selecting it in the editor, so the caret's
    // block is the line about to run, counted from 0.
    int SelectedLine() const { return Editor->Memo->textCursor().blockNumber(); }
    QString Selected() const { return Editor->Memo->textCursor().selectedText(); }
};

// The background of a stack slot's value.
QColor StackBackground(TSimulationWindow& Window, int Row) {
    // Column 1 holds a slot's value, column 0 its address with the ESP marker and column 2 its tag
    // such as "[msg]"; the background role carries the aqua mark of a changed slot.
    return Window.StackList->model()->index(Row, 1).data(Qt::BackgroundRole).value<QBrush>().color();
}

} // namespace

TEST_F(SimulationTest, StepStartsTheSimulationAtTheFirstStatement) {
    TSimulationWindow* Window = StartSimulation();
    ASSERT_NE(Window, nullptr);
    EXPECT_EQ(Window->windowTitle(), "Simulation");
    EXPECT_EQ(Main->MdiArea->activeSubWindow(), Window);
    EXPECT_FALSE(Main->ResultsWindowOf(*Editor)->isMinimized()) << "it stays in its place below the editor";
    EXPECT_TRUE(Editor->Memo->isReadOnly());
    EXPECT_EQ(Window->CurrentIndex(), 1);
    // B8 is x86's mov eax, imm32, followed by 5 as four little-endian bytes.
    EXPECT_EQ(Window->eCode->text(), "B805000000");
    EXPECT_EQ(EditBackground(*Window->eCode), Aqua);
    EXPECT_EQ(SelectedLine(), 5);
    EXPECT_EQ(Selected(), "mov eax, 5");
    EXPECT_EQ(Register(0).text(), "0000.0000") << "nothing has run yet";
    EXPECT_EQ(Window->FlagEdits[7]->text(), "1") << "IF";
    EXPECT_EQ(Window->FlagEdits[0]->text(), "0") << "CF";
    EXPECT_EQ(Window->StackList->model()->rowCount(), 0);
    EXPECT_EQ(Window->StackList->toolTip(), "leer");
    EXPECT_TRUE(Register(0).toolTip().startsWith("Akkumulator")) << Register(0).toolTip().toStdString();
    EXPECT_TRUE(Window->FlagEdits[1]->toolTip().startsWith("Hilfsübertragsflag"));
    EXPECT_EQ(Window->eEIP->text(), "0040.1000");
    EXPECT_EQ(Window->eAssembly->text(), "mov eax, 5");
}

// One step changes only EAX, so it alone turns aqua. The next step changes EBX and EAX returns to
// white, because the colouring compares only with the state before the latest step.
TEST_F(SimulationTest, ChangedRegistersTurnAquaAndTheOthersWhite) {
    StartSimulation();
    StepTimes(1);
    EXPECT_EQ(Register(0).text(), "0000.0005");
    EXPECT_EQ(EditBackground(Register(0)), Aqua);
    EXPECT_EQ(EditBackground(Register(3)), White);
    EXPECT_EQ(SelectedLine(), 6);
    StepTimes(1);
    EXPECT_EQ(Register(3).text(), "0000.0007");
    EXPECT_EQ(EditBackground(Register(3)), Aqua);
    EXPECT_EQ(EditBackground(Register(0)), White);
    // The 32-bit value is shown as two groups of four hex digits joined by a dot.
    EXPECT_EQ(TSimulationWindow::FormatRegister(0x12AB34CD), "12AB.34CD");
}

TEST_F(SimulationTest, TheStackShowsTagsTopFirstWithItsSizeAsHint) {
    TSimulationWindow* Window = StartSimulation();
    const auto Cell = [&](int Row, int Column) {
        return Window->StackList->model()->index(Row, Column).data().toString();
    };
    StepTimes(2);
    EXPECT_EQ(Window->eParam->text(), "msg");
    const std::uint32_t Msg = Window->Machine().SymbolValue("msg");
    EXPECT_EQ(Window->eAssembly->text(), QStringLiteral("push 0x%1").arg(Msg, 0, 16));
    // This step executes the push; 68 is x86's push imm32 opcode, and the slot now on top is
    // marked aqua.
    StepTimes(1);
    EXPECT_TRUE(Window->eCode->toolTip().startsWith("Letzter Befehl:\n68"));
    EXPECT_TRUE(Window->eCode->toolTip().endsWith("????????")) << Window->eCode->toolTip().toStdString();
    EXPECT_EQ(Cell(0, 2), "[msg]");
    EXPECT_EQ(Cell(0, 1), TSimulationWindow::FormatRegister(Msg));
    // One pushed dword gives 0012.FFFC, four bytes below 0013.0000.
    EXPECT_EQ(Cell(0, 0), "ESP→ 0012.FFFC");
    EXPECT_EQ(Window->StackList->toolTip(), "1 Objekt");
    EXPECT_EQ(StackBackground(*Window, 0), Aqua);
    // Pushing 1, 2 and 3 gives four slots: 3 on top and msg's slot moved down to row 3.
    StepTimes(3);
    EXPECT_EQ(Window->StackList->toolTip(), "4 Objekte");
    EXPECT_EQ(Cell(0, 1), "0000.0003");
    EXPECT_EQ(Cell(3, 2), "[msg]");
    StepTimes(1); // mov ecx, 2 leaves the stack alone
    EXPECT_NE(StackBackground(*Window, 0), Aqua);
}

TEST_F(SimulationTest, AJumpWithoutSymbolShowsItsBytesOnly) {
    TSimulationWindow* Window = StartSimulation();
    StepTimes(9); // through jnz, which jumps back to dec
    EXPECT_EQ(SelectedLine(), 13);
    EXPECT_EQ(Window->eCode->toolTip(), "Letzter Befehl:\n75FD");
}

TEST_F(SimulationTest, TheEndStateStaysAndTheNextStepRestartsTheSameProgram) {
    TSimulationWindow* Window = StartSimulation();
    StepTimes(12); // the loop runs twice
    EXPECT_EQ(SelectedLine(), 16);
    EXPECT_EQ(Editor->Memo->ExecutionLine(), 16);
    ASSERT_TRUE(Dialogs.Messages.empty());
    // The thirteenth step executes call ExitProcess, which reports the exit code in a message box.
    StepTimes(1);
    EXPECT_EQ(Dialogs.Messages, std::vector<std::string>({"Programm beendet.\r\n\r\nExitCode: 0"}));
    ASSERT_EQ(Simulation(), Window) << "the final state stays on view";
    EXPECT_EQ(Editor->Memo->ExecutionLine(), 16) << "the arrow stays where the program ended";
    // EIP stays at the address of statement 11, the call, rather than moving past it.
    EXPECT_EQ(Window->eEIP->text(),
              TSimulationWindow::FormatRegister(Window->Machine().Statements()[11].Address));
    EXPECT_TRUE(Window->HasEnded());
    EXPECT_EQ(Window->lState->text(), "Programm beendet – ExitCode 0");
    EXPECT_EQ(Register(0).text(), "0000.0005");
    EXPECT_EQ(Register(3).text(), "0000.0007");
    // The slots are msg, 1, 2, 3 and the 0 pushed for ExitProcess: five in all.
    EXPECT_EQ(Window->StackList->model()->rowCount(), 5)
        << "the program ended at the CALL of ExitProcess, its parameter on the stack";
    EXPECT_TRUE(Editor->Memo->isReadOnly());

    // Another file becomes active; the next Step starts the simulated one afresh.
    OpenSource("anders.omb", ".CODE\n  mov eax, 9\n");
    TriggerAndWait(Main->Step);
    ProcessEvents();
    ASSERT_EQ(Simulation(), Window);
    EXPECT_FALSE(Window->HasEnded());
    EXPECT_EQ(Window->lState->text(), "");
    EXPECT_EQ(Window->CurrentIndex(), 1);
    EXPECT_EQ(Window->eCode->text(), "B805000000");
    EXPECT_EQ(Register(0).text(), "0000.0000");
    EXPECT_EQ(SelectedLine(), 5);
}

TEST_F(SimulationTest, RunningPastTheLastStatementEndsWithoutAMessage) {
    TSimulationWindow* Window = StartSimulation(".CODE\n  mov eax, 1\n  nop\n");
    // Two steps run both statements; stepping past the last one ends the program with exit code 0
    // and no dialog, unlike a call of ExitProcess.
    StepTimes(2);
    EXPECT_EQ(Simulation(), Window);
    EXPECT_EQ(Window->lState->text(), "Programm beendet – ExitCode 0");
    EXPECT_TRUE(Dialogs.Messages.empty());
    EXPECT_EQ(Register(0).text(), "0000.0001");
}

TEST_F(SimulationTest, AnEmptyCodeSectionHasAnOpenEnd) {
    // With no statement to start at, no simulation window opens and only this message is shown.
    EXPECT_EQ(StartSimulation(".CODE\n"), nullptr);
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_EQ(Dialogs.Messages[0], "Ein sehr modernes Programm.\r\nEs hat ein offenes Ende :)");
}

TEST_F(SimulationTest, ASimulationKeepsTheCommandsOnItsEditor) {
    TSimulationWindow* Window = StartSimulation();
    EXPECT_TRUE(Main->ExitDebugMode->isEnabled());
    EXPECT_TRUE(Main->ToggleWindows->isEnabled());
    EXPECT_TRUE(Main->Step->isEnabled());
    EXPECT_EQ(Main->StatusText(), "debugge...");

    // Opening another file while simulating brings the debugged editor back; Compile and Run stay
    // off while RunToCaret and Step stay on.
    TEditorWindow* Other = OpenSource("anders.omb", ".CODE\nnop\n");
    EXPECT_EQ(Main->ActiveEditor(), Editor);
    EXPECT_EQ(Main->MdiArea->activeSubWindow(), Editor) << "the debugged editor comes back";
    EXPECT_FALSE(Main->Compile->isEnabled());
    EXPECT_FALSE(Main->Run->isEnabled());
    EXPECT_TRUE(Main->RunToCaret->isEnabled());
    EXPECT_TRUE(Main->Step->isEnabled());
    (void)Other;

    // ToggleWindows swaps the active subwindow between the simulation window and its editor.
    Main->ToggleWindows->trigger();
    EXPECT_EQ(Main->MdiArea->activeSubWindow(), Window);
    Main->ToggleWindows->trigger();
    EXPECT_EQ(Main->MdiArea->activeSubWindow(), Editor);

    // Leaving debug mode closes the simulation window, makes the editor writable and clears the
    // status text.
    Main->ExitDebugMode->trigger();
    ProcessEvents();
    EXPECT_EQ(Simulation(), nullptr);
    EXPECT_FALSE(Editor->Memo->isReadOnly());
    EXPECT_EQ(Main->StatusText(), "");
}

TEST_F(SimulationTest, ResetKeepsTheSimulatedFileForTheNextStep) {
    // First is opened beforehand so that each later Step must pick sim.omb, the simulated file,
    // rather than another editor.
    TEditorWindow* First = OpenSource("a.omb", ".CODE\nnop\n");
    StartSimulation();
    ASSERT_NE(Simulation(), nullptr);
    ASSERT_TRUE(Editor->Memo->isReadOnly());
    // Typing into the shown text says why nothing happens.
    QTest::keyClicks(Editor->Memo, "x");
    EXPECT_EQ(Main->StatusText(), ReadOnlyWhileSimulating);

    // Two rounds check that the simulated file is still chosen after repeated reset and restart.
    for (int Round = 0; Round < 2; ++Round) {
        Main->ExitDebugMode->trigger();
        ProcessEvents();
        EXPECT_EQ(Main->MdiArea->activeSubWindow(), Editor);
        EXPECT_EQ(Main->ActiveEditor(), Editor);
        TriggerAndWait(Main->Step);
        ProcessEvents();
        ASSERT_NE(Simulation(), nullptr);
        EXPECT_TRUE(Editor->Memo->isReadOnly()) << "the same file is simulated again";
        EXPECT_FALSE(First->Memo->isReadOnly());
    }
}

TEST_F(SimulationTest, ClosingTheResultsWindowEndsTheSimulation) {
    StartSimulation();
    // Closing the compiler results window also closes the simulation and makes the editor writable
    // again.
    Main->ResultsWindowOf(*Editor)->close();
    ProcessEvents();
    EXPECT_EQ(Simulation(), nullptr);
    EXPECT_EQ(Main->ResultsWindowOf(*Editor), nullptr);
    EXPECT_FALSE(Editor->Memo->isReadOnly());
}

TEST_F(SimulationTest, BreakRunsToTheCaretsLine) {
    TSimulationWindow* Window = StartSimulation();
    Activate(Editor);
    Editor->Memo->setTextCursor(QTextCursor(Editor->Memo->document()->findBlockByNumber(11)));
    Main->RunToCaret->trigger();
    EXPECT_TRUE(Window->IsRunning());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Window->IsRunning(); }));
    EXPECT_EQ(Window->CurrentIndex(), 7);
    EXPECT_EQ(SelectedLine(), 11);
    EXPECT_EQ(Register(3).text(), "0000.0007");

    // A label's line runs to the statement after it; behind the last statement nothing starts.
    Editor->Memo->setTextCursor(QTextCursor(Editor->Memo->document()->findBlockByNumber(12)));
    Main->RunToCaret->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Window->IsRunning(); }));
    EXPECT_EQ(SelectedLine(), 13);
    EXPECT_EQ(Editor->Memo->ExecutionLine(), 13);
    Editor->Memo->setTextCursor(QTextCursor(Editor->Memo->document()->findBlockByNumber(17)));
    Main->RunToCaret->trigger();
    EXPECT_FALSE(Window->IsRunning());
}

TEST_F(SimulationTest, TheMarginShowsWhereABreakpointOnALabelStops) {
    Editor = OpenSource("sim.omb", Program);
    Editor->ToggleBreakpoint(12);
    TriggerAndWait(Main->Step);
    ProcessEvents();
    EXPECT_EQ(Editor->Memo->BoundBreakpoints(), QList<int>{13});
    Main->Continue->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Simulation()->IsRunning(); }));
    EXPECT_EQ(Editor->Memo->ExecutionLine(), 13);
    Main->SimulationWindow()->close();
    EXPECT_TRUE(Editor->Memo->BoundBreakpoints().isEmpty());
}

// A check's warning marks the line in the editor and stands in the list; the program runs to its end.
TEST_F(SimulationTest, AWarningMarksItsLineAndIsListed) {
    // The procedure @p changes ESI and returns without restoring it.
    Editor = OpenSource("sim.omb", QStringLiteral(".IMPORT\n"                  // 0
                                                  "kernel32.dll:ExitProcess\n" // 1
                                                  ".CODE\n"                    // 2
                                                  "        call @p\n"          // 3
                                                  "        push 0\n"           // 4
                                                  "        call ExitProcess\n" // 5
                                                  "@p:\n"                      // 6
                                                  "        mov esi, 1\n"       // 7
                                                  "        ret\n"));           // 8
    TriggerAndWait(Main->Step);
    ProcessEvents();
    Main->Continue->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Simulation()->IsRunning(); }));
    EXPECT_TRUE(Simulation()->HasEnded());
    const QString Warning = QStringLiteral(
        "Die Prozedur ab Zeile 8 hat ESI verändert (vorher 00000000h, jetzt 00000001h) und nicht wiederhergestellt.");
    EXPECT_EQ(Editor->Memo->WarningAt(8), Warning);
    EXPECT_TRUE(Editor->Memo->WarningAt(7).isEmpty());
    ASSERT_EQ(Simulation()->WarningList->count(), 1);
    EXPECT_EQ(Simulation()->WarningList->item(0)->text(), QStringLiteral("Zeile 9: ") + Warning);
    Simulation()->close();
    EXPECT_TRUE(Editor->Memo->WarningAt(8).isEmpty());
}

TEST_F(SimulationTest, AStepWaitingInAMessageBoxIsNotOvertaken) {
    TSimulationWindow* Window = StartSimulation();
    StepTimes(12);
    int IndexWhileWaiting = -2;
    // Twelve steps leave index 11, the call. The next step's ExitProcess message runs this
    // callback while that step is still in progress, so the index still reads 11, and the Step and
    // Continue issued here must not run another step.
    Dialogs.OnNextMessage = [&] {
        IndexWhileWaiting = Window->CurrentIndex();
        TriggerAndWait(Main->Step);
        Main->Continue->trigger();
        QCoreApplication::processEvents();
    };
    StepTimes(1);
    EXPECT_EQ(IndexWhileWaiting, 11);
    EXPECT_EQ(Dialogs.Messages.size(), 1u) << "the ExitProcess message only, no second step";
    EXPECT_TRUE(Window->HasEnded());
    EXPECT_FALSE(Window->IsRunning());
}

TEST_F(SimulationTest, AFailingStepStopsTheTimedRun) {
    TSimulationWindow* Window = StartSimulation();
    // The step over ExitProcess fails while its message box is open; the
    // breakpoint's line, already passed, is never reached again.
    Dialogs.OnNextMessage = [&] { throw std::runtime_error("Abbruch im Test"); };
    Window->RunToBreakpoint(5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Window->IsRunning(); }));
    ASSERT_EQ(Simulation(), Window);
    EXPECT_EQ(Dialogs.Messages.back(), "Abbruch im Test");
    EXPECT_FALSE(Window->Timer->isActive());
}

TEST_F(SimulationTest, AnApiCallShowsItsParametersAndTakesTheTypedReturnValue) {
    StartSimulation(".IMPORT\n"
                    "user32.dll:MessageBoxA\n"
                    ".DATA\n"
                    "text db \"Hallo\", 0\n"
                    ".CODE\n"
                    "        push 0\n"
                    "        push offset text\n"
                    "        push offset text\n"
                    "        push 0\n"
                    "        call MessageBoxA\n"
                    "        nop\n");
    // Answers the prompt for the call's return value; "6" becomes EAX after the call.
    Dialogs.Inputs = {std::string("6")};
    // Four pushes and the call to MessageBoxA.
    StepTimes(5);
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_TRUE(Dialogs.Messages[0].starts_with("API-Aufruf von 'MessageBoxA' mit den Parametern:"))
        << Dialogs.Messages[0];
    EXPECT_NE(Dialogs.Messages[0].find("'Hallo'"), std::string::npos);
    EXPECT_EQ(Dialogs.Prompts.size(), 1u);
    EXPECT_EQ(Register(0).text(), "0000.0006");
    EXPECT_EQ(EditBackground(Register(0)), Aqua);
    // The call removes its four parameters, leaving no slots.
    EXPECT_EQ(Simulation()->StackList->model()->rowCount(), 0)
        << "the call took its parameters off the stack";
    EXPECT_EQ(SelectedLine(), 10);
}

TEST_F(SimulationTest, TheShortcutsReachTheirCommands) {
    Editor = OpenSource("sim.omb", Program);
    Editor->Memo->setFocus();
    // Ctrl+F9 compiles, F8 steps, Ctrl+F2 ends debug mode and Ctrl+F4 closes the editor. Compiling
    // and the first F8 finish asynchronously, hence WaitForAssembly after each.
    QTest::keyClick(Editor->Memo, Qt::Key_F9, Qt::ControlModifier);
    WaitForAssembly();
    ASSERT_NE(Main->ResultsWindowOf(*Editor), nullptr);
    Activate(Editor);
    Editor->Memo->setFocus();
    QTest::keyClick(Editor->Memo, Qt::Key_F8);
    WaitForAssembly();
    ASSERT_NE(Simulation(), nullptr);
    QTest::keyClick(Editor->Memo, Qt::Key_F8);
    EXPECT_EQ(Register(0).text(), "0000.0005");
    QTest::keyClick(Editor->Memo, Qt::Key_F2, Qt::ControlModifier);
    ProcessEvents();
    EXPECT_EQ(Simulation(), nullptr);
    Activate(Editor);
    Editor->Memo->setFocus();
    QTest::keyClick(Editor->Memo, Qt::Key_F4, Qt::ControlModifier);
    ProcessEvents();
    EXPECT_TRUE(Children().isEmpty()) << "the editor and its compiler window are closed";
}

// A step reads the stack slots in view, not the whole stack: the same few for 1,000 slots as for 250,000.
TEST_F(SimulationTest, AStepReadsAsManyStackSlotsHoweverDeepTheStackIs) {
    const auto SlotsReadByAStep = [this](int Depth) {
        StartSimulation(QStringLiteral(".CODE\n"
                                       "        mov ecx, %1\n"
                                       "@push:  push ecx\n"
                                       "        loop @push\n"
                                       "        mov eax, 1\n"
                                       "        push eax\n")
                            .arg(Depth));
        Editor->ToggleBreakpoint(4);
        Main->Continue->trigger();
        // A 60-second limit leaves room for the 250,000 loop iterations of the deep run.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !Simulation()->IsRunning(); }, 60000));
        Simulation()->Pages->setCurrentWidget(Simulation()->StackList);
        ProcessEvents();
        std::vector<std::size_t> Read;
        for (int Step = 0; Step < 2; ++Step) {
            StepTimes(1);
            Read.push_back(Simulation()->StackList->Slots().RowsRead());
        }
        // Depth pushes in the loop plus push eax.
        EXPECT_EQ(static_cast<int>(Simulation()->Machine().StackDepth()), Depth + 1);
        Main->ExitDebugMode->trigger();
        Editor->close();
        ProcessEvents();
        return Read;
    };
    const std::vector<std::size_t> Shallow = SlotsReadByAStep(1000);
    const std::vector<std::size_t> Deep = SlotsReadByAStep(250000);
    EXPECT_GT(Shallow[0], 0u) << "the list was painted";
    EXPECT_LT(Shallow[0], 200u);
    // Equal counts for 1,000 and 250,000 slots show a step reads only the rows in view.
    EXPECT_EQ(Deep, Shallow);
}
