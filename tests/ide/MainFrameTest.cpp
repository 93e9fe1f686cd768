// The frame window: its actions, menus and tool bar, opening files, the
// bookkeeping of the active editor, starting programs and closing with
// modified editors.
#include "IdeFixture.h"

#include "ide/About.h"
#include "ide/EditorWindow.h"
#include "ide/HelpWindow.h"
#include "ide/ProjectInfo.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>

namespace {

// One row of the action table: the object name under which the action is looked up on the main
// window, and the caption, tool tip, status tip and start state the test expects of it.
struct TActionCase {
    const char* Name;
    const char* Caption;
    const char* Shortcut; // all shortcuts, portable text, separated by "; "
    const char* ToolTip;
    const char* StatusTip;
    // Whether the action is enabled right after the main window is built, before any editor is
    // open; the editor-bound commands such as Save, Undo, Find, Compile and Run are expected to be
    // off then.
    bool EnabledAtStart;
};

// Expected properties of the named actions; captions keep the '&' before the mnemonic letter. A
// shortcut entry joins several key sequences in the order QAction::shortcuts() returns them, e.g.
// "Ctrl+O; F3" for FileOpen, and an empty string means the action has no shortcut at all.
const TActionCase ActionCases[] = {
    {"FileNew", "&Neu", "Ctrl+N", "Neu", "Neue Datei erstellen", true},
    {"FileOpen", "Ö&ffnen", "Ctrl+O; F3", "Öffnen", "Eine Datei öffnen", true},
    {"FileClose", "S&chließen", "Ctrl+F4", "Schließen", "Aktuelle Datei schließen", true},
    {"FileSave", "&Speichern", "Ctrl+S; F2", "Speichern", "Aktuelle Datei speichern", false},
    {"FileSaveAs", "Speichern &unter...", "", "Speichern unter",
     "Eine Datei unter einem anderen Namen speichern", false},
    {"FileExit", "&Beenden", "", "Beenden", "Das Programm beenden", true},
    {"EditCut", "&Ausschneiden", "Ctrl+X", "Ausschneiden",
     "Das markierte Objekt in die Zwischenablage verschieben", true},
    {"EditCopy", "&Kopieren", "Ctrl+C", "Kopieren", "Das markierte Objekt in die Zwischenablage kopieren",
     true},
    {"EditPaste", "&Einfügen", "Ctrl+V", "Einfügen", "Den Inhalt der Zwischenablage einfügen", true},
    {"Undo", "&Rückgängig", "Ctrl+Z", "Rückgängig", "Die letzte Änderung zurücknehmen", false},
    {"Redo", "&Wiederherstellen", "Ctrl+Y; Ctrl+Shift+Z", "Wiederherstellen",
     "Die zurückgenommene Änderung wiederherstellen", false},
    {"Find", "&Suchen...", "Ctrl+F", "Suchen", "Einen Text im Quelltext suchen", false},
    {"Replace", "E&rsetzen...", "Ctrl+H", "Ersetzen", "Einen Text im Quelltext suchen und ersetzen", false},
    {"FindNext", "&Weitersuchen", "Ctrl+G", "Weitersuchen", "Die nächste Stelle des Suchtextes finden",
     false},
    {"FindPrevious", "Rückwärts s&uchen", "Ctrl+Shift+G", "Rückwärts suchen",
     "Die vorige Stelle des Suchtextes finden", false},
    {"ZoomIn", "&Vergrößern", "Ctrl++; Ctrl+=", "Vergrößern",
     "Die Schrift des Quelltextes vergrößern (auch Strg+Mausrad)", false},
    {"ZoomOut", "Ver&kleinern", "Ctrl+-", "Verkleinern", "Die Schrift des Quelltextes verkleinern", false},
    {"ZoomReset", "&Normale Größe", "Ctrl+0", "Normale Größe", "Die Schrift in normaler Größe zeigen", false},
    {"ToggleBreakpoint", "&Haltepunkt an/aus", "Ctrl+B", "Haltepunkt an/aus",
     "Einen Haltepunkt in der Zeile der Schreibmarke setzen oder entfernen (auch per Klick auf den linken "
     "Rand)",
     false},
    {"WindowCascade", "Ü&berlappend", "", "Überlappend", "Überlappend", true},
    {"WindowTileHorizontal", "Hori&zontal anordnen", "", "Horizontal anordnen", "Horizontal anordnen", true},
    {"WindowTileVertical", "&Vertikal anordnen", "", "Vertikal anordnen", "Vertikal anordnen", true},
    {"WindowMinimizeAll", "&Alle verkleinern", "", "Alle verkleinern", "Alle verkleinern", true},
    {"WindowArrangeAll", "Alle an&ordnen", "", "Alle anordnen", "Alle anordnen", true},
    {"HelpAbout", "&Info...", "", "Info", "Anzeige von Informationen, Versionsnummer und Copyright-Vermerk",
     true},
    {"Run", "Ausfüh&ren", "F9", "Ausführen", "Quelltext ausführen", false},
    {"Compile", "&Compilieren", "Ctrl+F9", "Compilieren", "Quelltext compilieren", false},
    {"Step", "&Schrittweise ausführen", "F8", "Quelltext schrittweise ausführen",
     "Quelltext schrittweise ausführen", false},
    {"ExitDebugMode", "&Zurücksetzen", "Ctrl+F2", "Den Debug-Mode beenden", "Den Debug-Mode beenden", false},
    {"ToggleWindows", "&Debug-Fenster/Quellcode", "Ins", "Zwischen Debug-Fenster und Quellcode wechseln",
     "Zwischen Debug-Fenster und Quellcode wechseln", false},
    {"RunToCaret", "&Bis zur Schreibmarke ausführen", "F4", "Bis zur Schreibmarke ausführen",
     "Die Simulation bis zur Zeile der Schreibmarke laufen lassen", false},
};

// Renders all of an action's key sequences in portable text, so "Ctrl" is compared rather than a
// platform's native notation, and joins them with "; " to match the table; an action without
// shortcuts gives the empty string.
QString ShortcutText(const QAction& Action) {
    QStringList Texts;
    for (const QKeySequence& Shortcut : Action.shortcuts())
        Texts.append(Shortcut.toString(QKeySequence::PortableText));
    return Texts.join(QStringLiteral("; "));
}

// Turns a menu's or tool bar's actions into comparable strings, writing "-" for each separator, so
// the expected lists below also fix where the separators stand.
QStringList ItemTexts(const QList<QAction*>& Actions) {
    QStringList Texts;
    for (const QAction* Action : Actions)
        Texts.append(Action->isSeparator() ? QStringLiteral("-") : Action->text());
    return Texts;
}

} // namespace

