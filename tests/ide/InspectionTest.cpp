// The simulation window's pages of watched expressions and active procedures, and values typed into the
// register, flag, memory and variable views while the program is paused.
#include "IdeFixture.h"

#include "ide/Appearance.h"
#include "ide/CodeEdit.h"
#include "ide/EditorWindow.h"
#include "ide/InspectionViews.h"
#include "ide/SettingsDialog.h"
#include "ide/SimulationWindow.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <variant>

namespace {

// Line numbers (from 0) matter to the tests below.
const QString Program = QStringLiteral(".IMPORT\n"                    // 0
                                       "kernel32.dll:ExitProcess\n"   // 1
                                       ".DATA\n"                      // 2
                                       "werte dd 10, 20, 30\n"        // 3
                                       "gruss db \"Hallo\", 0\n"      // 4
                                       ".CODE\n"                      // 5
                                       "        mov ecx, 1\n"         // 6
                                       "        push 7\n"             // 7
                                       "        call @proc\n"         // 8
                                       "        push 0\n"             // 9
                                       "        call ExitProcess\n"   // 10
                                       "@proc:\n"                     // 11
                                       "        push ebp\n"           // 12
                                       "        mov ebp, esp\n"       // 13
                                       "        inc ecx\n"            // 14
                                       "        pop ebp\n"            // 15
                                       "        ret 4\n");            // 16

// Adds helpers for driving the simulation window. Editor keeps the opened editor so tests can
// check its caret or close it.
class InspectionTest : public IdeTest {
protected:
    TEditorWindow* Editor = nullptr;

