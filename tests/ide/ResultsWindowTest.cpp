// The compiler results window: the error list leading to the source lines,
// the log page and the summary line.
#include "IdeFixture.h"

#include "ide/CodeEdit.h"
#include "ide/EditorWindow.h"
#include "ide/FindBar.h"
#include "ide/LogView.h"
#include "ide/ResultsWindow.h"

#include <QClipboard>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QToolTip>

namespace {

const QString Erroneous = QStringLiteral("  LEN EQU 4   ; vor .CODE\n"
                                         ".CODE\n"
                                         "        nop\n"
                                         "        mov eax, bogus   ; falsch\n"
                                         "        add ebx, nirgends\n"
                                         "        sub ecx, unbekannt // auch\n");

} // namespace

TEST_F(IdeTest, CompilingShowsTheErrorsAndAClickPutsTheCaretAtTheirStatement) {
    TEditorWindow* Editor = OpenSource("fehler.omb", Erroneous);
    TriggerAndWait(Main->Compile);
    TResultsWindow* Compiler = Main->ResultsWindowOf(*Editor);
    ASSERT_NE(Compiler, nullptr);
    EXPECT_EQ(Compiler->windowTitle(), "Compiler-Ergebnisse [" + Editor->FileName() + "]");
    EXPECT_EQ(Compiler->PageControl->tabText(0), "Compiler-Meldungen");
    EXPECT_EQ(Compiler->PageControl->tabText(1), "Compiler-Logbuch");
    EXPECT_EQ(Compiler->PageControl->tabPosition(), QTabWidget::South);
    EXPECT_EQ(Compiler->PageControl->currentIndex(), 0);

    // The three entries are the unknown operands bogus, nirgends and unbekannt; the list text
    // starts with the line number and ": ".
    ASSERT_EQ(Compiler->ListBox->count(), 3);
    // Line numbers count from 1, as the margin shows them.
    EXPECT_TRUE(Compiler->ListBox->item(0)->text().startsWith("4: "));
    EXPECT_TRUE(Compiler->ListBox->item(2)->text().startsWith("6: "));
    EXPECT_EQ(Compiler->StatusBar->currentMessage(),
              "'fehler.omb' konnte nicht compiliert werden (3 Fehler).");

    QListWidgetItem* Item = Compiler->ListBox->item(1);
    // Scrolling first keeps the item's rectangle inside the viewport, so the click lands on it.
    Compiler->ListBox->scrollToItem(Item);
    QTest::mouseClick(Compiler->ListBox->viewport(), Qt::LeftButton, {},
                      Compiler->ListBox->visualItemRect(Item).center());
    const QTextCursor Cursor = Editor->Memo->textCursor();
    EXPECT_FALSE(Cursor.hasSelection());
    EXPECT_EQ(Cursor.blockNumber(), 4);
    EXPECT_EQ(Cursor.positionInBlock(), 8);
    // What the user types next goes into the editor, in front of the statement, which stays.
    EXPECT_EQ(Main->MdiArea->activeSubWindow(), Editor);
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(Editor->Memo));
    // The typed "x" lands in front of "add" and the statement follows it; undo then restores the
    // line for the checks below.
    QTest::keyClicks(Editor->Memo, "x");
    EXPECT_EQ(Editor->Memo->document()->findBlockByNumber(4).text(), "        xadd ebx, nirgends");
    Editor->Memo->undo();

    // Enter on a message does the same.
    Activate(Compiler);
    Item = Compiler->ListBox->item(2);
    Compiler->ListBox->setCurrentItem(Item);
    emit Compiler->ListBox->itemActivated(Item);
    EXPECT_EQ(Editor->Memo->textCursor().blockNumber(), 5);
    EXPECT_EQ(Editor->Memo->textCursor().positionInBlock(), 8);
    EXPECT_EQ(Main->MdiArea->activeSubWindow(), Editor);
}