// SCOPED_TRACE adds the action's name to any failure inside the loop, so a mismatch points to its
// row of the table.
TEST_F(IdeTest, EveryActionHasItsCaptionShortcutHintAndStartState) {
    EXPECT_EQ(Main->windowTitle(), "Ombrix");
    for (const TActionCase& Case : ActionCases) {
        SCOPED_TRACE(Case.Name);
        // A missing action ends the whole test, since ASSERT returns from the test body; the other
        // properties are then not checked.
        const auto* Action = Main->findChild<QAction*>(QString::fromLatin1(Case.Name));
        ASSERT_NE(Action, nullptr);
        // The table's literals hold umlauts such as "Ö&ffnen", so they are read as UTF-8; the
        // object names are plain ASCII, for which fromLatin1 is enough.
        EXPECT_EQ(Action->text(), QString::fromUtf8(Case.Caption));
        EXPECT_EQ(ShortcutText(*Action), QString::fromUtf8(Case.Shortcut));
        EXPECT_EQ(Action->toolTip(), QString::fromUtf8(Case.ToolTip));
        EXPECT_EQ(Action->statusTip(), QString::fromUtf8(Case.StatusTip));
        EXPECT_EQ(Action->isEnabled(), Case.EnabledAtStart);
    }
}

TEST_F(IdeTest, MenusAndToolBarListTheirItemsInOrder) {
    const QList<QAction*> Menus = Main->menuBar()->actions();
    // The size is asserted first so that the indexed access Menus[0] to Menus[4] below cannot run
    // past the list.
    ASSERT_EQ(Menus.size(), 5);
    EXPECT_EQ(ItemTexts(Menus), QStringList({"&Datei", "B&earbeiten", "&Start", "&Fenster", "&Hilfe"}));
    // The menu bar's entries are the menus' own actions, so each menu carries its status tip
    // there.
    EXPECT_EQ(Menus[0]->statusTip(), "Dateibefehle");
    EXPECT_EQ(Menus[1]->statusTip(), "Anweisungen zur Bearbeitung");
    EXPECT_EQ(Menus[2]->statusTip(), "Assembleranweisungen");
    EXPECT_EQ(Menus[3]->statusTip(), "Fensterbezogene Anweisungen");
    EXPECT_EQ(Menus[4]->statusTip(), "Hilfethemen");
    EXPECT_EQ(ItemTexts(Menus[0]->menu()->actions()),
              QStringList({"&Neu", "Ö&ffnen", "S&chließen", "&Speichern", "Speichern &unter...", "-",
                           "&Zuletzt geöffnet", "-", "&Beenden"}));
    EXPECT_EQ(ItemTexts(Menus[1]->menu()->actions()),
              QStringList({"&Rückgängig", "&Wiederherstellen", "-", "&Ausschneiden", "&Kopieren", "&Einfügen",
                           "-", "&Suchen...", "E&rsetzen...", "&Weitersuchen", "Rückwärts s&uchen", "-",
                           "&Vergrößern", "Ver&kleinern", "&Normale Größe", "&Helles Farbschema"}));
    EXPECT_EQ(ItemTexts(Menus[2]->menu()->actions()),
              QStringList({"&Compilieren", "Ausfüh&ren", "&Schrittweise ausführen", "-", "&Zurücksetzen",
                           "&Bis zur Schreibmarke ausführen", "&Haltepunkt an/aus",
                           "&Debug-Fenster/Quellcode", "-", "&Fortsetzen", "&Anhalten",
                           "&Prozedur überspringen", "Bis zum &Rücksprung", "Schritt &zurück", "-",
                           "E&instellungen..."}));
    // The Fenster menu at index 3 is left out here because its items are only filled in when it is
    // about to show; it is checked below.
    EXPECT_EQ(ItemTexts(Menus[4]->menu()->actions()), QStringList({"&Hilfe", "&Info..."}));

    // An open editor is needed for the window list of the Fenster menu to have an entry.
    Main->OpenEditor(QStringLiteral("<unbenannt>"));
    // Emitting aboutToShow directly runs whatever fills the menu without opening it on screen; the
    // window list then follows a separator, and the first window is numbered "&1" before its
    // title.
    emit Menus[3]->menu()->aboutToShow();
    EXPECT_EQ(ItemTexts(Menus[3]->menu()->actions()),
              QStringList({"Ü&berlappend", "Hori&zontal anordnen", "&Vertikal anordnen", "&Alle verkleinern",
                           "Alle an&ordnen", "-", "&1 <unbenannt>"}));

    // The tool bar is found by its object name; it holds a subset of the menu commands, e.g. no
    // Close, Undo or Help, with its own separators.
    const auto* ToolBar = Main->findChild<QToolBar*>(QStringLiteral("ToolBar"));
    ASSERT_NE(ToolBar, nullptr);
    EXPECT_EQ(ItemTexts(ToolBar->actions()), QStringList({"&Neu",
                                                          "Ö&ffnen",
                                                          "&Speichern",
                                                          "-",
                                                          "&Ausschneiden",
                                                          "&Kopieren",
                                                          "&Einfügen",
                                                          "-",
                                                          "&Compilieren",
                                                          "Ausfüh&ren",
                                                          "&Schrittweise ausführen",
                                                          "&Fortsetzen",
                                                          "&Anhalten",
                                                          "&Prozedur überspringen",
                                                          "Bis zum &Rücksprung",
                                                          "Schritt &zurück",
                                                          "-",
                                                          "Ü&berlappend",
                                                          "Hori&zontal anordnen",
                                                          "&Vertikal anordnen"}));
}

