// The assembly runs on a worker thread: the window stays usable, the result
// belongs to the text as it was when the command was chosen, and closing the
// editor meanwhile drops the result.
#include "IdeFixture.h"

#include "ide/Assembly.h"
#include "ide/CodeEdit.h"
#include "ide/EditorWindow.h"
#include "ide/ResultsWindow.h"
#include "ide/SimulationWindow.h"

#include <QFileInfo>
#include <QListWidget>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTextBlock>
#include <QThreadPool>

namespace {

const QString Erroneous = QStringLiteral(".CODE\n"               // 0
                                         "        nop\n"         // 1
                                         "        mov eax, x1\n" // 2
                                         "        nop\n"         // 3
                                         "        mov eax, x2\n" // 4
                                         "        ret\n");       // 5

// Inserts at the start of the 0-based block, so text ending in a line break pushes that line down.
void InsertAt(TEditorWindow& Editor, int Line, const QString& Text) {
    QTextCursor Cursor(Editor.Memo->document()->findBlockByNumber(Line));
    Cursor.insertText(Text);
}

// Collects the 0-based line of each error mark, in the order ErrorMarks returns them.
QList<int> MarkedLines(const TEditorWindow& Editor) {
    QList<int> Lines;
    for (const TCodeEdit::TErrorMark& Mark : Editor.Memo->ErrorMarks())
        Lines.append(Mark.Line);
    return Lines;
}

// Collects the text of every entry in the results list, from top to bottom.
QStringList ListedMessages(const TResultsWindow& Compiler) {
    QStringList Texts;
    for (int I = 0; I < Compiler.ListBox->count(); ++I)
        Texts.append(Compiler.ListBox->item(I)->text());
    return Texts;
}

} // namespace

TEST_F(IdeTest, TheWindowStaysUsableWhileTheAssemblyRunsAndShowsTheResultWhenItIsThere) {
    TEditorWindow* Editor = OpenSource("fehler.omb", Erroneous);
    // Triggering returns before the worker finishes, so the checks below see the busy state.
    Main->Compile->trigger();
    // The result comes through the event loop, so it cannot be there yet.
    EXPECT_TRUE(Main->IsBusy());
    EXPECT_EQ(Main->StatusText(), "compiliere...");
    for (QAction* Command : {Main->Compile, Main->Run, Main->Step})
        EXPECT_FALSE(Command->isEnabled()) << Command->objectName().toStdString();
    EXPECT_TRUE(Main->FileSave->isEnabled()) << "the editor commands stay";
    EXPECT_FALSE(Editor->Memo->isReadOnly());

    // The spy can be made after the trigger because the result arrives only when the event loop
    // runs inside wait.
    QSignalSpy Shown(Main.get(), &TMainFrame::AssemblyShown);
    ASSERT_TRUE(Shown.wait(60000));
    EXPECT_FALSE(Main->IsBusy());
    ASSERT_NE(Main->ResultsWindowOf(*Editor), nullptr);
    EXPECT_EQ(MarkedLines(*Editor), (QList<int>{2, 4}));
    // The count in the status line matches the two marks found above.
    EXPECT_EQ(Main->StatusText(), "'fehler.omb' konnte nicht compiliert werden (2 Fehler).");
    for (QAction* Command : {Main->Compile, Main->Run, Main->Step})
        EXPECT_TRUE(Command->isEnabled()) << Command->objectName().toStdString();
}

TEST_F(IdeTest, AnEditDuringTheAssemblyMarksOnlyTheLinesThatStillHoldWhatWasAssembled) {
    TEditorWindow* Editor = OpenSource("fehler.omb", Erroneous);
    Main->Compile->trigger();
    // Two lines inserted at the top shift every assembled line down by two.
    InsertAt(*Editor, 0, "; zwei neue\n; Zeilen\n");
    InsertAt(*Editor, 4, "; "); // line 2 of the assembled text, now 4: its error is commented out
    WaitForAssembly();

    TResultsWindow* Compiler = Main->ResultsWindowOf(*Editor);
    ASSERT_NE(Compiler, nullptr);
    EXPECT_EQ(MarkedLines(*Editor), QList<int>{6}) << "the untouched faulty line moved down by two";
    const QStringList Listed = ListedMessages(*Compiler);
    ASSERT_EQ(Listed.size(), 2);
    // Messages use 1-based numbers. The changed line keeps its assembled number 3 with a note, and
    // the untouched one shows its current number 7, that is block 6 plus one.
    EXPECT_TRUE(Listed[0].startsWith("3 (inzwischen geändert): ")) << Listed[0].toStdString();
    EXPECT_TRUE(Listed[1].startsWith("7: ")) << Listed[1].toStdString();
    EXPECT_EQ(Main->StatusText(),
              "'fehler.omb' konnte nicht compiliert werden (2 Fehler). Der Quelltext wurde "
              "während des Compilierens geändert.");
    // A click on the moved message leads to where the line is now.
    Compiler->ListBox->setCurrentRow(1);
    emit Compiler->ListBox->itemActivated(Compiler->ListBox->item(1));
    EXPECT_EQ(Editor->Memo->textCursor().blockNumber(), 6);
}

