// The source editor's text control: the margin with line numbers and
// breakpoints, marks that follow their lines, the keys that edit, zoom, and
// the text that is saved and assembled exactly as typed.
#include "IdeFixture.h"

#include "ide/CodeEdit.h"
#include "ide/EditorWindow.h"
#include "ide/FindBar.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

namespace {

// Lines are joined without a trailing break, so the document has exactly Count blocks.
QString NumberedLines(int Count) {
    QStringList Lines;
    for (int I = 0; I < Count; ++I)
        Lines.append(QStringLiteral("        nop ; %1").arg(I));
    return Lines.join(QLatin1Char('\n'));
}

// The vertical middle of a line in the margin's coordinates.
int MarginY(TCodeEdit& Edit, int Line) {
    // Also leaves the caret on that line. The caret rect is in viewport coordinates, and the tests
    // use its y as the margin's y.
    const QTextBlock Block = Edit.document()->findBlockByNumber(Line);
    Edit.setTextCursor(QTextCursor(Block));
    Edit.ensureCursorVisible();
    return Edit.cursorRect().center().y();
}

} // namespace

TEST_F(IdeTest, TheMarginNumbersTheLinesFromOneAndGrowsWithTheirCount) {
    // With 999 lines every line number fits in three digits.
    TEditorWindow* Editor = OpenSource("a.omb", NumberedLines(999));
    TCodeEdit& Edit = *Editor->Memo;
    const int Narrow = Edit.MarginWidth();
    // The viewport starts exactly one margin width inside the contents, so the margin's room is
    // reserved beside the text.
    EXPECT_EQ(Edit.viewport()->x() - Edit.contentsRect().left(), Narrow);
    EXPECT_EQ(Edit.LineAt(MarginY(Edit, 0)), 0);
    EXPECT_EQ(Edit.LineAt(MarginY(Edit, 500)), 500);
    Edit.appendPlainText("nop");
    // Appending "nop" with appendPlainText adds block 1000 as a new line.
    EXPECT_GT(Edit.MarginWidth(), Narrow) << "line 1000 needs a fourth digit";
    EXPECT_EQ(Edit.viewport()->x() - Edit.contentsRect().left(), Edit.MarginWidth());
}

TEST_F(IdeTest, BreakpointsToggleByMarginClickAndKeyAndFollowTheirLines) {
    TEditorWindow* Editor = OpenSource("a.omb", NumberedLines(20));
    TCodeEdit& Edit = *Editor->Memo;
    QSignalSpy Changes(Editor, &TEditorWindow::BreakpointsChanged);
    // x = 4 lies inside the margin, whatever its width.
    QTest::mouseClick(Edit.MarginWidget(), Qt::LeftButton, {}, QPoint(4, MarginY(Edit, 3)));
    QTest::mouseClick(Edit.MarginWidget(), Qt::LeftButton, {}, QPoint(4, MarginY(Edit, 10)));
    Edit.setTextCursor(QTextCursor(Edit.document()->findBlockByNumber(15)));
    ASSERT_TRUE(Main->ToggleBreakpoint->isEnabled());
    Main->ToggleBreakpoint->trigger();
    // Two margin clicks and the command each add one breakpoint and emit one change.
    EXPECT_EQ(Editor->BreakpointLines(), QList<int>({3, 10, 15}));
    EXPECT_EQ(Changes.count(), 3);

    // Two lines inserted above line 3 and one deleted between 3 and 10.
    QTextCursor Cursor(Edit.document()->findBlockByNumber(1));
    // Two lines inserted at the start of block 1 shift 3, 10 and 15 to 5, 12 and 17.
    Cursor.insertText("mov eax, 1\nmov ebx, 2\n");
    EXPECT_EQ(Editor->BreakpointLines(), QList<int>({5, 12, 17}));
    Cursor = QTextCursor(Edit.document()->findBlockByNumber(7));
    // BlockUnderCursor takes in the line break before block 7, so removing it deletes one whole
    // line between 5 and 12.
    Cursor.select(QTextCursor::BlockUnderCursor);
    Cursor.removeSelectedText();
    EXPECT_EQ(Editor->BreakpointLines(), QList<int>({5, 11, 16}));
    // Enter at the start of a marked line moves the mark down with the line's text.
    Cursor = QTextCursor(Edit.document()->findBlockByNumber(5));
    // The cursor sits at the start of marked block 5, so the break pushes that line and its mark
    // to 6. Each of the three moving edits emitted once, which gives six changes.
    Cursor.insertText("\n");
    EXPECT_EQ(Editor->BreakpointLines(), QList<int>({6, 12, 17}));
    EXPECT_EQ(Changes.count(), 6);

    // A click on a marked line removes its mark; a typed character in a line moves nothing.
    QTest::mouseClick(Edit.MarginWidget(), Qt::LeftButton, {}, QPoint(4, MarginY(Edit, 12)));
    // The caret is now at the start of block 6. The typed character moves no mark, so only the
    // click counts, giving seven changes.
    Cursor.insertText("x");
    EXPECT_EQ(Editor->BreakpointLines(), QList<int>({6, 17}));
    EXPECT_EQ(Changes.count(), 7);
}