// Opening names from the command line keeps their order, opens a name given twice only once, and
// still gives a missing file an editor titled with its path.
TEST_F(IdeTest, CommandLineArgumentsOpenOneEditorPerName) {
    // The file is written with CRLF line ends; the editor is expected to show them as plain "\n".
    const QString First = WriteSource("eins.omb", ".CODE\r\nnop\r\n");
    const QString Second = WriteSource("zwei.omb", "");
    const QString Missing = Folder.filePath("fehlt.omb");
    // First is passed twice and Missing does not exist, so four names yield three windows.
    Main->OpenFiles({First, Second, First, Missing});

    const QList<QMdiSubWindow*> Windows = Children();
    ASSERT_EQ(Windows.size(), 3);
    EXPECT_EQ(Windows[0]->windowTitle(), First);
    EXPECT_EQ(Windows[1]->windowTitle(), Second);
    EXPECT_EQ(Windows[2]->windowTitle(), Missing);
    EXPECT_EQ(qobject_cast<TEditorWindow*>(Windows[0])->Memo->toPlainText(), ".CODE\nnop\n");
    EXPECT_TRUE(qobject_cast<TEditorWindow*>(Windows[2])->Memo->toPlainText().isEmpty());
    // The test expects IsOpen to match names exactly: the upper-cased path of an open file is not
    // reported as open.
    EXPECT_FALSE(Main->IsOpen(First.toUpper()));
}

