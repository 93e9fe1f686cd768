/*
 * Builds a find-and-replace bar that works either on a plain text edit or on a log view, depending
 * on which public constructor ran. Both public constructors delegate to the private one, which
 * builds every widget and leaves the bar hidden. Open fills the search field and shows the replace
 * row only for a text edit. FindNext hands the search to FindInText for the edit, or to the log's
 * own Find. ReplaceOne and ReplaceAll set the Replaced flag, which the event filter on both fields
 * reads to send the undo key to the text; typing into a field clears the flag.
 */
#include "ide/FindBar.h"

#include "ide/LogView.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

namespace {

// Only Tab gives such a button the focus, so a click leaves the focus in the field. Turning off
// auto-default keeps the button from becoming one that Return would press.
QPushButton* Button(const QString& Caption, const QString& Hint, QWidget* Parent) {
    auto* Result = new QPushButton(Caption, Parent);
    Result->setToolTip(Hint);
    Result->setAutoDefault(false);
    Result->setFocusPolicy(Qt::TabFocus);
    return Result;
}

} // namespace

// The delegated constructor builds the widgets first; only then is Edit set, so Log stays null and
// every later choice between the two goes to the text edit.
TFindBar::TFindBar(QPlainTextEdit& Edit, QWidget* Parent) : TFindBar(Parent) {
    this->Edit = &Edit;
}

TFindBar::TFindBar(TLogView& Log, QWidget* Parent) : TFindBar(Parent) {
    this->Log = &Log;
}

// The replace row spans columns 0–3 of row 1 and the status label columns 4–5, so the status stays
// in place when the replace row is hidden.
TFindBar::TFindBar(QWidget* Parent) : QWidget(Parent) {
    auto* Layout = new QGridLayout(this);
    Layout->setContentsMargins(4, 2, 4, 2);
    eFind = new QLineEdit(this);
    eFind->setPlaceholderText(QStringLiteral("Suchen nach"));
    eFind->setToolTip(QStringLiteral("Der gesuchte Text; Eingabe sucht weiter"));
    eReplace = new QLineEdit(this);
    eReplace->setPlaceholderText(QStringLiteral("Ersetzen durch"));
    eReplace->setToolTip(QStringLiteral("Der Text, der an die Stelle des gefundenen tritt"));
    cbCase = new QCheckBox(QStringLiteral("Groß-/Kleinschreibung"), this);
    cbCase->setToolTip(
        QStringLiteral("Nur Stellen finden, die auch in Groß- und Kleinschreibung übereinstimmen"));
    lStatus = new QLabel(this);
    QPushButton* Next = Button(QStringLiteral("Weiter"), QStringLiteral("Nächste Stelle (Strg+G)"), this);
    QPushButton* Previous =
        Button(QStringLiteral("Zurück"), QStringLiteral("Vorige Stelle (Strg+Umschalt+G)"), this);
    QPushButton* Close =
        Button(QStringLiteral("Schließen"), QStringLiteral("Suchleiste schließen (Esc)"), this);
    QPushButton* One = Button(QStringLiteral("Ersetzen"), QStringLiteral("Diese Stelle ersetzen"), this);
    QPushButton* All = Button(QStringLiteral("Alle ersetzen"), QStringLiteral("Jede Stelle ersetzen"), this);
    Layout->addWidget(new QLabel(QStringLiteral("Suchen:"), this), 0, 0);
    Layout->addWidget(eFind, 0, 1);
    Layout->addWidget(Next, 0, 2);
    Layout->addWidget(Previous, 0, 3);
    Layout->addWidget(cbCase, 0, 4);
    Layout->addWidget(Close, 0, 5);
    ReplaceRow = new QWidget(this);
    auto* Row = new QHBoxLayout(ReplaceRow);
    Row->setContentsMargins(0, 0, 0, 0);
    Row->addWidget(new QLabel(QStringLiteral("Ersetzen:"), ReplaceRow));
    Row->addWidget(eReplace, 1);
    Row->addWidget(One);
    Row->addWidget(All);
    Layout->addWidget(ReplaceRow, 1, 0, 1, 4);
    Layout->addWidget(lStatus, 1, 4, 1, 2);
    Layout->setColumnStretch(1, 1);
    connect(eFind, &QLineEdit::returnPressed, this, [this] { FindNext(); });
    connect(eReplace, &QLineEdit::returnPressed, this, &TFindBar::ReplaceOne);
    connect(Next, &QPushButton::clicked, this, [this] { FindNext(); });
    connect(Previous, &QPushButton::clicked, this, [this] { FindNext(true); });
    connect(One, &QPushButton::clicked, this, &TFindBar::ReplaceOne);
    connect(All, &QPushButton::clicked, this, &TFindBar::ReplaceAll);
    connect(Close, &QPushButton::clicked, this, &TFindBar::Close);
    // Both fields pass through eventFilter, for the undo key. Typing into either one clears
    // Replaced, because the last act is then no longer a replacement.
    for (QLineEdit* Field : {eFind, eReplace}) {
        Field->installEventFilter(this);
        connect(Field, &QLineEdit::textEdited, this, [this] { Replaced = false; });
    }
    hide();
}

