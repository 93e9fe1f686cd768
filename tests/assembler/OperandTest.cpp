// The operand parser: register numbers, bit texts and the operand entries of
// every operand class, with the operands it rejects.
#include "StatementTestSupport.h"

#include "assembler/Operands.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Registers are numbered in three groups of eight: 8-bit from 0 (al, with bh at 7), 16-bit from 8
// (sp at 12) and 32-bit from 16 (eax, with edi at 23). The low three bits, 12 & 7 = 4, match sp's
// r:100 in the operand entries. Names match in any case, and unknown or empty text gives -1.
TEST(RegisterIndexTest, FindsEveryRegisterInAnyCase) {
    EXPECT_EQ(RegisterIndex("al"), 0);
    EXPECT_EQ(RegisterIndex("bh"), 7);
    EXPECT_EQ(RegisterIndex("sp"), 12);
    EXPECT_EQ(RegisterIndex("EAX"), 16);
    EXPECT_EQ(RegisterIndex("Edi"), 23);
    EXPECT_EQ(RegisterIndex("xyz"), -1);
    EXPECT_EQ(RegisterIndex(""), -1);
}

// Bits are taken from the low end in whole bytes, lowest byte first, each byte printed high bit
// first. 300 is 0x012C, so 2C (00101100) comes before 01 (00000001). A partial last byte keeps
// only its low bits: 0x1FF in 12 bits ends in 0001, and 5 in 3 bits is 101. Zero bits give an
// empty text.
TEST(ToBitTextTest, WritesBytesInMemoryOrderMostSignificantBitFirst) {
    EXPECT_EQ(ToBitText(5, 3), "101");
    EXPECT_EQ(ToBitText(300, 16), "0010110000000001");
    EXPECT_EQ(ToBitText(static_cast<std::uint32_t>(-5), 8), "11111011");
    EXPECT_EQ(ToBitText(0x12345678, 32), "01111000010101100011010000010010");
    EXPECT_EQ(ToBitText(0x1FF, 12), "111111110001");
    EXPECT_EQ(ToBitText(7, 0), "");
}

struct TOperandCase {
    std::string Text;
    // The operand position is written as text, read with std::stoul and passed to
    // AppendOperandEntry. Register entries show it, as in r2 for ebx at position 2.
    std::string Number;
    std::string Entry;   // contents of the operand entry, "" when rejected
    std::string Message; // what the rejection reports
};

// gtest prints each parameter through this function. The text is cut to 60 characters because some
// cases are up to a million characters long.
void PrintTo(const TOperandCase& Case, std::ostream* Out) {
    *Out << Case.Text.substr(0, 60);
}

class ParseOperandTest : public testing::TestWithParam<TOperandCase> {
protected:
    // Resolves the two names the cases use and gives nullopt for any other name. MB_YESNO or
    // MB_ICONQUESTION is 4 | 0x20 = 0x24, the c:00100100 in the Constants suite.
    static std::optional<std::int64_t> Constants(const std::string& Name) {
        return Name == "MB_YESNO" ? std::optional<std::int64_t>(4)
                                  : (Name == "MB_ICONQUESTION" ? std::optional<std::int64_t>(0x20) : std::nullopt);
    }
};

// Runs every case of the three suites below: parse the text, append the entry at the case's
// position, then compare. Memory entries show the order the parser settles on: [ebx+esp] comes out
// with esp as base (r:100) and ebx as index (i:011).
TEST_P(ParseOperandTest, ClassifiesTheOperand) {
    const TOperandCase& Case = GetParam();
    std::vector<std::string> Messages;
    const TOperand Operand =
        ParseOperand(Case.Text, [&](const std::string& Message) { Messages.push_back(Message); }, Constants);
    std::string Entry;
    AppendOperandEntry(Entry, Operand, std::stoul(Case.Number));
    EXPECT_EQ(Entry, Case.Entry);
    // A rejected operand appends nothing, so rejection and an empty expected entry must go
    // together.
    EXPECT_EQ(Operand.Kind == TOperandKind::Rejected, Case.Entry.empty());
    // A rejection must report exactly its one message, and an accepted case reports none.
    if (Case.Message.empty()) {
        EXPECT_TRUE(Messages.empty());
    } else {
        EXPECT_EQ(Messages, std::vector<std::string>{Case.Message});
    }
}