// Opening a name that is already open brings its editor forward instead of opening it again, while
// FileNew adds an untitled editor every time, even next to another untitled one.
TEST_F(IdeTest, OpeningAnOpenFileBringsItForwardAndNewAlwaysAddsAnEditor) {
    const QString Name = WriteSource("a.omb", "nop");
    // The stubbed open dialog answers with this name, so each FileOpen below chooses the same
    // file.
    Dialogs.OpenNames = {Name};
    Main->FileOpen->trigger();
    Main->FileOpen->trigger();
    EXPECT_EQ(Children().size(), 1);

    Main->FileNew->trigger();
    Main->FileNew->trigger();
    ASSERT_EQ(Children().size(), 3);
    EXPECT_EQ(Children()[1]->windowTitle(), "<unbenannt>");
    EXPECT_EQ(Children()[2]->windowTitle(), "<unbenannt>");
    // Activation of subwindows goes through the event loop, so pending events are processed before
    // the active window is compared.
    ProcessEvents();
    EXPECT_EQ(Main->MdiArea->activeSubWindow(), Children()[2]);
    // With the last untitled editor active, opening the same file again activates the first window
    // (index 0) rather than adding a fourth.
    Main->FileOpen->trigger();
    ProcessEvents();
    EXPECT_EQ(Children().size(), 3);
    EXPECT_EQ(Main->MdiArea->activeSubWindow(), Children()[0]);
    // The command-line path follows the same rule and adds no window for a name already open.
    Main->OpenFiles({Name});
    EXPECT_EQ(Children().size(), 3);
}

// Activating an editor turns on Compile, Run, Step, Save and Save As; RunToCaret stays off even
// with an editor active.
TEST_F(IdeTest, ActivatingAnEditorEnablesItsCommands) {
    TEditorWindow* Editor = OpenSource("a.omb", ".CODE\nnop\n");
    EXPECT_EQ(Main->ActiveEditor(), Editor);
    for (QAction* Action : {Main->Compile, Main->Run, Main->Step, Main->FileSave, Main->FileSaveAs})
        EXPECT_TRUE(Action->isEnabled()) << Action->objectName().toStdString();
    EXPECT_FALSE(Main->RunToCaret->isEnabled());

    // The close is processed through the event loop so the bookkeeping of the active editor has
    // seen it before the actions are checked.
    Editor->close();
    ProcessEvents();
    EXPECT_EQ(Main->ActiveEditor(), nullptr);
    for (QAction* Action : {Main->Compile, Main->Run, Main->Step, Main->FileSave, Main->FileSaveAs})
        EXPECT_FALSE(Action->isEnabled()) << Action->objectName().toStdString();
}