// Exactly one of Edit and Log is set, so this yields whatever the constructor was given; Close
// returns the focus there.
QWidget& TFindBar::Target() const {
    return Edit ? static_cast<QWidget&>(*Edit) : *Log;
}

void TFindBar::Close() {
    hide();
    Target().setFocus();
}

// selectedText marks line breaks as U+2029, so a selection over several lines is not taken and the
// field keeps its last search. A log never supplies a selection and never shows the replace row,
// even when WithReplace is true.
void TFindBar::Open(bool WithReplace) {
    const QString Selected = Edit ? Edit->textCursor().selectedText() : QString();
    if (!Selected.isEmpty() && !Selected.contains(QChar::ParagraphSeparator))
        eFind->setText(Selected);
    ReplaceRow->setVisible(WithReplace && Edit);
    lStatus->clear();
    show();
    eFind->setFocus();
    eFind->selectAll();
}

bool TFindBar::FindNext(bool Backward) {
    const QString Text = eFind->text();
    if (Text.isEmpty())
        return false;
    const bool Found =
        Edit ? FindInText(Text, Backward)
             : Log->Find(Text, Backward, cbCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive);
    if (Found)
        lStatus->clear();
    else
        lStatus->setText(QStringLiteral("„%1“ nicht gefunden.").arg(Text));
    return Found;
}

// A cursor holding the last match makes find start beyond that match, so repeating the search
// moves on. When nothing lies ahead, the search runs again from the document's start (or from its
// end when going backward). Example: with the caret after the last "mov", the forward search fails
// and the second one, from position 0, finds the first "mov". When both fail, the result is false.
bool TFindBar::FindInText(const QString& Text, bool Backward) {
    QTextDocument::FindFlags Flags;
    if (Backward)
        Flags |= QTextDocument::FindBackward;
    if (cbCase->isChecked())
        Flags |= QTextDocument::FindCaseSensitively;
    const QTextDocument& Document = *Edit->document();
    QTextCursor Found = Document.find(Text, Edit->textCursor(), Flags);
    if (Found.isNull()) {
        QTextCursor Round(Edit->document());
        if (Backward)
            Round.movePosition(QTextCursor::End);
        Found = Document.find(Text, Round, Flags);
    }
    if (Found.isNull())
        return false;
    Edit->setTextCursor(Found);
    return true;
}

// The whole selection must equal the search text under the same case rule as the search: with the
// box unchecked, a selected "MOV" matches "mov".
bool TFindBar::SelectionMatches() const {
    return Edit->textCursor().selectedText().compare(
               eFind->text(), cbCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

// When the selection is not a match, nothing is replaced and only the next place is selected, so
// the first press after a plain search usually just finds. The cursor copy edits the shared
// document, so the edit's own selection takes the new text.
void TFindBar::ReplaceOne() {
    if (!Edit || Edit->isReadOnly() || eFind->text().isEmpty())
        return;
    if (SelectionMatches()) {
        Edit->textCursor().insertText(eReplace->text());
        Replaced = true;
    }
    FindNext();
}

// All insertions run on one edit block, so a single undo reverts every replacement. Each search
// starts from position 0 whatever the caret, and later searches start after the text just
// inserted, so replacing "ax" by "eax" does not match its own result again. A count of zero leaves
// an earlier Replaced as it was.
int TFindBar::ReplaceAll() {
    const QString Text = eFind->text();
    if (!Edit || Edit->isReadOnly() || Text.isEmpty())
        return 0;
    const QTextDocument::FindFlags Flags =
        cbCase->isChecked() ? QTextDocument::FindCaseSensitively : QTextDocument::FindFlags();
    QTextCursor Edits(Edit->document());
    Edits.beginEditBlock();
    int Count = 0;
    for (QTextCursor Found = Edit->document()->find(Text, 0, Flags); !Found.isNull();
         Found = Edit->document()->find(Text, Found, Flags)) {
        Found.insertText(eReplace->text());
        ++Count;
    }
    Edits.endEditBlock();
    Replaced = Replaced || Count > 0;
    lStatus->setText(Count == 1 ? QStringLiteral("1 Stelle ersetzt.")
                                : QStringLiteral("%1 Stellen ersetzt.").arg(Count));
    return Count;
}

// Escape closes the bar and gives the focus back to the target; every other key goes on to
// QWidget's own handling.
void TFindBar::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape) {
        Close();
        return;
    }
    QWidget::keyPressEvent(Event);
}

// A field's own undo would only empty it; after a replacement the user means the text's change.
bool TFindBar::eventFilter(QObject* Watched, QEvent* Event) {
    // ShortcutOverride is accepted too, so the field's own undo shortcut cannot claim the key
    // first. Only the KeyPress performs Edit->undo, so one keystroke undoes once. Other events, an
    // undo with no replacement last, and a bar on a log all pass unchanged.
    const bool Undo = (Event->type() == QEvent::KeyPress || Event->type() == QEvent::ShortcutOverride) &&
                      static_cast<QKeyEvent*>(Event)->matches(QKeySequence::Undo);
    if (!Undo || !Replaced || !Edit)
        return QWidget::eventFilter(Watched, Event);
    Event->accept();
    if (Event->type() == QEvent::KeyPress)
        Edit->undo();
    return true;
}
