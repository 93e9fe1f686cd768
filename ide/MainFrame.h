// The frame window: menu, tool bar and status bar, the commands and which
// editor and which simulation they apply to. It creates the child windows,
// connects their signals and keeps the one place where the commands are
// enabled; the children know nothing of it.
#pragma once

#include "ide/Assembly.h"
#include "ide/Dialogs.h"
#include "ide/Platform.h"
#include "ide/Recovery.h"

#include <QFutureWatcher>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

class QMdiArea;
class QMdiSubWindow;
class QMenu;
class TAboutBox;
class TSettingsDialog;
class THelpWindow;
class TMDIChild;
class TEditorWindow;
class TResultsWindow;
class TSimulationWindow;

class TMainFrame : public QMainWindow {
    Q_OBJECT
public:
    TMainFrame(IDialogs& Dialogs, TPlatform Platform, QWidget* Parent = nullptr);
    ~TMainFrame() override;

    // The actions, named as the commands they stand for.
    QAction* FileNew;
    QAction* FileOpen;
    QAction* FileClose;
    QAction* FileSave;
    QAction* FileSaveAs;
    QAction* FileExit;
    QAction* EditCut;
    QAction* EditCopy;
    QAction* EditPaste;
    QAction* Undo;
    QAction* Redo;
    QAction* Find;
    QAction* Replace;
    QAction* FindNext;
    QAction* FindPrevious;
    QAction* ZoomIn;
    QAction* ZoomOut;
    QAction* ZoomReset;
    QAction* LightScheme;
    // "Zuletzt geöffnet": the recently opened files, newest first.
    QMenu* RecentMenu = nullptr;
    QAction* WindowCascade;
    QAction* WindowTileHorizontal;
    QAction* WindowTileVertical;
    QAction* WindowMinimizeAll;
    QAction* WindowArrangeAll;
    QAction* HelpAbout;
    QAction* HelpContents;
    QAction* Run;
    QAction* Compile;
    QAction* Step;
    QAction* ExitDebugMode;
    QAction* ToggleWindows;
    QAction* RunToCaret;
    // The simulation's debugger commands.
    QAction* Continue;
    QAction* Pause;
    QAction* StepOver;
    QAction* StepOut;
    QAction* StepBack;
    QAction* ToggleBreakpoint;
    QAction* Settings;

    IDialogs& Dialogs;
    QMdiArea* MdiArea;
    TAboutBox* AboutBox;
    TSettingsDialog* SettingsDialog;

    // Starts a built program on its own; a failure names the command line. What it prints and its exit code
    // go to Report; the status bar says when it has ended.
    void RunProgram(const QString& ExeName, const TProgramEvents& Report = {});
    // Opens the help window, at the section for the word under the active editor's caret where there is one.
    void OpenHelp();
    THelpWindow* HelpWindow() const { return FHelpWindow; }
    TEditorWindow* OpenEditor(const QString& FileName);
    // Where the editors keep their unsaved text against a crash, and how long
    // after a change they do (milliseconds).
    TRecoveryStore& Recovery() { return *FRecovery; }
    int RecoveryDelay = 3000;
    // Offers the unsaved texts of programs that ended without closing their editors.
    void OfferRecovery();
    // Whether a child window has exactly this caption (letter case counts).
    bool IsOpen(const QString& Caption) const;
    // Opens every command-line argument that is not open yet, and brings the others to the front.
    void OpenFiles(const QStringList& FileNames);
    void OpenOrShow(const QString& FileName);
    void CloseSimulation();
    // Enables exactly the commands that the active window and the simulation's state allow;
    // called whenever one of them changes.
    void UpdateActions();
    // The active window when it is the editor the commands apply to.
    TEditorWindow* FocusedEditor() const;
    // The editor that Compile, Run and Step apply to: the active one, or that of the active results window.
    TEditorWindow* CommandEditor() const;
    TEditorWindow* ActiveEditor() const;
    TSimulationWindow* SimulationWindow() const;
    // The results window of an editor's text, if it has one.
    TResultsWindow* ResultsWindowOf(const TEditorWindow& Editor) const;