// A program is started through wine with its path as the only argument; the status line reports
// the run and, once the program ends, its file name without the folder and its exit code.
TEST_F(IdeTest, AStartedProgramShowsItsExitCodeAndAFailedStartNamesTheCommandLine) {
    // Only a file at this path is needed; its content is not otherwise checked by the test.
    const QString Exe = WriteSource("prog.exe", "MZ");
    Main->RunProgram(Exe);
    ASSERT_EQ(StartedPrograms.size(), 1u);
    EXPECT_EQ(StartedPrograms[0], QStringList({"wine", Exe}));
    EXPECT_TRUE(Dialogs.Messages.empty());
    EXPECT_EQ(Main->StatusText(), "führe das compilierte Programm aus...");
    // Simulates the program ending with exit code 3.
    ProgramEvents.Finished(3);
    EXPECT_EQ(Main->StatusText(), "'prog.exe' beendet – ExitCode 3");

    // When the platform fails to start the process, one message names the full command line "wine
    // <path>" and, after a CRLF, the reason, and the status line is cleared.
    PlatformSucceeds = false;
    Main->RunProgram(Exe);
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_EQ(Dialogs.Messages[0],
              ("Fehler beim Ausführen von wine " + Exe + "\r\nDas Programm konnte nicht gestartet werden.")
                  .toStdString());
    EXPECT_EQ(Main->StatusText(), "");

    // A path that does not exist is reported with a different reason than a failed start, again
    // with the full command line.
    const QString Missing = Folder.filePath("fehlt.exe");
    Main->RunProgram(Missing);
    ASSERT_EQ(Dialogs.Messages.size(), 2u);
    EXPECT_EQ(
        Dialogs.Messages[1],
        ("Fehler beim Ausführen von wine " + Missing + "\r\nDie Datei wurde nicht gefunden.").toStdString());
}

// Each probe result carries its own detail text; where 32-bit programs cannot run, the message
// shown replaces the detail with a hint to the simulation (F8), while for a missing wine the
// detail is shown as it is.
TEST_F(IdeTest, WhereTheProbeFindsNoWayToRunProgramsRunSaysWhyAndStartsNothing) {
    const QString Exe = WriteSource("prog.exe", "MZ");
    const struct {
        TProgramHost Host;
        std::string Shown;
    } Cases[] = {
        {{TProgramHost::No32BitPrograms, "Dieses System kann keine 32-Bit-Programme ausführen (wine: x)."},
         "Dieses System kann keine 32-Bit-Programme ausführen. Nutzen Sie die Simulation (F8)."},
        {{TProgramHost::WineMissing, "wine ist nicht installiert."}, "wine ist nicht installiert."},
    };
    for (const auto& Case : Cases) {
        // Sets the probe result for this case; no program may be started and the status line stays
        // empty.
        ProgramHost = Case.Host;
        // Cleared per case so that each case compares only its own single message.
        Dialogs.Messages.clear();
        Main->RunProgram(Exe);
        EXPECT_TRUE(StartedPrograms.empty());
        EXPECT_EQ(Dialogs.Messages, std::vector<std::string>{Case.Shown});
        EXPECT_EQ(Main->StatusText(), "");
    }
}

// The setup notice is expected in the status line during the probe only when the wine prefix is
// new; StatusDuringProbe is the status text seen at that moment.
TEST_F(IdeTest, WinesFirstStartIsAnnouncedWhileTheProbeWaits) {
    const QString Exe = WriteSource("prog.exe", "MZ");
    const QString Notice = "Wine wird eingerichtet (einmalig, etwa 30 Sekunden) ...";
    for (const bool New : {false, true}) {
        WinePrefixIsNew = New;
        Main->RunProgram(Exe);
        EXPECT_EQ(StatusDuringProbe == Notice, New);
    }
}

// One help case: the single editor line, the caret offset within it, and the anchor the help
// window is expected to show; Title also names the instantiated test.
struct THelpCase {
    const char* Title;
    const char* Line;
    int Caret;
    const char* Anchor; // the section shown; "" for the page's start
};

// Lets gtest print a failing case by its title rather than as raw bytes.
void PrintTo(const THelpCase& Case, std::ostream* Out) {
    *Out << Case.Title;
}

// Combines the IDE fixture with a THelpCase parameter for TEST_P.
class HelpTest : public IdeTest, public ::testing::WithParamInterface<THelpCase> {};

