// The source editor: loading and saving, the questions before text is lost,
// selecting a source line, and Compile and Run.
#include "IdeFixture.h"

#include "ide/EditorWindow.h"
#include "ide/ResultsWindow.h"
#include "ide/SimulationWindow.h"
#include "ide/WindowPlaces.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <csignal>
#include <sys/resource.h>

namespace {

// Empty when the file cannot be opened, so a missing file compares equal to "".
QByteArray FileBytes(const QString& Name) {
    QFile File(Name);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// Pushes exit code 0 and calls ExitProcess, and it compiles without errors.
const QString GoodProgram = QStringLiteral(".IMPORT\n"
                                           "kernel32.dll:ExitProcess\n"
                                           ".CODE\n"
                                           "        push 0\n"
                                           "        call ExitProcess\n");
// Two unknown symbols, so two errors, as RunWithErrorsShowsThemAndBuildsNothing expects.
const QString BadProgram = QStringLiteral(".CODE\n"
                                          "        mov eax, bogus\n"
                                          "        nop\n"
                                          "        mov ebx, nirgends\n");

} // namespace

TEST_F(IdeTest, SavingWritesTheTextWithWindowsLineEndsAndClearsTheModifiedFlag) {
    const QString Name = WriteSource("a.omb", "alt\r\nzwei\r\n");
    TEditorWindow* Editor = OpenSource("a.omb", "alt\r\nzwei\r\n");
    EXPECT_FALSE(Editor->IsModified());
    // The bytes saved below show that the typed text replaces the old text.
    Type(*Editor, "mov eax, 1\nnop\n");
    EXPECT_TRUE(Editor->IsModified());
    Main->FileSave->trigger();
    // Each \n is written as \r\n, and nothing of the old content is left.
    EXPECT_EQ(FileBytes(Name), "mov eax, 1\r\nnop\r\n");
    EXPECT_FALSE(Editor->IsModified());
}

TEST_F(IdeTest, AWindows1252FileIsReadAsSuch) {
    const QString Name = Folder.filePath("alt.omb");
    QFile File(Name);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    // The literal is split because a hex escape takes every hex digit that follows it, so "\xDFe"
    // would be one escape. The expected editor text shows bytes FC and DF read as ü and ß, and CR
    // LF read as one line end.
    File.write("; Gr\xFC\xDF"
               "e\r\n");
    File.close();
    EXPECT_EQ(Main->OpenEditor(Name)->Memo->toPlainText(), "; Grüße\n");
}

TEST_F(IdeTest, SaveAsRenamesTheEditorAndAFailedWriteKeepsTheModifiedFlag) {
    TEditorWindow* Editor = Main->OpenEditor("<unbenannt>");
    Activate(Editor);
    Type(*Editor, "nop");
    const QString Name = Folder.filePath("neu.omb");
    // The answer of the save dialog. SavePresets records the name each save dialog was opened
    // with.
    Dialogs.SaveNames = {Name};
    Main->FileSave->trigger();
    // An untitled editor offers an empty name in the save dialog.
    EXPECT_EQ(Dialogs.SavePresets, std::vector<QString>({QString()}));
    EXPECT_EQ(Editor->FileName(), Name);
    EXPECT_EQ(FileBytes(Name), "nop");

    // The folder "fehlt" is never created, so the file cannot be created there.
    const QString Unwritable = Folder.filePath("fehlt/neu.omb");
    Dialogs.SaveNames = {Unwritable};
    Type(*Editor, "int3");
    Main->FileSaveAs->trigger();
    // Save As opens with the current file name.
    EXPECT_EQ(Dialogs.SavePresets.back(), Name);
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_EQ(Dialogs.Messages[0], ("Datei " + Unwritable + " kann nicht erstellt werden.").toStdString());
    EXPECT_TRUE(Editor->IsModified());
    // The failed write leaves the file saved earlier as it was.
    EXPECT_EQ(FileBytes(Name), "nop");
}

TEST_F(IdeTest, SaveAsOverAnExistingFileReplacesItsContent) {
    TEditorWindow* Editor = OpenSource("a.omb", "nop");
    // The old content is longer than the new text, so the check below shows that none of its tail
    // is left behind.
    const QString Other = WriteSource("b.omb", "alter Inhalt, der l\xC3\xA4nger ist\r\nzweite Zeile\r\n");
    Type(*Editor, "mov eax, 1\nint3");
    Dialogs.SaveNames = {Other};
    Main->FileSaveAs->trigger();
    EXPECT_EQ(FileBytes(Other), "mov eax, 1\r\nint3");
    EXPECT_EQ(Editor->FileName(), Other);
    EXPECT_FALSE(Editor->IsModified());
    // The file the editor came from keeps its content.
    EXPECT_EQ(FileBytes(Folder.filePath("a.omb")), "nop");
}

// A file size limit makes the write itself fail on a regular file, which works even for root;
// the old file must survive because the text goes to a new file first.
TEST_F(IdeTest, AWriteThatFailsMidwayLeavesTheOldFileUnchanged) {
    TEditorWindow* Editor = OpenSource("a.omb", "alt");
    Type(*Editor, "ein Text, der l\xC3\xA4nger ist als die Grenze");
    rlimit Limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &Limit), 0);
    const rlimit Saved = Limit;
    // An 8-byte limit lies below the length of the typed text.
    Limit.rlim_cur = 8;
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
    // process.
    const auto OldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Limit), 0);
    Main->FileSave->trigger();
    // Limit and handler are restored at once, so the checks and the fixture's cleanup can write
    // files again.
    setrlimit(RLIMIT_FSIZE, &Saved);
    std::signal(SIGXFSZ, OldHandler);

    const QString Name = Folder.filePath("a.omb");
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_EQ(Dialogs.Messages[0], ("Datei " + Name + " kann nicht erstellt werden.").toStdString());
    EXPECT_EQ(FileBytes(Name), "alt");
    EXPECT_TRUE(Editor->IsModified());
    EXPECT_EQ(QDir(Folder.path()).entryList(QDir::Files), QStringList({"a.omb"}))
        << "no half-written file is left";
}

