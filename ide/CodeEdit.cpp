/*
 * Implements the source editor control and its line margin. TCodeMargin is a child widget that
 * only passes painting, clicks and tool tips on to TCodeEdit, which holds all mark state.
 * Breakpoints, errors, warnings and the execution line are QTextCursor anchors at block starts, so
 * blockNumber() reads their current line after edits; bound breakpoints are plain line numbers.
 * Block count changes, scrolling, caret moves, text changes and font or palette changes trigger,
 * as needed, a new margin width, a margin repaint, the extra selections for the caret line and the
 * wavy underlines, or a merge of breakpoints.
 */
#include "ide/CodeEdit.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QToolTip>
#include <algorithm>

namespace {

// In the margin an error is an orange cross; only its underline uses plain red.
const QColor BreakpointRed{220, 40, 40};
const QColor ErrorOrange{255, 140, 0};
const QColor ExecutionYellow{255, 220, 0};
const QColor WarningBlue{30, 120, 220};

// The number of decimal digits of Value, at least MinimumDigits.
int DigitCount(int Value, int MinimumDigits) {
    int Digits = 1;
    // Zero and negative values count as one digit. For example, 1234 gives 4, and 42 with a
    // minimum of 3 gives 3.
    for (; Value >= 10; Value /= 10)
        ++Digits;
    return std::max(Digits, MinimumDigits);
}

// Typing, deleting, a new line, pasting or cutting; not moving, selecting or copying.
bool WouldEdit(const QKeyEvent& Event) {
    // Ctrl, Alt or Meta with a printable key is a shortcut, not typing, so Ctrl+C is not refused.
    const bool Printable = !Event.text().isEmpty() && Event.text().at(0).isPrint() &&
                           !(Event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const bool Changing = Event.key() == Qt::Key_Backspace || Event.key() == Qt::Key_Delete ||
                          Event.key() == Qt::Key_Return || Event.key() == Qt::Key_Enter ||
                          Event.key() == Qt::Key_Tab;
    return Printable || Changing || Event.matches(QKeySequence::Paste) || Event.matches(QKeySequence::Cut);
}

} // namespace

// The margin left of the text: breakpoint and error marks, then the line number.
class TCodeMargin : public QWidget {
public:
    // As a child of the edit, the margin is drawn over the strip that setViewportMargins keeps
    // free; the tool tip set here is the hint shown when a line has no error.
    explicit TCodeMargin(TCodeEdit& Edit) : QWidget(&Edit), Edit(Edit) {
        setToolTip(QStringLiteral("Klick: Haltepunkt an/aus"));
        setCursor(Qt::PointingHandCursor);
    }
    // The height is 0 because resizeEvent sets the real geometry; only the width matters.
    QSize sizeHint() const override { return {Edit.MarginWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* Event) override { Edit.PaintMargin(Event); }
    void mousePressEvent(QMouseEvent* Event) override {
        if (Event->button() != Qt::LeftButton)
            return;
        // LineAt gives -1 below the last line, so a click there changes nothing.
        if (const int Line = Edit.LineAt(qRound(Event->position().y())); Line >= 0)
            Edit.ToggleBreakpoint(Line);
    }
    bool event(QEvent* Event) override {
        if (Event->type() == QEvent::ToolTip) {
            const auto* Help = static_cast<QHelpEvent*>(Event);
            // Off the lines, LineAt gives -1; no anchor has that block number, so the click hint
            // is shown.
            const QString Message = Edit.ErrorAt(Edit.LineAt(Help->pos().y()));
            QToolTip::showText(Help->globalPos(),
                               Message.isEmpty() ? QStringLiteral("Klick: Haltepunkt an/aus") : Message,
                               this);
            // Returning true keeps the widget's own tool tip from replacing this one.
            return true;
        }
        return QWidget::event(Event);
    }

private:
    TCodeEdit& Edit;
};

// The margin is created in the initializer list and only keeps a reference to the edit, which is
// enough while the edit is still being built.
TCodeEdit::TCodeEdit(QWidget* Parent) : QPlainTextEdit(Parent), Margin(new TCodeMargin(*this)) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(false);
    // A new block count can add a digit to the width; updateRequest reports scrolling and
    // repaints; a caret move moves the line highlight; a text change may move or merge
    // breakpoints.
    connect(this, &QPlainTextEdit::blockCountChanged, this, &TCodeEdit::UpdateMarginWidth);
    connect(this, &QPlainTextEdit::updateRequest, this, &TCodeEdit::UpdateMargin);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &TCodeEdit::UpdateExtraSelections);
    connect(document(), &QTextDocument::contentsChanged, this, &TCodeEdit::ReportBreakpointMoves);
    UpdateMarginWidth();
    UpdateExtraSelections();
}

