// The results of assembling one editor's source: the error list, each line
// leading to its source line, and the compiler log. It holds the latest
// result and links its editor with the simulation window.
#pragma once

#include "assembler/AssemblyResult.h"
#include "ide/Assembly.h"
#include "ide/MDIChild.h"

#include <QPointer>

class QListWidget;
class TLogView;
class QStatusBar;
class QTabWidget;
class TMDIQuelltext;
class TMDIRegister;

class TMDICompiler : public TMDIChild {
    Q_OBJECT
public:
    TMDICompiler(TMainForm& Main, TMDIQuelltext& Editor);

    QStatusBar* StatusBar;
    QTabWidget* PageControl;
    QListWidget* ListBox;
    TLogView* Memo;

    // Shows Result and keeps it; the result it replaces is freed. Lines tells where the assembled
    // lines are in the editor now: only those still there are marked.
    void ShowResult(TAssemblyResult Result, const TLineMap& Lines = {});
    // Steps the running simulation, or starts one when the result has no errors.
    void DebugStep();
    void RunToBreakpoint(int Line);
    void ShowSourceLine(int Line);
    void SimulationClosed();
    TMDIRegister* SimulationWindow() const;

    void FormActivate() override;

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    TAssemblyResult FAsmResult;
    QPointer<TMDIRegister> FSimulationWindow;
    QPointer<TMDIQuelltext> Editor;

    QWidget* createPages();
    bool HasErrors() const;
    // How the assembly ended, e.g. "'a.omb' erfolgreich compiliert (keine Fehler).".
    QString Summary() const;
    void ListBoxClick();
};