// ---- Closing a modified editor ----

struct TCloseCase {
    // Title names the generated test, StaysOpen says whether the editor is still a child after the
    // close, and FileAfter is what a.omb holds afterwards.
    const char* Title;
    TAnswer Answer;
    std::optional<QString> SaveName; // answer of the save dialog, for an untitled editor
    bool Untitled;
    bool StaysOpen;
    const char* FileAfter;
};

class EditorCloseTest : public IdeTest, public ::testing::WithParamInterface<TCloseCase> {};

TEST_P(EditorCloseTest, ClosingAModifiedEditorAsks) {
    const TCloseCase& Case = GetParam();
    // a.omb holds "alt" in every case. The untitled editor never writes it, so its FileAfter stays
    // "alt".
    const QString Name = WriteSource("a.omb", "alt");
    TEditorWindow* Editor = Case.Untitled ? Main->OpenEditor("<unbenannt>") : OpenSource("a.omb", "alt");
    Activate(Editor);
    Type(*Editor, "neu");
    Dialogs.Answers = {Case.Answer};
    // A nullopt answer cancels the save dialog, which keeps the untitled editor open.
    if (Case.Untitled)
        Dialogs.SaveNames = {Case.SaveName};
    // Taken before the close, which may destroy the editor.
    const QString Caption = Editor->FileName();

    Main->FileClose->trigger();
    // Lets the closed window leave the MDI area before the children are counted.
    ProcessEvents();

    ASSERT_EQ(Dialogs.Questions.size(), 1u);
    EXPECT_EQ(Dialogs.Questions[0], "Sollen die Änderungen in '" + Caption + "' gespeichert werden?");
    EXPECT_EQ(Children().size(), Case.StaysOpen ? 1 : 0);
    EXPECT_EQ(FileBytes(Name), Case.FileAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, EditorCloseTest,
    ::testing::Values(TCloseCase{"Yes", TAnswer::Yes, std::nullopt, false, false, "neu"},
                      TCloseCase{"No", TAnswer::No, std::nullopt, false, false, "alt"},
                      TCloseCase{"Cancel", TAnswer::Cancel, std::nullopt, false, true, "alt"},
                      TCloseCase{"UntitledSaveCancelled", TAnswer::Yes, std::nullopt, true, true, "alt"}),
    [](const ::testing::TestParamInfo<TCloseCase>& Info) { return std::string(Info.param.Title); });

TEST_F(IdeTest, ClosingAfterAFailedSaveKeepsTheEditorWithItsText) {
    TEditorWindow* Editor = OpenSource("a.omb", "alt");
    Type(*Editor, "neu");
    const QString Name = Folder.filePath("a.omb");
    // A folder where the file should be written makes the save fail even for root.
    ASSERT_TRUE(QFile::remove(Name));
    // The folder takes the name of the file that was removed.
    ASSERT_TRUE(QDir(Folder.path()).mkdir("a.omb"));
    Dialogs.Answers = {TAnswer::Yes};

    Main->FileClose->trigger();
    ProcessEvents();

    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_EQ(Dialogs.Messages[0], ("Datei " + Name + " kann nicht erstellt werden.").toStdString());
    // The failed save stops the close.
    ASSERT_EQ(Children().size(), 1);
    EXPECT_EQ(Editor->Memo->toPlainText(), "neu");
    EXPECT_TRUE(Editor->IsModified());
}

TEST_F(IdeTest, ClosingAnEditorClosesItsResultsWindow) {
    TEditorWindow* Editor = OpenSource("a.omb", GoodProgram);
    TriggerAndWait(Main->Compile);
    ASSERT_NE(Main->ResultsWindowOf(*Editor), nullptr);
    Editor->close();
    ProcessEvents();
    // The editor is unmodified, so the close asks nothing, and its results window goes with it.
    EXPECT_TRUE(Children().isEmpty());
    EXPECT_TRUE(Dialogs.Questions.empty());
}

// ---- SelectLine ----

struct TSelectCase {
    const char* Title;
    const char* Line;
    int SelectionStart; // within the line
    const char* Selected;
};

class SelectLineTest : public IdeTest, public ::testing::WithParamInterface<TSelectCase> {};

TEST_P(SelectLineTest, SelectsTheStatementWithoutIndentationAndComment) {
    const TSelectCase& Case = GetParam();
    TEditorWindow* Editor = Main->OpenEditor("<unbenannt>");
    // The line under test is block 3.
    Editor->SetText(QStringLiteral(".CODE\nnop\nnop\n") + QString::fromUtf8(Case.Line) + "\nnop\n");
    Editor->SelectLine(3);
    const QTextCursor Cursor = Editor->Memo->textCursor();
    EXPECT_EQ(Cursor.selectedText(), QString::fromUtf8(Case.Selected));
    EXPECT_EQ(Cursor.selectionStart(),
              Editor->Memo->document()->findBlockByNumber(3).position() + Case.SelectionStart);
}

// "   mov eax, 1   ; load" selects from offset 3 and drops the trailing spaces and the comment. A
// leading tab counts as code, so "\tnop\t" selects "\tnop" from 0 and drops the trailing tab.
// Lines with no statement give an empty selection at the end of their leading spaces, at 4 and 6.
INSTANTIATE_TEST_SUITE_P(
    Lines, SelectLineTest,
    ::testing::Values(TSelectCase{"SemicolonComment", "   mov eax, 1   ; load", 3, "mov eax, 1"},
                      TSelectCase{"SlashComment", "  push 0 // hWnd", 2, "push 0"},
                      TSelectCase{"TabCountsAsCode", "\tnop\t", 0, "\tnop"},
                      TSelectCase{"CommentOnly", "    ; nur ein Kommentar", 4, ""},
                      TSelectCase{"Blank", "      ", 6, ""}),
    [](const ::testing::TestParamInfo<TSelectCase>& Info) { return std::string(Info.param.Title); });

TEST_F(IdeTest, SelectLineIgnoresLinesBeyondTheText) {
    TEditorWindow* Editor = Main->OpenEditor("<unbenannt>");
    Editor->SetText("nop\nnop");
    Editor->SelectLine(0);
    EXPECT_EQ(Editor->Memo->textCursor().selectedText(), "nop");
    Editor->SelectLine(2);
    EXPECT_EQ(Editor->Memo->textCursor().selectedText(), "nop");
    EXPECT_EQ(Editor->Memo->textCursor().selectionStart(), 0);
}

// ---- Compile and Run ----

TEST_F(IdeTest, CompilingANeverSavedEditorAsksForAName) {
    TEditorWindow* Editor = Main->OpenEditor("<unbenannt>");
    Activate(Editor);
    Editor->Memo->setPlainText(GoodProgram);
    // nullopt cancels the save dialog, so nothing is compiled and no results window opens.
    Dialogs.SaveNames = {std::nullopt};
    TriggerAndWait(Main->Compile);
    EXPECT_EQ(Main->ResultsWindowOf(*Editor), nullptr);
    EXPECT_EQ(Children().size(), 1);

    const QString Name = Folder.filePath("neu.omb");
    Dialogs.SaveNames = {Name};
    TriggerAndWait(Main->Compile);
    ASSERT_NE(Main->ResultsWindowOf(*Editor), nullptr);
    // The log is written beside the source, under the source's base name.
    EXPECT_TRUE(QFileInfo::exists(Folder.filePath("neu.log")));
    // Once the compile is over the status says how it ended.
    EXPECT_EQ(Main->StatusText(), "'neu.omb' erfolgreich compiliert (keine Fehler).");
}

TEST_F(IdeTest, RunBuildsTheExecutableBesideTheSourceAndStartsIt) {
    OpenSource("prog.omb", GoodProgram);
    TriggerAndWait(Main->Run);
    const QString Exe = Folder.filePath("prog.exe");
    // The streamed message is only evaluated when the assertion fails, that is when Messages is
    // not empty, so index 0 exists.
    ASSERT_TRUE(Dialogs.Messages.empty()) << Dialogs.Messages[0];
    // An executable beside the source, starting with the MZ signature.
    EXPECT_TRUE(FileBytes(Exe).startsWith("MZ"));
    ASSERT_EQ(StartedPrograms.size(), 1u);
    // The program is started through wine with the executable's path.
    EXPECT_EQ(StartedPrograms[0], QStringList({"wine", Exe}));
    EXPECT_EQ(Main->StatusText(), "");
}

TEST_F(IdeTest, WhatARunProgramPrintsAndItsExitCodeAreOnTheOutputPageOfItsResults) {
    TEditorWindow* Editor = OpenSource("prog.omb", GoodProgram);
    TriggerAndWait(Main->Run);
    ASSERT_EQ(StartedPrograms.size(), 1u);
    TResultsWindow* Results = Main->ResultsWindowOf(*Editor);
    ASSERT_NE(Results, nullptr);
    // Run shows the output page of the results.
    EXPECT_EQ(Results->PageControl->currentWidget(), Results->ProgramOutput);
    // Windows-1252 text with CR LF ends, a CR LF split between two pieces, a last line without an end.
    ProgramEvents.Printed("Gr\xfc\xdf"
                          "e\r");
    // The \r ending the first piece and the \n starting this one make one line end, not two. The
    // unended "ohne Ende" still gets its own line before the exit line.
    ProgramEvents.Printed("\nFehler: x\r\nohne Ende");
    ProgramEvents.Finished(3);
    EXPECT_EQ(Results->ProgramOutput->toPlainText(),
              "Grüße\nFehler: x\nohne Ende\n'prog.exe' beendet – ExitCode 3");

    // The next run starts with an empty page.
    Activate(Editor);
    TriggerAndWait(Main->Run);
    ProgramEvents.Finished(0);
    // Nothing was printed this time, so the page holds only the exit line.
    EXPECT_EQ(Results->ProgramOutput->toPlainText(), "'prog.exe' beendet – ExitCode 0");
}

TEST_F(IdeTest, AFailedLinkIsShownAndStartsNothing) {
    OpenSource("prog.omb", GoodProgram);
    ASSERT_TRUE(QDir(Folder.path()).mkdir("prog.exe")); // a folder where the program should be written
    TriggerAndWait(Main->Run);
    EXPECT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_TRUE(StartedPrograms.empty());
    // The status keeps the text from the link step, while a successful run leaves it empty.
    EXPECT_EQ(Main->StatusText(), "linke...");
}

TEST_F(IdeTest, TheFirstEditorFillsTheFrameAndItsResultsAndSimulationDockBesideItsCode) {
    TEditorWindow* Editor = OpenSource("prog.omb", GoodProgram);
    const QRect Area = Main->MdiArea->viewport()->rect();
    EXPECT_EQ(Editor->geometry(), Area);
    TriggerAndWait(Main->Compile);
    TResultsWindow* Compiler = Main->ResultsWindowOf(*Editor);
    // bottom() is the last pixel row, so a window right below starts at bottom() + 1.
    EXPECT_EQ(Editor->geometry().bottom() + 1, Compiler->geometry().top())
        << "the results dock below the editor";
    EXPECT_EQ(Compiler->geometry().bottom(), Area.bottom());
    TriggerAndWait(Main->Step);
    ASSERT_NE(Main->SimulationWindow(), nullptr);
    const QRect Simulation = Main->SimulationWindow()->geometry();
    EXPECT_FALSE(Simulation.intersects(Editor->geometry())) << "the simulation never covers the code";
    EXPECT_FALSE(Compiler->isMinimized());
    // Compiling again reuses the one results window.
    Main->ExitDebugMode->trigger();
    Activate(Editor);
    TriggerAndWait(Main->Compile);
    ProcessEvents();
    EXPECT_EQ(Main->ResultsWindowOf(*Editor), Compiler);
    // After ExitDebugMode the simulation window is gone, and the editor and its results remain.
    EXPECT_EQ(Children().size(), 2);
}

TEST_F(IdeTest, AFileReopensWithItsWindowsWhereTheyStood) {
    const QRect EditorPlace(40, 30, 500, 300);
    const QRect ResultsPlace(40, 340, 500, 150);
    const QRect SimulationPlace(560, 30, 300, 460);
    TEditorWindow* Editor = OpenSource("prog.omb", GoodProgram);
    TriggerAndWait(Main->Step);
    ASSERT_NE(Main->SimulationWindow(), nullptr);
    // Places set by hand; closing the editor records them for prog.omb.
    Editor->setGeometry(EditorPlace);
    Main->ResultsWindowOf(*Editor)->setGeometry(ResultsPlace);
    Main->SimulationWindow()->setGeometry(SimulationPlace);
    Editor->close();
    ProcessEvents();
    ASSERT_TRUE(Children().isEmpty());

    TEditorWindow* Other = OpenSource("anders.omb", GoodProgram);
    EXPECT_EQ(Other->geometry(), Main->MdiArea->viewport()->rect())
        << "another file has no places of its own";
    Other->close();
    ProcessEvents();

    // Opening by full path finds the places recorded for this file.
    Editor = Main->OpenEditor(Folder.filePath("prog.omb"));
    Activate(Editor);
    EXPECT_EQ(Editor->geometry(), EditorPlace);
    TriggerAndWait(Main->Step);
    ASSERT_NE(Main->SimulationWindow(), nullptr);
    EXPECT_EQ(Main->ResultsWindowOf(*Editor)->geometry(), ResultsPlace);
    EXPECT_EQ(Main->SimulationWindow()->geometry(), SimulationPlace);

    // The results and the simulation follow the editor when it stands elsewhere.
    Main->ExitDebugMode->trigger();
    Main->ResultsWindowOf(*Editor)->close();
    ProcessEvents();
    // Moved by (20, 10) from the recorded place, with the results window closed, so compiling
    // makes a new one.
    Editor->move(EditorPlace.topLeft() + QPoint(20, 10));
    Activate(Editor);
    TriggerAndWait(Main->Compile);
    // The new results window keeps its recorded offset to the editor, so it moves by the same (20,
    // 10).
    EXPECT_EQ(Main->ResultsWindowOf(*Editor)->geometry(), ResultsPlace.translated(20, 10));
}

TEST_F(IdeTest, APlaceOutsideASmallerFrameComesBackInsideIt) {
    TEditorWindow* Editor = OpenSource("prog.omb", GoodProgram);
    // Spans x 500 to 949 and y 300 to 649, beyond the 640 by 420 frame set below.
    Editor->setGeometry(500, 300, 450, 350);
    // Closing the frame keeps the places of the files still open.
    Main->close();
    ProcessEvents();
    EXPECT_EQ(LoadWindowPlaces(Editor->FileName()).Editor, QRect(500, 300, 450, 350));
    Editor->close();
    ProcessEvents();

    Main->show();
    // A smaller frame, so the recorded place no longer fits.
    Main->resize(640, 420);
    ProcessEvents();
    Editor = Main->OpenEditor(Folder.filePath("prog.omb"));
    const QRect Area = Main->MdiArea->viewport()->rect();
    ASSERT_LT(Area.width(), 950);
    EXPECT_TRUE(Area.contains(Editor->geometry())) << "inside " << Area.width() << "x" << Area.height();
    // boundedTo takes the smaller value in each dimension, so a viewport narrower than 450 gives
    // its own width.
    EXPECT_EQ(Editor->geometry().size(), QSize(450, 350).boundedTo(Area.size()));
}

TEST_F(IdeTest, CutCopyAndPasteWorkOnTheFocusedText) {
    TEditorWindow* Editor = OpenSource("a.omb", "mov eax, 1");
    Editor->Memo->setFocus();
    ProcessEvents();
    // The edit actions work on the focused widget, so the focus must really be on the memo.
    ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(Editor->Memo));
    Editor->Memo->selectAll();
    Main->EditCopy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "mov eax, 1");
    Main->EditCut->trigger();
    EXPECT_TRUE(Editor->Memo->toPlainText().isEmpty());
    Main->EditPaste->trigger();
    // Cut left the text on the clipboard, and two pastes at the cursor insert it twice.
    Main->EditPaste->trigger();
    EXPECT_EQ(Editor->Memo->toPlainText(), "mov eax, 1mov eax, 1");
}

