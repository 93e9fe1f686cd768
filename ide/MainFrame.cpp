/*
 * The main window of the editor. It creates the actions, puts them into menus and a tool bar,
 * hosts editor, results and simulation windows in an MDI area, and enables commands from the
 * active window, the simulation and the busy state. Compile, Run and Step copy the editor's lines
 * and assemble them on a worker thread. When the watcher reports the result, the continuation the
 * command gave is called; one assembly runs at a time. Closing an editor closes its results
 * window, which closes the simulation of the same source. Recent files, window places, scheme and
 * frame geometry live in QSettings.
 */
#include "ide/MainFrame.h"

#include "foundation/DataFiles.h"
#include "ide/About.h"
#include "ide/CodeEdit.h"
#include "ide/Command.h"
#include "ide/EditorWindow.h"
#include "ide/FindBar.h"
#include "ide/HelpWindow.h"
#include "ide/SettingsDialog.h"
#include "ide/Icons.h"
#include "ide/ResultsWindow.h"
#include "ide/SimulationWindow.h"
#include "linker/OutputFiles.h"
#include "linker/PELink.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMenuBar>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTextBlock>
#include <QToolBar>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The recent-files list and its menu keep at most this many names.
constexpr int MaxRecentFiles = 8;

const QString No32BitMessage =
    QStringLiteral("Dieses System kann keine 32-Bit-Programme ausführen. Nutzen Sie die Simulation (F8).");

// A hint is "short|long": the short part is the tool tip, the long part goes
// to the status bar; a hint without "|" serves as both.
void SetHint(QAction& Action, const QString& Hint) {
    // "Info|Anzeige von Informationen…" gives the tool tip "Info" and the status tip after the
    // bar; only the first "|" splits, so later bars stay in the long part.
    const qsizetype Bar = Hint.indexOf(QLatin1Char('|'));
    Action.setToolTip(Bar < 0 ? Hint : Hint.left(Bar));
    Action.setStatusTip(Bar < 0 ? Hint : Hint.mid(Bar + 1));
}

} // namespace

// The recovery store lives in a "wiederherstellung" folder of the application's local data
// location. The actions are created before the menus and the tool bar, which add them.
TMainFrame::TMainFrame(IDialogs& Dialogs, TPlatform Platform, QWidget* Parent)
    : QMainWindow(Parent), Dialogs(Dialogs), MdiArea(new QMdiArea(this)), Platform(std::move(Platform)),
      FRecovery(std::make_unique<TRecoveryStore>(
          QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
              .filePath(QStringLiteral("wiederherstellung")))) {
    setWindowTitle(QStringLiteral("Ombrix"));
    setWindowIcon(ProgramIcon());
    resize(720, 520);
    MdiArea->setBackground(palette().brush(QPalette::Dark));
    setCentralWidget(MdiArea);
    createActions();
    createMenus();
    createToolBar();
    createStatusBar();
    AboutBox = new TAboutBox(Dialogs, this);
    SettingsDialog = new TSettingsDialog(this);
    // The watcher delivers a finished assembly on this object's thread, where AssemblyFinished may
    // touch the windows.
    AssemblyWatcher = new QFutureWatcher<std::shared_ptr<TAssembly>>(this);
    connect(AssemblyWatcher, &QFutureWatcherBase::finished, this, &TMainFrame::AssemblyFinished);
    connect(MdiArea, &QMdiArea::subWindowActivated, this, &TMainFrame::childActivated);
    // A closed window hands the activation back to the one that had it before, not to the next one created.
    MdiArea->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    // Sets the first enabled states; with no window open, the editor commands start disabled.
    UpdateActions();
}

TMainFrame::~TMainFrame() {
    // The children go after this object; they must not report their activation to it.
    MdiArea->disconnect(this);
    // An assembly still running ends on its own copy of the text; its result is dropped.
    AssemblyWatcher->disconnect(this);
    // The override cursor is a stack shared by the whole application, so a frame destroyed while
    // busy pops the entry it pushed.
    if (Busy)
        QApplication::restoreOverrideCursor();
}

// The frame's own commands go through the same exception handler as the child windows' commands;
// false when Command threw.
bool TMainFrame::Guarded(const std::function<void()>& Command) {
    return RunCommand(Dialogs, Command);
}

// ---- Actions, menu, tool bar, status bar ----

QAction* TMainFrame::createAction(const char* Name, const QString& Caption, const QString& Hint,
                                  const QList<QKeySequence>& Shortcuts) {
    // The object name is the key that ActionIcon looks up, so an action whose name is not in its
    // table gets no icon.
    auto* Action = new QAction(Caption, this);
    Action->setObjectName(QString::fromLatin1(Name));
    SetHint(*Action, Hint);
    Action->setShortcuts(Shortcuts);
    Action->setIcon(ActionIcon(Name));
    return Action;
}

void TMainFrame::bind(QAction* Action, const std::function<void()>& Handler) {
    // Every handler runs inside Guarded, so an exception thrown in it is caught by the shared
    // handler instead of leaving the Qt event loop.
    connect(Action, &QAction::triggered, this, [this, Handler] { Guarded(Handler); });
}

// The start actions create the debugger actions too, so all actions exist before createMenus and
// createToolBar use them.
void TMainFrame::createActions() {
    createFileActions();
    createEditActions();
    createWindowActions();
    createStartActions();
    createViewActions();
    HelpAbout = createAction("HelpAbout", "&Info...",
                             "Info|Anzeige von Informationen, Versionsnummer und Copyright-Vermerk");
    bind(HelpAbout, [this] { Dialogs.ShowModal(*AboutBox); });
    HelpContents = createAction("HelpContents", "&Hilfe",
                                "Hilfe|Die Hilfe zu Ombrix anzeigen, beim Wort unter der Schreibmarke",
                                {QKeySequence(Qt::Key_F1)});
    bind(HelpContents, [this] { OpenHelp(); });
}