// Each entry starts with its kind: r register, c constant, s symbol, m memory, o offset. The
// fields follow: b a byte size (eax 4, sp 2, cl 1), r a register code, c the value's bit text, a a
// symbol name. A constant takes the fewest of 1, 2 or 4 bytes, as 5, 300 and 70000 show. A lone h
// is a symbol, while FFh is a number.
INSTANTIATE_TEST_SUITE_P(
    Operands, ParseOperandTest,
    testing::Values(
        TOperandCase{"eax", "1", "r1[b:4;r:000]", ""}, TOperandCase{"EAX", "1", "r1[b:4;r:000]", ""},
        TOperandCase{"ebx", "2", "r2[b:4;r:011]", ""}, TOperandCase{"cl", "1", "r1[b:1;r:001]", ""},
        TOperandCase{"sp", "2", "r2[b:2;r:100]", ""}, TOperandCase{"5", "1", "c[b:1;c:00000101]", ""},
        TOperandCase{"300", "2", "c[b:2;c:0010110000000001]", ""},
        TOperandCase{"70000", "2", "c[b:4;c:01110000000100010000000100000000]", ""},
        TOperandCase{"FFh", "1", "c[b:1;c:11111111]", ""}, TOperandCase{"h", "1", "s[b:4;a:h]", ""},
        TOperandCase{"[ebx]", "2", "m[b:4;r:011]", ""}, TOperandCase{"[ESP]", "1", "m[b:4;r:100]", ""},
        TOperandCase{"byte ptr [esi]", "1", "m[b:1;r:110]", ""}, TOperandCase{"x", "2", "s[b:4;a:x]", ""},
        TOperandCase{"dword ptr x", "2", "s[b:4;a:x]", ""},
        TOperandCase{"DWORD PTR x", "2", "s[b:4;a:x]", ""}, TOperandCase{"byte ptr x", "2", "s[b:1;a:x]", ""},
        TOperandCase{"word ptr x", "2", "s[b:2;a:x]", ""}, TOperandCase{"offset x", "2", "o[b:4;a:x]", ""},
        TOperandCase{"OFFSET Msg", "2", "o[b:4;a:Msg]", ""}, TOperandCase{"word x", "2", "", "PTR erwartet."},
        TOperandCase{"dword", "1", "", "PTR erwartet."},
        TOperandCase{"dword ptr", "1", "", "Symbolname nach PTR erwartet."},
        TOperandCase{"offset", "2", "", "Symbolname nach OFFSET erwartet."},
        TOperandCase{"", "2", "", "Leerer Parameter."},
        TOperandCase{"offset [ebx]", "2", "", "Ungültiger Speicheroperand: [ebx]"},
        TOperandCase{"[bx]", "2", "", "Adressregister muss ein 32-Bit-Register sein: [bx]"},
        TOperandCase{"offset @ende", "2", "o[b:4;a:@ende]", ""}));

// Constants: expressions, negative values (their own size, widened with ones), characters.
INSTANTIATE_TEST_SUITE_P(
    Constants, ParseOperandTest,
    testing::Values(
        TOperandCase{"-5", "2", "c[b:1;c:11111011;v:-5]", ""},
        TOperandCase{"-200", "2", "c[b:2;c:0011100011111111;v:-200]", ""},
        TOperandCase{"10*4", "2", "c[b:1;c:00101000]", ""}, TOperandCase{"'z'-'a'", "2", "c[b:1;c:00011001]", ""},
        TOperandCase{"MB_YESNO or MB_ICONQUESTION", "1", "c[b:1;c:00100100]", ""},
        TOperandCase{"(1 + 2) * 3 mod 4", "2", "c[b:1;c:00000001]", ""},
        TOperandCase{"NOT 0", "2", "c[b:4;c:11111111111111111111111111111111]", ""},
        TOperandCase{"1 SHL 31 SHR 30", "2", "c[b:1;c:00000010]", ""},
        TOperandCase{"0FFFFFFFFh", "2", "c[b:4;c:11111111111111111111111111111111]", ""},
        TOperandCase{"100000001h", "2", "", "Zahl zu groß: 100000001h"},
        TOperandCase{"0FFFFFFFFh + 1", "2", "", "Zahl zu groß: 0FFFFFFFFh + 1"},
        TOperandCase{std::string(1000000, '9'), "2", "", "Zahl zu groß: " + std::string(40, '9') + "…"},
        TOperandCase{"-2147483649", "2", "", "Zahl zu groß: -2147483649"},
        TOperandCase{"7 / (2 - 2)", "2", "", "Division durch Null: 7 / (2 - 2)"},
        TOperandCase{"1 SHL 40", "2", "", "Zahl zu groß: 1 SHL 40"},
        TOperandCase{"80000000h SHL 1", "2", "", "Zahl zu groß: 80000000h SHL 1"},
        TOperandCase{"''''", "2", "c[b:1;c:00100111]", ""}, TOperandCase{"';'", "2", "c[b:1;c:00111011]", ""},
        TOperandCase{"'\xE2\x86\x92'", "2", "", "Zeichen '\xE2\x86\x92' gibt es in Windows-1252 nicht."},
        TOperandCase{std::string(10000, '(') + "1" + std::string(10000, ')'), "2", "", "Ausdruck zu tief geschachtelt."},
        TOperandCase{"[" + std::string(10000, '(') + "ebx" + std::string(10000, ')') + "]", "2", "",
                     "Ausdruck zu tief geschachtelt."},
        TOperandCase{std::string(100000, '-') + "1", "2", "", "Ausdruck zu tief geschachtelt."},
        TOperandCase{"1 +", "2", "", "Ungültiger Ausdruck: 1 +"}));