TEST_P(HelpTest, F1OpensTheHelpWindowAtTheSectionOfTheWordUnderTheCaret) {
    const THelpCase& Case = GetParam();
    TEditorWindow* Editor = OpenSource("a.omb", QString::fromUtf8(Case.Line));
    // The offset counts from the start of the document, which with one line is the column: 3 in "
    // mov eax, 1" lies in "mov", 8 lies in "eax".
    QTextCursor Caret(Editor->Memo->document());
    Caret.setPosition(Case.Caret);
    Editor->Memo->setTextCursor(Caret);
    // Checking the shortcut first makes triggering the action stand for pressing F1.
    ASSERT_EQ(Main->HelpContents->shortcut(), QKeySequence(Qt::Key_F1));
    Main->HelpContents->trigger();
    // No message box is expected even for the comment line, where the help opens at the start of
    // its page.
    EXPECT_TRUE(Dialogs.Messages.empty());
    THelpWindow* Help = Main->HelpWindow();
    ASSERT_NE(Help, nullptr);
    EXPECT_TRUE(Help->isVisible());
    EXPECT_EQ(Help->CurrentAnchor(), QString::fromUtf8(Case.Anchor));
    // The contents list the page's sections, and the browser stands at the section's heading.
    ASSERT_GT(Help->Contents->topLevelItemCount(), 5);
    EXPECT_EQ(Help->Contents->topLevelItem(0)->text(0), "Bedienung");
    // Only a section anchor is expected to scroll the browser away from the top; for the page's
    // start the scroll position is not checked.
    if (*Case.Anchor) {
        EXPECT_GT(Help->Browser->verticalScrollBar()->value(), 0);
    }
}

// The lambda makes each case's title the test name's suffix, e.g.
// Words/HelpTest.F1OpensTheHelpWindowAtTheSectionOfTheWordUnderTheCaret/Mnemonic.
INSTANTIATE_TEST_SUITE_P(Words, HelpTest,
                         ::testing::Values(THelpCase{"Mnemonic", "  mov eax, 1", 3, "befehle"},
                                           THelpCase{"Register", "  mov eax, 1", 8, "operanden"},
                                           THelpCase{"Directive", ".CODE", 2, "direktiven"},
                                           THelpCase{"DataWord", "x dd 0", 3, "daten"},
                                           THelpCase{"NoWord", "  ; Kommentar", 6, ""}),
                         [](const ::testing::TestParamInfo<THelpCase>& Info) {
                             // gtest requires these names to be unique and made of letters, digits
                             // and underscores, which the titles are.
                             return std::string(Info.param.Title);
                         });

// The box is expected to open as a modal dialog, and the eMail button to copy ContactAddress to
// the clipboard and report that in one message.
TEST_F(IdeTest, AboutBoxShowsTheProductAndCopiesTheContactAddress) {
    Main->HelpAbout->trigger();
    EXPECT_EQ(Dialogs.ModalDialogs, 1);
    TAboutBox& About = *Main->AboutBox;
    EXPECT_EQ(About.windowTitle(), "Info");
    // The box is expected to have exactly this size.
    EXPECT_EQ(About.size(), QSize(496, 210));
    // OMBRIX_VERSION is a string literal, so it is joined to "Version: " at compile time.
    EXPECT_EQ(About.Version->text(), "Version: " OMBRIX_VERSION);
    EXPECT_TRUE(About.ProductName->text().startsWith("Ombrix"));
    EXPECT_EQ(About.OKButton->text(), "OK");
    EXPECT_EQ(About.eMailButton->text(), "eMail");

    About.eMailButton->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(ContactAddress));
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_EQ(Dialogs.Messages[0],
              std::string("Die Adresse ") + ContactAddress + " wurde in die Zwischenablage kopiert.");
}

// ---- Closing the program with modified editors ----

class ClosingTest : public IdeTest {
protected:
    std::vector<TEditorWindow*> Editors;
    std::vector<QString> Files;