void TMainFrame::createFileActions() {
    // Open, Close and Save have a second shortcut of their own menu items.
    FileNew =
        createAction("FileNew", "&Neu", "Neu|Neue Datei erstellen", {QKeySequence(Qt::CTRL | Qt::Key_N)});
    FileOpen = createAction("FileOpen", "Ö&ffnen", "Öffnen|Eine Datei öffnen",
                            {QKeySequence(Qt::CTRL | Qt::Key_O), QKeySequence(Qt::Key_F3)});
    FileClose = createAction("FileClose", "S&chließen", "Schließen|Aktuelle Datei schließen",
                             {QKeySequence(Qt::CTRL | Qt::Key_F4)});
    FileSave = createAction("FileSave", "&Speichern", "Speichern|Aktuelle Datei speichern",
                            {QKeySequence(Qt::CTRL | Qt::Key_S), QKeySequence(Qt::Key_F2)});
    FileSaveAs = createAction("FileSaveAs", "Speichern &unter...",
                              "Speichern unter|Eine Datei unter einem anderen Namen speichern");
    FileExit = createAction("FileExit", "&Beenden", "Beenden|Das Programm beenden");
    // New opens an editor under the name Untitled, which AddRecentFile leaves out of the recent
    // list.
    bind(FileNew, [this] { OpenEditor(Untitled); });
    bind(FileOpen, [this] { FileOpenExecute(); });
    // Closes whichever window is active: results and simulation windows as well as editors.
    bind(FileClose, [this] { MdiArea->closeActiveSubWindow(); });
    bind(FileSave, [this] {
        if (FActiveEditor)
            FActiveEditor->Save();
    });
    bind(FileSaveAs, [this] {
        if (FActiveEditor)
            FActiveEditor->SaveAs();
    });
    bind(FileExit, [this] { close(); });
}

void TMainFrame::createEditActions() {
    EditCut = createAction("EditCut", "&Ausschneiden",
                           "Ausschneiden|Das markierte Objekt in die Zwischenablage verschieben",
                           {QKeySequence(Qt::CTRL | Qt::Key_X)});
    EditCopy =
        createAction("EditCopy", "&Kopieren", "Kopieren|Das markierte Objekt in die Zwischenablage kopieren",
                     {QKeySequence(Qt::CTRL | Qt::Key_C)});
    EditPaste = createAction("EditPaste", "&Einfügen", "Einfügen|Den Inhalt der Zwischenablage einfügen",
                             {QKeySequence(Qt::CTRL | Qt::Key_V)});
    // The text controls handle these keys themselves; the shortcuts only label the menu.
    for (QAction* Action : {EditCut, EditCopy, EditPaste})
        Action->setShortcutContext(Qt::WidgetShortcut);
    Undo = createAction("Undo", "&Rückgängig", "Rückgängig|Die letzte Änderung zurücknehmen",
                        {QKeySequence(Qt::CTRL | Qt::Key_Z)});
    Redo = createAction("Redo", "&Wiederherstellen",
                        "Wiederherstellen|Die zurückgenommene Änderung wiederherstellen",
                        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    Find = createAction("Find", "&Suchen...", "Suchen|Einen Text im Quelltext suchen",
                        {QKeySequence(Qt::CTRL | Qt::Key_F)});
    Replace = createAction("Replace", "E&rsetzen...", "Ersetzen|Einen Text im Quelltext suchen und ersetzen",
                           {QKeySequence(Qt::CTRL | Qt::Key_H)});
    FindNext =
        createAction("FindNext", "&Weitersuchen", "Weitersuchen|Die nächste Stelle des Suchtextes finden",
                     {QKeySequence(Qt::CTRL | Qt::Key_G)});
    FindPrevious = createAction("FindPrevious", "Rückwärts s&uchen",
                                "Rückwärts suchen|Die vorige Stelle des Suchtextes finden",
                                {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G)});
    // These commands reach only the focused editor, meaning the active window when it is also the
    // frame's active editor, and do nothing otherwise.
    bind(Undo, [this] { OnEditor([](TEditorWindow& Editor) { Editor.Memo->undo(); }); });
    bind(Redo, [this] { OnEditor([](TEditorWindow& Editor) { Editor.Memo->redo(); }); });
    bind(Find, [this] { OnEditor([](TEditorWindow& Editor) { Editor.FindBar->Open(false); }); });
    bind(Replace, [this] { OnEditor([](TEditorWindow& Editor) { Editor.FindBar->Open(true); }); });
    bind(FindNext, [this] { OnEditor([](TEditorWindow& Editor) { Editor.FindBar->FindNext(); }); });
    bind(FindPrevious, [this] { OnEditor([](TEditorWindow& Editor) { Editor.FindBar->FindNext(true); }); });
    // Cut, copy and paste go to whichever widget has focus and has that slot, so they also serve
    // the log view and other text controls.
    bind(EditCut, [this] { EditFocused("cut()"); });
    bind(EditCopy, [this] { EditFocused("copy()"); });
    bind(EditPaste, [this] { EditFocused("paste()"); });
}