// Memory operands: base, index, scale, constants and at most one symbol, in
// brackets or written MASM's way. A symbol without registers stays a symbol.
INSTANTIATE_TEST_SUITE_P(
    Memory, ParseOperandTest,
    testing::Values(
        TOperandCase{"[ebp+8]", "2", "m[b:0;r:101;d:8]", ""}, TOperandCase{"[ebp - 4]", "2", "m[b:0;r:101;d:-4]", ""},
        TOperandCase{"[ ebx ]", "2", "m[b:4;r:011]", ""},
        TOperandCase{"[esi + ecx*4]", "2", "m[b:0;r:110;i:001;f:4]", ""},
        TOperandCase{"[ebx+esi*4+8]", "2", "m[b:0;r:011;i:110;f:4;d:8]", ""},
        TOperandCase{"[4*ecx+16]", "2", "m[b:0;i:001;f:4;d:16]", ""},
        TOperandCase{"[array + ecx*4]", "2", "m[b:0;i:001;f:4;a:array]", ""},
        TOperandCase{"array[ecx*4]", "2", "m[b:0;i:001;f:4;a:array]", ""},
        TOperandCase{"[matrix + eax + edi*4]", "2", "m[b:0;r:000;i:111;f:4;a:matrix]", ""},
        TOperandCase{"[days + ecx - 1]", "2", "m[b:0;r:001;d:-1;a:days]", ""},
        TOperandCase{"byte ptr [esi+ecx]", "1", "m[b:1;r:110;i:001;f:1]", ""},
        TOperandCase{"[ebx+esp]", "2", "m[b:0;r:100;i:011;f:1]", ""},
        TOperandCase{"[1000h]", "2", "m[b:0;d:4096]", ""},
        TOperandCase{"[x]", "2", "s[b:4;a:x]", ""}, TOperandCase{"dword ptr [x]", "2", "s[b:4;a:x]", ""},
        TOperandCase{"symbol-0", "2", "s[b:4;a:symbol]", ""},
        TOperandCase{"[buffer+11]", "2", "s[b:4;a:buffer;d:11]", ""},
        TOperandCase{"array[esi+4]", "2", "m[b:0;r:110;d:4;a:array]", ""},
        TOperandCase{"byte ptr text+2", "2", "s[b:1;a:text;d:2]", ""},
        TOperandCase{"[esp*2]", "2", "", "Ungültiger Speicheroperand: [esp*2]"},
        TOperandCase{"[eax+ebx+ecx]", "2", "", "Ungültiger Speicheroperand: [eax+ebx+ecx]"},
        TOperandCase{"[ecx*3]", "2", "", "Ungültiger Speicheroperand: [ecx*3]"},
        TOperandCase{"[x - y]", "2", "", "Ungültiger Speicheroperand: [x - y]"},
        TOperandCase{"[0 - x]", "2", "", "Ungültiger Speicheroperand: [0 - x]"},
        TOperandCase{"[[ebx]]", "2", "", "Ungültiger Speicheroperand: [[ebx]]"},
        TOperandCase{"[ebx", "2", "", "Ungültiger Speicheroperand: [ebx"},
        TOperandCase{"dword ptr [ebx + 4", "2", "", "Ungültiger Speicheroperand: dword ptr [ebx + 4"},
        TOperandCase{"[si+4]", "2", "", "Adressregister muss ein 32-Bit-Register sein: [si+4]"}));

// Splits at top-level commas only: commas inside quotes, brackets or parentheses stay. Spaces
// around each part are dropped, and an empty part between two commas is kept as an empty operand.
TEST(SplitOperandsTest, CommasInQuotesBracketsAndParenthesesStay) {
    EXPECT_EQ(SplitOperands("al, ','"), (std::vector<std::string_view>{"al", "','"}));
    EXPECT_EQ(SplitOperands("eax , [ebx+ecx*4], (1,2)"), (std::vector<std::string_view>{"eax", "[ebx+ecx*4]", "(1,2)"}));
    EXPECT_EQ(SplitOperands("a,,b"), (std::vector<std::string_view>{"a", "", "b"}));
}

} // namespace
