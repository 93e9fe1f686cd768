/*
 * The results window of one editor: three tabs at the bottom show the assembler's messages, its
 * log with a find bar, and what a started program prints. ShowResult sorts the diagnostics by
 * line, maps each line through the line map to where it stands now, fills the list and marks those
 * lines in the editor; lines edited meanwhile get a list entry but no mark. ShowProgramRun clears
 * the output tab and returns events that append output and end with the exit code. Closing notes
 * the window's place in the editor and detaches the log view before the result it reads is
 * cleared.
 */
#include "ide/ResultsWindow.h"

#include "foundation/TextEncoding.h"
#include "ide/Appearance.h"
#include "ide/CodeEdit.h"
#include "ide/Dialogs.h"
#include "ide/EditorWindow.h"
#include "ide/FindBar.h"
#include "ide/LogView.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

TCodeEdit::TErrorMark ErrorOf(const TDiagnostic& Error) {
    // The line stays as the assembler reported it, counted from 0; the message is made displayable
    // and trimmed.
    return {Error.Line, DisplayText(Error.Message).trimmed()};
}

// The list shows line numbers counted from 1, as the editor's margin does.
QString ListText(const TCodeEdit::TErrorMark& Error) {
    return QStringLiteral("%1: %2").arg(Error.Line + 1).arg(Error.Message);
}

// A message about a line that was edited while the assembly ran: its number is that of the assembled text.
QString ChangedLineText(const TCodeEdit::TErrorMark& Error) {
    return QStringLiteral("%1 (inzwischen geändert): %2").arg(Error.Line + 1).arg(Error.Message);
}

// The assembler reports some errors only in a later pass; the list reads top to bottom like the text.
std::vector<const TDiagnostic*> InLineOrder(const std::vector<TDiagnostic>& Errors) {
    // The pointers point into Errors, so the list must be used before that vector changes.
    std::vector<const TDiagnostic*> Sorted;
    for (const TDiagnostic& Error : Errors)
        Sorted.push_back(&Error);
    // Stable, so two errors on the same line keep the order the assembler reported them in.
    std::stable_sort(Sorted.begin(), Sorted.end(),
                     [](const TDiagnostic* A, const TDiagnostic* B) { return A->Line < B->Line; });
    return Sorted;
}

const QString TextChangedNote = QStringLiteral(" Der Quelltext wurde während des Compilierens geändert.");

} // namespace

TResultsWindow::TResultsWindow(IDialogs& Dialogs, TEditorWindow& Editor)
    : TMDIChild(Dialogs), Editor(&Editor) {
    setWindowTitle(QStringLiteral("Compiler-Ergebnisse [%1]").arg(Editor.FileName()));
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
    // The editor keeps showing its selection while the focus is here; closeEvent turns this off
    // again.
    Editor.ShowSelectionUnfocused(true);
}

QWidget* TResultsWindow::createPages() {
    PageControl = new QTabWidget;
    PageControl->setTabPosition(QTabWidget::South);
    ListBox = new QListWidget;
    Memo = new TLogView;
    Memo->setFont(FixedFont(13));
    PageControl->addTab(ListBox, QStringLiteral("Compiler-Meldungen"));
    PageControl->addTab(createLogPage(), QStringLiteral("Compiler-Logbuch"));
    ProgramOutput = new QPlainTextEdit;
    ProgramOutput->setReadOnly(true);
    ProgramOutput->setFont(FixedFont(13));
    ProgramOutput->setToolTip(
        QStringLiteral("Was das ausgeführte Programm ausgibt (Standardausgabe und Fehlerausgabe)"));
    PageControl->addTab(ProgramOutput, QStringLiteral("Ausgabe"));
    PageControl->setCurrentIndex(0);
    // Wraps a member handler so that it runs through Guarded rather than directly from the signal.
    const auto Guard = [this](void (TResultsWindow::*Handler)()) {
        return [this, Handler] { Guarded([this, Handler] { (this->*Handler)(); }); };
    };
    connect(ListBox, &QListWidget::itemClicked, this, Guard(&TResultsWindow::ListBoxClick));
    connect(ListBox, &QListWidget::itemActivated, this, Guard(&TResultsWindow::ListBoxClick));
    return PageControl;
}

QWidget* TResultsWindow::createLogPage() {
    auto* Page = new QWidget;
    auto* Layout = new QVBoxLayout(Page);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    Layout->addWidget(Memo, 1);
    LogFindBar = new TFindBar(*Memo, Page);
    Layout->addWidget(LogFindBar);
    connect(Memo, &TLogView::FindRequested, LogFindBar, [this] { LogFindBar->Open(false); });
    return Page;
}