    // The first Step assembles the program and opens the simulation window without running an
    // instruction: watches still see ecx as 0 afterwards. A missing window throws, and Google Test
    // reports the exception as a failure.
    TSimulationWindow& StartSimulation(const QString& Text = Program) {
        Editor = OpenSource("watch.omb", Text);
        TriggerAndWait(Main->Step);
        ProcessEvents();
        if (!Main->SimulationWindow())
            throw std::runtime_error("no simulation");
        return *Main->SimulationWindow();
    }
    // Assumes a simulation window exists.
    TSimulationWindow& Simulation() const { return *Main->SimulationWindow(); }
    // Each step waits until it has finished; one last pass of events then lets the views refresh.
    void StepTimes(int Count) {
        for (int I = 0; I < Count; ++I)
            TriggerAndWait(Main->Step);
        ProcessEvents();
    }
    void Show(QWidget* Page) { Simulation().Pages->setCurrentWidget(Page); }
    void AddWatch(const QString& Expression) {
        Simulation().Watches->eExpression->setText(Expression);
        // Return in the expression field adds the watch as the next row, so row numbers follow the
        // order of AddWatch calls.
        QTest::keyClick(Simulation().Watches->eExpression, Qt::Key_Return);
    }
    QString WatchValue(int Row) const { return Simulation().Watches->Table->item(Row, 1)->text(); }
    // Focus and select-all make the typed text replace the old value, and Return commits it.
    static void TypeInto(QLineEdit& Edit, const QString& Text) {
        Edit.setFocus();
        Edit.selectAll();
        QTest::keyClicks(&Edit, Text);
        QTest::keyClick(&Edit, Qt::Key_Return);
    }
    dByteArray Memory(const std::string& Variable, std::uint32_t Size) const {
        const TDebugger& Machine = Simulation().Machine();
        // DataAddress is dereferenced without a check, so Variable must exist. An unreadable range
        // yields an empty array, which makes the comparison fail.
        return Machine.ReadMemory(*Machine.DataAddress(Variable), Size).value_or(dByteArray());
    }
};

struct TTypedCase {
    const char* Text;
    int Size;
    TNumberBase Base;
    // Holds either the expected value or the exact refusal message.
    std::variant<std::uint32_t, const char*> Expected;
};

// With ecx at 0, werte[ecx*4] reads 10, shown as 0000.000A. After mov ecx, 1 it reads 20
// (0000.0014), and the cell turns Aqua because its value changed. [nirgends] names no variable, so
// it shows text rather than a hex value. The Signed base shows the same 20 in decimal.
TEST_F(InspectionTest, AWatchIsReadAtEachStopInTheChosenBaseAndABadOneSaysWhy) {
    TSimulationWindow& Window = StartSimulation();
    Show(Window.Watches);
    AddWatch(QStringLiteral("werte[ecx*4]"));
    AddWatch(QStringLiteral("ecx"));
    AddWatch(QStringLiteral("[nirgends]"));
    EXPECT_EQ(WatchValue(0), QStringLiteral("0000.000A"));
    StepTimes(1); // mov ecx, 1
    EXPECT_EQ(WatchValue(0), QStringLiteral("0000.0014"));
    EXPECT_EQ(Window.Watches->Table->item(0, 1)->background().color(), QColor(Aqua));
    EXPECT_EQ(WatchValue(1), QStringLiteral("0000.0001"));
    EXPECT_FALSE(WatchValue(2).isEmpty());
    EXPECT_FALSE(WatchValue(2).startsWith(QStringLiteral("0000")));
    Window.SetNumberBase(TNumberBase::Signed);
    EXPECT_EQ(WatchValue(0), QStringLiteral("20"));
}

// A watch is not re-read while its page is hidden; showing the page reads it again.
TEST_F(InspectionTest, AHiddenWatchWaitsUntilItsPageIsShown) {
    TSimulationWindow& Window = StartSimulation();
    Show(Window.Watches);
    AddWatch(QStringLiteral("ecx"));
    const QString Before = WatchValue(0);
    Show(Window.Output);
    StepTimes(1);
    EXPECT_EQ(WatchValue(0), Before);
    Show(Window.Watches);
    EXPECT_EQ(WatchValue(0), QStringLiteral("0000.0001"));
}

// The watch list follows the file. Reopening watch.omb brings back only [esp] because eax was
// removed, while other.omb starts with no watches. The watches are added here without showing
// their page.
TEST_F(InspectionTest, WatchesAreKeptPerFileAndComeBackWithIt) {
    TSimulationWindow& Window = StartSimulation();
    AddWatch(QStringLiteral("[esp]"));
    AddWatch(QStringLiteral("eax"));
    Window.Watches->RemoveExpression(1);
    Window.close();
    ProcessEvents();
    Editor->close();
    ProcessEvents();
    EXPECT_EQ(StartSimulation().Watches->Expressions(), QStringList{QStringLiteral("[esp]")});
    Simulation().close();
    ProcessEvents();
    OpenSource("other.omb", Program);
    TriggerAndWait(Main->Step);
    ProcessEvents();
    EXPECT_TRUE(Simulation().Watches->Expressions().isEmpty());
}

TEST_F(InspectionTest, TheCallStackNamesTheProcedureAndAClickPutsTheCaretOnTheCallingLine) {
    TSimulationWindow& Window = StartSimulation();
    Show(Window.CallStack);
    EXPECT_EQ(Window.CallStack->rowCount(), 0);
    StepTimes(5); // into @proc, past its frame's set-up
    ASSERT_EQ(Window.CallStack->rowCount(), 1);
    EXPECT_EQ(Window.CallStack->item(0, 0)->text(), QStringLiteral("@proc"));
    EXPECT_EQ(Window.CallStack->item(0, 1)->text(), QStringLiteral("9"));
    EXPECT_EQ(Window.CallStack->item(0, 2)->text(), QStringLiteral("0000.0007"));
    const QRect Cell = Window.CallStack->visualItemRect(Window.CallStack->item(0, 0));
    QTest::mouseClick(Window.CallStack->viewport(), Qt::LeftButton, {}, Cell.center());
    const QTextCursor Caret = Editor->Memo->textCursor();
    EXPECT_EQ(Caret.blockNumber(), 8);
    EXPECT_FALSE(Caret.hasSelection());
    StepTimes(3); // inc ecx, pop ebp, ret 4
    EXPECT_EQ(Window.CallStack->rowCount(), 0);
}

// @p changes EBX and returns without restoring it, so a run gives exactly one warning. The
// settings dialog is only counted, never executed, so the test unticks its box directly. The next
// run gives no warning, the box stays off when the dialog is reopened, and the other checks stay
// on.
TEST_F(InspectionTest, ACheckSwitchedOffInTheSettingsWarnsNoMore) {
    const QString Changing = QStringLiteral(".CODE\n"
                                            "        call @p\n"
                                            "        jmp @aus\n"
                                            "@p:\n"
                                            "        mov ebx, 1\n"
                                            "        ret\n"
                                            "@aus:\n");
    const auto WarningsOfARun = [&] {
        TSimulationWindow& Window = StartSimulation(Changing);
        Main->Continue->trigger();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Window.IsRunning(); }));
        const int Count = Window.WarningList->count();
        Window.close();
        ProcessEvents();
        return Count;
    };
    EXPECT_EQ(WarningsOfARun(), 1);
    Main->Settings->trigger();
    EXPECT_EQ(Dialogs.ModalDialogs, 1);
    ASSERT_EQ(Main->SettingsDialog->CheckBoxes.size(), AllChecks.size());
    QCheckBox& Saved = *Main->SettingsDialog->CheckBoxes.at(TCheck::SavedRegisters);
    EXPECT_TRUE(Saved.isChecked());
    EXPECT_EQ(Saved.text(), QStringLiteral("eine Prozedur EBX, ESI, EDI oder EBP verändert und nicht wiederherstellt"));
    Saved.setChecked(false);
    EXPECT_EQ(WarningsOfARun(), 0);
    Main->Settings->trigger();
    EXPECT_FALSE(Main->SettingsDialog->CheckBoxes.at(TCheck::SavedRegisters)->isChecked());
    EXPECT_TRUE(Main->SettingsDialog->CheckBoxes.at(TCheck::StackAtReturn)->isChecked());
}

