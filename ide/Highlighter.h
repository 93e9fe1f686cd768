// Syntax colours of the source editor. The mnemonics come from the instruction
// table, so that every mnemonic the assembler knows is coloured and no other;
// named constants are the names that an EQU line of the text defines.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class QTimer;

enum class TTokenKind {
    Mnemonic,
    Register,
    SizeKeyword,
    Number,
    String,
    Comment,
    Label,
    Directive,
    Constant
};

struct TToken {
    int Start;
    int Length;
    TTokenKind Kind;
    bool operator==(const TToken&) const = default;
};

// The section a line lies in decides how it reads: an import line has no labels.
enum class TSection { None, Import, Data, Code };

struct TSyntaxWords {
    QSet<QString> Mnemonics; // upper case
    QSet<QString> Constants; // as written
};

// The coloured pieces of one source line; Section is the section the line lies in
// and becomes the section that a section directive on the line opens.
QList<TToken> SourceTokens(const QString& Line, const TSyntaxWords& Words, TSection& Section);

// The mnemonics of the instruction table "mnemos.tr", read once; empty when the table cannot be read.
const QSet<QString>& TableMnemonics();

class TSourceHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit TSourceHighlighter(QTextDocument* Document, bool Dark = true);
    // Colours for a dark or a light background.
    void SetDark(bool Dark);
    QTextCharFormat Format(TTokenKind Kind) const;
    // Reads the names of the EQU lines again; colours anew when they changed.
    void RefreshConstants();

protected:
    void highlightBlock(const QString& Text) override;

private:
    TSyntaxWords Words;
    QList<QTextCharFormat> Formats;
    QTimer* ConstantsTimer;
};
