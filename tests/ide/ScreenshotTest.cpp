// Not a check: saves a picture of the frame with an editor, its compiler
// results and the simulation window, for the documentation. Run it with
//   OMBRIX_SCREENSHOT=file.png ide_tests --gtest_also_run_disabled_tests --gtest_filter='*Screenshot*'
#include "IdeFixture.h"

#include "ide/EditorWindow.h"
#include "ide/ResultsWindow.h"
#include "ide/SimulationWindow.h"

#include <QFile>
#include <QMdiArea>
#include <QTabWidget>
#include <QTextBlock>

TEST_F(IdeTest, DISABLED_Screenshot) {
    const QString Target = qEnvironmentVariable("OMBRIX_SCREENSHOT");
    ASSERT_FALSE(Target.isEmpty()) << "OMBRIX_SCREENSHOT names the picture to write";
    QFile Example(QStringLiteral(OMBRIX_SOURCE_DIR "/examples/hallo.omb"));
    ASSERT_TRUE(Example.open(QIODevice::ReadOnly));
    Main->resize(1024, 640);
    TEditorWindow* Editor = OpenSource("hallo.omb", QString::fromUtf8(Example.readAll()));
    TriggerAndWait(Main->Step);
    for (int I = 0; I < 3; ++I)
        TriggerAndWait(Main->Step);
    TResultsWindow* Compiler = Main->ResultsWindowOf(*Editor);
    ASSERT_NE(Compiler, nullptr);
    ASSERT_NE(Main->SimulationWindow(), nullptr);
    Compiler->showNormal();
    Compiler->PageControl->setCurrentIndex(1);
    Editor->setGeometry(0, 0, 560, 330);
    Compiler->setGeometry(0, 330, 820, 230);
    Main->SimulationWindow()->move(Main->MdiArea->width() - Main->SimulationWindow()->width() - 20, 10);
    BringToFront(Main->SimulationWindow());
    ProcessEvents();
    EXPECT_TRUE(Main->grab().save(Target));
}

// Not a check either: the editor with a compile error marked at its line, for the README and the help page.
//   OMBRIX_SCREENSHOT=file.png ide_tests --gtest_also_run_disabled_tests --gtest_filter='*EditorScreenshot*'
TEST_F(IdeTest, DISABLED_EditorScreenshot) {
    const QString Target = qEnvironmentVariable("OMBRIX_SCREENSHOT");
    ASSERT_FALSE(Target.isEmpty()) << "OMBRIX_SCREENSHOT names the picture to write";
    QFile Example(QStringLiteral(OMBRIX_SOURCE_DIR "/examples/hallo.omb"));
    ASSERT_TRUE(Example.open(QIODevice::ReadOnly));
    Main->resize(1024, 640);
    QString Text = QString::fromUtf8(Example.readAll());
    Text.replace(QStringLiteral("push offset Gruss"), QStringLiteral("push offset Grus "));
    TEditorWindow* Editor = OpenSource("hallo.omb", Text);
    Editor->ToggleBreakpoint(16);
    TriggerAndWait(Main->Compile);
    ProcessEvents();
    Editor->Memo->setTextCursor(QTextCursor(Editor->Memo->document()->findBlockByNumber(13)));
    ProcessEvents();
    EXPECT_TRUE(Main->grab().save(Target));
}