TEST_F(IdeTest, ClosingTheEditorWhileItsTextIsAssembledDropsTheResult) {
    // Each command gets a fresh editor that is closed while its assembly runs.
    for (QAction* Command : {Main->Compile, Main->Run, Main->Step}) {
        TEditorWindow* Editor = OpenSource("prog.omb", ".CODE\n        ret\n");
        Command->trigger();
        ASSERT_TRUE(Main->IsBusy());
        Editor->close();
        ProcessEvents();
        WaitForAssembly();
        // A dropped result opens no windows, starts no program, shows no message and leaves the
        // status line empty.
        EXPECT_TRUE(Children().isEmpty()) << Command->objectName().toStdString();
        EXPECT_TRUE(StartedPrograms.empty());
        EXPECT_TRUE(Dialogs.Messages.empty());
        EXPECT_EQ(Main->StatusText(), "");
        EXPECT_FALSE(Main->Compile->isEnabled()) << "no editor is left";
    }
}

TEST_F(IdeTest, ClosingTheProgramWhileAnAssemblyRunsLetsItEndOnItsCopy) {
    OpenSource("prog.omb", Erroneous);
    Main->Compile->trigger();
    // Destroying the main frame mid-assembly must let the worker finish. The log file is the
    // proof.
    Main.reset();
    ProcessEvents();
    // The first waitForDone lets the worker end, and the second ProcessEvents delivers whatever it
    // posted afterwards.
    QThreadPool::globalInstance()->waitForDone();
    ProcessEvents();
    EXPECT_TRUE(QFileInfo::exists(Folder.filePath("prog.log"))) << "the assembly ended and wrote its log";
}

TEST_F(IdeTest, TheSimulationStartsOnTheTextAsItIsWhenTheAssemblyEnds) {
    TEditorWindow* Editor = OpenSource("sim.omb", ".CODE\n        mov eax, 5\n        ret\n");
    // The statement is inserted after Step was chosen but before the assembly ends.
    Main->Step->trigger();
    InsertAt(*Editor, 1, "        mov eax, 7\n");
    WaitForAssembly();
    ASSERT_NE(Main->SimulationWindow(), nullptr);
    EXPECT_EQ(Main->StatusText(), "debugge...");
    Main->Step->trigger();
    // One step must execute the inserted "mov eax, 7" rather than the original "mov eax, 5".
    EXPECT_EQ(Main->SimulationWindow()->Machine().Registers[0], 7u) << "the inserted statement ran first";
}

TEST_F(IdeTest, RunBuildsTheTextAsItWasWhenRunWasChosen) {
    TEditorWindow* Editor = OpenSource("prog.omb", ".IMPORT\nkernel32.dll:ExitProcess\n.CODE\n"
                                                   "        push 0\n        call ExitProcess\n");
    Main->Run->trigger();
    // The text is replaced after Run was chosen. No error dialog appears and prog.exe starts, so
    // the build used the text as it was when Run was chosen.
    Type(*Editor, ".CODE\n        mov eax, bogus\n");
    WaitForAssembly();
    EXPECT_TRUE(Dialogs.Messages.empty());
    ASSERT_EQ(StartedPrograms.size(), 1u);
    EXPECT_TRUE(StartedPrograms[0].last().endsWith("prog.exe"));
}

// TLineMap::Between maps each assembled line to its current index. Lines before and after the
// differing stretch map by offset, lines inside it map to nullopt, and the index one past the end
// maps to the current line count.
TEST(LineMapTest, MapsTheLinesAroundTheEditedStretch) {
    const TSourceLines Assembled = {"a", "b", "c", "d"};
    struct TCase {
        const char* Title;
        TSourceLines Now;
        std::vector<std::optional<int>> Expected; // for the assembled lines 0..4 (4: behind the end)
    };
    const TCase Cases[] = {
        {"Unchanged", {"a", "b", "c", "d"}, {0, 1, 2, 3, 4}},
        {"LineInserted", {"a", "x", "b", "c", "d"}, {0, 2, 3, 4, 5}},
        {"LineDeleted", {"a", "c", "d"}, {0, std::nullopt, 1, 2, 3}},
        {"LineChanged", {"a", "B", "c", "d"}, {0, std::nullopt, 2, 3, 4}},
        {"Appended", {"a", "b", "c", "d", "e"}, {0, 1, 2, 3, 5}},
        {"AllReplaced", {"x"}, {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1}},
    };
    for (const TCase& Case : Cases) {
        const TLineMap Map = TLineMap::Between(Assembled, Case.Now);
        // Unchanged must be true exactly when both texts are equal.
        EXPECT_EQ(Map.Unchanged(), Case.Now == Assembled) << Case.Title;
        for (int Line = 0; Line < 5; ++Line)
            EXPECT_EQ(Map.Now(Line), Case.Expected[Line]) << Case.Title << " line " << Line;
    }
}