TEST_F(IdeTest, ADeletedMarkedLineLeavesOneBreakpointOnItsNeighbour) {
    TEditorWindow* Editor = OpenSource("a.omb", NumberedLines(6));
    Editor->ToggleBreakpoint(2);
    Editor->ToggleBreakpoint(3);
    QTextCursor Cursor(Editor->Memo->document()->findBlockByNumber(2));
    Cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    Cursor.removeSelectedText(); // line 2 joins line 3
    // The merged line keeps a single mark.
    EXPECT_EQ(Editor->BreakpointLines(), QList<int>({2}));
    Editor->ToggleBreakpoint(2);
    EXPECT_TRUE(Editor->BreakpointLines().isEmpty());
    // A line beyond the end is ignored.
    Editor->ToggleBreakpoint(99);
    EXPECT_TRUE(Editor->BreakpointLines().isEmpty());
}

TEST_F(IdeTest, TheExecutionArrowFollowsItsLine) {
    TEditorWindow* Editor = OpenSource("a.omb", NumberedLines(6));
    Editor->Memo->SetExecutionLine(4);
    // A break inserted at the very start moves the arrow from 4 to 5.
    QTextCursor(Editor->Memo->document()).insertText("\n");
    EXPECT_EQ(Editor->Memo->ExecutionLine(), 5);
    // Passing -1 clears the arrow.
    Editor->Memo->SetExecutionLine(-1);
    EXPECT_EQ(Editor->Memo->ExecutionLine(), -1);
}

// ---- Keys ----

struct TKeyCase {
    const char* Title;
    const char* Before; // "|" is the caret, "[...]" a selection
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    const char* After; // "|" is the caret
};

// Makes gtest print only the case title for a parameter.
void PrintTo(const TKeyCase& Case, std::ostream* Out) {
    *Out << Case.Title;
}

// Combines the IDE fixture with a parameter, so each key case gets a fresh editor.
class EditKeyTest : public IdeTest, public ::testing::WithParamInterface<TKeyCase> {};

TEST_P(EditKeyTest, EditsAsExpected) {
    const TKeyCase& Case = GetParam();
    TEditorWindow* Editor = OpenSource("a.omb", "");
    QString Text = QString::fromUtf8(Case.Before);
    // With '[' present the case describes a selection; otherwise '|' marks the caret.
    const qsizetype SelectionStart = Text.indexOf(QLatin1Char('['));
    QTextCursor Cursor(Editor->Memo->document());
    if (SelectionStart >= 0) {
        // The minus one offsets the removed '['. In "[nop\nnop]" the ']' at index 8 becomes
        // position 7, the end of the text.
        const qsizetype SelectionEnd = Text.indexOf(QLatin1Char(']')) - 1;
        Text.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        Editor->Memo->setPlainText(Text);
        Cursor.setPosition(static_cast<int>(SelectionStart));
        Cursor.setPosition(static_cast<int>(SelectionEnd), QTextCursor::KeepAnchor);
    } else {
        const qsizetype Caret = Text.indexOf(QLatin1Char('|'));
        Editor->Memo->setPlainText(Text.remove(QLatin1Char('|')));
        Cursor.setPosition(static_cast<int>(Caret));
    }
    Editor->Memo->setTextCursor(Cursor);
    QTest::keyClick(Editor->Memo, Case.Key, Case.Modifiers);
    QString After = Editor->Memo->toPlainText();
    // The caret after the key press is written back as '|' so it can be compared with After.
    After.insert(Editor->Memo->textCursor().position(), QLatin1Char('|'));
    EXPECT_EQ(After, QString::fromUtf8(Case.After));
}