    // Lays out an editor with its windows where they stood when the file was last open; the first
    // time, the editor on top, its compiler results below it, the simulation to the right of both,
    // so that none covers the code.
    void ArrangeAround(TEditorWindow& Editor);
    void SetStatusText(const QString& Text);
    QString StatusText() const;
    // Shows the frame at its last place and size, maximised the first time.
    void ShowAtLastPlace();
    // The recently opened files, newest first, as kept in the settings.
    QStringList RecentFiles() const;
    void AddRecentFile(const QString& FileName);
    // Whether the editors use the light colour scheme.
    bool LightColours() const;
    // True while an assembly runs; the commands that would start another wait.
    bool IsBusy() const { return Busy; }
    // When the assembly whose result was shown last ended on its worker thread.
    std::chrono::steady_clock::time_point LastAssemblyEnd() const { return FLastAssemblyEnd; }
    // Runs a command inside the shared exception handler; false when it failed.
    bool Guarded(const std::function<void()>& Command);

signals:
    // An assembly's result is in the windows (and what it leads to, a run or a simulation, has started).
    void AssemblyShown();

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    // What is done with the result of an editor's assembly, once it is there.
    using TAssembled = std::function<void(TEditorWindow&, TAssembly&)>;

    TPlatform Platform;
    std::unique_ptr<TRecoveryStore> FRecovery;
    QPointer<TEditorWindow> FActiveEditor;
    QPointer<TSimulationWindow> FSimulationWindow;
    QMenu* WindowMenu = nullptr;
    bool Busy = false;
    THelpWindow* FHelpWindow = nullptr;
    QFutureWatcher<std::shared_ptr<TAssembly>>* AssemblyWatcher;
    QPointer<TEditorWindow> AssemblingEditor;
    TAssembled AssemblyDone;
    std::chrono::steady_clock::time_point FLastAssemblyEnd;

    void createActions();
    void createFileActions();
    void createEditActions();
    void createWindowActions();
    void createStartActions();
    void createViewActions();
    void updateRecentMenu();
    // The child window of that file (an editor) or caption, or none.
    QMdiSubWindow* OpenWindow(const QString& Caption) const;
    // Applies Command to the editor the commands apply to, when there is one.
    void OnEditor(const std::function<void(TEditorWindow&)>& Command);
    void createDebuggerActions();
    // Shows the child in the area and connects what it reports.
    void AddChild(TMDIChild& Child);
    void childClosed(TMDIChild& Child);
    void SetActiveEditor(TEditorWindow* Editor);
    // Notes where an editor and its windows stand, for the next time the file is opened.
    void SavePlaces(TEditorWindow& Editor);
    QAction* createAction(const char* Name, const QString& Caption, const QString& Hint,
                          const QList<QKeySequence>& Shortcuts = {});
    void bind(QAction* Action, const std::function<void()>& Handler);
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void updateWindowMenu();
    void childActivated(QMdiSubWindow* Window);
    // Puts the results and simulation windows where they stood beside the editor; false when a place is not
    // known.
    bool PlaceAsRemembered(const TEditorWindow& Editor, QMdiSubWindow* Compiler, QMdiSubWindow* Simulation);
    void DockAround(TEditorWindow& Editor, QMdiSubWindow* Compiler, QMdiSubWindow* Simulation);

    // Assembles the editor's text as it is now on a worker thread, so the window stays usable;
    // Then runs on this thread with the result, unless the editor was closed meanwhile.
    // One assembly at a time: the frame is busy until it ends.
    void Assemble(TEditorWindow& Editor, TAssembled Then);
    void SetBusy(bool IsBusy);
    void AssemblyFinished();
    TResultsWindow& EnsureResultsWindow(TEditorWindow& Editor);
    // Shows the result in the editor's results window, marked where its lines are now.
    TResultsWindow& ShowAssembly(TEditorWindow& Editor, TAssembly& Assembly);
    void ShowBuildErrors(TEditorWindow& Editor, TAssembly& Assembly);
    // Starts a simulation of the result shown, unless it has errors.
    void StartSimulation(TResultsWindow& Results);

    void FileOpenExecute();
    void CompileExecute(TEditorWindow& Editor);
    void RunExecute(TEditorWindow& Editor);
    void StepExecute();
    void StepEditor(TEditorWindow& Editor);
    void ToggleWindowsExecute();
    // The focused text control's cut, copy or paste.
    void EditFocused(const char* Slot);
    void TileWindows(Qt::Orientation Stacking);
    void ArrangeIcons();
    bool SaveModifiedEditors();
};
