#include "ide/EditorWindow.h"

#include "foundation/SourceFiles.h"
#include "ide/Appearance.h"
#include "ide/CodeEdit.h"
#include "ide/Dialogs.h"
#include "ide/FindBar.h"
#include "ide/Highlighter.h"
#include "ide/Recovery.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFontMetricsF>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>

namespace {

// Numbers the editors of this program, for their texts in the recovery store.
int EditorsCreated = 0;

// The caret goes this many lines below the selected line first, so that they are visible too.
constexpr int LinesShownBelow = 6;

std::runtime_error FileError(const char* Format, const QString& FileName) {
    return std::runtime_error(QString::fromUtf8(Format).arg(FileName).toStdString());
}

// The statement part of a source line: up to its comment, without trailing blanks and tabs.
QString StatementPart(QString Text) {
    for (const QString& Comment : {QStringLiteral(";"), QStringLiteral("//")})
        if (const qsizetype Start = Text.indexOf(Comment); Start >= 0)
            Text.truncate(Start);
    while (!Text.isEmpty() && (Text.back() == QLatin1Char(' ') || Text.back() == QLatin1Char('\t')))
        Text.chop(1);
    return Text;
}

// The first character of the Private Use Area that Text does not contain.
QChar UnusedPrivateCharacter(const QString& Text) {
    char16_t Candidate = 0xE000;
    while (Text.contains(QChar(Candidate)))
        ++Candidate;
    return QChar(Candidate);
}

qsizetype LeadingBlanks(const QString& Text) {
    qsizetype Count = 0;
    while (Count < Text.size() && Text[Count] == QLatin1Char(' '))
        ++Count;
    return Count;
}

} // namespace

const QString ReadOnlyWhileSimulating = QStringLiteral(
    "Während der Simulation kann der Quelltext nicht geändert werden. Zurücksetzen (Strg+F2) beendet sie.");

QString ChangesQuestion(const QString& Caption) {
    return QStringLiteral("Sollen die Änderungen in '%1' gespeichert werden?").arg(Caption);
}