    // Each file is written as "alt" and its editor then typed to "neuI", so every editor is
    // modified and the file on disk shows whether a save took place.
    void OpenModifiedEditors(int Count) {
        for (int I = 0; I < Count; ++I) {
            Files.push_back(WriteSource(QStringLiteral("datei%1.omb").arg(I), "alt"));
            Editors.push_back(Main->OpenEditor(Files.back()));
            Type(*Editors.back(), QStringLiteral("neu%1").arg(I));
        }
    }
    // Reads the file as it is now on disk; EXPECT is used because ASSERT cannot stand in a
    // function that returns a value.
    QString FileText(int Index) const {
        QFile File(Files[Index]);
        EXPECT_TRUE(File.open(QIODevice::ReadOnly));
        return QString::fromUtf8(File.readAll());
    }
};

// A single YesToAll on the first question, about datei0, saves all three editors without asking
// about the other two.
TEST_F(ClosingTest, YesToAllSavesEveryEditorWithoutFurtherQuestions) {
    OpenModifiedEditors(3);
    Dialogs.Answers = {TAnswer::YesToAll};
    EXPECT_TRUE(Main->close());
    ASSERT_EQ(Dialogs.Questions.size(), 1u);
    EXPECT_EQ(Dialogs.Questions[0], "Sollen die Änderungen in '" + Files[0] + "' gespeichert werden?");
    for (int I = 0; I < 3; ++I)
        EXPECT_EQ(FileText(I), QStringLiteral("neu%1").arg(I));
}

// The answers go to the editors in order: No leaves datei0 unsaved, Yes saves datei1, and Cancel
// stops the close, so datei2 stays unsaved and the window stays open.
TEST_F(ClosingTest, EachAnswerTreatsTheRestAsTheUserChose) {
    OpenModifiedEditors(3);
    Dialogs.Answers = {TAnswer::No, TAnswer::Yes, TAnswer::Cancel};
    EXPECT_FALSE(Main->close());
    EXPECT_TRUE(Main->isVisible());
    EXPECT_EQ(FileText(0), "alt");
    EXPECT_EQ(FileText(1), "neu1");
    EXPECT_EQ(FileText(2), "alt");

    // Only editors 0 and 2 are still modified; NoToAll on the first question discards both without
    // saving and lets the close succeed.
    Dialogs.Questions.clear();
    Dialogs.Answers = {TAnswer::NoToAll};
    EXPECT_TRUE(Main->close());
    EXPECT_EQ(Dialogs.Questions.size(), 1u) << "only the editors still modified are asked about";
    EXPECT_EQ(FileText(0), "alt");
    EXPECT_EQ(FileText(2), "alt");
}

// Yes on an untitled editor opens the save dialog; a nullopt name stands for cancelling it, which
// stops the close and keeps the text modified.
TEST_F(ClosingTest, ACancelledSaveDialogKeepsTheProgramRunning) {
    Editors.push_back(Main->OpenEditor("<unbenannt>"));
    Type(*Editors.back(), "neu");
    Dialogs.Answers = {TAnswer::Yes};
    Dialogs.SaveNames = {std::nullopt};
    EXPECT_FALSE(Main->close());
    EXPECT_TRUE(Editors.back()->IsModified());
}

// YesToAll saves in editor order, so datei0 is written, datei1 fails on the folder, and the close
// stops before datei2 is written.
TEST_F(ClosingTest, AFailedSaveKeepsTheProgramRunningWithTheText) {
    OpenModifiedEditors(3);
    // A folder where the second file should be written makes its save fail even for root.
    ASSERT_TRUE(QFile::remove(Files[1]));
    ASSERT_TRUE(QDir().mkdir(Files[1]));
    Dialogs.Answers = {TAnswer::YesToAll};
    EXPECT_FALSE(Main->close());
    EXPECT_TRUE(Main->isVisible());
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_EQ(Dialogs.Messages[0], ("Datei " + Files[1] + " kann nicht erstellt werden.").toStdString());
    EXPECT_EQ(FileText(0), "neu0");
    EXPECT_EQ(FileText(2), "alt");
    // All three windows are expected to stay open, the saved one included; editors 1 and 2 keep
    // their typed text and their modified state.
    ASSERT_EQ(Children().size(), 3);
    for (int I : {1, 2}) {
        EXPECT_TRUE(Editors[I]->IsModified());
        EXPECT_EQ(Editors[I]->Memo->toPlainText(), QStringLiteral("neu%1").arg(I));
    }
}