// Dotted hex, 0x and a trailing h are read as hex whatever the base, while bare digits follow the
// base. A negative value is stored in the size's two's complement: -128 in one byte is 0x80.
// "123456789" read as hex needs nine hex digits, more than 32 bits.
TEST(TypedNumbers, AreReadInTheFormsTheViewsShowAndMustFitTheirSize) {
    const TTypedCase Cases[] = {
        {"0000.0010", 4, TNumberBase::Signed, 16u},
        {"10", 4, TNumberBase::Hex, 16u},
        {"10", 4, TNumberBase::Unsigned, 10u},
        {"0x10", 4, TNumberBase::Unsigned, 16u},
        {"10h", 4, TNumberBase::Signed, 16u},
        {"-1", 4, TNumberBase::Hex, 0xFFFFFFFFu},
        {"4294967295", 4, TNumberBase::Unsigned, 0xFFFFFFFFu},
        {"FF", 1, TNumberBase::Hex, 0xFFu},
        {"-128", 1, TNumberBase::Signed, 0x80u},
        {"-1", 2, TNumberBase::Signed, 0xFFFFu},
        {"256", 1, TNumberBase::Unsigned, "'256' passt nicht in ein Byte."},
        {"-32769", 2, TNumberBase::Signed, "'-32769' passt nicht in ein Wort."},
        {"123456789", 4, TNumberBase::Hex, "'123456789' passt nicht in 32 Bit."},
        {"zehn", 4, TNumberBase::Hex,
         "'zehn' ist keine Zahl. Eine Zahl beginnt mit einer Ziffer (hexadezimal z. B. 0FFh)."},
    };
    for (const TTypedCase& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        const auto Value = ParseTypedNumber(QString::fromUtf8(Case.Text), Case.Size, Case.Base);
        // std::get throws if the result is of the other kind, which fails the case.
        if (const auto* Number = std::get_if<std::uint32_t>(&Case.Expected))
            EXPECT_EQ(std::get<std::uint32_t>(Value), *Number);
        else
            EXPECT_EQ(std::get<QString>(Value), QString::fromUtf8(std::get<const char*>(Case.Expected)));
    }
}

// A typed value counts as one undoable step. StepBack undoes the steps in reverse order: first the
// ZF flag, then register 0, whose view shows 0000.0000 again.
TEST_F(InspectionTest, ATypedRegisterIsOneStepThatStepBackUndoes) {
    TSimulationWindow& Window = StartSimulation();
    const std::size_t Steps = Window.StepsToUndo();
    TypeInto(*Window.RegisterEdits[0], QStringLiteral("0x10"));
    EXPECT_EQ(Window.Machine().Registers[0], 0x10u);
    EXPECT_EQ(Window.RegisterEdits[0]->text(), QStringLiteral("0000.0010"));
    EXPECT_EQ(Window.RegisterEdits[0]->palette().color(QPalette::Base), QColor(Aqua));
    EXPECT_EQ(Window.StepsToUndo(), Steps + 1);
    TypeInto(*Window.FlagEdits[2], QStringLiteral("1")); // ZF
    EXPECT_NE(Window.Machine().Flags & Flag::ZF, 0u);
    EXPECT_TRUE(Window.StepBack());
    EXPECT_EQ(Window.Machine().Flags & Flag::ZF, 0u);
    EXPECT_TRUE(Window.StepBack());
    EXPECT_EQ(Window.Machine().Registers[0], 0u);
    EXPECT_EQ(Window.RegisterEdits[0]->text(), QStringLiteral("0000.0000"));
    EXPECT_TRUE(Dialogs.Messages.empty());
}