void TResultsWindow::ShowResult(TAssemblyResult Result, const TLineMap& Lines) {
    // Kept in the member because the log view is given a pointer to its LogLines below.
    FAsmResult = std::move(Result);
    ListBox->clear();
    QList<TCodeEdit::TErrorMark> Marks;
    for (const TDiagnostic* Diagnostic : InLineOrder(FAsmResult.Program.Errors)) {
        TCodeEdit::TErrorMark Error = ErrorOf(*Diagnostic);
        // Empty when the line was edited during the assembly; such an error gets no mark in the
        // editor.
        const std::optional<int> Line = Lines.Now(Error.Line);
        auto* Item = new QListWidgetItem(ListBox);
        if (Line) {
            Error.Line = *Line;
            Item->setText(ListText(Error));
            Marks.append(Error);
        } else {
            Item->setText(ChangedLineText(Error));
        }
        // The current line, or -1 for a changed one; ListBoxClick hands this on to GoToStatement.
        Item->setData(Qt::UserRole, Line.value_or(-1));
    }
    // The editor may have been closed since this window was made.
    if (Editor)
        Editor->Memo->SetErrorMarks(Marks);
    // The messages come to the front when there are any, so that the errors are seen.
    if (ListBox->count() > 0)
        PageControl->setCurrentWidget(ListBox);
    // The log view holds this pointer until closeEvent sets it to null.
    Memo->SetLines(&FAsmResult.LogLines);
    // Summary counts list items, so changed-line errors count too.
    StatusBar->showMessage(Summary() + (Lines.Unchanged() ? QString() : TextChangedNote));
}

QString TResultsWindow::Summary() const {
    const QString Name = QFileInfo(Editor ? Editor->FileName() : QString()).fileName();
    if (ListBox->count() == 0)
        return QStringLiteral("'%1' erfolgreich compiliert (keine Fehler).").arg(Name);
    // Three errors in "prog.asm" give "'prog.asm' konnte nicht compiliert werden (3 Fehler).".
    return QStringLiteral("'%1' konnte nicht compiliert werden (%2 Fehler).").arg(Name).arg(ListBox->count());
}

TProgramEvents TResultsWindow::ShowProgramRun(const QString& ExeName) {
    ProgramOutput->clear();
    // A carriage return held back from an earlier run is dropped.
    PendingReturn = false;
    PageControl->setCurrentWidget(ProgramOutput);
    // The events may come after the window is closed; through the QPointer they then do nothing.
    const QPointer<TResultsWindow> Window(this);
    const QString Name = QFileInfo(ExeName).fileName();
    TProgramEvents Events;
    Events.Printed = [Window](const QByteArray& Text) {
        if (Window)
            Window->AppendProgramOutput(Text);
    };
    Events.Finished = [Window, Name](int ExitCode) {
        if (!Window)
            return;
        // A held-back carriage return at the end is written out now.
        if (Window->PendingReturn)
            Window->AppendProgramOutput("\n");
        QPlainTextEdit& Output = *Window->ProgramOutput;
        // When the last line has text, the exit note starts on a new line.
        const bool LineOpen = !Output.document()->lastBlock().text().isEmpty();
        Output.moveCursor(QTextCursor::End);
        Output.insertPlainText((LineOpen ? QStringLiteral("\n") : QString()) +
                               QStringLiteral("'%1' beendet – ExitCode %2").arg(Name).arg(ExitCode));
    };
    return Events;
}

// The programs write Windows-1252 text with CR LF line ends.
void TResultsWindow::AppendProgramOutput(const QByteArray& Bytes) {
    // A chunk may end between CR and LF, so a trailing CR is held back and put in front of the
    // next chunk: "a\r" then "\nb" append "a" and then "\r\nb", keeping the pair together.
    std::string Text = (PendingReturn ? "\r" : "") + Bytes.toStdString();
    PendingReturn = !Text.empty() && Text.back() == '\r';
    if (PendingReturn)
        Text.pop_back();
    ProgramOutput->moveCursor(QTextCursor::End);
    ProgramOutput->insertPlainText(DisplayText(Windows1252ToUtf8(Text)));
    ProgramOutput->moveCursor(QTextCursor::End);
}

bool TResultsWindow::HasErrors() const {
    return !FAsmResult.Program.Errors.empty();
}

// The caret goes to the line and the focus into the editor, so that what the user types next lands there.
void TResultsWindow::ListBoxClick() {
    const QListWidgetItem* Item = ListBox->currentItem();
    if (!Item || !Editor)
        return;
    // May be -1 for a message whose line was edited.
    Editor->GoToStatement(Item->data(Qt::UserRole).toInt());
    BringToFront(Editor);
    Editor->Memo->setFocus();
}

void TResultsWindow::closeEvent(QCloseEvent* Event) {
    if (Editor) {
        // The place is kept for the next time the file is opened.
        Editor->RememberPlace(Editor->Places.Results, *this);
        Editor->ShowSelectionUnfocused(false);
    }
    emit StatusMessage(QString());
    // Must come before the result is cleared, so that the log view no longer points at its lines.
    Memo->SetLines(nullptr);
    FAsmResult = TAssemblyResult();
    TMDIChild::closeEvent(Event);
}