// ---- Marks ----

QTextCursor TCodeEdit::AnchorAt(int Line) const {
    // A line out of range gives an invalid block and so a null cursor; callers use that to drop
    // the mark.
    const QTextBlock Block = document()->findBlockByNumber(Line);
    if (!Block.isValid())
        return {};
    return QTextCursor(Block);
}

QList<int> TCodeEdit::BreakpointLines() const {
    // Deleting lines can leave two anchors in one block, so the list is sorted and duplicates are
    // removed.
    QList<int> Lines;
    for (const QTextCursor& Anchor : Breakpoints)
        Lines.append(Anchor.blockNumber());
    std::sort(Lines.begin(), Lines.end());
    Lines.erase(std::unique(Lines.begin(), Lines.end()), Lines.end());
    return Lines;
}

void TCodeEdit::ToggleBreakpoint(int Line) {
    // Clicking a marked line removes its anchor. An unmarked line gets a new one. A line beyond
    // the text changes nothing and reports nothing.
    const auto Found =
        std::find_if(Breakpoints.begin(), Breakpoints.end(),
                     [Line](const QTextCursor& Anchor) { return Anchor.blockNumber() == Line; });
    if (Found != Breakpoints.end())
        Breakpoints.erase(Found);
    else if (QTextCursor Anchor = AnchorAt(Line); !Anchor.isNull())
        Breakpoints.append(Anchor);
    else
        return;
    ReportBreakpointMoves();
    Margin->update();
}

void TCodeEdit::ClearBreakpoints() {
    Breakpoints.clear();
    ReportBreakpointMoves();
    Margin->update();
}

// Edits move the anchors; a deleted line's breakpoint lands on a neighbour, where
// it merges with one that is already there.
void TCodeEdit::ReportBreakpointMoves() {
    const QList<int> Lines = BreakpointLines();
    // Fewer distinct lines than anchors means anchors have merged; they are rebuilt as one anchor
    // per line.
    if (Lines.size() != Breakpoints.size()) {
        QList<QTextCursor> Unique;
        for (const int Line : Lines)
            Unique.append(AnchorAt(Line));
        Breakpoints = Unique;
    }
    if (Lines == ReportedBreakpoints)
        return;
    ReportedBreakpoints = Lines;
    emit BreakpointsChanged();
}

// The marks anchored in the text, so that they move with their lines while the user edits.
QList<TCodeEdit::TAnchoredError> TCodeEdit::Anchored(const QList<TErrorMark>& Marks) const {
    QList<TAnchoredError> Anchored;
    // Marks on lines beyond the text are dropped silently.
    for (const TErrorMark& Mark : Marks)
        if (QTextCursor Anchor = AnchorAt(Mark.Line); !Anchor.isNull())
            Anchored.append({Anchor, Mark.Message});
    return Anchored;
}

void TCodeEdit::SetErrorMarks(const QList<TErrorMark>& Marks) {
    Errors = Anchored(Marks);
    UpdateExtraSelections();
    Margin->update();
}

QList<TCodeEdit::TErrorMark> TCodeEdit::ErrorMarks() const {
    QList<TErrorMark> Marks;
    // The lines are read back from the anchors, so after edits they are the current lines, not the
    // ones passed in.
    for (const TAnchoredError& Error : Errors)
        Marks.append({Error.Anchor.blockNumber(), Error.Message});
    return Marks;
}