// Each refused value brings its own message and leaves the view showing the old value. A flag
// accepts only 0 or 1, and IF cannot be changed at all.
TEST_F(InspectionTest, ARefusedValueSaysWhyAndTheViewShowsTheOldOne) {
    TSimulationWindow& Window = StartSimulation();
    TypeInto(*Window.RegisterEdits[0], QStringLiteral("zehn"));
    TypeInto(*Window.FlagEdits[2], QStringLiteral("2"));
    TypeInto(*Window.FlagEdits[7], QStringLiteral("0")); // IF
    ASSERT_EQ(Dialogs.Messages.size(), 3u);
    EXPECT_EQ(Dialogs.Messages[0], "'zehn' ist keine Zahl. Eine Zahl beginnt mit einer Ziffer (hexadezimal z. B. 0FFh).");
    EXPECT_EQ(Dialogs.Messages[1], "'2' ist kein Wert eines Flags: ein Flag ist 0 oder 1.");
    EXPECT_EQ(Dialogs.Messages[2], "IF kann ein Anwendungsprogramm nicht ändern.");
    EXPECT_EQ(Window.RegisterEdits[0]->text(), QStringLiteral("0000.0000"));
    EXPECT_EQ(Window.FlagEdits[2]->text(), QStringLiteral("0"));
    EXPECT_EQ(Window.Machine().Registers[0], 0u);
}

// The endless jmp keeps the program running, so the typed value is refused. Pause comes only after
// the attempt.
TEST_F(InspectionTest, NoValueChangesWhileTheProgramRuns) {
    TSimulationWindow& Window = StartSimulation(QStringLiteral(".CODE\n@ewig:\n        jmp @ewig\n"));
    Main->Continue->trigger();
    ASSERT_TRUE(Window.IsRunning());
    TypeInto(*Window.RegisterEdits[0], QStringLiteral("5"));
    Window.Pause();
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_EQ(Dialogs.Messages[0], "Das Programm läuft: Werte lassen sich nur ändern, solange es angehalten ist.");
    EXPECT_EQ(Window.Machine().Registers[0], 0u);
}

// Nine steps reach call ExitProcess, and the tenth step shows a message box. The value typed into
// EBX while that box waits is refused as a second message, because the step has not ended.
TEST_F(InspectionTest, NoValueChangesWhileAStepWaitsInABox) {
    TSimulationWindow& Window = StartSimulation();
    StepTimes(9); // in front of call ExitProcess
    Dialogs.OnNextMessage = [&] { TypeInto(*Window.RegisterEdits[Reg::EBX], QStringLiteral("5")); };
    StepTimes(1);
    ASSERT_EQ(Dialogs.Messages.size(), 2u);
    EXPECT_EQ(Dialogs.Messages[1], "Das Programm läuft: Werte lassen sich nur ändern, solange es angehalten ist.");
    EXPECT_EQ(Window.Machine().Registers[Reg::EBX], 0u);
}

// Column 3 writes element by element: "1, -2" sets the first two dwords (-2 as FE FF FF FF) and 30
// stays. The expected gruss bytes show the quoted text, with its escape, written with a zero after
// it while the rest of gruss keeps its old bytes. Too many elements or too long a text are refused
// with a message. In the memory view, cell (0, 2) is the byte after werte's first one, and
// StepBack undoes that edit.
TEST_F(InspectionTest, VariablesAndMemoryTakeTypedValues) {
    TSimulationWindow& Window = StartSimulation();
    Window.Variables->item(0, 3)->setText(QStringLiteral("1, -2"));
    EXPECT_EQ(Memory("werte", 12), (dByteArray{1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 30, 0, 0, 0}));
    Window.Variables->item(1, 3)->setText(QStringLiteral("\"Hi\\n\"  48 61 6C 6C 6F"));
    EXPECT_EQ(Memory("gruss", 6), (dByteArray{'H', 'i', '\n', 0, 'o', 0}));
    Window.Variables->item(0, 3)->setText(QStringLiteral("1, 2, 3, 4"));
    Window.Variables->item(1, 3)->setText(QStringLiteral("\"Hallo Welt\""));
    EXPECT_EQ(Dialogs.Messages, (std::vector<std::string>{"werte hat nur 3 Elemente.",
                                                          "Der Text ist länger als gruss (6 Bytes)."}));
    Show(Window.Memory);
    Window.Memory->eAddress->setText(QStringLiteral("werte"));
    QTest::keyClick(Window.Memory->eAddress, Qt::Key_Return);
    Window.Memory->Table->item(0, 2)->setText(QStringLiteral("7F"));
    EXPECT_EQ(Memory("werte", 2), (dByteArray{1, 0x7F}));
    EXPECT_TRUE(Window.Memory->ByteChanged(0, 1));
    EXPECT_TRUE(Window.StepBack());
    EXPECT_EQ(Memory("werte", 2), (dByteArray{1, 0}));
}

} // namespace