// A clean compile leaves the list empty and shows a success line; the log starts with a header
// naming the file and ends with "EOF".
TEST_F(IdeTest, ASuccessfulCompileShowsTheLogAndTheFileName) {
    TEditorWindow* Editor = OpenSource("gut.omb", ".CODE\n  nop\n");
    TriggerAndWait(Main->Compile);
    TResultsWindow* Compiler = Main->ResultsWindowOf(*Editor);
    ASSERT_NE(Compiler, nullptr);
    EXPECT_EQ(Compiler->ListBox->count(), 0);
    EXPECT_EQ(Compiler->StatusBar->currentMessage(), "'gut.omb' erfolgreich compiliert (keine Fehler).");
    const QString Log = Compiler->Memo->Text();
    EXPECT_TRUE(Log.startsWith("Compiler-Logbericht zu '" + Editor->FileName() + "'")) << Log.toStdString();
    EXPECT_TRUE(Log.endsWith("EOF"));
    EXPECT_TRUE(Log.contains("\nCode-Sektion beginnt in Zeile 1"));

    // The compiler window is not an editor: the editing commands go off while it is active; Compile, Run
    // and Step apply to its file.
    Activate(Compiler);
    // With the results window active, Compile and Step stay enabled for its file while FileSave
    // goes off.
    EXPECT_TRUE(Main->Compile->isEnabled());
    EXPECT_FALSE(Main->FileSave->isEnabled());
    EXPECT_TRUE(Main->Step->isEnabled());
    Activate(Editor);
    EXPECT_TRUE(Main->Compile->isEnabled());
}

// A second compile of the same editor reuses its results window and clears the old errors; the
// area still holds just the editor and that one window.
TEST_F(IdeTest, ALaterCompileReplacesTheResultInTheSameWindow) {
    TEditorWindow* Editor = OpenSource("a.omb", Erroneous);
    TriggerAndWait(Main->Compile);
    TResultsWindow* Compiler = Main->ResultsWindowOf(*Editor);
    Editor->Memo->setPlainText(".CODE\n  nop\n");
    Activate(Editor);
    TriggerAndWait(Main->Compile);
    EXPECT_EQ(Main->ResultsWindowOf(*Editor), Compiler);
    EXPECT_EQ(Compiler->ListBox->count(), 0);
    EXPECT_EQ(Children().size(), 2);
}

