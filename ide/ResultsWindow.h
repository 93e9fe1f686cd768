// The results of assembling one editor's source: the error list, each line
// leading to its source line, the compiler log and what the built program
// printed. It holds the latest result, which a simulation starts from.
#pragma once

#include "assembler/AssemblyResult.h"
#include "ide/Assembly.h"
#include "ide/MDIChild.h"
#include "ide/Platform.h"

#include <QPointer>

class QListWidget;
class QPlainTextEdit;
class TFindBar;
class TLogView;
class QStatusBar;
class QTabWidget;
class TEditorWindow;

class TResultsWindow : public TMDIChild {
    Q_OBJECT
public:
    TResultsWindow(IDialogs& Dialogs, TEditorWindow& Editor);

    QStatusBar* StatusBar;
    QTabWidget* PageControl;
    QListWidget* ListBox;
    TLogView* Memo;
    TFindBar* LogFindBar;
    // What the last run of the built program printed, and how it ended.
    QPlainTextEdit* ProgramOutput;

    // Shows Result and keeps it; the result it replaces is freed. Lines tells where the assembled
    // lines are in the editor now: only those still there are marked.
    void ShowResult(TAssemblyResult Result, const TLineMap& Lines = {});
    // Empties the output page and brings it to the front for a run of ExeName; the events fill it.
    TProgramEvents ShowProgramRun(const QString& ExeName);
    // The program of the result shown; a simulation can start from it when it has no errors.
    const TAssembledProgram& Program() const { return FAsmResult.Program; }
    bool HasErrors() const;
    // The editor whose text these are the results of; none once it is closed.
    TEditorWindow* SourceEditor() const { return Editor; }

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    TAssemblyResult FAsmResult;
    QPointer<TEditorWindow> Editor;

    QWidget* createPages();
    QWidget* createLogPage();
    // How the assembly ended, e.g. "'a.omb' erfolgreich compiliert (keine Fehler).".
    QString Summary() const;
    // A CR that may be the first half of a CR LF split between two pieces of output.
    bool PendingReturn = false;

    void ListBoxClick();
    void AppendProgramOutput(const QByteArray& Bytes);
};
