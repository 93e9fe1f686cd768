// The simulation window's pages of watched expressions and active procedures.
#include "IdeFixture.h"

#include "ide/Appearance.h"
#include "ide/CodeEdit.h"
#include "ide/EditorWindow.h"
#include "ide/InspectionViews.h"
#include "ide/SimulationWindow.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

namespace {

// Line numbers (from 0) matter to the tests below.
const QString Program = QStringLiteral(".IMPORT\n"                    // 0
                                       "kernel32.dll:ExitProcess\n"   // 1
                                       ".DATA\n"                      // 2
                                       "werte dd 10, 20, 30\n"        // 3
                                       ".CODE\n"                      // 4
                                       "        mov ecx, 1\n"         // 5
                                       "        push 7\n"             // 6
                                       "        call @proc\n"         // 7
                                       "        push 0\n"             // 8
                                       "        call ExitProcess\n"   // 9
                                       "@proc:\n"                     // 10
                                       "        push ebp\n"           // 11
                                       "        mov ebp, esp\n"       // 12
                                       "        inc ecx\n"            // 13
                                       "        pop ebp\n"            // 14
                                       "        ret 4\n");            // 15

class InspectionTest : public IdeTest {
protected:
    TEditorWindow* Editor = nullptr;

    TSimulationWindow& StartSimulation() {
        Editor = OpenSource("watch.omb", Program);
        TriggerAndWait(Main->Step);
        ProcessEvents();
        if (!Main->SimulationWindow())
            throw std::runtime_error("no simulation");
        return *Main->SimulationWindow();
    }
    TSimulationWindow& Simulation() const { return *Main->SimulationWindow(); }
    void StepTimes(int Count) {
        for (int I = 0; I < Count; ++I)
            TriggerAndWait(Main->Step);
        ProcessEvents();
    }
    void Show(QWidget* Page) { Simulation().Pages->setCurrentWidget(Page); }
    void AddWatch(const QString& Expression) {
        Simulation().Watches->eExpression->setText(Expression);
        QTest::keyClick(Simulation().Watches->eExpression, Qt::Key_Return);
    }
    QString WatchValue(int Row) const { return Simulation().Watches->Table->item(Row, 1)->text(); }
};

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
    EXPECT_EQ(Window.CallStack->item(0, 1)->text(), QStringLiteral("8"));
    EXPECT_EQ(Window.CallStack->item(0, 2)->text(), QStringLiteral("0000.0007"));
    const QRect Cell = Window.CallStack->visualItemRect(Window.CallStack->item(0, 0));
    QTest::mouseClick(Window.CallStack->viewport(), Qt::LeftButton, {}, Cell.center());
    const QTextCursor Caret = Editor->Memo->textCursor();
    EXPECT_EQ(Caret.blockNumber(), 7);
    EXPECT_FALSE(Caret.hasSelection());
    StepTimes(3); // inc ecx, pop ebp, ret 4
    EXPECT_EQ(Window.CallStack->rowCount(), 0);
}

} // namespace