QString TCodeEdit::ErrorAt(int Line) const {
    // With several errors on one line only the first message is returned, whereas WarningAt joins
    // all of them.
    for (const TAnchoredError& Error : Errors)
        if (Error.Anchor.blockNumber() == Line)
            return Error.Message;
    return {};
}

void TCodeEdit::SetWarningMarks(const QList<TErrorMark>& Marks) {
    Warnings = Anchored(Marks);
    UpdateExtraSelections();
    Margin->update();
}

QString TCodeEdit::WarningAt(int Line) const {
    QStringList Messages;
    for (const TAnchoredError& Warning : Warnings)
        if (Warning.Anchor.blockNumber() == Line)
            Messages.append(Warning.Message);
    return Messages.join(QLatin1Char('\n'));
}

void TCodeEdit::SetExecutionLine(int Line) {
    // A negative line, or a line beyond the text, leaves a null cursor, which ExecutionLine
    // reports as -1.
    Execution = Line < 0 ? QTextCursor() : AnchorAt(Line);
    Margin->update();
}

void TCodeEdit::SetBoundBreakpoints(const QList<int>& Lines) {
    // These are plain numbers, so they do not move with edits; an equal list skips the repaint.
    if (Lines == FBoundBreakpoints)
        return;
    FBoundBreakpoints = Lines;
    Margin->update();
}

int TCodeEdit::ExecutionLine() const {
    return Execution.isNull() ? -1 : Execution.blockNumber();
}

// The caret's line gets a background of its own; faulty lines a wavy underline
// and their message as tool tip.
void TCodeEdit::UpdateExtraSelections() {
    QList<QTextEdit::ExtraSelection> Selections;
    QTextEdit::ExtraSelection Current;
    // A base colour with lightness under 128 counts as dark and gets a dark highlight.
    const bool Dark = palette().color(QPalette::Base).lightness() < 128;
    Current.format.setBackground(Dark ? QColor(40, 40, 56) : QColor(232, 242, 254));
    // FullWidthSelection paints the whole row. Clearing the selection makes a selected range mark
    // only the caret's line, not the range.
    Current.format.setProperty(QTextFormat::FullWidthSelection, true);
    Current.cursor = textCursor();
    Current.cursor.clearSelection();
    Selections.append(Current);
    const auto Underline = [&Selections](const TAnchoredError& Error, const QColor& Colour) {
        QTextEdit::ExtraSelection Mark;
        Mark.cursor = Error.Anchor;
        // The underline covers the whole block, from its start to its end.
        Mark.cursor.movePosition(QTextCursor::StartOfBlock);
        Mark.cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        Mark.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        Mark.format.setUnderlineColor(Colour);
        Mark.format.setToolTip(Error.Message);
        Selections.append(Mark);
    };
    for (const TAnchoredError& Warning : Warnings)
        Underline(Warning, WarningBlue);
    for (const TAnchoredError& Error : Errors)
        Underline(Error, Qt::red);
    setExtraSelections(Selections);
}

// ---- Margin ----

int TCodeEdit::MarginWidth() const {
    const int Digit = fontMetrics().horizontalAdvance(QLatin1Char('9'));
    const int MarkColumn = fontMetrics().height();
    // A mark column as wide as a line is high, at least three digits, and one digit of gap. With a
    // '9' 8 pixels wide, a height of 16 and 1500 lines, that is 16 + 32 + 8 = 56.
    return MarkColumn + Digit * DigitCount(blockCount(), 3) + Digit;
}

QWidget* TCodeEdit::MarginWidget() const {
    return Margin;
}

int TCodeEdit::LineAt(int Y) const {
    // The scan stops at the first block that starts below Y; the bottom edge is exclusive, and a Y
    // above the first visible block gives -1.
    for (QTextBlock Block = firstVisibleBlock(); Block.isValid(); Block = Block.next()) {
        const QRectF Box = blockBoundingGeometry(Block).translated(contentOffset());
        if (Box.top() > Y)
            break;
        if (Block.isVisible() && Y < Box.bottom())
            return Block.blockNumber();
    }
    return -1;
}

void TCodeEdit::UpdateMarginWidth() {
    // This reserves the margin's width left of the text; the margin itself is placed by
    // resizeEvent.
    setViewportMargins(MarginWidth(), 0, 0, 0);
}

