// The compiler results window: the error list leading to the source lines,
// the log page and the summary line.
#include "IdeFixture.h"

#include "ide/Compiler.h"
#include "ide/Quelltext.h"

#include <QListWidget>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

namespace {

const QString Erroneous = QStringLiteral("  mov eax, bogus   ; falsch\n"
                                         ".CODE\n"
                                         "        nop\n"
                                         "        mov eax, bogus   ; falsch\n"
                                         "        add ebx, nirgends\n"
                                         "        sub ecx, unbekannt // auch\n");

} // namespace

TEST_F(IdeTest, CompilingShowsTheErrorsAndAClickSelectsTheirLine) {
    TMDIQuelltext* Editor = OpenSource("fehler.omb", Erroneous);
    Main->Compile->trigger();
    TMDICompiler* Compiler = Editor->CompilerWindow();
    ASSERT_NE(Compiler, nullptr);
    EXPECT_EQ(Compiler->windowTitle(), "Compiler-Ergebnisse [" + Editor->windowTitle() + "]");
    EXPECT_EQ(Compiler->PageControl->tabText(0), "Compiler-Meldungen");
    EXPECT_EQ(Compiler->PageControl->tabText(1), "Compiler-Logbuch");
    EXPECT_EQ(Compiler->PageControl->tabPosition(), QTabWidget::South);
    EXPECT_EQ(Compiler->PageControl->currentIndex(), 0);

    // Each entry starts with the 0-based line number and a colon. "3: " is the fourth text line,
    // the first mov eax, bogus after .CODE.
    ASSERT_EQ(Compiler->ListBox->count(), 3);
    EXPECT_TRUE(Compiler->ListBox->item(0)->text().startsWith("3: "));
    EXPECT_TRUE(Compiler->ListBox->item(2)->text().startsWith("5: "));
    EXPECT_EQ(Compiler->StatusBar->currentMessage(),
              "'fehler.omb' konnte nicht compiliert werden (3 Fehler).");

    QListWidgetItem* Item = Compiler->ListBox->item(1);
    // Scrolling first puts the item inside the viewport, so the centre of its visual rectangle is
    // a point the click can actually hit.
    Compiler->ListBox->scrollToItem(Item);
    QTest::mouseClick(Compiler->ListBox->viewport(), Qt::LeftButton, {},
                      Compiler->ListBox->visualItemRect(Item).center());
    const QTextCursor Cursor = Editor->Memo->textCursor();
    // The selection leaves out the indentation of "        add ebx, nirgends", and block 4 is the
    // line the second entry names.
    EXPECT_EQ(Cursor.selectedText(), "add ebx, nirgends");
    EXPECT_EQ(Cursor.blockNumber(), 4);

    // A double click (or Enter) also brings the editor to the front.
    Item = Compiler->ListBox->item(2);
    Compiler->ListBox->setCurrentItem(Item);
    // Emitting itemActivated directly sends the signal a double click or Enter would send, without
    // any input event.
    emit Compiler->ListBox->itemActivated(Item);
    // The trailing "// auch" comment and the spaces before it are not part of the selection.
    EXPECT_EQ(Editor->Memo->textCursor().selectedText(), "sub ecx, unbekannt");
    EXPECT_EQ(Main->MdiArea->activeSubWindow(), Editor);
}

TEST_F(IdeTest, ASuccessfulCompileShowsTheLogAndTheFileName) {
    TMDIQuelltext* Editor = OpenSource("gut.omb", ".CODE\n  nop\n");
    Main->Compile->trigger();
    TMDICompiler* Compiler = Editor->CompilerWindow();
    ASSERT_NE(Compiler, nullptr);
    EXPECT_EQ(Compiler->ListBox->count(), 0);
    EXPECT_EQ(Compiler->StatusBar->currentMessage(), "'gut.omb' erfolgreich compiliert (keine Fehler).");
    const QString Log = Compiler->Memo->toPlainText();
    EXPECT_TRUE(Log.startsWith("Compiler-Logbericht zu '" + Editor->windowTitle() + "'"))
        << Log.toStdString();
    EXPECT_TRUE(Log.endsWith("EOF"));
    EXPECT_TRUE(Log.contains("\nCode-Sektion beginnt in Zeile 0"));

    // The compiler window is not an editor: the editor commands go off while it is active.
    Activate(Compiler);
    EXPECT_FALSE(Main->Compile->isEnabled());
    EXPECT_FALSE(Main->FileSave->isEnabled());
    EXPECT_FALSE(Main->Step->isEnabled());
    Activate(Editor);
    EXPECT_TRUE(Main->Compile->isEnabled());
}

TEST_F(IdeTest, ALaterCompileReplacesTheResultInTheSameWindow) {
    TMDIQuelltext* Editor = OpenSource("a.omb", Erroneous);
    Main->Compile->trigger();
    TMDICompiler* Compiler = Editor->CompilerWindow();
    Editor->Memo->setPlainText(".CODE\n  nop\n");
    // The first compile may leave the compiler window active, which disables Compile as the test
    // above shows, so the editor is activated before compiling again.
    Activate(Editor);
    Main->Compile->trigger();
    EXPECT_EQ(Editor->CompilerWindow(), Compiler);
    EXPECT_EQ(Compiler->ListBox->count(), 0);
    // Two windows: the editor and its single compiler window.
    EXPECT_EQ(Children().size(), 2);
}

TEST_F(IdeTest, AListLineWithoutALineNumberReportsTheConversion) {
    TMDIQuelltext* Editor = OpenSource("a.omb", Erroneous);
    Main->Compile->trigger();
    TMDICompiler* Compiler = Editor->CompilerWindow();
    // An entry added by hand, with "x" where the line number goes; it lands at the end, behind the
    // three real errors.
    Compiler->ListBox->addItem("x: kein Zeilenindex");
    QListWidgetItem* Item = Compiler->ListBox->item(Compiler->ListBox->count() - 1);
    QTest::mouseClick(Compiler->ListBox->viewport(), Qt::LeftButton, {},
                      Compiler->ListBox->visualItemRect(Item).center());
    // The text before the colon is converted to an integer, and the failed conversion is reported
    // as exactly one message.
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_EQ(Dialogs.Messages[0], "'x' ist kein gültiger Integerwert.");
}
