// Syntax colours: which pieces of a source line get which kind, with the
// mnemonics taken from the instruction table.
#include "IdeFixture.h"

#include "ide/EditorWindow.h"
#include "ide/Highlighter.h"

#include <QTextBlock>
#include <QTextLayout>

namespace {

struct TLineCase {
    const char* Title;
    const char* Line;
    TSection Section;
    // Each piece as "kind:text", in line order.
    std::vector<std::string> Pieces;
};

// Turns a kind into the word used in the expected pieces by indexing Names with the enum's integer
// value. The nine names must therefore stay in TTokenKind's order: for example, the value 3 gives
// "number".
std::string KindName(TTokenKind Kind) {
    static const char* const Names[] = {"mnemonic", "register", "size",      "number",  "string",
                                        "comment",  "label",    "directive", "constant"};
    return Names[static_cast<int>(Kind)];
}

// Gives Google Test the case's title to print in failure output, instead of a byte dump of the
// struct.
void PrintTo(const TLineCase& Case, std::ostream* Out) {
    *Out << Case.Title;
}

class HighlightLineTest : public ::testing::TestWithParam<TLineCase> {};

} // namespace

// Each token becomes "kind:text" by cutting Token.Start and Token.Length out of the line. The
// whole list is then compared with the expected one, so a piece in the wrong order, a missing
// piece or an extra piece each fails the case.
TEST_P(HighlightLineTest, ColoursEachPiece) {
    const TLineCase& Case = GetParam();
    const QString Line = QString::fromUtf8(Case.Line);
    // Only "MAX" is passed as a known constant besides the table's mnemonics. That is why a bare
    // MAX in ConstantInUse comes out as a constant, while an unknown word such as frobnicate gets
    // no piece at all.
    TSyntaxWords Words{TableMnemonics(), {"MAX"}};
    // SourceTokens receives a local copy of the case's section, not the const case's own member.
    TSection Section = Case.Section;
    std::vector<std::string> Pieces;
    for (const TToken& Token : SourceTokens(Line, Words, Section))
        Pieces.push_back(KindName(Token.Kind) + ":" + Line.mid(Token.Start, Token.Length).toStdString());
    EXPECT_EQ(Pieces, Case.Pieces);
}

// The last argument names each generated test after its Title, so titles must be unique and usable
// as test names.
INSTANTIATE_TEST_SUITE_P(
    Lines, HighlightLineTest,
    ::testing::Values(
        TLineCase{"Statement",
                  "        mov eax, [ebx+4]   ; laden",
                  TSection::Code,
                  {"mnemonic:mov", "register:eax", "register:ebx", "number:4", "comment:; laden"}},
        TLineCase{
            "LabelAndSize",
            "@loop:  add dword ptr Zahl, 0FFh // mehr",
            TSection::Code,
            {"label:@loop:", "mnemonic:add", "size:dword", "size:ptr", "number:0FFh", "comment:// mehr"}},
        TLineCase{"CharacterConstant",
                  "  cmp al, 'a' ; Kommentar",
                  TSection::Code,
                  {"mnemonic:cmp", "register:al", "string:'a'", "comment:; Kommentar"}},
        TLineCase{"Data",
                  "Gruss   db \"Hallo, Welt\", 0",
                  TSection::Data,
                  {"label:Gruss", "directive:db", "string:\"Hallo, Welt\"", "number:0"}},
        // The assembler ends the line at the first ";", inside quotes too; the colours show that.
        TLineCase{"CommentCharactersInQuotesAreCharacters",
                  "Text db \"a;b//ä\", ';' ; Ende",
                  TSection::Data,
                  {"label:Text", "directive:db", "string:\"a;b//ä\"", "string:';'", "comment:; Ende"}},
        TLineCase{"DollarIsTheCurrentAddress",
                  "Laenge equ $ - Text",
                  TSection::Data,
                  {"constant:Laenge", "directive:equ", "directive:$"}},
        TLineCase{"EquAndDup", "MAX EQU 10", TSection::Data, {"constant:MAX", "directive:EQU", "number:10"}},
        TLineCase{"ConstantInUse",
                  "  mov ecx, MAX",
                  TSection::Code,
                  {"mnemonic:mov", "register:ecx", "constant:MAX"}},
        TLineCase{"Dup",
                  "Feld dd 4 dup (0)",
                  TSection::Data,
                  {"label:Feld", "directive:dd", "number:4", "directive:dup", "number:0"}},
        TLineCase{"Directive", ".CODE   ; los", TSection::Data, {"directive:.CODE", "comment:; los"}},
        TLineCase{"ImportLineHasNoLabel", "kernel32.dll:ExitProcess", TSection::Import, {}},
        TLineCase{"UnknownWordsStayPlain", "  frobnicate eax", TSection::Code, {"register:eax"}}),
    [](const ::testing::TestParamInfo<TLineCase>& Info) { return std::string(Info.param.Title); });

// Checks upper-case spellings of a few common instructions, and that a register name such as EAX
// is not taken as a mnemonic.
TEST(TableMnemonics, ComeFromTheInstructionTable) {
    const QSet<QString>& Mnemonics = TableMnemonics();
    for (const char* Known : {"MOV", "PUSH", "CALL", "JNZ", "RET"})
        EXPECT_TRUE(Mnemonics.contains(Known)) << Known;
    EXPECT_FALSE(Mnemonics.contains("EAX"));
}

TEST_F(IdeTest, TheEditorColoursItsLinesAndTheImportSectionFromItsDirective) {
    TEditorWindow* Editor = OpenSource("a.omb", ".IMPORT\nkernel32.dll:ExitProcess\n.CODE\nstart:  push 0\n");
    Editor->Highlighter->rehighlight();
    // Reads the format ranges Qt stored in the block's layout and pairs each covered piece of text
    // with its foreground colour name, in the layout's order.
    const auto FormatsOf = [Editor](int Line) {
        QStringList Pieces;
        const QTextBlock Block = Editor->Memo->document()->findBlockByNumber(Line);
        for (const QTextLayout::FormatRange& Range : Block.layout()->formats())
            Pieces.append(Block.text().mid(Range.start, Range.length) + "=" +
                          Range.format.foreground().color().name());
        return Pieces;
    };
    const auto Colour = [Editor](TTokenKind Kind) {
        return Editor->Highlighter->Format(Kind).foreground().color().name();
    };
    // The import line gets no formats at all, even though "kernel32.dll:" would look like a label
    // elsewhere.
    EXPECT_EQ(FormatsOf(1), QStringList());
    EXPECT_EQ(FormatsOf(3),
              QStringList({"start:=" + Colour(TTokenKind::Label), "push=" + Colour(TTokenKind::Mnemonic),
                           "0=" + Colour(TTokenKind::Number)}));
    // The light scheme keeps every kind readable on white: darker colours.
    Editor->Highlighter->SetDark(false);
    // QColor lightness runs from 0 to 255, so a value below 128 means the mnemonic colour is
    // darker than mid grey.
    EXPECT_LT(Editor->Highlighter->Format(TTokenKind::Mnemonic).foreground().color().lightness(), 128);
}
