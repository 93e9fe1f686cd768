/*
 * Shows a log as rows of string_views into the caller's lines, split at "\r\n", and paints only
 * the rows in the viewport, one vertical scroll step per row. A selection is made of whole rows
 * from Anchor to Caret, in either order; both are -1 when nothing is selected. Mouse, keys,
 * SelectAll and Find set them, and the paint pass highlights them. SetLines rebuilds the rows and
 * the scroll ranges; a resize recomputes the ranges.
 */
#include "ide/LogView.h"

#include "ide/Dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

TLogView::TLogView(QWidget* Parent) : QAbstractScrollArea(Parent) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setCursor(Qt::IBeamCursor);
}

void TLogView::SetLines(const TLogLines* NewLines) {
    Lines = NewLines;
    Rows.clear();
    // Row indexes of the old log mean nothing in the new one, so the selection is dropped.
    Anchor = Caret = -1;
    // A byte count is enough: a wider scroll range than needed costs nothing.
    std::size_t Longest = 0;
    if (Lines) {
        Rows.reserve(Lines->size());
        for (std::string_view Text : *Lines) {
            // Each "\r\n" ends a row and is dropped, and the rest after the last break becomes a
            // row too: "\r\nHeader" gives an empty row and then "Header", and a text ending in
            // "\r\n" gives a trailing empty row.
            for (std::size_t Break; (Break = Text.find("\r\n")) != std::string_view::npos;
                 Text.remove_prefix(Break + 2)) {
                Rows.push_back(Text.substr(0, Break));
                Longest = std::max(Longest, Break);
            }
            Rows.push_back(Text);
            Longest = std::max(Longest, Text.size());
        }
    }
    LongestLine = static_cast<int>(Longest);
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
}

int TLogView::LineCount() const {
    return static_cast<int>(Rows.size());
}

QString TLogView::Line(int Index) const {
    return DisplayText(Rows[static_cast<std::size_t>(Index)]);
}

QString TLogView::Text() const {
    QStringList All;
    for (int I = 0; I < LineCount(); ++I)
        All.append(Line(I));
    return All.join(QLatin1Char('\n'));
}

QString TLogView::SelectedText() const {
    if (Anchor < 0)
        return {};
    QStringList Selected;
    // Anchor and Caret are set together, so checking Anchor covers both; min and max allow a
    // selection dragged upward.
    for (int I = std::min(Anchor, Caret); I <= std::max(Anchor, Caret); ++I)
        Selected.append(Line(I));
    return Selected.join(QLatin1Char('\n'));
}

void TLogView::SelectAll() {
    if (LineCount() == 0)
        return;
    Anchor = 0;
    Caret = LineCount() - 1;
    viewport()->update();
}

void TLogView::copy() {
    if (const QString Selected = SelectedText(); !Selected.isEmpty())
        QApplication::clipboard()->setText(Selected);
}

bool TLogView::Find(const QString& Text, bool Backward, Qt::CaseSensitivity Case) {
    const int Count = LineCount();
    if (Text.isEmpty() || Count == 0)
        return false;
    const int Step = Backward ? Count - 1 : 1;
    // With no caret the search starts just outside the range. Forward with 5 rows, Start is 4, so
    // row 0 is tested first. Backward, Start is 0, and adding Count-1 modulo 5 tests row 4 first.
    const int Start = Caret < 0 ? (Backward ? 0 : Count - 1) : Caret;
    // Tried runs up to Count, so the caret's own row is tested last and a single match anywhere is
    // found.
    for (int Tried = 1, Row = (Start + Step) % Count; Tried <= Count; ++Tried, Row = (Row + Step) % Count) {
        if (!Line(Row).contains(Text, Case))
            continue;
        Anchor = Caret = Row;
        ScrollTo(Row);
        viewport()->update();
        return true;
    }
    return false;
}

