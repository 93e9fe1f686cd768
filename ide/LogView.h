// A read-only view of the compiler log that lays out only the lines in sight,
// so that a log of hundreds of thousands of lines shows at once and costs no
// copy: it reads the lines of the assembly result it is given. A log entry that
// holds line breaks (a section header begins with one) shows as the rows it makes.
#pragma once

#include "assembler/AssemblyResult.h"

#include <QAbstractScrollArea>
#include <string>
#include <vector>

class TLogView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TLogView(QWidget* Parent = nullptr);

    // Shows Lines, which must outlive the view or the next SetLines.
    void SetLines(const TLogLines* Lines);
    // Rows as shown: the log's lines split at their line breaks.
    int LineCount() const;
    QString Line(int Index) const;
    // The whole log, lines joined by "\n".
    QString Text() const;
    // The selected lines (from the first to the last clicked), joined by "\n".
    QString SelectedText() const;
    void SelectAll();
    Q_INVOKABLE void copy();
    // Selects the next (or previous) row that contains Text, going round the end, and scrolls to it;
    // false when no row does.
    bool Find(const QString& Text, bool Backward, Qt::CaseSensitivity Case);

signals:
    // Strg+F was pressed in the view.
    void FindRequested();

protected:
    bool event(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    const TLogLines* Lines = nullptr;
    std::vector<std::string_view> Rows;
    int LongestLine = 0;
    int Anchor = -1;
    int Caret = -1;

    int LineHeight() const;
    int LineAt(int Y) const;
    void UpdateScrollBars();
    void ScrollTo(int Row);
};
