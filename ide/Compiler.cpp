/*
 * Shows the result of assembling one editor's source in a tab page with the error list and a
 * second page with the log, plus a status line that summarises it. Clicking an error selects its
 * source line in the editor, and double-clicking also brings the editor to the front. DebugStep
 * creates the single simulation window from the kept result, or steps it once it exists. While a
 * simulation lives, the editor is read-only; SimulationClosed, called from the simulation's own
 * closing, undoes that. The editor and simulation are held by QPointer, so each use checks that
 * they still exist.
 */
#include "ide/Compiler.h"

#include "ide/Appearance.h"
#include "ide/Debug.h"
#include "ide/Dialogs.h"
#include "ide/Main.h"
#include "ide/Quelltext.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <stdexcept>

namespace {

// The source line an error list line stands for: the decimal number before its first colon.
int LineIndexOf(const QString& ListLine) {
    // The key must parse entirely as a decimal int, e.g. "12" gives 12; anything else throws the
    // German message to the caller.
    const QString Key = QString::fromStdString(TTree().KeyOf(ListLine.toStdString()));
    bool IsNumber = false;
    const int Line = Key.toInt(&IsNumber);
    if (!IsNumber)
        throw std::runtime_error(
            QStringLiteral("'%1' ist kein gültiger Integerwert.").arg(Key).toStdString());
    return Line;
}

} // namespace

TMDICompiler::TMDICompiler(TMainForm& Main, TMDIQuelltext& Editor) : TMDIChild(Main), Editor(&Editor) {
    setWindowTitle(QStringLiteral("Compiler-Ergebnisse [%1]").arg(Editor.windowTitle()));
    auto* Content = new QWidget(this);
    auto* Layout = new QVBoxLayout(Content);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    Layout->addWidget(createPages());
    StatusBar = new QStatusBar(Content);
    StatusBar->setSizeGripEnabled(false);
    Layout->addWidget(StatusBar);
    setWidget(Content);
    resize(400, 280);
    // Switched off again in closeEvent.
    Editor.ShowSelectionUnfocused(true);
}

QWidget* TMDICompiler::createPages() {
    PageControl = new QTabWidget;
    PageControl->setTabPosition(QTabWidget::South);
    ListBox = new QListWidget;
    Memo = new QPlainTextEdit;
    Memo->setFont(FixedFont(13));
    Memo->setReadOnly(true);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    PageControl->addTab(ListBox, QStringLiteral("Compiler-Meldungen"));
    PageControl->addTab(Memo, QStringLiteral("Compiler-Logbuch"));
    PageControl->setCurrentIndex(0);
    // Wraps a member handler so that each list signal runs it inside MainForm.Guarded.
    const auto Guard = [this](void (TMDICompiler::*Handler)()) {
        return [this, Handler] { MainForm.Guarded([this, Handler] { (this->*Handler)(); }); };
    };
    connect(ListBox, &QListWidget::itemClicked, this, Guard(&TMDICompiler::ListBoxClick));
    connect(ListBox, &QListWidget::itemActivated, this, Guard(&TMDICompiler::ListBoxDblClick));
    return PageControl;
}

void TMDICompiler::ShowResult(TAssemblyResult Result) {
    // The simulation reads the code tree of the result that is about to be replaced.
    if (FSimulationWindow)
        FSimulationWindow->close();
    FAsmResult = std::move(Result);
    FAsmResult.ErrorTree.Reset();
    // The list is rebuilt from ErrorTree, so its row count is the error count in the status line,
    // e.g. three lines give "(3 Fehler)".
    ListBox->clear();
    for (const std::string& Line : FAsmResult.ErrorTree.ToLines())
        ListBox->addItem(QString::fromStdString(Line));
    QStringList Log;
    for (const std::string& Line : FAsmResult.LogLines)
        Log.append(DisplayText(Line));
    Memo->setPlainText(Log.join(QLatin1Char('\n')));
    // The file-name part of the editor's title; empty once the editor has been destroyed.
    const QString Name = QFileInfo(Editor ? Editor->windowTitle() : QString()).fileName();
    if (ListBox->count() == 0)
        StatusBar->showMessage(QStringLiteral("'%1' erfolgreich compiliert (keine Fehler).").arg(Name));
    else
        StatusBar->showMessage(QStringLiteral("'%1' konnte nicht compiliert werden (%2 Fehler).")
                                   .arg(Name)
                                   .arg(ListBox->count()));
}

bool TMDICompiler::HasErrors() const {
    // Reads the kept result, not the list widget.
    return !FAsmResult.ErrorTree.ToLines().empty();
}

void TMDICompiler::ListBoxClick() {
    // Does nothing without a current item or once the editor is gone.
    if (const QListWidgetItem* Item = ListBox->currentItem(); Item && Editor)
        Editor->SelectLine(LineIndexOf(Item->text()));
}

void TMDICompiler::ListBoxDblClick() {
    ListBoxClick();
    MainForm.BringToFront(Editor);
}

void TMDICompiler::DebugStep() {
    if (FSimulationWindow) {
        FSimulationWindow->Step();
        return;
    }
    // A result with errors or a vanished editor starts nothing.
    if (HasErrors() || !Editor)
        return;
    // Stays read-only until SimulationClosed.
    Editor->Memo->setReadOnly(true);
    MainForm.SetStatusText(QStringLiteral("debugge..."));
    // Any other simulation is closed first, so at most one runs.
    MainForm.CloseSimulation();
    auto* Simulation = new TMDIRegister(MainForm, *this);
    // Set before StartDebugging so that a window closing itself during start can reset it through
    // SimulationClosed.
    FSimulationWindow = Simulation;
    MainForm.AddChild(*Simulation);
    try {
        Simulation->StartDebugging(FAsmResult.CodeTree, FAsmResult.DataTree, Editor->Lines());
    } catch (...) {
        Simulation->close();
        throw;
    }
}

void TMDICompiler::RunToBreakpoint(int Line) {
    // Ignored when no simulation is running.
    if (FSimulationWindow)
        FSimulationWindow->RunToBreakpoint(Line);
}

void TMDICompiler::ShowSourceLine(int Line) {
    if (Editor)
        Editor->SelectLine(Line);
}

void TMDICompiler::SimulationClosed() {
    FSimulationWindow = nullptr;
    if (Editor)
        Editor->Memo->setReadOnly(false);
}

void TMDICompiler::FormActivate() {
    MainForm.DisableEditorActions();
}

void TMDICompiler::closeEvent(QCloseEvent* Event) {
    // The simulation goes first, since it uses this window's result and calls SimulationClosed
    // here.
    if (FSimulationWindow)
        FSimulationWindow->close();
    if (Editor) {
        Editor->CompilerWindowClosed();
        Editor->ShowSelectionUnfocused(false);
    }
    MainForm.SetStatusText(QString());
    // Frees the kept result.
    FAsmResult = TAssemblyResult();
    TMDIChild::closeEvent(Event);
}