TEST_F(IdeTest, ErrorsAreMarkedAtTheirLinesWithTheirMessagesAndTheMessagesComeToTheFront) {
    TEditorWindow* Editor = OpenSource("a.omb", Erroneous);
    TriggerAndWait(Main->Compile);
    TResultsWindow* Compiler = Main->ResultsWindowOf(*Editor);
    // The log page is shown before recompiling, so the check below proves that a compile brings
    // the messages page back to the front.
    Compiler->PageControl->setCurrentIndex(1);
    Activate(Editor);
    TriggerAndWait(Main->Compile);
    EXPECT_EQ(Compiler->PageControl->currentIndex(), 0);

    // Marks count lines from 0, so 3, 4 and 5 belong to the list entries "4:", "5:" and "6:".
    const QList<TCodeEdit::TErrorMark> Marks = Editor->Memo->ErrorMarks();
    ASSERT_EQ(Marks.size(), 3);
    QList<int> Lines;
    for (const TCodeEdit::TErrorMark& Mark : Marks)
        Lines.append(Mark.Line);
    EXPECT_EQ(Lines, QList<int>({3, 4, 5}));
    EXPECT_EQ(Compiler->ListBox->item(0)->text(), "4: " + Marks[0].Message);
    EXPECT_EQ(Editor->Memo->ErrorAt(4), Marks[1].Message);
    EXPECT_TRUE(Editor->Memo->ErrorAt(2).isEmpty());
    // The wavy underline covers the faulty line and carries the message as tool tip.
    const QList<QTextEdit::ExtraSelection> Selections = Editor->Memo->extraSelections();
    // Finds the wavy underline on block 3; its selection covers the whole line, trailing comment
    // included.
    const auto Underline = std::find_if(Selections.begin(), Selections.end(), [](const auto& Selection) {
        return Selection.format.underlineStyle() == QTextCharFormat::WaveUnderline &&
               Selection.cursor.blockNumber() == 3;
    });
    ASSERT_NE(Underline, Selections.end());
    EXPECT_EQ(Underline->cursor.selectedText(), "        mov eax, bogus   ; falsch");
    EXPECT_EQ(Underline->format.toolTip(), Marks[0].Message);
    // Resting the mouse on the wavy line shows the message; on a sound line, none.
    const auto ToolTipAt = [Editor](int Line) {
        const QTextBlock Block = Editor->Memo->document()->findBlockByNumber(Line);
        QTextCursor Inside(Block);
        Inside.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 10);
        const QPoint Place = Editor->Memo->cursorRect(Inside).center();
        QHelpEvent Help(QEvent::ToolTip, Place, Editor->Memo->viewport()->mapToGlobal(Place));
        QApplication::sendEvent(Editor->Memo->viewport(), &Help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(ToolTipAt(2), QString());
    EXPECT_EQ(ToolTipAt(3), Marks[0].Message);

    // A line inserted above moves the marks with their lines; a clean compile removes them.
    QTextCursor Top(Editor->Memo->document());
    // A line break at the very top shifts every line down by one, so the first mark moves from 3
    // to 4.
    Top.insertText("\n");
    EXPECT_EQ(Editor->Memo->ErrorMarks()[0].Line, 4);
    // The corrected text compiles without errors, which is expected to remove all marks.
    Editor->Memo->setPlainText(".CODE\n  nop\n");
    TriggerAndWait(Main->Compile);
    EXPECT_TRUE(Editor->Memo->ErrorMarks().isEmpty());
}

// A click on the first row and a shift-click on the second select two log rows, and EditCopy
// copies them joined by "\n".
TEST_F(IdeTest, TheLogPageShowsTheResultsLinesAndCopiesTheSelectedOnes) {
    TEditorWindow* Editor = OpenSource("gut.omb", ".CODE\n  nop\n  nop\n");
    TriggerAndWait(Main->Compile);
    TResultsWindow* Compiler = Main->ResultsWindowOf(*Editor);
    Compiler->PageControl->setCurrentIndex(1);
    ProcessEvents();
    TLogView& Log = *Compiler->Memo;
    ASSERT_GT(Log.LineCount(), 4);
    EXPECT_TRUE(Log.Line(0).startsWith("Compiler-Logbericht zu '"));
    EXPECT_EQ(Log.Line(Log.LineCount() - 1), "EOF");
    // Rows are one line spacing high: y = Row / 2 lies in the first row and Row + Row / 2 in the
    // second, at x = 5 near the left edge.
    const int Row = Log.fontMetrics().lineSpacing();
    QTest::mouseClick(Log.viewport(), Qt::LeftButton, {}, QPoint(5, Row / 2));
    QTest::mouseClick(Log.viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(5, Row + Row / 2));
    // The log gets focus so that EditCopy copies from the log and not from the editor.
    Log.setFocus();
    Main->EditCopy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), Log.Line(0) + "\n" + Log.Line(1));
}