void TCodeEdit::UpdateMargin(const QRect& Rect, int Dy) {
    // When the view scrolls, the margin is shifted by the same amount; otherwise only the
    // requested strip is repainted.
    if (Dy != 0)
        Margin->scroll(0, Dy);
    else
        Margin->update(0, Rect.y(), Margin->width(), Rect.height());
    // An update of the whole viewport, e.g. after a font change, can change the width.
    if (Rect.contains(viewport()->rect()))
        UpdateMarginWidth();
}

void TCodeEdit::resizeEvent(QResizeEvent* Event) {
    QPlainTextEdit::resizeEvent(Event);
    const QRect Content = contentsRect();
    // The margin is not in a layout, so it must be placed by hand each time the edit is resized.
    Margin->setGeometry(QRect(Content.left(), Content.top(), MarginWidth(), Content.height()));
}

void TCodeEdit::PaintMargin(QPaintEvent* Event) {
    QPainter Painter(Margin);
    const QColor Base = palette().color(QPalette::Base);
    const bool Dark = Base.lightness() < 128;
    Painter.fillRect(Event->rect(), Dark ? QColor(28, 28, 28) : QColor(236, 236, 236));
    Painter.setFont(font());
    Painter.setRenderHint(QPainter::Antialiasing);
    const QList<int> BreakLines = BreakpointLines();
    const int MarkSize = fontMetrics().height();
    const int Execute = ExecutionLine();
    for (QTextBlock Block = firstVisibleBlock(); Block.isValid(); Block = Block.next()) {
        const QRectF Box = blockBoundingGeometry(Block).translated(contentOffset());
        // Blocks below the area to be painted end the loop; blocks above it are skipped.
        if (Box.top() > Event->rect().bottom())
            break;
        if (!Block.isVisible() || Box.bottom() < Event->rect().top())
            continue;
        const int Line = Block.blockNumber();
        // Every mark is drawn in a square that is 4 pixels smaller than a line height and inset 2
        // pixels from the line's top left.
        const QRectF Mark(2, Box.top() + 2, MarkSize - 4, MarkSize - 4);
        if (BreakLines.contains(Line)) {
            Painter.setPen(Qt::NoPen);
            Painter.setBrush(BreakpointRed);
            Painter.drawEllipse(Mark);
        } else if (FBoundBreakpoints.contains(Line)) {
            Painter.setPen(QPen(BreakpointRed, 2));
            Painter.setBrush(Qt::NoBrush);
            Painter.drawEllipse(Mark.adjusted(1, 1, -1, -1));
        }
        // The warning triangle appears only when the line has no error, so that the error cross is
        // not hidden.
        if (ErrorAt(Line).isEmpty() && !WarningAt(Line).isEmpty()) {
            // A triangle with an exclamation mark.
            QPainterPath Triangle;
            Triangle.moveTo(Mark.center().x(), Mark.top() + 1);
            Triangle.lineTo(Mark.right() - 1, Mark.bottom() - 1);
            Triangle.lineTo(Mark.left() + 1, Mark.bottom() - 1);
            Triangle.closeSubpath();
            Painter.fillPath(Triangle, WarningBlue);
            Painter.setPen(QPen(Qt::white, 1.5));
            Painter.drawLine(QPointF(Mark.center().x(), Mark.top() + Mark.height() * 0.4),
                             QPointF(Mark.center().x(), Mark.bottom() - Mark.height() * 0.35));
        }
        if (!ErrorAt(Line).isEmpty()) {
            Painter.setPen(QPen(ErrorOrange, 2));
            Painter.setBrush(Qt::NoBrush);
            Painter.drawLine(Mark.topLeft() + QPointF(2, 2), Mark.bottomRight() - QPointF(2, 2));
            Painter.drawLine(Mark.topRight() + QPointF(-2, 2), Mark.bottomLeft() + QPointF(2, -2));
        }
        // The execution arrow comes last among the marks, so it is drawn over a breakpoint, a
        // warning or an error.
        if (Line == Execute) {
            QPainterPath Arrow;
            Arrow.moveTo(Mark.left(), Mark.top());
            Arrow.lineTo(Mark.right(), Mark.center().y());
            Arrow.lineTo(Mark.left(), Mark.bottom());
            Arrow.closeSubpath();
            Painter.setPen(QPen(Qt::black, 1));
            Painter.fillPath(Arrow, ExecutionYellow);
            Painter.drawPath(Arrow);
        }
        // The number is right-aligned between the mark column and a 4-pixel right gap. It shows
        // Line + 1 because lines are 0-based, and only the caret's line is drawn black or white.
        Painter.setPen(Line == textCursor().blockNumber() ? (Dark ? Qt::white : Qt::black) : Qt::gray);
        Painter.drawText(QRectF(MarkSize, Box.top(), Margin->width() - MarkSize - 4, Box.height()),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(Line + 1));
    }
}