void TLogView::ScrollTo(int Row) {
    QScrollBar& Bar = *verticalScrollBar();
    // A row already on the page does not scroll. Otherwise it is centred: row 100 with a page of
    // 20 sets the value 90, which the scroll bar clamps to its range.
    if (Row < Bar.value() || Row >= Bar.value() + Bar.pageStep())
        Bar.setValue(Row - Bar.pageStep() / 2);
}

int TLogView::LineHeight() const {
    return fontMetrics().lineSpacing();
}

int TLogView::LineAt(int Y) const {
    const int Line = verticalScrollBar()->value() + Y / LineHeight();
    // A click below the last row picks the last row, and with no rows the result is 0.
    return std::clamp(Line, 0, std::max(0, LineCount() - 1));
}

void TLogView::UpdateScrollBars() {
    const int Visible = viewport()->height() / LineHeight();
    // The range stops where the last row reaches the bottom, so 1000 rows with 25 visible give
    // 0..975. The width is the byte count times the width of 'M'.
    verticalScrollBar()->setRange(0, std::max(0, LineCount() - Visible));
    verticalScrollBar()->setPageStep(std::max(1, Visible));
    const int Width = LongestLine * fontMetrics().horizontalAdvance(QLatin1Char('M'));
    horizontalScrollBar()->setRange(0, std::max(0, Width - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(fontMetrics().horizontalAdvance(QLatin1Char('M')));
}

void TLogView::resizeEvent(QResizeEvent* Event) {
    QAbstractScrollArea::resizeEvent(Event);
    UpdateScrollBars();
}

void TLogView::paintEvent(QPaintEvent*) {
    QPainter Painter(viewport());
    const int Height = LineHeight();
    const int First = verticalScrollBar()->value();
    // Two more rows than fit cover a partly visible row at the bottom; the 2-pixel offset below
    // keeps text off the left edge.
    const int Last = std::min(LineCount(), First + viewport()->height() / Height + 2);
    const int Left = -horizontalScrollBar()->value() + 2;
    const int SelectionFirst = std::min(Anchor, Caret);
    const int SelectionLast = std::max(Anchor, Caret);
    for (int I = First; I < Last; ++I) {
        const QRect Row(0, (I - First) * Height, viewport()->width(), Height);
        const bool Selected = Anchor >= 0 && I >= SelectionFirst && I <= SelectionLast;
        if (Selected)
            Painter.fillRect(Row, palette().highlight());
        Painter.setPen(palette().color(Selected ? QPalette::HighlightedText : QPalette::Text));
        Painter.drawText(Row.translated(Left, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs,
                         Line(I));
    }
}

void TLogView::mousePressEvent(QMouseEvent* Event) {
    if (LineCount() == 0 || Event->button() != Qt::LeftButton)
        return;
    Caret = LineAt(qRound(Event->position().y()));
    // Shift extends the selection from the old anchor; without an anchor, a click starts a new
    // one.
    if (!(Event->modifiers() & Qt::ShiftModifier) || Anchor < 0)
        Anchor = Caret;
    viewport()->update();
}

void TLogView::mouseMoveEvent(QMouseEvent* Event) {
    if (Anchor < 0 || !(Event->buttons() & Qt::LeftButton))
        return;
    Caret = LineAt(qRound(Event->position().y()));
    viewport()->update();
}

// Strg+F belongs to the view: the frame's search applies to source texts only.
bool TLogView::event(QEvent* Event) {
    // Accepting the override keeps the frame's Find shortcut from taking the key, so it arrives in
    // keyPressEvent and is emitted as FindRequested.
    if (Event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(Event)->matches(QKeySequence::Find)) {
        Event->accept();
        return true;
    }
    return QAbstractScrollArea::event(Event);
}

void TLogView::keyPressEvent(QKeyEvent* Event) {
    if (Event->matches(QKeySequence::Find))
        emit FindRequested();
    else if (Event->matches(QKeySequence::Copy))
        copy();
    else if (Event->matches(QKeySequence::SelectAll))
        SelectAll();
    else
        QAbstractScrollArea::keyPressEvent(Event);
}