TEST_F(IdeTest, RunWithErrorsShowsThemAndBuildsNothing) {
    TEditorWindow* Editor = OpenSource("prog.omb", BadProgram);
    TriggerAndWait(Main->Run);
    EXPECT_FALSE(QFileInfo::exists(Folder.filePath("prog.exe")));
    EXPECT_TRUE(StartedPrograms.empty());
    ASSERT_NE(Main->ResultsWindowOf(*Editor), nullptr);
    // With errors the results window is brought to the front.
    EXPECT_EQ(Main->MdiArea->activeSubWindow(), Main->ResultsWindowOf(*Editor));
    EXPECT_EQ(Main->ResultsWindowOf(*Editor)->ListBox->count(), 2);
    // One message box names the error count, and nothing is built.
    EXPECT_EQ(Dialogs.Messages,
              std::vector<std::string>{"'prog.omb' konnte nicht compiliert werden (2 Fehler)."});
    EXPECT_EQ(Main->StatusText(), "");

    // Once the errors are mended, Run builds; the results window is left without messages.
    Editor->Memo->setPlainText(GoodProgram);
    Activate(Editor);
    TriggerAndWait(Main->Run);
    ProcessEvents();
    ASSERT_NE(Main->ResultsWindowOf(*Editor), nullptr);
    // The good compile empties the error list.
    EXPECT_EQ(Main->ResultsWindowOf(*Editor)->ListBox->count(), 0);
    EXPECT_EQ(StartedPrograms.size(), 1u);
}
