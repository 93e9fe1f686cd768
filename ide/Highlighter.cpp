/*
 * Colours assembler source lines in the editor. SourceTokens splits one line into coloured spans,
 * using the assembler's own comment rule and a section that carries over from line to line. The
 * highlighter stores that section as each block's state, so a changed directive re-colours the
 * lines after it. Mnemonics are read once from the assembler's table file. Names defined with EQU
 * are collected over the whole document 300 ms after the last change, and a changed set
 * re-highlights everything. SetDark builds one format per token kind, indexed by the kind's
 * numeric value.
 */
#include "ide/Highlighter.h"

#include "assembler/Assembler.h"
#include "foundation/DataFiles.h"
#include "foundation/Trees.h"

#include <QRegularExpression>
#include <QTextDocument>
#include <QTimer>

namespace {

// Lower case, because WordKind lowercases a word before the lookup; the other sets are upper case
// and compared with the upper-cased word.
const QSet<QString> Registers = {"al",  "cl",  "dl",  "bl",  "ah",  "ch",  "dh",  "bh",
                                 "ax",  "cx",  "dx",  "bx",  "sp",  "bp",  "si",  "di",
                                 "eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
const QSet<QString> SizeKeywords = {"BYTE", "WORD", "DWORD", "QWORD", "PTR"};
const QSet<QString> DataDirectives = {"DB", "DW", "DD", "DQ"};
const QSet<QString> OtherDirectives = {"EQU", "DUP", "OFFSET", "$"};

// '.', '$' and '?' count as name characters, so ".data", "$" and "a.b" each form a single word.
bool IsNameChar(QChar Char) {
    return Char.isLetterOrNumber() || Char == QLatin1Char('_') || Char == QLatin1Char('@') ||
           Char == QLatin1Char('$') || Char == QLatin1Char('?') || Char == QLatin1Char('.');
}

// Where the comment starts, in characters of the line: the assembler's own rule, which counts in UTF-8 bytes.
int CommentColumn(const QString& Line) {
    const QByteArray Text = Line.toUtf8();
    const std::size_t Byte = CommentStart(std::string_view(Text.constData(), static_cast<std::size_t>(Text.size())));
    // Decoding the byte prefix turns the byte offset back into QChar units. In "db 'ä' ; x" the ä
    // is two UTF-8 bytes but one QChar, so the column is one less than the byte offset.
    return static_cast<int>(QString::fromUtf8(Text.constData(), static_cast<qsizetype>(Byte)).size());
}

// The caller passes the whole trimmed, upper-cased line, so ".CODE X" yields None.
TSection SectionOf(const QString& Directive) {
    if (Directive == QStringLiteral(".IMPORT"))
        return TSection::Import;
    if (Directive == QStringLiteral(".DATA"))
        return TSection::Data;
    if (Directive == QStringLiteral(".CODE"))
        return TSection::Code;
    return TSection::None;
}

// The kind of a word; Next is the word behind it, for names that a definition introduces.
std::optional<TTokenKind> WordKind(const QString& Word, bool First, const QString& Next,
                                   const TSyntaxWords& Words) {
    // Order decides: directives, size words and registers win before definitions are looked at. A
    // first word followed by EQU is a Constant ("SIZE EQU 4"), and a first word followed by
    // DB/DW/DD/DQ is a Label ("msg DB ..."). Defined constants are matched case-sensitively,
    // exactly as written in their definition.
    const QString Upper = Word.toUpper();
    if (Word.startsWith(QLatin1Char('.')) || DataDirectives.contains(Upper) ||
        OtherDirectives.contains(Upper))
        return TTokenKind::Directive;
    if (SizeKeywords.contains(Upper))
        return TTokenKind::SizeKeyword;
    if (Registers.contains(Word.toLower()))
        return TTokenKind::Register;
    if (First && Next.compare(QStringLiteral("EQU"), Qt::CaseInsensitive) == 0)
        return TTokenKind::Constant;
    if (First && DataDirectives.contains(Next.toUpper()))
        return TTokenKind::Label;
    if (Words.Mnemonics.contains(Upper))
        return TTokenKind::Mnemonic;
    if (Words.Constants.contains(Word))
        return TTokenKind::Constant;
    return std::nullopt;
}

struct TWord {
    int Start;
    int Length;
};

// A word cannot start with a digit, but digits inside one stay with it, so "r2d" is one word.
// Numbers reach this function already blanked out by SourceTokens.
QList<TWord> WordsOf(const QString& Code) {
    QList<TWord> Result;
    for (int I = 0; I < Code.size();) {
        if (!IsNameChar(Code[I]) || Code[I].isDigit()) {
            ++I;
            continue;
        }
        const int Start = I;
        while (I < Code.size() && IsNameChar(Code[I]))
            ++I;
        Result.append({Start, I - Start});
    }
    return Result;
}

} // namespace

// Section is read and updated, so the caller can carry it into the next line. In an Import
// section, lines that are not directives get only their comment coloured.
QList<TToken> SourceTokens(const QString& Line, const TSyntaxWords& Words, TSection& Section) {
    QList<TToken> Tokens;
    const int CodeEnd = CommentColumn(Line);
    const QString Code = Line.left(CodeEnd);
    // The whole directive line is one token from its first '.'. ".DATA" sets Section to Data for
    // this and the following lines; any other dot line sets None.
    if (const QString Trimmed = Code.trimmed().toUpper(); Trimmed.startsWith(QLatin1Char('.'))) {
        const int Start = static_cast<int>(Code.indexOf(QLatin1Char('.')));
        Tokens.append({Start, static_cast<int>(Trimmed.size()), TTokenKind::Directive});
        Section = SectionOf(Trimmed);
    } else if (Section != TSection::Import) {
        // Strings and numbers first; words are looked for only outside strings.
        QString Plain = Code;
        // The closing quote is optional, so an unterminated string runs to the comment. \b\d lets
        // a number start only at a word boundary and take letters with it: "0FFh" is one number,
        // while the 2 in "ax2" is not matched.
        static const QRegularExpression Literal(QStringLiteral(R"("[^"]*"?|'[^']*'?|\b\d[0-9A-Za-z]*)"));
        for (auto Match = Literal.globalMatch(Code); Match.hasNext();) {
            const QRegularExpressionMatch Found = Match.next();
            const bool IsText =
                Found.captured().front() == QLatin1Char('"') || Found.captured().front() == QLatin1Char('\'');
            Tokens.append({static_cast<int>(Found.capturedStart()), static_cast<int>(Found.capturedLength()),
                           IsText ? TTokenKind::String : TTokenKind::Number});
            // Blanking with spaces keeps every index equal to Code's, and it stops words inside
            // strings, such as 'mov', from being coloured.
            Plain.replace(Found.capturedStart(), Found.capturedLength(),
                          QString(Found.capturedLength(), QLatin1Char(' ')));
        }
        const QList<TWord> Found = WordsOf(Plain);
        for (qsizetype I = 0; I < Found.size(); ++I) {
            const TWord& Word = Found[I];
            const QString Text = Code.mid(Word.Start, Word.Length);
            const int End = Word.Start + Word.Length;
            // Only the first word, directly followed by ':', becomes a Label, and the span
            // includes the colon: "start: mov" colours "start:".
            if (I == 0 && End < Code.size() && Code[End] == QLatin1Char(':')) {
                Tokens.append({Word.Start, Word.Length + 1, TTokenKind::Label});
                continue;
            }
            // Next is the following word outside strings and numbers, e.g. "EQU" for "SIZE EQU 4";
            // it is empty for the last word.
            const QString Next =
                I + 1 < Found.size() ? Code.mid(Found[I + 1].Start, Found[I + 1].Length) : QString();
            if (const std::optional<TTokenKind> Kind = WordKind(Text, I == 0, Next, Words))
                Tokens.append({Word.Start, Word.Length, *Kind});
        }
    }
    if (CodeEnd < Line.size())
        Tokens.append({CodeEnd, static_cast<int>(Line.size()) - CodeEnd, TTokenKind::Comment});
    // String and number tokens were added before the words, so the spans are sorted by start.
    std::sort(Tokens.begin(), Tokens.end(),
              [](const TToken& A, const TToken& B) { return A.Start < B.Start; });
    return Tokens;
}

// Built once per process on the first call; when the table file fails, the empty set stays cached
// for good. Keys are upper-cased to match WordKind's lookup.
const QSet<QString>& TableMnemonics() {
    static const QSet<QString> Mnemonics = [] {
        QSet<QString> Result;
        try {
            TFileTree Table(FindDataFile("mnemos.tr"));
            Table.Reset();
            for (const std::string& Mnemonic : Table.ChildKeys())
                Result.insert(QString::fromStdString(Mnemonic).toUpper());
        } catch (const std::exception&) {
            // Without the table the assembler reports the missing file; the editor just colours less.
        }
        return Result;
    }();
    return Mnemonics;
}

// Each change of the document restarts the 300 ms single-shot timer, so typing delays the scan for
// EQU names until a pause. The direct call collects the names already in the document.
TSourceHighlighter::TSourceHighlighter(QTextDocument* Document, bool Dark)
    : QSyntaxHighlighter(Document), ConstantsTimer(new QTimer(this)) {
    Words.Mnemonics = TableMnemonics();
    ConstantsTimer->setSingleShot(true);
    ConstantsTimer->setInterval(300);
    connect(ConstantsTimer, &QTimer::timeout, this, &TSourceHighlighter::RefreshConstants);
    connect(Document, &QTextDocument::contentsChanged, ConstantsTimer, qOverload<>(&QTimer::start));
    SetDark(Dark);
    RefreshConstants();
}

void TSourceHighlighter::SetDark(bool Dark) {
    struct TStyle {
        QColor OnDark;
        QColor OnLight;
        bool Bold;
        bool Italic;
    };
    // In TTokenKind order.
    static const TStyle Styles[] = {
        {{0, 255, 255}, {0, 70, 160}, true, false},      // Mnemonic
        {{130, 230, 130}, {0, 120, 40}, true, false},    // Register
        {{230, 150, 255}, {130, 40, 160}, true, false},  // SizeKeyword
        {{255, 180, 90}, {170, 80, 0}, false, false},    // Number
        {{255, 240, 120}, {150, 110, 0}, false, false},  // String
        {{150, 150, 150}, {110, 110, 110}, false, true}, // Comment
        {{255, 255, 255}, {0, 0, 0}, true, false},       // Label
        {{255, 120, 200}, {180, 0, 100}, true, false},   // Directive
        {{255, 150, 150}, {170, 30, 30}, true, false},   // Constant
    };
    // Formats follow the Styles rows, so Format(Kind) indexes them by the kind's value; the table
    // needs one row per TTokenKind, in enum order.
    Formats.clear();
    for (const TStyle& Style : Styles) {
        QTextCharFormat Format;
        Format.setForeground(Dark ? Style.OnDark : Style.OnLight);
        Format.setFontWeight(Style.Bold ? QFont::Bold : QFont::Normal);
        Format.setFontItalic(Style.Italic);
        Formats.append(Format);
    }
    rehighlight();
}

QTextCharFormat TSourceHighlighter::Format(TTokenKind Kind) const {
    return Formats[static_cast<int>(Kind)];
}

void TSourceHighlighter::RefreshConstants() {
    // The name is the first run of characters without space, ';' or '/', as long as EQU follows
    // it: "  SIZE equ 4" gives SIZE. The cheap "equ" test skips most lines. An unchanged set
    // returns early, so ordinary typing does not re-colour the whole document.
    static const QRegularExpression Definition(QStringLiteral(R"(^\s*([^\s;/]+)\s+EQU\b)"),
                                               QRegularExpression::CaseInsensitiveOption);
    QSet<QString> Names;
    const QTextDocument* Document = document();
    for (QTextBlock Block = Document->begin(); Block.isValid(); Block = Block.next()) {
        const QString Text = Block.text();
        if (!Text.contains(QLatin1String("equ"), Qt::CaseInsensitive))
            continue;
        if (const QRegularExpressionMatch Match = Definition.match(Text); Match.hasMatch())
            Names.insert(Match.captured(1));
    }
    if (Names == Words.Constants)
        return;
    Words.Constants = Names;
    rehighlight();
}

// The first block's previous state is -1 and maps to None. When the stored section differs from
// the block's old state, QSyntaxHighlighter highlights the next block as well, so adding ".IMPORT"
// re-colours the lines below it.
void TSourceHighlighter::highlightBlock(const QString& Text) {
    const int Previous = previousBlockState();
    TSection Section = Previous < 0 ? TSection::None : static_cast<TSection>(Previous);
    for (const TToken& Token : SourceTokens(Text, Words, Section))
        setFormat(Token.Start, Token.Length, Format(Token.Kind));
    setCurrentBlockState(static_cast<int>(Section));
}