void TMainFrame::createViewActions() {
    ZoomIn = createAction("ZoomIn", "&Vergrößern",
                          "Vergrößern|Die Schrift des Quelltextes vergrößern (auch Strg+Mausrad)",
                          {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    ZoomOut = createAction("ZoomOut", "Ver&kleinern", "Verkleinern|Die Schrift des Quelltextes verkleinern",
                           {QKeySequence(Qt::CTRL | Qt::Key_Minus)});
    ZoomReset =
        createAction("ZoomReset", "&Normale Größe", "Normale Größe|Die Schrift in normaler Größe zeigen",
                     {QKeySequence(Qt::CTRL | Qt::Key_0)});
    LightScheme = createAction("LightScheme", "&Helles Farbschema",
                               "Helles Farbschema|Quelltexte schwarz auf weiß statt hell auf schwarz zeigen");
    LightScheme->setCheckable(true);
    // The scheme starts dark when the setting is missing.
    LightScheme->setChecked(QSettings().value(QStringLiteral("Editor/Hell"), false).toBool());
    bind(ZoomIn, [this] { OnEditor([](TEditorWindow& Editor) { Editor.Memo->Zoom(1); }); });
    bind(ZoomOut, [this] { OnEditor([](TEditorWindow& Editor) { Editor.Memo->Zoom(-1); }); });
    bind(ZoomReset, [this] { OnEditor([](TEditorWindow& Editor) { Editor.Memo->Zoom(0); }); });
    // The choice is written at once and applied to every open editor, not only the active one.
    bind(LightScheme, [this] {
        QSettings().setValue(QStringLiteral("Editor/Hell"), LightScheme->isChecked());
        for (QMdiSubWindow* Window : MdiArea->subWindowList())
            if (auto* Editor = qobject_cast<TEditorWindow*>(Window))
                Editor->ApplyColours(LightColours());
    });
}

bool TMainFrame::LightColours() const {
    return LightScheme->isChecked();
}

void TMainFrame::OnEditor(const std::function<void(TEditorWindow&)>& Command) {
    if (TEditorWindow* Editor = FocusedEditor())
        Command(*Editor);
}

void TMainFrame::createWindowActions() {
    WindowCascade = createAction("WindowCascade", "Ü&berlappend", "Überlappend");
    WindowTileHorizontal =
        createAction("WindowTileHorizontal", "Hori&zontal anordnen", "Horizontal anordnen");
    WindowTileVertical = createAction("WindowTileVertical", "&Vertikal anordnen", "Vertikal anordnen");
    WindowMinimizeAll = createAction("WindowMinimizeAll", "&Alle verkleinern", "Alle verkleinern");
    WindowArrangeAll = createAction("WindowArrangeAll", "Alle an&ordnen", "Alle anordnen");
    bind(WindowCascade, [this] { MdiArea->cascadeSubWindows(); });
    bind(WindowTileHorizontal, [this] { TileWindows(Qt::Vertical); });
    bind(WindowTileVertical, [this] { TileWindows(Qt::Horizontal); });
    bind(WindowMinimizeAll, [this] {
        for (QMdiSubWindow* Window : MdiArea->subWindowList())
            Window->showMinimized();
    });
    bind(WindowArrangeAll, [this] { ArrangeIcons(); });
}

void TMainFrame::createStartActions() {
    Run = createAction("Run", "Ausfüh&ren", "Ausführen|Quelltext ausführen", {QKeySequence(Qt::Key_F9)});
    Compile = createAction("Compile", "&Compilieren", "Compilieren|Quelltext compilieren",
                           {QKeySequence(Qt::CTRL | Qt::Key_F9)});
    Step = createAction("Step", "&Schrittweise ausführen", "Quelltext schrittweise ausführen",
                        {QKeySequence(Qt::Key_F8)});
    ExitDebugMode = createAction("ExitDebugMode", "&Zurücksetzen", "Den Debug-Mode beenden",
                                 {QKeySequence(Qt::CTRL | Qt::Key_F2)});
    ToggleWindows =
        createAction("ToggleWindows", "&Debug-Fenster/Quellcode",
                     "Zwischen Debug-Fenster und Quellcode wechseln", {QKeySequence(Qt::Key_Insert)});
    RunToCaret =
        createAction("RunToCaret", "&Bis zur Schreibmarke ausführen",
                     "Bis zur Schreibmarke ausführen|Die Simulation bis zur Zeile der Schreibmarke laufen "
                     "lassen",
                     {QKeySequence(Qt::Key_F4)});
    ToggleBreakpoint =
        createAction("ToggleBreakpoint", "&Haltepunkt an/aus",
                     "Haltepunkt an/aus|Einen Haltepunkt in der Zeile der Schreibmarke setzen oder "
                     "entfernen (auch per Klick auf den linken Rand)",
                     {QKeySequence(Qt::CTRL | Qt::Key_B)});
    Settings = createAction("Settings", "E&instellungen...",
                            "Einstellungen|Die Prüfungen der Simulation einzeln ein- oder ausschalten");
    bind(Settings, [this] {
        SettingsDialog->ReadSettings();
        Dialogs.ShowModal(*SettingsDialog);
    });
    createDebuggerActions();
    // Run and Compile apply to the editor behind an active results window as well as to a focused
    // editor.
    bind(Run, [this] {
        if (TEditorWindow* Editor = CommandEditor())
            RunExecute(*Editor);
    });
    bind(Compile, [this] {
        if (TEditorWindow* Editor = CommandEditor())
            CompileExecute(*Editor);
    });
    bind(Step, [this] { StepExecute(); });
    bind(ExitDebugMode, [this] { CloseSimulation(); });
    bind(ToggleWindows, [this] { ToggleWindowsExecute(); });
    // Works only while the simulation shows the active editor's source; the caret's block number
    // is the 0-based line the simulation runs to.
    bind(RunToCaret, [this] {
        if (FSimulationWindow && FActiveEditor && FSimulationWindow->SourceEditor() == FActiveEditor)
            FSimulationWindow->RunToBreakpoint(FActiveEditor->Memo->textCursor().blockNumber());
    });
    bind(ToggleBreakpoint, [this] {
        if (FActiveEditor)
            FActiveEditor->ToggleBreakpoint(FActiveEditor->Memo->textCursor().blockNumber());
    });
}

// Enabled by the simulation window while it exists (Anhalten only while it runs).
void TMainFrame::createDebuggerActions() {
    Continue =
        createAction("Continue", "&Fortsetzen",
                     "Fortsetzen|Bis zum nächsten Haltepunkt, API-Aufruf, Fehler oder Programmende laufen",
                     {QKeySequence(Qt::Key_F5)});
    Pause = createAction("Pause", "&Anhalten", "Anhalten|Den laufenden Programmlauf anhalten",
                         {QKeySequence(Qt::Key_F6)});
    StepOver = createAction("StepOver", "&Prozedur überspringen",
                            "Prozedur überspringen|Einen CALL ausführen, bis die Prozedur zurückkehrt",
                            {QKeySequence(Qt::Key_F10)});
    StepOut = createAction("StepOut", "Bis zum &Rücksprung",
                           "Bis zum Rücksprung|Laufen, bis die aktuelle Prozedur zurückkehrt",
                           {QKeySequence(Qt::CTRL | Qt::Key_F8)});
    StepBack =
        createAction("StepBack", "Schritt &zurück", "Schritt zurück|Den letzten Schritt rückgängig machen",
                     {QKeySequence(Qt::SHIFT | Qt::Key_F8)});
    for (QAction* Action : {Continue, Pause, StepOver, StepOut, StepBack}) {
        // The tool buttons name their keys, which are new to the users of the older commands.
        Action->setToolTip(QStringLiteral("%1 (%2)").arg(
            Action->toolTip(), Action->shortcut().toString(QKeySequence::NativeText)));
    }
    // Turns a member of the simulation window into a handler that looks the window up when
    // triggered, so once the simulation is closed the command does nothing.
    const auto OnSimulation = [this](void (TSimulationWindow::*Command)()) {
        return [this, Command] {
            if (FSimulationWindow)
                (FSimulationWindow->*Command)();
        };
    };
    bind(Continue, OnSimulation(&TSimulationWindow::Continue));
    bind(Pause, OnSimulation(&TSimulationWindow::Pause));
    bind(StepOver, OnSimulation(&TSimulationWindow::StepOver));
    bind(StepOut, OnSimulation(&TSimulationWindow::StepOut));
    bind(StepBack, [this] {
        if (FSimulationWindow)
            FSimulationWindow->StepBack();
    });
}

void TMainFrame::createMenus() {
    // Each top-level menu gets a status tip of its own for the status bar.
    const auto AddMenu = [this](const QString& Caption, const QString& Hint) {
        QMenu* Menu = menuBar()->addMenu(Caption);
        Menu->menuAction()->setStatusTip(Hint);
        return Menu;
    };
    QMenu* FileMenu = AddMenu("&Datei", "Dateibefehle");
    FileMenu->addActions({FileNew, FileOpen, FileClose, FileSave, FileSaveAs});
    FileMenu->addSeparator();
    RecentMenu = FileMenu->addMenu(QStringLiteral("&Zuletzt geöffnet"));
    RecentMenu->menuAction()->setStatusTip(QStringLiteral("Eine der zuletzt geöffneten Dateien öffnen"));
    // The menu is filled now from the settings and refilled by AddRecentFile each time a file
    // becomes recent.
    updateRecentMenu();
    FileMenu->addSeparator();
    FileMenu->addAction(FileExit);
    QMenu* EditMenu = AddMenu("B&earbeiten", "Anweisungen zur Bearbeitung");
    EditMenu->addActions({Undo, Redo});
    EditMenu->addSeparator();
    EditMenu->addActions({EditCut, EditCopy, EditPaste});
    EditMenu->addSeparator();
    EditMenu->addActions({Find, Replace, FindNext, FindPrevious});
    EditMenu->addSeparator();
    EditMenu->addActions({ZoomIn, ZoomOut, ZoomReset, LightScheme});
    QMenu* StartMenu = AddMenu("&Start", "Assembleranweisungen");
    StartMenu->addActions({Compile, Run, Step});
    StartMenu->addSeparator();
    StartMenu->addActions({ExitDebugMode, RunToCaret, ToggleBreakpoint, ToggleWindows});
    StartMenu->addSeparator();
    StartMenu->addActions({Continue, Pause, StepOver, StepOut, StepBack});
    StartMenu->addSeparator();
    StartMenu->addAction(Settings);
    WindowMenu = AddMenu("&Fenster", "Fensterbezogene Anweisungen");
    // The list is rebuilt each time the menu opens, so titles and the checked entry are current.
    connect(WindowMenu, &QMenu::aboutToShow, this, &TMainFrame::updateWindowMenu);
    updateWindowMenu();
    AddMenu("&Hilfe", "Hilfethemen")->addActions({HelpContents, HelpAbout});
}

// The Window menu ends with one entry per child window, the active one checked.
void TMainFrame::updateWindowMenu() {
    WindowMenu->clear();
    WindowMenu->addActions(
        {WindowCascade, WindowTileHorizontal, WindowTileVertical, WindowMinimizeAll, WindowArrangeAll});
    const QList<QMdiSubWindow*> Windows = MdiArea->subWindowList();
    if (!Windows.isEmpty())
        WindowMenu->addSeparator();
    for (qsizetype I = 0; I < Windows.size(); ++I) {
        QMdiSubWindow* Window = Windows[I];
        // Only the first nine windows get the mnemonics &1 to &9; the tenth and later show their
        // titles bare.
        const QString Prefix = I < 9 ? QStringLiteral("&%1 ").arg(I + 1) : QString();
        QAction* Entry = WindowMenu->addAction(Prefix + Window->windowTitle());
        Entry->setCheckable(true);
        Entry->setChecked(Window == MdiArea->activeSubWindow());
        // With the window as context object, the entry's connection goes away when that window is
        // destroyed.
        connect(Entry, &QAction::triggered, Window, [Window] { BringToFront(Window); });
    }
}

void TMainFrame::createToolBar() {
    QToolBar* ToolBar = addToolBar(QStringLiteral("ToolBar"));
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setMovable(false);
    ToolBar->addActions({FileNew, FileOpen, FileSave});
    ToolBar->addSeparator();
    ToolBar->addActions({EditCut, EditCopy, EditPaste});
    ToolBar->addSeparator();
    ToolBar->addActions({Compile, Run, Step, Continue, Pause, StepOver, StepOut, StepBack});
    ToolBar->addSeparator();
    ToolBar->addActions({WindowCascade, WindowTileHorizontal, WindowTileVertical});
}

void TMainFrame::createStatusBar() {
    statusBar()->showMessage(QString());
}

void TMainFrame::SetBusy(bool IsBusy) {
    // The guard keeps the application's override-cursor stack balanced: a second SetBusy(true)
    // would otherwise push a cursor that one restore never removes.
    if (IsBusy == Busy)
        return;
    Busy = IsBusy;
    // The busy cursor keeps its arrow: the window still takes clicks and keys.
    if (Busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
    // Refreshing the actions turns Compile, Run and Step off while an assembly runs and back on
    // when it ends.
    UpdateActions();
}

void TMainFrame::SetStatusText(const QString& Text) {
    statusBar()->showMessage(Text);
}

QString TMainFrame::StatusText() const {
    return statusBar()->currentMessage();
}

// ---- Child windows ----

void TMainFrame::AddChild(TMDIChild& Child) {
    // The signals are connected before the window is added and shown, so its first messages
    // already reach the frame.
    connect(&Child, &TMDIChild::StatusMessage, this, &TMainFrame::SetStatusText);
    connect(&Child, &TMDIChild::CommandsChanged, this, &TMainFrame::UpdateActions);
    // Closed is emitted from closeEvent before the window is deleted, so Child is still valid when
    // the lambda runs.
    connect(&Child, &TMDIChild::Closed, this, [this, &Child] { childClosed(Child); });
    MdiArea->addSubWindow(&Child);
    Child.show();
}

// A closing editor takes its results with it, and its results their simulation.
void TMainFrame::childClosed(TMDIChild& Child) {
    if (auto* Editor = qobject_cast<TEditorWindow*>(&Child)) {
        // An editor closed during its assembly loses the pending result: AssemblyFinished then
        // finds no editor and drops it.
        if (AssemblingEditor == Editor)
            AssemblingEditor = nullptr;
        // Places are saved before the results window closes, because SavePlaces reads that
        // window's geometry.
        SavePlaces(*Editor);
        if (TResultsWindow* Results = ResultsWindowOf(*Editor))
            Results->close();
        if (FActiveEditor == Editor)
            FActiveEditor = nullptr;
    } else if (auto* Results = qobject_cast<TResultsWindow*>(&Child)) {
        // A results window takes the simulation of the same source with it when it closes.
        if (FSimulationWindow && FSimulationWindow->SourceEditor() == Results->SourceEditor())
            FSimulationWindow->close();
    } else if (&Child == FSimulationWindow) {
        FSimulationWindow = nullptr;
    }
    UpdateActions();
}

void TMainFrame::SavePlaces(TEditorWindow& Editor) {
    // The results and simulation windows are remembered only when they belong to this editor; the
    // recent-files list goes along to the editor's own SavePlaces.
    if (const TResultsWindow* Results = ResultsWindowOf(Editor))
        Editor.RememberPlace(Editor.Places.Results, *Results);
    if (FSimulationWindow && FSimulationWindow->SourceEditor() == &Editor)
        Editor.RememberPlace(Editor.Places.Simulation, *FSimulationWindow);
    Editor.SavePlaces(RecentFiles());
}

TResultsWindow* TMainFrame::ResultsWindowOf(const TEditorWindow& Editor) const {
    // A linear search over the children. EnsureResultsWindow reuses a window found here rather
    // than adding a second one.
    for (QMdiSubWindow* Window : MdiArea->subWindowList())
        if (auto* Results = qobject_cast<TResultsWindow*>(Window);
            Results && Results->SourceEditor() == &Editor)
            return Results;
    return nullptr;
}

void TMainFrame::ArrangeAround(TEditorWindow& Editor) {
    QMdiSubWindow* Simulation = FSimulationWindow;
    QMdiSubWindow* Compiler = ResultsWindowOf(Editor);
    // Minimised or maximised windows are returned to normal first, so the geometry set next
    // applies to their normal frames.
    for (QMdiSubWindow* Window : {static_cast<QMdiSubWindow*>(&Editor), Compiler, Simulation})
        if (Window && (Window->isMinimized() || Window->isMaximized()))
            Window->showNormal();
    if (!PlaceAsRemembered(Editor, Compiler, Simulation))
        DockAround(Editor, Compiler, Simulation);
}

bool TMainFrame::PlaceAsRemembered(const TEditorWindow& Editor, QMdiSubWindow* Compiler,
                                   QMdiSubWindow* Simulation) {
    const TWindowPlaces& Places = Editor.Places;
    // Remembered places are used only when a companion window exists and each companion present
    // has a stored place. An editor with a results window but no stored results place is docked
    // instead.
    const bool Known = (Compiler || Simulation) && !(Compiler && Places.Results.isNull()) &&
                       !(Simulation && Places.Simulation.isNull());
    if (!Known)
        return false;
    const QRect Area = MdiArea->viewport()->rect();
    // Stored places are offsets from the editor's top-left corner; they are moved by it and passed
    // to Inside with the visible area.
    const QPoint Origin = Editor.geometry().topLeft();
    if (Compiler)
        Compiler->setGeometry(Inside(Places.Results.translated(Origin), Area));
    if (Simulation)
        Simulation->setGeometry(Inside(Places.Simulation.translated(Origin), Area));
    return true;
}

void TMainFrame::DockAround(TEditorWindow& Editor, QMdiSubWindow* Compiler, QMdiSubWindow* Simulation) {
    const QRect Area = MdiArea->viewport()->rect();
    // The simulation docks on the right at its own width, at most three fifths of the area, and
    // the results dock below the editor. In a 1000 by 700 area with a 450-wide simulation, the
    // editor gets 550 by 490 and the results 550 by 210 beneath it. The simulation takes 450 by
    // 700 on the right.
    const int Right = Simulation ? std::min(Simulation->width(), Area.width() * 3 / 5) : 0;
    const int Width = Area.width() - Right;
    const int Below = Compiler ? std::max(Area.height() * 3 / 10, std::min(160, Area.height() / 2)) : 0;
    Editor.setGeometry(0, 0, Width, Area.height() - Below);
    if (Compiler)
        Compiler->setGeometry(0, Area.height() - Below, Width, Below);
    if (Simulation)
        Simulation->setGeometry(Width, 0, Right, Area.height());
}

// Only an editor becomes the active editor; activating a results window leaves FActiveEditor as it
// was.
void TMainFrame::childActivated(QMdiSubWindow* Window) {
    if (auto* Editor = qobject_cast<TEditorWindow*>(Window))
        SetActiveEditor(Editor);
    else if (Window && Window == FSimulationWindow)
        SetStatusText(QStringLiteral("debugge..."));
    UpdateActions();
}

TEditorWindow* TMainFrame::OpenEditor(const QString& FileName) {
    // Read first: a file that cannot be shown opens no window.
    const std::optional<TSourceFile> File =
        QFileInfo::exists(FileName) ? std::optional(ReadSourceFile(FileName)) : std::nullopt;
    auto* Editor = new TEditorWindow(Dialogs, *FRecovery);
    Editor->RecoveryDelay = RecoveryDelay;
    connect(Editor, &TEditorWindow::Named, this, &TMainFrame::AddRecentFile);
    Editor->SetFileName(FileName);
    // A missing file is not an error: the window opens under that name with empty text.
    if (File)
        Editor->ShowFile(*File);
    else
        Editor->SetText(QString());
    Editor->ApplyColours(LightColours());
    AddRecentFile(FileName);
    // Places are loaded by file name. An editor with a stored place goes there; otherwise, when it
    // is the only window, it is arranged with ArrangeAround.
    Editor->Places = LoadWindowPlaces(FileName);
    AddChild(*Editor);
    if (!Editor->Places.Editor.isNull())
        Editor->setGeometry(Inside(Editor->Places.Editor, MdiArea->viewport()->rect()));
    else if (MdiArea->subWindowList().size() == 1)
        ArrangeAround(*Editor);
    return Editor;
}

void TMainFrame::OfferRecovery() {
    // For each text left behind, Cancel keeps it for the next start and No discards it. Yes opens
    // an editor with the text and discards the stored copy only when that worked.
    for (const TRecoveryStore::TLeftText& Left : FRecovery->LeftBehind()) {
        const TAnswer Answer = Dialogs.Confirm(
            QStringLiteral("Ombrix wurde nicht ordentlich beendet. Ungespeicherter Text von %1 ist erhalten "
                           "geblieben.\n\nWiederherstellen? (Nein: der Text wird verworfen; Abbrechen: beim "
                           "nächsten Start wieder fragen.)")
                .arg(Left.FileName),
            false);
        if (Answer == TAnswer::Cancel)
            continue;
        // A text that cannot be shown now stays for the next start.
        if (Answer == TAnswer::Yes &&
            !Guarded([this, &Left] { OpenEditor(Left.FileName)->RestoreUnsaved(Left.Text); }))
            continue;
        TRecoveryStore::Remove(Left);
    }
}

bool TMainFrame::IsOpen(const QString& Caption) const {
    return OpenWindow(Caption) != nullptr;
}

// Editors match by file name and other windows by title, with case counting: "a.asm" does not
// match "A.asm".
QMdiSubWindow* TMainFrame::OpenWindow(const QString& Caption) const {
    for (QMdiSubWindow* Window : MdiArea->subWindowList()) {
        const auto* Editor = qobject_cast<const TEditorWindow*>(Window);
        const QString Name = Editor ? Editor->FileName() : Window->windowTitle();
        if (Name.compare(Caption, Qt::CaseSensitive) == 0)
            return Window;
    }
    return nullptr;
}

// A file that is open already comes to the front instead of opening twice.
void TMainFrame::OpenOrShow(const QString& FileName) {
    if (QMdiSubWindow* Open = OpenWindow(FileName))
        BringToFront(Open);
    else
        OpenEditor(FileName);
}

void TMainFrame::OpenFiles(const QStringList& FileNames) {
    for (const QString& Name : FileNames) {
        // A full name keeps the caption valid as the file's name when the current directory changes.
        const QString FullName = QFileInfo(Name).absoluteFilePath();
        // Each file is opened under its own guard, so one that cannot be read does not stop the
        // rest.
        Guarded([this, &FullName] { OpenOrShow(FullName); });
    }
}

QStringList TMainFrame::RecentFiles() const {
    return QSettings().value(QStringLiteral("Dateien/Zuletzt")).toStringList();
}

void TMainFrame::AddRecentFile(const QString& FileName) {
    // Untitled is never listed. A name already present moves to the front, and the list is cut to
    // MaxRecentFiles: opening b while the list holds a, b, c gives b, a, c.
    if (FileName == Untitled)
        return;
    QStringList Files = RecentFiles();
    Files.removeAll(FileName);
    Files.prepend(FileName);
    QSettings().setValue(QStringLiteral("Dateien/Zuletzt"), Files.mid(0, MaxRecentFiles));
    updateRecentMenu();
}

void TMainFrame::updateRecentMenu() {
    RecentMenu->clear();
    const QStringList Files = RecentFiles();
    for (qsizetype I = 0; I < Files.size(); ++I) {
        const QString Name = Files[I];
        QAction* Entry = RecentMenu->addAction(QStringLiteral("&%1 %2").arg(I + 1).arg(Name));
        // Each entry runs under the guard and brings an open file forward instead of opening it
        // twice.
        bind(Entry, [this, Name] { OpenOrShow(Name); });
    }
    RecentMenu->setEnabled(!Files.isEmpty());
}

void TMainFrame::FileOpenExecute() {
    for (const QString& Name : Dialogs.OpenFileNames())
        OpenOrShow(Name);
}

// ---- Editor and simulation bookkeeping ----

void TMainFrame::SetActiveEditor(TEditorWindow* Editor) {
    // While a simulation exists the active editor is fixed: activating another editor brings the
    // simulated one back to the front instead, and BringToFront ignores a null editor.
    if (FSimulationWindow) {
        BringToFront(FActiveEditor);
        return;
    }
    FActiveEditor = Editor;
    // The editor's own results come above those of other files, which would otherwise pile up where they
    // were all docked.
    if (TResultsWindow* Results = ResultsWindowOf(*Editor)) {
        Results->raise();
        Editor->raise();
    }
}

TEditorWindow* TMainFrame::ActiveEditor() const {
    return FActiveEditor;
}

TSimulationWindow* TMainFrame::SimulationWindow() const {
    return FSimulationWindow;
}

// The simulated file stays the one the commands apply to: closing a window would otherwise activate the
// next one, which may be another file's editor.
void TMainFrame::CloseSimulation() {
    // A QPointer, so an editor deleted while the simulation closes turns into null, which
    // BringToFront ignores.
    const QPointer<TEditorWindow> Owner = FActiveEditor;
    if (FSimulationWindow)
        FSimulationWindow->close();
    BringToFront(Owner);
}

TEditorWindow* TMainFrame::CommandEditor() const {
    // With a results window active, commands act on the editor it belongs to, which
    // StartSimulation checks for null.
    if (auto* Results = qobject_cast<TResultsWindow*>(MdiArea->activeSubWindow()))
        return Results->SourceEditor();
    return FocusedEditor();
}

TEditorWindow* TMainFrame::FocusedEditor() const {
    // The active window must also be FActiveEditor. During a simulation another editor can be on
    // top briefly without being the active editor, and then no editor command applies.
    auto* Editor = qobject_cast<TEditorWindow*>(MdiArea->activeSubWindow());
    return Editor && Editor == FActiveEditor ? Editor : nullptr;
}

// Which commands are possible follows from the active window, whether a
// simulation exists and runs, and whether an assembly is under way.
void TMainFrame::UpdateActions() {
    TEditorWindow* Editor = FocusedEditor();
    const bool Simulating = !FSimulationWindow.isNull();
    const bool Running = Simulating && FSimulationWindow->IsRunning();
    const bool Idle = !Busy;
    const bool Editing = Editor != nullptr;
    const auto Enable = [](std::initializer_list<QAction*> Actions, bool Enabled) {
        for (QAction* Action : Actions)
            Action->setEnabled(Enabled);
    };
    Enable({FileSave, FileSaveAs, ToggleBreakpoint, Find, Replace, FindNext, FindPrevious, ZoomIn, ZoomOut,
            ZoomReset},
           Editing);
    const bool HasSource = CommandEditor() != nullptr;
    // Compile and Run need a source, no simulation and no assembly under way. Step also drives an
    // existing simulation when no source window is active.
    Enable({Compile, Run}, HasSource && !Simulating && Idle);
    RunToCaret->setEnabled(Editing && Simulating);
    Step->setEnabled((HasSource || Simulating) && Idle);
    // Undo and Redo also need a writable text: a read-only editor keeps them off even with
    // history.
    Undo->setEnabled(Editing && Editor->Memo->document()->isUndoAvailable() && !Editor->Memo->isReadOnly());
    Redo->setEnabled(Editing && Editor->Memo->document()->isRedoAvailable() && !Editor->Memo->isReadOnly());
    // These debugger commands depend only on whether a simulation window exists; Pause also needs
    // it to be running.
    Enable({ExitDebugMode, ToggleWindows, Continue, StepOver, StepOut, StepBack}, Simulating);
    Pause->setEnabled(Running);
}

// ---- Assembling ----

void TMainFrame::Assemble(TEditorWindow& Editor, TAssembled Then) {
    // A second request while busy is dropped without a message.
    if (Busy)
        return;
    // The worker gets a shared constant copy of the lines, so typing during the assembly does not
    // change what is assembled.
    auto Lines = std::make_shared<const TSourceLines>(Editor.Lines());
    const std::string FileName = Editor.FileName().toStdString();
    // The continuation is stored for AssemblyFinished; the Busy guard above means no earlier one
    // is pending.
    AssemblingEditor = &Editor;
    AssemblyDone = std::move(Then);
    SetStatusText(QStringLiteral("compiliere..."));
    SetBusy(true);
    AssemblyWatcher->setFuture(
        QtConcurrent::run([Lines = std::move(Lines), FileName] { return AssembleLines(Lines, FileName); }));
}

void TMainFrame::AssemblyFinished() {
    const std::shared_ptr<TAssembly> Assembly = AssemblyWatcher->result();
    // Both fields are cleared before anything else, so a continuation that starts a new assembly
    // finds them free.
    const QPointer<TEditorWindow> Editor = std::exchange(AssemblingEditor, nullptr);
    const TAssembled Then = std::exchange(AssemblyDone, nullptr);
    // Idle first: what the result leads to may start the next assembly.
    SetBusy(false);
    // A result for a closed editor, or a failed assembly, clears the "compiliere..." text from the
    // status bar.
    if (!Editor || Assembly->Failure)
        SetStatusText(QString());
    if (!Editor)
        return;
    Guarded([&] {
        // A failure caught on the worker is rethrown here inside Guarded. It reaches the user like
        // any command's error, and the continuation is skipped.
        if (Assembly->Failure)
            std::rethrow_exception(Assembly->Failure);
        Then(*Editor, *Assembly);
    });
    // The end time is recorded and AssemblyShown emitted even when the continuation threw.
    FLastAssemblyEnd = Assembly->Finished;
    emit AssemblyShown();
}

// ---- Commands ----

TResultsWindow& TMainFrame::EnsureResultsWindow(TEditorWindow& Editor) {
    if (TResultsWindow* Results = ResultsWindowOf(Editor))
        return *Results;
    // Runs only when the editor has no results window yet: the new one is added and the group
    // arranged once.
    auto* Results = new TResultsWindow(Dialogs, Editor);
    AddChild(*Results);
    ArrangeAround(Editor);
    // The new window takes the activation; the user goes on in the text.
    BringToFront(&Editor);
    return *Results;
}

TResultsWindow& TMainFrame::ShowAssembly(TEditorWindow& Editor, TAssembly& Assembly) {
    // A simulation shows the lines of the result about to be replaced.
    if (FSimulationWindow && FSimulationWindow->SourceEditor() == &Editor)
        FSimulationWindow->close();
    TResultsWindow& Results = EnsureResultsWindow(Editor);
    // The line map relates the lines that were assembled to the editor's lines now, which may have
    // changed during the assembly.
    Results.ShowResult(std::move(Assembly.Result), TLineMap::Between(*Assembly.Lines, Editor.Lines()));
    return Results;
}

void TMainFrame::ShowBuildErrors(TEditorWindow& Editor, TAssembly& Assembly) {
    TResultsWindow& Results = ShowAssembly(Editor, Assembly);
    BringToFront(&Results);
    SetStatusText(QString());
    // The message box repeats the status text the results window shows for the failed build.
    Dialogs.ShowMessage(Results.StatusBar->currentMessage());
}

void TMainFrame::CompileExecute(TEditorWindow& Editor) {
    // The log is written beside the source, so a new text needs its name first.
    if (!Editor.EnsureNamed())
        return;
    RefuseOutputsOverSource(Editor.FileName().toStdString(), false);
    Assemble(Editor, [this](TEditorWindow& Editor, TAssembly& Assembly) {
        // Compile only shows the result and copies its status text to the frame.
        SetStatusText(ShowAssembly(Editor, Assembly).StatusBar->currentMessage());
    });
}

void TMainFrame::RunExecute(TEditorWindow& Editor) {
    if (!Editor.EnsureNamed())
        return;
    RefuseOutputsOverSource(Editor.FileName().toStdString(), true);
    // The program built is the text as it was when Run was chosen.
    Assemble(Editor, [this](TEditorWindow& Editor, TAssembly& Assembly) {
        // Build errors appear in the results window and a message box; no linking or run follows.
        if (!Assembly.Result.Program.Errors.empty())
            return ShowBuildErrors(Editor, Assembly);
        SetStatusText(QStringLiteral("linke..."));
        const QString ExeName = ReplaceExtension(Editor.FileName(), QStringLiteral(".exe"));
        // The program is linked to an .exe with the source's name, beside the source, before the
        // results are shown.
        TPELinker().Link(ExeName.toStdString(), Assembly.Result.Program);
        // What the program prints is shown in the results window, on a page of its own.
        TResultsWindow& Results = ShowAssembly(Editor, Assembly);
        // The events ShowProgramRun returns feed the program's output and its end to the results
        // page.
        RunProgram(ExeName, Results.ShowProgramRun(ExeName));
        SetStatusText(QString());
    });
}

void TMainFrame::StepExecute() {
    if (FSimulationWindow)
        FSimulationWindow->Step();
    else if (TEditorWindow* Editor = CommandEditor())
        StepEditor(*Editor);
}

void TMainFrame::StepEditor(TEditorWindow& Editor) {
    if (!Editor.EnsureNamed())
        return;
    RefuseOutputsOverSource(Editor.FileName().toStdString(), false);
    // A text changed during the assembly starts another assembly through the same continuation,
    // until a result matches the editor's current lines. Each round is a new asynchronous run, so
    // the stack does not grow.
    Assemble(Editor, [this](TEditorWindow& Editor, TAssembly& Assembly) {
        TResultsWindow& Results = ShowAssembly(Editor, Assembly);
        SetStatusText(Results.StatusBar->currentMessage());
        // The simulation shows the editor's lines, so it needs the result of the text as it is now.
        if (Editor.Lines() != *Assembly.Lines)
            StepEditor(Editor);
        else
            StartSimulation(Results);
    });
}

void TMainFrame::StartSimulation(TResultsWindow& Results) {
    TEditorWindow* Editor = Results.SourceEditor();
    // A result with errors, or one whose editor is gone, starts no simulation.
    if (Results.HasErrors() || !Editor)
        return;
    SetStatusText(QStringLiteral("debugge..."));
    // Any previous simulation closes first, so one simulation exists at a time.
    CloseSimulation();
    auto* Simulation = new TSimulationWindow(Dialogs);
    FSimulationWindow = Simulation;
    AddChild(*Simulation);
    ArrangeAround(*Editor);
    // Actions are refreshed before debugging starts, so the debugger commands are on once
    // FSimulationWindow is set.
    UpdateActions();
    try {
        Simulation->StartDebugging(Results.Program(), *Editor);
    } catch (...) {
        // A simulation that fails to start is closed, and the exception goes on to the command's
        // guard.
        Simulation->close();
        throw;
    }
}

void TMainFrame::ToggleWindowsExecute() {
    // Insert switches from the simulation to its editor; from any other window it goes to the
    // simulation.
    if (FSimulationWindow && MdiArea->activeSubWindow() == FSimulationWindow)
        BringToFront(FActiveEditor);
    else
        BringToFront(FSimulationWindow);
}

void TMainFrame::EditFocused(const char* Slot) {
    QWidget* Focused = QApplication::focusWidget();
    // indexOfMethod needs the normalised signature and invokeMethod the bare name, so chopped(2)
    // turns "copy()" into "copy". A focused widget without that slot is left alone.
    if (Focused && Focused->metaObject()->indexOfMethod(Slot) >= 0)
        QMetaObject::invokeMethod(Focused, QByteArray(Slot).chopped(2).constData());
}

// Horizontal tiling stacks the windows one above the other, vertical tiling puts them side by side.
void TMainFrame::TileWindows(Qt::Orientation Stacking) {
    // Minimised windows keep their place; only the others share the area.
    QList<QMdiSubWindow*> Windows;
    for (QMdiSubWindow* Window : MdiArea->subWindowList())
        if (!Window->isMinimized())
            Windows.append(Window);
    if (Windows.isEmpty())
        return;
    const QRect Area = MdiArea->viewport()->rect();
    const int Count = static_cast<int>(Windows.size());
    for (int I = 0; I < Count; ++I) {
        Windows[I]->showNormal();
        if (Stacking == Qt::Vertical) {
            // Each window gets an equal share rounded down: three windows in a 1000-pixel-high
            // area are 333 pixels high each.
            const int Height = Area.height() / Count;
            Windows[I]->setGeometry(0, I * Height, Area.width(), Height);
        } else {
            const int Width = Area.width() / Count;
            Windows[I]->setGeometry(I * Width, 0, Width, Area.height());
        }
    }
}

// Lines the minimised windows up along the bottom edge.
void TMainFrame::ArrangeIcons() {
    const QRect Area = MdiArea->viewport()->rect();
    int Left = 0;
    for (QMdiSubWindow* Window : MdiArea->subWindowList()) {
        if (!Window->isMinimized())
            continue;
        // QRect::bottom() is one less than the height, so adding 1 puts each window's lower edge
        // on the area's lower edge; the windows follow each other from the left without gaps.
        Window->move(Left, Area.bottom() - Window->height() + 1);
        Left += Window->width();
    }
}

void TMainFrame::RunProgram(const QString& ExeName, const TProgramEvents& Report) {
    // The first entry of the command is the program to start, and the rest are its arguments.
    const QStringList Command = ProgramCommand(ExeName);
    const auto Failed = [this, &Command](const QString& Reason) {
        SetStatusText(QString());
        Dialogs.ShowMessage(QStringLiteral("Fehler beim Ausführen von ") + CommandLineText(Command) + "\r\n" +
                            Reason);
    };
    // A missing .exe is reported before the host is probed.
    if (!QFileInfo::exists(ExeName))
        return Failed(QStringLiteral("Die Datei wurde nicht gefunden."));
    const auto ShowNotice = [this](const std::string& Text) {
        NoticeOnStandardError(Text);
        SetStatusText(QString::fromStdString(Text));
        statusBar()->repaint(); // the probe holds this thread until wine has answered
    };
    // The probe reports its progress through ShowNotice. A host that cannot run programs gets its
    // own message, or the fixed 32-bit text.
    if (const TProgramHost Host = Platform.ProgramHost(ShowNotice); !Host.RunsPrograms()) {
        SetStatusText(QString());
        Dialogs.ShowMessage(Host.State == TProgramHost::No32BitPrograms
                                ? No32BitMessage
                                : QString::fromStdString(Host.Message));
        return;
    }
    SetStatusText(QStringLiteral("führe das compilierte Programm aus..."));
    const QString Name = QFileInfo(ExeName).fileName();
    // The finish event may arrive after the frame is gone, so it checks a QPointer before touching
    // the status bar.
    const QPointer<TMainFrame> Frame(this);
    TProgramEvents Events;
    // Report is copied into the callbacks, and either of its handlers may be empty.
    Events.Printed = [Report](const QByteArray& Text) {
        if (Report.Printed)
            Report.Printed(Text);
    };
    Events.Finished = [Frame, Name, Report](int ExitCode) {
        if (Frame)
            Frame->SetStatusText(QStringLiteral("'%1' beendet – ExitCode %2").arg(Name).arg(ExitCode));
        if (Report.Finished)
            Report.Finished(ExitCode);
    };
    // A start that fails at once is reported the same way as a missing file.
    if (!Platform.StartProgram(Command.first(), Command.mid(1), Events))
        Failed(QStringLiteral("Das Programm konnte nicht gestartet werden."));
}

void TMainFrame::OpenHelp() {
    const QString Page =
        QFileInfo(QString::fromStdString(FindDataFile("help/index.html"))).absoluteFilePath();
    // The help window is created at the first request and reused after that.
    if (!FHelpWindow)
        FHelpWindow = new THelpWindow(this);
    if (!FHelpWindow->Load(Page)) {
        Dialogs.ShowMessage(QStringLiteral("Die Hilfeseite %1 wurde nicht gefunden.").arg(Page));
        return;
    }
    QString Anchor;
    // The anchor comes from the word under the caret of the focused editor; without one it stays
    // empty.
    if (TEditorWindow* Editor = FocusedEditor()) {
        const QTextCursor Caret = Editor->Memo->textCursor();
        Anchor = THelpWindow::AnchorFor(THelpWindow::WordAt(Caret.block().text(), Caret.positionInBlock()));
    }
    FHelpWindow->show();
    FHelpWindow->raise();
    FHelpWindow->ShowSection(Anchor);
}

// ---- Closing ----

void TMainFrame::closeEvent(QCloseEvent* Event) {
    // A cancelled question or a failed save keeps the program open.
    if (!SaveModifiedEditors()) {
        Event->ignore();
        return;
    }
    // The frame geometry and every editor's places are saved only once closing is certain.
    QSettings().setValue(QStringLiteral("Fenster/Rahmen"), saveGeometry());
    for (QMdiSubWindow* Window : MdiArea->subWindowList())
        if (auto* Editor = qobject_cast<TEditorWindow*>(Window))
            SavePlaces(*Editor);
    Event->accept();
}

void TMainFrame::ShowAtLastPlace() {
    // With a stored geometry missing or not restorable, the frame opens maximised.
    if (restoreGeometry(QSettings().value(QStringLiteral("Fenster/Rahmen")).toByteArray()))
        show();
    else
        showMaximized();
}

// Asks for every modified editor in window order; false when the program is to keep running.
bool TMainFrame::SaveModifiedEditors() {
    bool SaveAll = false;
    for (QMdiSubWindow* Window : MdiArea->subWindowList()) {
        auto* Editor = qobject_cast<TEditorWindow*>(Window);
        if (!Editor || !Editor->IsModified())
            continue;
        // After "Yes to all", later modified editors are saved without asking.
        const TAnswer Answer =
            SaveAll ? TAnswer::Yes : Dialogs.Confirm(ChangesQuestion(Editor->FileName()), true);
        switch (Answer) {
        case TAnswer::Cancel:
            return false;
        // "No to all" closes without saving any of the remaining editors.
        case TAnswer::NoToAll:
            return true;
        case TAnswer::No:
            continue;
        case TAnswer::YesToAll:
            SaveAll = true;
            [[fallthrough]];
        case TAnswer::Yes:
            // A cancelled save dialog or a failed write keeps the program open, so nothing is lost.
            if (!Editor->SaveChanges())
                return false;
        }
    }
    return true;
}