// Tab stops are 8 columns apart. "mov" at column 3 gets five blanks. In "\tab" the tab reaches
// column 8, so the caret at column 10 gets six blanks up to 16. Enter copies only the indent left
// of the caret, and Shift+Tab removes up to one stop of indent from each line.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditKeyTest,
    ::testing::Values(
        TKeyCase{"EnterKeepsTheIndent",
                 "        mov eax, 1|",
                 Qt::Key_Return,
                 {},
                 "        mov eax, 1\n        |"},
        TKeyCase{"EnterKeepsATabIndent", "\tnop|", Qt::Key_Return, {}, "\tnop\n\t|"},
        TKeyCase{
            "EnterInsideTheIndentTakesOnlyWhatIsLeftOfIt", "  |  nop", Qt::Key_Return, {}, "  \n  |  nop"},
        TKeyCase{"TabGoesToTheNextStop", "mov|", Qt::Key_Tab, {}, "mov     |"},
        TKeyCase{"TabAtAStopGoesAWholeStop", "|nop", Qt::Key_Tab, {}, "        |nop"},
        TKeyCase{"TabBehindATabCharacter", "\tab|", Qt::Key_Tab, {}, "\tab      |"},
        TKeyCase{"TabIndentsSelectedLines", "[nop\nnop]", Qt::Key_Tab, {}, "        nop\n        nop|"},
        TKeyCase{"ShiftTabUnindentsSelectedLines", "[        nop\n    nop]", Qt::Key_Backtab,
                 Qt::ShiftModifier, "nop\nnop|"}),
    [](const ::testing::TestParamInfo<TKeyCase>& Info) { return std::string(Info.param.Title); });

TEST_F(IdeTest, ZoomChangesTheFontAndTheMarginAndCtrlZeroRestoresIt) {
    TEditorWindow* Editor = OpenSource("a.omb", NumberedLines(3));
    TCodeEdit& Edit = *Editor->Memo;
    const int Normal = Edit.font().pixelSize();
    const int Margin = Edit.MarginWidth();
    // An angle delta of +120 with Ctrl held is one wheel notch of zoom.
    QWheelEvent Wheel(QPointF(10, 10), Edit.viewport()->mapToGlobal(QPointF(10, 10)), {}, {0, 120},
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Edit.viewport(), &Wheel);
    EXPECT_GT(Edit.font().pixelSize(), Normal);
    EXPECT_GT(Edit.MarginWidth(), Margin);
    // Zoom(0) restores the normal size.
    Edit.Zoom(0);
    EXPECT_EQ(Edit.font().pixelSize(), Normal);
}

// ---- The text as typed ----

struct TTypedCharacter {
    const char* Title;
    char16_t Character;
};

class TypedCharacterTest : public IdeTest, public ::testing::WithParamInterface<TTypedCharacter> {};

// Characters that Qt's plain-text control would turn into blanks or line breaks stay in their line,
// byte for byte.
TEST_P(TypedCharacterTest, IsSavedAndAssembledAsTyped) {
    // The special character sits inside a comment line, between 'a' and 'b'.
    const QString Odd = QStringLiteral("; a") + QChar(GetParam().Character) + QStringLiteral("b");
    const QString Name = WriteSource("a.omb", Odd + "\n.CODE\n  nop\n");
    TEditorWindow* Editor = Main->OpenEditor(Name);
    Activate(Editor);
    // The trailing line break yields a fourth, empty line.
    EXPECT_EQ(Editor->Lines(), std::vector<std::string>({Odd.toStdString(), ".CODE", "  nop", ""}));
    EXPECT_EQ(Editor->Memo->blockCount(), 4) << "the line numbers are those of the file";
    Editor->Memo->selectAll();
    Editor->Memo->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Odd + "\n.CODE\n  nop\n")
        << "copied as it stands in the file";
    // The inserted blank marks the text as modified, so the save writes the file.
    QTextCursor(Editor->Memo->document()).insertText(" ");
    Main->FileSave->trigger();
    QFile File(Name);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    // The bytes read back must equal the typed text with the special character unchanged and LF
    // line ends.
    EXPECT_EQ(File.readAll(), (" " + Odd + "\n.CODE\n  nop\n").toUtf8()) << "an LF file stays LF";
}

INSTANTIATE_TEST_SUITE_P(Characters, TypedCharacterTest,
                         ::testing::Values(TTypedCharacter{"NoBreakSpace", 0x00A0},
                                           TTypedCharacter{"LineSeparator", 0x2028},
                                           TTypedCharacter{"ParagraphSeparator", 0x2029}),
                         [](const ::testing::TestParamInfo<TTypedCharacter>& Info) {
                             return std::string(Info.param.Title);
                         });

// ---- Find and replace, undo ----