bool TCodeEdit::event(QEvent* Event) {
    // The caret's line number is drawn brighter, so the margin follows the caret.
    if (Event->type() == QEvent::FontChange || Event->type() == QEvent::PaletteChange) {
        // The base class runs first, so the new font or palette is in effect before the width, the
        // dark highlight and the margin are recomputed.
        const bool Handled = QPlainTextEdit::event(Event);
        UpdateMarginWidth();
        UpdateExtraSelections();
        Margin->update();
        return Handled;
    }
    return QPlainTextEdit::event(Event);
}

bool TCodeEdit::viewportEvent(QEvent* Event) {
    if (Event->type() == QEvent::ToolTip) {
        const auto* Help = static_cast<QHelpEvent*>(Event);
        // cursorForPosition snaps to the nearest block even below the text, so the box check keeps
        // the last line's error from showing over empty space.
        const QTextBlock Block = cursorForPosition(Help->pos()).block();
        const QRectF Text = blockBoundingGeometry(Block).translated(contentOffset());
        const QString Message = Text.contains(Help->pos()) ? ErrorAt(Block.blockNumber()) : QString();
        if (Message.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(Help->globalPos(), Message, viewport());
        return true;
    }
    return QPlainTextEdit::viewportEvent(Event);
}

// ---- Keys and wheel ----

void TCodeEdit::keyPressEvent(QKeyEvent* Event) {
    if (isReadOnly()) {
        // In read-only mode, keys still reach the base class so that moving, selecting and copying
        // work; only keys that would edit raise EditRefused.
        if (WouldEdit(*Event))
            emit EditRefused();
        QPlainTextEdit::keyPressEvent(Event);
        return;
    }
    // selectedText() puts U+2029 between lines, so this is true exactly when the selection crosses
    // a line break.
    const bool MultiLine = textCursor().selectedText().contains(QChar::ParagraphSeparator);
    switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return or Enter with Shift or another modifier goes to the base class unchanged.
        if (Event->modifiers() == Qt::NoModifier) {
            NewLineWithIndent();
            return;
        }
        break;
    case Qt::Key_Tab:
        if (Event->modifiers() == Qt::NoModifier) {
            MultiLine ? IndentSelectedLines(false) : InsertTab();
            return;
        }
        break;
    case Qt::Key_Backtab:
        // Shift+Tab always unindents, even when the selection is within a single line.
        IndentSelectedLines(true);
        return;
    default:
        break;
    }
    QPlainTextEdit::keyPressEvent(Event);
    // The caret's line number is drawn brighter.
    Margin->update();
}

// A new line starts with the indentation of the line it was split from.
void TCodeEdit::NewLineWithIndent() {
    QTextCursor Cursor = textCursor();
    const QString Text = Cursor.block().text();
    qsizetype Indent = 0;
    while (Indent < Text.size() && (Text[Indent] == QLatin1Char(' ') || Text[Indent] == QLatin1Char('\t')))
        ++Indent;
    // The copied indentation is limited to the caret's column. Splitting "    mov" at column 2
    // leaves "  " and gives a new line "  " + "  mov", so the indentation is kept once.
    Indent = std::min<qsizetype>(Indent, Cursor.positionInBlock());
    Cursor.insertText(QStringLiteral("\n") + Text.left(Indent));
    setTextCursor(Cursor);
}