TSourceFile ReadSourceFile(const QString& FileName) {
    const QString Text = QString::fromStdString(ReadSourceText(FileName.toStdString()));
    if (Text.contains(QChar::Null))
        throw FileError("Die Datei %1 ist keine Textdatei und wird nicht geöffnet.", FileName);
    const qsizetype FirstEnd = Text.indexOf(QLatin1Char('\n'));
    const bool Unix = FirstEnd >= 0 && (FirstEnd == 0 || Text[FirstEnd - 1] != QLatin1Char('\r'));
    return {QString(Text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
            Unix ? QStringLiteral("\n") : WindowsLineEnd};
}

QString ReplaceExtension(const QString& FileName, const QString& Extension) {
    const qsizetype NameStart = FileName.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype Dot = FileName.lastIndexOf(QLatin1Char('.'));
    return (Dot >= NameStart ? FileName.left(Dot) : FileName) + Extension;
}

TEditorWindow::TEditorWindow(IDialogs& Dialogs, TRecoveryStore& Recovery)
    : TMDIChild(Dialogs), Recovery(Recovery), RecoveryKey(++EditorsCreated) {
    setWindowTitle(QStringLiteral("Untergeordnetes MDI"));
    RecoveryTimer = new QTimer(this);
    RecoveryTimer->setSingleShot(true);
    connect(RecoveryTimer, &QTimer::timeout, this, &TEditorWindow::KeepForRecovery);
    createMemo();
    auto* Content = new QWidget(this);
    auto* Layout = new QVBoxLayout(Content);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    Layout->addWidget(Memo, 1);
    FindBar = new TFindBar(*Memo, Content);
    Layout->addWidget(FindBar);
    setWidget(Content);
    resize(400, 280);
    DiskWatcher = new QFileSystemWatcher(this);
    connect(DiskWatcher, &QFileSystemWatcher::fileChanged, this,
            [this] { Guarded([this] { CheckDisk(); }); });
}

void TEditorWindow::createMemo() {
    Memo = new TCodeEdit(this);
    Memo->setFont(FixedFont(13, true));
    // Tab stops every eight characters, as source files written elsewhere expect.
    Memo->setTabStopDistance(TCodeEdit::TabWidth *
                             QFontMetricsF(Memo->font()).horizontalAdvance(QLatin1Char(' ')));
    Highlighter = new TSourceHighlighter(Memo->document());
    ApplyColours(false);
    connect(Memo->document(), &QTextDocument::modificationChanged, this, &TEditorWindow::UpdateCaption);
    // Typing goes to the recovery store a few seconds after it began, again and again while it goes on.
    connect(Memo->document(), &QTextDocument::contentsChanged, this, [this] {
        if (!RecoveryTimer->isActive())
            RecoveryTimer->start(RecoveryDelay);
    });
    connect(Memo->document(), &QTextDocument::modificationChanged, this, [this](bool Modified) {
        if (!Modified)
            Recovery.Forget(RecoveryKey);
    });
    connect(Memo, &TCodeEdit::BreakpointsChanged, this, &TEditorWindow::BreakpointsChanged);
    // The text is read-only only while a simulation shows it.
    connect(Memo, &TCodeEdit::EditRefused, this, [this] { emit StatusMessage(ReadOnlyWhileSimulating); });
    for (const auto Signal : {&QPlainTextEdit::undoAvailable, &QPlainTextEdit::redoAvailable})
        connect(Memo, Signal, this, &TEditorWindow::CommandsChanged);
}

void TEditorWindow::SetFileName(const QString& FileName) {
    FFileName = FileName;
    DiskText = QString();
    WatchFile();
    UpdateCaption();
}

void TEditorWindow::ShowFile(const TSourceFile& File) {
    SetText(File.Text);
    FLineEnd = File.LineEnd;
    DiskText = File.Text;
    WatchFile();
}

// An editor that saves by replacing the file ends the watch on the old one, so it is renewed each time.
void TEditorWindow::WatchFile() {
    if (!DiskWatcher->files().isEmpty())
        DiskWatcher->removePaths(DiskWatcher->files());
    if (!IsUntitled() && QFileInfo::exists(FFileName))
        DiskWatcher->addPath(FFileName);
}

void TEditorWindow::CheckDisk() {
    if (AskingAboutDisk || DiskText.isNull())
        return;
    WatchFile();
    if (!QFileInfo::exists(FFileName)) {
        DiskText = QString();
        Memo->document()->setModified(true);
        Dialogs.ShowMessage(
            QStringLiteral("Die Datei %1 wurde außerhalb von Ombrix gelöscht oder umbenannt. Der Text bleibt "
                           "im Editor; Speichern legt die Datei wieder an.")
                .arg(FFileName));
        return;
    }
    // Something that is no longer a file (a folder in its place) is for the save itself to report.
    if (!QFileInfo(FFileName).isFile())
        return;
    const TSourceFile Disk = ReadSourceFile(FFileName);
    if (Disk.Text == DiskText)
        return;
    AskingAboutDisk = true;
    const auto Asked = qScopeGuard([this] { AskingAboutDisk = false; });
    const TAnswer Answer = Dialogs.Confirm(
        QStringLiteral("Die Datei %1 wurde außerhalb von Ombrix geändert.\n\nNeu laden? (Nein: der Text im "
                       "Editor bleibt und ersetzt die Datei beim Speichern.)")
            .arg(FFileName),
        false);
    if (Answer == TAnswer::Yes) {
        ShowFile(Disk);
        return;
    }
    DiskText = Disk.Text;
    Memo->document()->setModified(true);
}

void TEditorWindow::UpdateCaption() {
    setWindowTitle(FFileName + (IsModified() ? QStringLiteral("*") : QString()));
}

QList<int> TEditorWindow::BreakpointLines() const {
    return Memo->BreakpointLines();
}

void TEditorWindow::ToggleBreakpoint(int Line) {
    Memo->ToggleBreakpoint(Line);
}

void TEditorWindow::ApplyColours(bool Light) {
    QPalette Palette = Memo->palette();
    Palette.setColor(QPalette::Base, Light ? Qt::white : Qt::black);
    Palette.setColor(QPalette::Text, Light ? Qt::black : Aqua);
    Memo->setPalette(Palette);
    Highlighter->SetDark(!Light);
    ShowSelectionUnfocused(SelectionShownUnfocused);
}

void TEditorWindow::ShowSelectionUnfocused(bool Show) {
    SelectionShownUnfocused = Show;
    QPalette Palette = Memo->palette();
    for (const QPalette::ColorRole Role : {QPalette::Highlight, QPalette::HighlightedText}) {
        const QColor Hidden =
            Role == QPalette::Highlight ? Palette.color(QPalette::Base) : Palette.color(QPalette::Text);
        Palette.setColor(QPalette::Inactive, Role, Show ? Palette.color(QPalette::Active, Role) : Hidden);
    }
    Memo->setPalette(Palette);
}

// The document would split a line at a paragraph separator (U+2029), so the editor holds it as a
// private-use character that the text does not contain, and gives it back as U+2029 wherever the
// text leaves the editor. Lines and their numbers stay those of the file.
void TEditorWindow::SetText(const QString& Text) {
    ParagraphMark = Text.contains(QChar::ParagraphSeparator) ? UnusedPrivateCharacter(Text) : QChar();
    Memo->SetParagraphMark(ParagraphMark);
    Memo->setPlainText(
        ParagraphMark.isNull() ? Text : QString(Text).replace(QChar::ParagraphSeparator, ParagraphMark));
    Memo->document()->setModified(false);
    UpdateCaption();
}

void TEditorWindow::RestoreUnsaved(const QString& Text) {
    SetText(Text);
    Memo->document()->setModified(true);
}

// A block's own text: toPlainText() would turn no-break spaces into blanks.
QString TEditorWindow::LineText(const QTextBlock& Block) const {
    QString Text = Block.text();
    if (!ParagraphMark.isNull())
        Text.replace(ParagraphMark, QChar::ParagraphSeparator);
    return Text;
}

std::vector<std::string> TEditorWindow::Lines() const {
    std::vector<std::string> Result;
    Result.reserve(Memo->document()->blockCount());
    for (QTextBlock Block = Memo->document()->begin(); Block.isValid(); Block = Block.next())
        Result.push_back(LineText(Block).toStdString());
    return Result;
}

QString TEditorWindow::Text() const {
    QStringList Blocks;
    for (QTextBlock Block = Memo->document()->begin(); Block.isValid(); Block = Block.next())
        Blocks.append(LineText(Block));
    return Blocks.join(QLatin1Char('\n'));
}

bool TEditorWindow::IsModified() const {
    return Memo->document()->isModified();
}

bool TEditorWindow::IsUntitled() const {
    return FFileName == Untitled;
}

// ---- Commands ----

bool TEditorWindow::EnsureNamed() {
    if (IsUntitled())
        Save();
    return !IsUntitled();
}

// ---- Saving ----

void TEditorWindow::Save() {
    if (IsUntitled()) {
        SaveAs();
        return;
    }
    // A change by someone else that has not been noticed yet is asked about before it is overwritten.
    CheckDisk();
    WriteFile(FFileName);
    DiskText = Text();
    WatchFile();
    Memo->document()->setModified(false);
    UpdateCaption();
}

void TEditorWindow::SaveAs() {
    const std::optional<QString> FileName = Dialogs.SaveFileName(IsUntitled() ? QString() : FFileName);
    if (!FileName)
        return;
    SetFileName(*FileName);
    Save();
    emit Named(*FileName);
}

bool TEditorWindow::SaveChanges() {
    return Guarded([this] { Save(); }) && !IsModified();
}

// The text goes to a new file that replaces the old one only when it is complete,
// so a failed write leaves the user's file as it was. Unbuffered, because a buffered
// write that the disk takes only in part (file size limit, full disk) still commits.
void TEditorWindow::WriteFile(const QString& FileName) {
    QSaveFile File(FileName);
    const QByteArray Bytes = Text().replace(QStringLiteral("\n"), FLineEnd).toUtf8();
    if (!File.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || File.write(Bytes) != Bytes.size() ||
        !File.commit())
        throw FileError("Datei %1 kann nicht erstellt werden.", FileName);
}

void TEditorWindow::KeepForRecovery() {
    if (!IsModified())
        Recovery.Forget(RecoveryKey);
    else if (!Recovery.Keep(RecoveryKey, FFileName, Text()))
        emit StatusMessage(
            QStringLiteral("Der ungespeicherte Text kann nicht für eine Wiederherstellung nach "
                           "einem Absturz gesichert werden."));
}

// ---- Selection ----

void TEditorWindow::SelectLine(int Line) {
    const QTextBlock Block = Memo->document()->findBlockByNumber(Line);
    if (Line < 0 || !Block.isValid())
        return;
    const QString Text = Block.text();
    const qsizetype Lead = LeadingBlanks(Text);
    const qsizetype Length = std::max<qsizetype>(0, StatementPart(Text).size() - Lead);
    QTextCursor Cursor = ShowAroundLine(Block);
    Cursor.setPosition(Block.position() + static_cast<int>(Lead));
    Cursor.setPosition(Block.position() + static_cast<int>(Lead + Length), QTextCursor::KeepAnchor);
    Memo->setTextCursor(Cursor);
}

void TEditorWindow::GoToStatement(int Line) {
    const QTextBlock Block = Memo->document()->findBlockByNumber(Line);
    if (Line < 0 || !Block.isValid())
        return;
    QTextCursor Cursor = ShowAroundLine(Block);
    Cursor.setPosition(Block.position() + static_cast<int>(LeadingBlanks(Block.text())));
    Memo->setTextCursor(Cursor);
}

// Scrolls so that Block and the lines below it are in view; the cursor is the one to place afterwards.
QTextCursor TEditorWindow::ShowAroundLine(const QTextBlock& Block) {
    const QTextDocument* Document = Memo->document();
    QTextCursor Cursor(Memo->document());
    const QTextBlock Below = Document->findBlockByNumber(Block.blockNumber() + LinesShownBelow);
    Cursor.setPosition(Below.isValid() ? Below.position() : Document->characterCount() - 1);
    Memo->setTextCursor(Cursor);
    Memo->ensureCursorVisible();
    return Cursor;
}

// ---- Window places ----

void TEditorWindow::RememberPlace(QRect& Place, const QMdiSubWindow& Window) const {
    // A minimised or maximised window has no place of its own to come back to.
    for (const QMdiSubWindow* Shown : {static_cast<const QMdiSubWindow*>(this), &Window})
        if (Shown->isMinimized() || Shown->isMaximized())
            return;
    Place = Window.geometry().translated(-geometry().topLeft());
}

void TEditorWindow::SavePlaces(const QStringList& RecentFiles) {
    if (IsUntitled() || isMinimized() || isMaximized())
        return;
    Places.Editor = geometry();
    SaveWindowPlaces(FFileName, Places, RecentFiles);
}

// ---- Window events ----

bool TEditorWindow::ConfirmClose() {
    if (!IsModified())
        return true;
    switch (Dialogs.Confirm(ChangesQuestion(FFileName), false)) {
    case TAnswer::Yes:
        // A cancelled save dialog or a failed write keeps the editor open, so nothing is lost.
        return SaveChanges();
    case TAnswer::No:
        return true;
    default:
        return false;
    }
}

void TEditorWindow::closeEvent(QCloseEvent* Event) {
    if (!ConfirmClose()) {
        Event->ignore();
        return;
    }
    // Saved or discarded: nothing is left to recover.
    Recovery.Forget(RecoveryKey);
    TMDIChild::closeEvent(Event);
}