TEST_F(IdeTest, FindGoesRoundTheTextAndReplaceAllIsOneUndoableStep) {
    TEditorWindow* Editor = OpenSource("a.omb", "mov eax, 1\nMOV ebx, 2\nnop\nmov ecx, 3\n");
    Editor->Memo->setTextCursor(QTextCursor(Editor->Memo->document()->findBlockByNumber(2)));
    Main->Find->trigger();
    ASSERT_TRUE(Editor->FindBar->isVisibleTo(Editor));
    Editor->FindBar->eFind->setText("mov");
    const auto CaretLine = [Editor] { return Editor->Memo->textCursor().blockNumber(); };
    Main->FindNext->trigger();
    EXPECT_EQ(CaretLine(), 3);
    Main->FindNext->trigger();
    EXPECT_EQ(CaretLine(), 0) << "the search goes on at the start";
    Main->FindPrevious->trigger();
    EXPECT_EQ(CaretLine(), 3);
    Editor->FindBar->cbCase->setChecked(true);
    Main->FindNext->trigger();
    Main->FindNext->trigger();
    EXPECT_EQ(CaretLine(), 3) << "MOV in line 2 differs in case";

    Editor->FindBar->eFind->setText("fehlt");
    // A failed search returns false and reports the search text in the status label.
    EXPECT_FALSE(Editor->FindBar->FindNext());
    EXPECT_EQ(Editor->FindBar->lStatus->text(), "„fehlt“ nicht gefunden.");

    Main->Replace->trigger();
    Editor->FindBar->cbCase->setChecked(false);
    Editor->FindBar->eFind->setText("mov");
    Editor->FindBar->eReplace->setText("xchg");
    // With case ignored "MOV" is replaced too, giving three replacements, and one Undo reverts all
    // three.
    EXPECT_EQ(Editor->FindBar->ReplaceAll(), 3);
    EXPECT_EQ(Editor->FindBar->lStatus->text(), "3 Stellen ersetzt.");
    EXPECT_EQ(Editor->Memo->toPlainText(), "xchg eax, 1\nxchg ebx, 2\nnop\nxchg ecx, 3\n");
    ASSERT_TRUE(Main->Undo->isEnabled());
    Main->Undo->trigger();
    EXPECT_EQ(Editor->Memo->toPlainText(), "mov eax, 1\nMOV ebx, 2\nnop\nmov ecx, 3\n");
    EXPECT_TRUE(Main->Redo->isEnabled());
    Main->Redo->trigger();
    EXPECT_EQ(Editor->Memo->toPlainText(), "xchg eax, 1\nxchg ebx, 2\nnop\nxchg ecx, 3\n");
}

TEST_F(IdeTest, StrgZInTheReplaceFieldTakesBackTheReplacementAndOtherwiseTheTyping) {
    TEditorWindow* Editor = OpenSource("a.omb", "mov eax, 1\nmov ebx, 2\n");
    Main->Replace->trigger();
    QLineEdit* Field = Editor->FindBar->eReplace;
    Editor->FindBar->eFind->setText("mov");
    Field->setFocus();
    QTest::keyClicks(Field, "xchg");
    // Before any replacement, Ctrl+Z acts on the field itself.
    QTest::keyClick(Field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Field->text(), "") << "typing is taken back as in any field";
    QTest::keyClicks(Field, "xchg");
    EXPECT_EQ(Editor->FindBar->ReplaceAll(), 2);
    // After a ReplaceAll, Ctrl+Z in the field undoes the document's replacement and keeps the
    // field's text.
    QTest::keyClick(Field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Editor->Memo->toPlainText(), "mov eax, 1\nmov ebx, 2\n");
    EXPECT_EQ(Field->text(), "xchg");
}

TEST_F(IdeTest, TheCaptionMarksUnsavedTextAndRecentFilesAreListed) {
    TEditorWindow* Editor = OpenSource("a.omb", "nop");
    const QString Name = Editor->FileName();
    EXPECT_EQ(Editor->windowTitle(), Name);
    Type(*Editor, "int3");
    // An asterisk after the file name marks unsaved text, and saving removes it.
    EXPECT_EQ(Editor->windowTitle(), Name + "*");
    Main->FileSave->trigger();
    EXPECT_EQ(Editor->windowTitle(), Name);

    const QString Other = OpenSource("b.omb", "nop")->FileName();
    // The most recently opened file comes first.
    EXPECT_EQ(Main->RecentFiles(), QStringList({Other, Name}));
    Editor->close();
    ProcessEvents();
    const QList<QAction*> Entries = Main->RecentMenu->actions();
    ASSERT_EQ(Entries.size(), 2);
    // Closing the editor keeps the file in the menu, and entries are numbered from &1 as
    // accelerators.
    EXPECT_EQ(Entries[1]->text(), "&2 " + Name);
    Entries[1]->trigger();
    EXPECT_TRUE(Main->IsOpen(Name));
}
