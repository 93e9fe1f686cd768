/*
 * Shows a help page in a text browser next to a contents tree built from the page's headings.
 * Clicking an entry scrolls to its anchor through ShowSection, which also remembers that anchor as
 * the current one. The static WordAt cuts the word around a position in a source line, and the
 * static AnchorFor maps such a word to one of a few fixed section anchors. AnchorFor uses the word
 * lists here and the assembler's mnemonic table.
 */
#include "ide/HelpWindow.h"

#include "ide/Highlighter.h"

#include <QFile>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>

namespace {

// Upper case, because AnchorFor looks up the upper-cased word.
const QSet<QString> RegisterWords = {"AL",  "CL",  "DL",  "BL",  "AH",  "CH",  "DH",  "BH",
                                     "AX",  "CX",  "DX",  "BX",  "SP",  "BP",  "SI",  "DI",
                                     "EAX", "ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI"};
const QSet<QString> DataWords = {"DB",   "DW",   "DD",    "DQ",  "DUP",   "EQU",
                                 "BYTE", "WORD", "DWORD", "PTR", "OFFSET"};

} // namespace

THelpWindow::THelpWindow(QWidget* Parent) : QWidget(Parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Ombrix – Hilfe"));
    resize(900, 640);
    Contents = new QTreeWidget;
    Contents->setHeaderLabel(QStringLiteral("Inhalt"));
    Browser = new QTextBrowser;
    Browser->setOpenExternalLinks(true);
    auto* Splitter = new QSplitter;
    Splitter->addWidget(Contents);
    Splitter->addWidget(Browser);
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({220, 680});
    auto* Layout = new QHBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(Splitter);
    // Each item carries its heading's id in Qt::UserRole, which is the anchor that ShowSection
    // scrolls to.
    connect(Contents, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* Item) { ShowSection(Item->data(0, Qt::UserRole).toString()); });
}

// The contents list the page's headings that carry an id, sub-headings below their heading.
bool THelpWindow::Load(const QString& Page) {
    // When the file cannot be read, the previous page and its contents stay as they were.
    QFile File(Page);
    if (!File.open(QIODevice::ReadOnly))
        return false;
    const QString Html = QString::fromUtf8(File.readAll());
    Browser->setSource(QUrl::fromLocalFile(Page));
    Contents->clear();
    // Takes h2 and h3 headings whose first attribute is id; \1 requires the closing tag of the
    // same level. The lazy, dot-all body lets a title span lines but stops at the first closing
    // tag. A heading such as <h2 class="a" id="b"> is skipped.
    static const QRegularExpression Heading(QStringLiteral(R"re(<h([23])\s+id="([^"]+)"[^>]*>(.*?)</h\1>)re"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression Tags(QStringLiteral("<[^>]*>"));
    QTreeWidgetItem* Section = nullptr;
    for (auto Match = Heading.globalMatch(Html); Match.hasNext();) {
        const QRegularExpressionMatch Found = Match.next();
        // Inner tags are removed, so "<code>MOV</code> und <code>LEA</code>" becomes "MOV und
        // LEA"; entities such as &amp; stay as written.
        const QString Title = QString(Found.captured(3)).remove(Tags).trimmed();
        // An h3 that comes before any h2 goes to the top level, since it has no parent heading
        // yet.
        auto* Item = Found.captured(1) == QLatin1String("2") || !Section ? new QTreeWidgetItem(Contents)
                                                                         : new QTreeWidgetItem(Section);
        Item->setText(0, Title);
        Item->setData(0, Qt::UserRole, Found.captured(2));
        if (Found.captured(1) == QLatin1String("2"))
            Section = Item;
    }
    Contents->expandAll();
    return true;
}

void THelpWindow::ShowSection(const QString& Anchor) {
    FCurrentAnchor = Anchor;
    if (Anchor.isEmpty())
        Browser->verticalScrollBar()->setValue(0);
    else
        Browser->scrollToAnchor(Anchor);
}

// The checks run in order. A word ending in ':' maps to the directives section, and that test uses
// the word as given. Examples: "mov" → "befehle" via the table, "eax" → "operanden", "dword" →
// "daten"; anything else yields an empty text.
QString THelpWindow::AnchorFor(const QString& Word) {
    const QString Upper = Word.toUpper();
    if (Upper == QLatin1String(".CODE") || Upper == QLatin1String(".DATA") || Word.endsWith(QLatin1Char(':')))
        return QStringLiteral("direktiven");
    if (Upper == QLatin1String(".IMPORT"))
        return QStringLiteral("import");
    if (DataWords.contains(Upper))
        return QStringLiteral("daten");
    if (RegisterWords.contains(Upper))
        return QStringLiteral("operanden");
    if (TableMnemonics().contains(Upper))
        return QStringLiteral("befehle");
    return {};
}

// Word characters include '.' and '@', so ".code" is one word. Example: in "  mov eax, 1" at
// position 4 the scan goes back to 2 and forward to 5 and returns "mov". Between two non-word
// characters the result is empty.
QString THelpWindow::WordAt(const QString& Line, int Position) {
    const auto IsWordChar = [](QChar Char) {
        return Char.isLetterOrNumber() || Char == QLatin1Char('_') || Char == QLatin1Char('.') ||
               Char == QLatin1Char('@');
    };
    int Start = Position;
    while (Start > 0 && IsWordChar(Line[Start - 1]))
        --Start;
    int End = Position;
    while (End < Line.size() && IsWordChar(Line[End]))
        ++End;
    return Line.mid(Start, End - Start);
}