// Blanks up to the next tab stop; a tab character before the caret counts up to its stop.
void TCodeEdit::InsertTab() {
    QTextCursor Cursor = textCursor();
    const QTextBlock Block = document()->findBlock(Cursor.selectionStart());
    int Column = 0;
    for (const QChar Char : Block.text().left(Cursor.selectionStart() - Block.position()))
        Column = Char == QLatin1Char('\t') ? (Column / TabWidth + 1) * TabWidth : Column + 1;
    Cursor.insertText(QString(TabWidth - Column % TabWidth, QLatin1Char(' ')));
    setTextCursor(Cursor);
}

// Tab on a selection of several lines indents each by one stop, Shift+Tab takes up to one stop away.
void TCodeEdit::IndentSelectedLines(bool Unindent) {
    QTextCursor Cursor = textCursor();
    const QTextBlock First = document()->findBlock(Cursor.selectionStart());
    QTextBlock Last = document()->findBlock(Cursor.selectionEnd());
    // A selection that ends at the very start of a line leaves that line alone.
    if (Last != First && Cursor.selectionEnd() == Last.position())
        Last = Last.previous();
    // The edit block makes all lines one undo step.
    Cursor.beginEditBlock();
    for (QTextBlock Block = First; Block.isValid(); Block = Block.next()) {
        QTextCursor Line(Block);
        if (!Unindent) {
            Line.insertText(QString(TabWidth, QLatin1Char(' ')));
        } else {
            const QString Text = Block.text();
            int Remove = 0;
            // A leading tab is removed alone. Otherwise up to TabWidth leading blanks go, fewer if
            // the line has fewer.
            if (Text.startsWith(QLatin1Char('\t')))
                Remove = 1;
            else
                while (Remove < TabWidth && Remove < Text.size() && Text[Remove] == QLatin1Char(' '))
                    ++Remove;
            Line.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, Remove);
            Line.removeSelectedText();
        }
        if (Block == Last)
            break;
    }
    Cursor.endEditBlock();
}

void TCodeEdit::wheelEvent(QWheelEvent* Event) {
    if (Event->modifiers() & Qt::ControlModifier) {
        // Each wheel event zooms one step, however large its delta; the event is accepted even
        // when the vertical delta is 0, so Ctrl+wheel never scrolls.
        if (const int Delta = Event->angleDelta().y(); Delta != 0)
            Zoom(Delta > 0 ? 1 : -1);
        Event->accept();
        return;
    }
    QPlainTextEdit::wheelEvent(Event);
}

void TCodeEdit::Zoom(int Steps) {
    if (NormalPixelSize == 0)
        NormalPixelSize = font().pixelSize() > 0 ? font().pixelSize() : QFontMetrics(font()).height();
    // Zero resets the zoom, and other steps are clamped to -6..20; each step is 2 pixels.
    FZoomSteps = Steps == 0 ? 0 : std::clamp(FZoomSteps + Steps, -6, 20);
    ApplyFontSize();
}

void TCodeEdit::ApplyFontSize() {
    QFont Font = font();
    // The size never falls below 6 pixels, e.g. a normal size of 13 at -6 steps gives 1, raised to
    // 6.
    Font.setPixelSize(std::max(6, NormalPixelSize + 2 * FZoomSteps));
    setFont(Font);
    // The tab stop distance is in pixels, so it must follow every font change to stay TabWidth
    // blanks wide.
    setTabStopDistance(TabWidth * QFontMetricsF(Font).horizontalAdvance(QLatin1Char(' ')));
}

QMimeData* TCodeEdit::createMimeDataFromSelection() const {
    // selectedText() ends each line with U+2029 and keeps every other character.
    QString Text = textCursor().selectedText();
    // Line breaks are converted before the mark is restored, because otherwise the restored U+2029
    // would also become a newline.
    Text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    if (!ParagraphMark.isNull())
        Text.replace(ParagraphMark, QChar::ParagraphSeparator);
    auto* Data = new QMimeData;
    // Only plain text is set, so a paste elsewhere gets no rich-text formatting.
    Data->setText(Text);
    return Data;
}
