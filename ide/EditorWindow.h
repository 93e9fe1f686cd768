// The editor window for one source file. Its caption is the file's full name
// ("<unbenannt>" until the first save) and the only record of it.
#pragma once

#include "ide/CodeEdit.h"
#include "ide/MDIChild.h"
#include "ide/WindowPlaces.h"

#include <string>
#include <vector>

class TFindBar;
class TRecoveryStore;
class TSourceHighlighter;
class QTextBlock;
class QFileSystemWatcher;
class QTimer;

// The caption of a text that has never been saved.
inline const QString Untitled = QStringLiteral("<unbenannt>");

// What the status bar says when the user types into a text that a simulation shows.
extern const QString ReadOnlyWhileSimulating;

// The question asked before the changes of an editor would be lost.
QString ChangesQuestion(const QString& Caption);
// A source file as the editor holds it: the text with "\n" line ends
// (Windows-1252 files converted) and the line end the file uses, which saving
// keeps.
struct TSourceFile {
    QString Text;
    QString LineEnd;
};
// Reads a source file; a file that is no text (it holds NUL characters, as
// programs and pictures do) is refused with a message.
TSourceFile ReadSourceFile(const QString& FileName);
// The line end of a new file.
inline const QString WindowsLineEnd = QStringLiteral("\r\n");
// FileName with its extension (if any) replaced by Extension, e.g. ".exe".
QString ReplaceExtension(const QString& FileName, const QString& Extension);

class TEditorWindow : public TMDIChild {
    Q_OBJECT
public:
    // Recovery keeps the unsaved text against a crash.
    TEditorWindow(IDialogs& Dialogs, TRecoveryStore& Recovery);

    TCodeEdit* Memo;
    TSourceHighlighter* Highlighter;
    TFindBar* FindBar;
    // Where this file's windows stood when they were last closed (in this or an earlier session).
    TWindowPlaces Places;
    // How long after a change the unsaved text is kept for recovery (milliseconds).
    int RecoveryDelay = 3000;

    // The file's full name, or "<unbenannt>"; the caption adds "*" while the text is unsaved.
    QString FileName() const { return FFileName; }
    void SetFileName(const QString& FileName);
    // Shows the file's text as it is on disk, which is then watched for changes by others.
    void ShowFile(const TSourceFile& File);

    // 0-based line indexes (the code tree's keys) that carry a breakpoint, ascending.
    QList<int> BreakpointLines() const;
    void ToggleBreakpoint(int Line);

    // Asks for a name when the text has none yet; false when the user cancelled.
    bool EnsureNamed();
    void Save();
    void SaveAs();
    // Save with the errors shown; true when the text is safely on disk.
    bool SaveChanges();
    // Selects the statement of a 0-based source line, without indentation and comment.
    void SelectLine(int Line);
    // Puts the caret, without a selection, where the statement of a 0-based source line begins.
    void GoToStatement(int Line);
    // Notes where Window (the results or the simulation window) stands, relative to this editor.
    void RememberPlace(QRect& Place, const QMdiSubWindow& Window) const;
    // Notes where this editor stands and keeps its places in the settings for the next opening; the
    // places of files no longer among RecentFiles are forgotten.
    void SavePlaces(const QStringList& RecentFiles);

    void SetText(const QString& Text);
    // Shows a text recovered after a crash: unsaved, as it was typed.
    void RestoreUnsaved(const QString& Text);
    // What saving writes between lines: the file's own line end, CR LF for a new file.
    QString LineEnd() const { return FLineEnd; }
    // The lines exactly as typed: no-break spaces, U+2028 and U+2029 stay what they are.
    std::vector<std::string> Lines() const;
    QString Text() const;
    bool IsModified() const;
    // Light text on black, or the light scheme: dark text on white.
    void ApplyColours(bool Light);
    // While a compiler results window exists, the selection stays visible without the focus.
    void ShowSelectionUnfocused(bool Show);

signals:
    void BreakpointsChanged();
    // The text was saved under a new name.
    void Named(const QString& FileName);

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    TRecoveryStore& Recovery;
    QString FFileName;
    QString FLineEnd = WindowsLineEnd;
    QFileSystemWatcher* DiskWatcher;
    // The file's text as last read or written here; null while that is unknown
    // (a new file, a new name). Any other text on disk was written by someone else.
    QString DiskText;
    bool AskingAboutDisk = false;
    // Names this editor's unsaved text in the recovery store.
    const int RecoveryKey;
    QTimer* RecoveryTimer;
    // Stands for U+2029 inside the editor; null when the text had none.
    QChar ParagraphMark;
    bool SelectionShownUnfocused = false;

    void createMemo();
    QString LineText(const QTextBlock& Block) const;
    QTextCursor ShowAroundLine(const QTextBlock& Block);
    void UpdateCaption();
    bool IsUntitled() const;
    void WriteFile(const QString& FileName);
    void WatchFile();
    // Asks once whether a text changed on disk replaces the editor's; says when the file is gone.
    void CheckDisk();
    void KeepForRecovery();
    bool ConfirmClose();
};
