// The text control of a source editor: a plain-text edit with a margin for
// line numbers (counted from 1), breakpoints, error marks and the statement a
// simulation shows next; the caret's line highlighted; auto-indent, Tab to the
// next stop and zoom. Marks are anchored in the text, so they stay on their
// line when lines are inserted or deleted above them.
#pragma once

#include <QList>
#include <QPlainTextEdit>
#include <QTextCursor>

class TCodeMargin;

class TCodeEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TCodeEdit(QWidget* Parent = nullptr);

    // Columns between two tab stops.
    static constexpr int TabWidth = 8;

    // 0-based line indexes with a breakpoint, ascending.
    QList<int> BreakpointLines() const;
    void ToggleBreakpoint(int Line);
    void ClearBreakpoints();

    struct TErrorMark {
        int Line;
        QString Message;
    };
    // Marks faulty lines (margin icon, wavy underline, message as tool tip); replaces the previous marks.
    void SetErrorMarks(const QList<TErrorMark>& Marks);
    QList<TErrorMark> ErrorMarks() const;
    // The message of an error mark on Line, or an empty text.
    QString ErrorAt(int Line) const;
    // Marks lines where a simulation found a fault of the program that it let pass (margin mark and wavy
    // underline in blue, the warning as tool tip); replaces the previous marks.
    void SetWarningMarks(const QList<TErrorMark>& Marks);
    QString WarningAt(int Line) const;

    // The lines where breakpoints on lines without a statement (a label, an empty line) stop: each is
    // marked by a red ring; set by a simulation, empty without one.
    void SetBoundBreakpoints(const QList<int>& Lines);
    QList<int> BoundBreakpoints() const { return FBoundBreakpoints; }

    // The line of the statement a simulation shows next, marked by an arrow; -1 for none.
    void SetExecutionLine(int Line);
    int ExecutionLine() const;

    int MarginWidth() const;
    QWidget* MarginWidget() const;
    // The 0-based line at a vertical position of the margin, or -1.
    int LineAt(int Y) const;
    // Changes the font size by Steps points (negative: smaller); 0 returns to the normal size.
    void Zoom(int Steps);
    int ZoomSteps() const { return FZoomSteps; }
    // The private-use character that stands for U+2029 inside the document
    // (which would split the line at a real one); none when the text has none.
    void SetParagraphMark(QChar Mark) { ParagraphMark = Mark; }

signals:
    void BreakpointsChanged();
    // A key that would change the text was pressed while the text is read-only.
    void EditRefused();

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    bool event(QEvent* Event) override;
    // Over a faulty line's text, the tool tip is its message, as over its mark in the margin.
    bool viewportEvent(QEvent* Event) override;
    // Copies and drags carry the selection as the file holds it: no-break
    // spaces and U+2028 stay, the paragraph mark is U+2029 again.
    QMimeData* createMimeDataFromSelection() const override;

private:
    friend class TCodeMargin;
    struct TAnchoredError {
        QTextCursor Anchor;
        QString Message;
    };

    TCodeMargin* Margin;
    QChar ParagraphMark;
    QList<QTextCursor> Breakpoints;
    QList<int> ReportedBreakpoints;
    QList<int> FBoundBreakpoints;
    QList<TAnchoredError> Errors;
    QList<TAnchoredError> Warnings;
    QTextCursor Execution;
    int NormalPixelSize = 0;
    int FZoomSteps = 0;

    QTextCursor AnchorAt(int Line) const;
    QList<TAnchoredError> Anchored(const QList<TErrorMark>& Marks) const;
    void UpdateMarginWidth();
    void UpdateMargin(const QRect& Rect, int Dy);
    void UpdateExtraSelections();
    void PaintMargin(QPaintEvent* Event);
    void ReportBreakpointMoves();
    void NewLineWithIndent();
    void InsertTab();
    void IndentSelectedLines(bool Unindent);
    void ApplyFontSize();
};