TEST_F(IdeTest, TheLogShowsEachLineOnceAndStrgFFindsInIt) {
    TEditorWindow* Editor = OpenSource("gut.omb", ".DATA\n  x dd 1\n.CODE\n  nop\n  nop\n");
    TriggerAndWait(Main->Compile);
    TResultsWindow* Compiler = Main->ResultsWindowOf(*Editor);
    Activate(Compiler);
    Compiler->PageControl->setCurrentIndex(1);
    ProcessEvents();
    TLogView& Log = *Compiler->Memo;
    // A section header begins with a line break: it is an empty row and a row of its own.
    int Header = -1;
    // Every row must be free of CR and LF; the row starting the code section's header is
    // remembered.
    for (int Row = 0; Row < Log.LineCount(); ++Row) {
        EXPECT_FALSE(Log.Line(Row).contains(QLatin1Char('\r')) || Log.Line(Row).contains(QLatin1Char('\n')));
        if (Log.Line(Row).startsWith("Code-Sektion beginnt in Zeile"))
            Header = Row;
    }
    // Header must be above 0 so that the row Header - 1 exists.
    ASSERT_GT(Header, 0);
    EXPECT_EQ(Log.Line(Header - 1).trimmed(), "");

    Log.setFocus();
    // Ctrl+F on the log is expected to open the log's own find bar and put the focus in its search
    // field.
    QTest::keyClick(&Log, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(Compiler->LogFindBar->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), Compiler->LogFindBar->eFind);
    // The lower-case search finds "Code-Sektion ...", so the search is expected to ignore case,
    // and the found row is selected as a whole.
    QTest::keyClicks(Compiler->LogFindBar->eFind, "code-sektion");
    QTest::keyClick(Compiler->LogFindBar->eFind, Qt::Key_Return);
    EXPECT_EQ(Log.SelectedText(), Log.Line(Header));
    // A failed search returns false, names the text in lStatus and leaves the previous selection
    // as it was.
    Compiler->LogFindBar->eFind->setText("gibt es nicht");
    EXPECT_FALSE(Compiler->LogFindBar->FindNext());
    EXPECT_EQ(Compiler->LogFindBar->lStatus->text(), "„gibt es nicht“ nicht gefunden.");
    EXPECT_EQ(Log.SelectedText(), Log.Line(Header));
}

// In StackingOrder the last window is topmost, so a higher index means above; activating an editor
// raises its results window over those of other files.
TEST_F(IdeTest, AnActivatedEditorBringsItsResultsAboveThoseOfOtherFilesAndCompilesFromThem) {
    TEditorWindow* First = OpenSource("a.omb", ".CODE\n  nop\n");
    TriggerAndWait(Main->Compile);
    TEditorWindow* Second = OpenSource("b.omb", ".CODE\n  nop\n");
    TriggerAndWait(Main->Compile);
    const auto Above = [this](QMdiSubWindow* Upper, QMdiSubWindow* Lower) {
        const QList<QMdiSubWindow*> Stack = Main->MdiArea->subWindowList(QMdiArea::StackingOrder);
        return Stack.indexOf(Upper) > Stack.indexOf(Lower);
    };
    Activate(First);
    EXPECT_TRUE(Above(Main->ResultsWindowOf(*First), Main->ResultsWindowOf(*Second)));
    Activate(Second);
    EXPECT_TRUE(Above(Main->ResultsWindowOf(*Second), Main->ResultsWindowOf(*First)));

    // With a results window active, Compile and Run apply to its file.
    Activate(Main->ResultsWindowOf(*First));
    EXPECT_TRUE(Main->Compile->isEnabled());
    EXPECT_TRUE(Main->Run->isEnabled());
    // With First's results window active, Compile works on First only: its window gets one error
    // and Second's stays empty.
    First->Memo->setPlainText(".CODE\n  mov eax, bogus\n");
    TriggerAndWait(Main->Compile);
    EXPECT_EQ(Main->ResultsWindowOf(*First)->ListBox->count(), 1);
    EXPECT_EQ(Main->ResultsWindowOf(*Second)->ListBox->count(), 0);
}

TEST_F(IdeTest, TheMessagesAreListedInLineOrderThoughSomeAreFoundInALaterPass) {
    // The unknown jump target is found only after the faulty statements below it.
    TEditorWindow* Editor = OpenSource("order.omb", ".CODE\n  jmp @nirgends\n  mov ebx\n  add eax,\n");
    // Though the unknown jump target is found in a later pass, the entries are sorted by line: 2,
    // 3, 4.
    TriggerAndWait(Main->Compile);
    TResultsWindow* Compiler = Main->ResultsWindowOf(*Editor);
    ASSERT_EQ(Compiler->ListBox->count(), 3);
    EXPECT_EQ(Compiler->ListBox->item(0)->text(), "2: Symbol nicht gefunden: @nirgends");
    EXPECT_EQ(Compiler->ListBox->item(1)->text(), "3: Keine entsprechende Parameter-Kombination gefunden.");
    EXPECT_EQ(Compiler->ListBox->item(2)->text(), "4: Leerer Parameter.");
}
