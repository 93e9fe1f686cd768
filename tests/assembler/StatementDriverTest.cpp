// The statement driver on whole programs, with the instruction table of
// tests/assembler/data: code entries, log lines, jump sizing and messages.
//
// Expected bytes come from GNU as (as --32, .intel_syntax noprefix, objcopy of
// .text; "{load}" where as would otherwise pick the other direction of a
// register-register form) and from objdump -M intel decoding these bytes as the
// instruction meant. A symbol's address, which the linker appends, is written
// as the reference "[a:name]" instead of as's four zero bytes.
#include "AssemblerTestSupport.h"

#include "foundation/Util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>

namespace {

// Line 5 is the first line of code.
const std::vector<std::string> Prelude = {".IMPORT", "kernel32.dll:ExitProcess", ".DATA", "x dd 5", ".CODE"};
constexpr int FirstCodeLine = 5;

// Read anew on every call, because a default argument such as AssembleCode's Table is evaluated
// each time the function is called without it.
std::string FixtureTable() {
    return ReadWholeFile(std::string(OMBRIX_TEST_DATA_DIR) + "/mnemos.tr");
}

// Assembles the code lines behind the prelude with Table as "mnemos.tr".
TAssemblyResult AssembleCode(const std::vector<std::string>& Code,
                             const std::string& Table = FixtureTable()) {
    // Each call gets its own scratch directory, and the table is written into it under the name
    // mnemos.tr before the source is assembled.
    TScratchDirectory Directory("statement-driver");
    Directory.WriteFile("mnemos.tr", Table);
    std::vector<std::string> Lines = Prelude;
    Lines.insert(Lines.end(), Code.begin(), Code.end());
    return AssembleSource(Lines);
}

std::string Contents(const TTree& Tree) {
    return Tree.GetContents();
}

// Filler of exactly Bytes bytes: mov ecx, 5 (B9 05 00 00 00) and nops.
std::vector<std::string> Filler(int Bytes) {
    // Each mov ecx, 5 is five bytes and each nop is one. So 127 gives 25 movs (125 bytes) and 2
    // nops.
    std::vector<std::string> Lines(Bytes / 5, "mov ecx, 5");
    Lines.insert(Lines.end(), Bytes % 5, "nop");
    return Lines;
}
// Spells the bytes of Filler(Bytes) with the same split and in the same order: 127 gives
// B905000000 25 times and then 9090. Any other split would make the expected images disagree with
// the assembled ones.
std::string FillerHex(int Bytes) {
    std::string Hex;
    for (int Count = 0; Count < Bytes / 5; ++Count) {
        Hex += "B905000000";
    }
    for (int Count = 0; Count < Bytes % 5; ++Count) {
        Hex += "90";
    }
    return Hex;
}

// Concatenates the parts in the order given, so labels and filler land exactly where a case puts
// them.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> Parts) {
    std::vector<std::string> Lines;
    for (const std::vector<std::string>& Part : Parts) {
        Lines.insert(Lines.end(), Part.begin(), Part.end());
    }
    return Lines;
}

// The code section as the linker lays it out, a symbol's address as 00000000.
std::string CodeImage(TAssemblyResult& Result) {
    std::string Image;
    const TTree CodeTree = Result.Trees().CodeTree;
    const std::vector<std::string> Entries = CodeTree.Children();
    // Entry 0 is skipped because it is the section's own entry, the "4" that stands first in every
    // code tree here and carries no bytes. The values of the remaining entries, taken in order,
    // form the image.
    for (std::size_t Index = 1; Index < Entries.size(); ++Index) {
        Image += CodeTree.ValueOf(Entries[Index]);
    }
    // Children() gives name parts only: read the references from the text.
    const std::string Text = CodeTree.GetContents();
    // Only "[a:" references fail the case, because a data or import address is not in the hex. The
    // relative displacement of a jump or call, as in "E801000000[z:2]", is already part of the
    // hex.
    for (std::size_t At = Text.find("[a:"); At != std::string::npos; At = Text.find("[a:", At + 1)) {
        ADD_FAILURE() << "program refers to a symbol; its image would need the address";
    }
    return Image;
}

struct TEncodingCase {
    std::string Statement;
    std::string Entry; // code entry value: hex and reference
};

// gtest finds this overload by argument-dependent lookup and prints the statement in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const TEncodingCase& Case, std::ostream* Out) {
    *Out << Case.Statement;
}

class StatementEncodingTest : public testing::TestWithParam<TEncodingCase> {};

TEST_P(StatementEncodingTest, GivesTheBytesOfGnuAs) {
    TAssemblyResult Result = AssembleCode({GetParam().Statement});
    EXPECT_EQ(Contents(Result.Trees().ErrorTree), "");
    EXPECT_EQ(Contents(Result.Trees().CodeTree), "4;5:" + GetParam().Entry);
}

// Neighbouring cases show choices the encoder makes. add ecx, 5 takes the sign-extended imm8 form
// 83, while 200, above 127, needs the imm32 form 81; likewise push 5 is 6A but push 200 is 68.
// [esp] needs the SIB byte 24 and [ebp] a zero disp8 00. mov x, eax has the short accumulator form
// A3, which mov x, ebx lacks. Upper and lower case give the same bytes.
INSTANTIATE_TEST_SUITE_P(
    Statements, StatementEncodingTest,
    testing::Values(
        TEncodingCase{"nop", "90"}, TEncodingCase{"ret", "C3"}, TEncodingCase{"push ebx", "53"},
        TEncodingCase{"push 0", "6A00"}, TEncodingCase{"pop edi", "5F"},
        TEncodingCase{"inc ecx", "FFC1"}, // objdump: inc ecx (as prefers 41)
        TEncodingCase{"inc cl", "FEC1"}, TEncodingCase{"inc cx", "66FFC1"},
        TEncodingCase{"mov eax, ebx", "8BC3"}, TEncodingCase{"MOV EAX, EBX", "8BC3"},
        TEncodingCase{"mov ax, bx", "668BC3"}, TEncodingCase{"mov cl, bh", "8ACF"},
        TEncodingCase{"mov ecx, 5", "B905000000"}, TEncodingCase{"mov cx, 300", "66B92C01"},
        TEncodingCase{"mov al, 5", "B005"}, TEncodingCase{"add ecx, 5", "83C105"},
        TEncodingCase{"add ecx, 200", "81C1C8000000"}, TEncodingCase{"add cl, 5", "80C105"},
        TEncodingCase{"add cx, 5", "6683C105"}, TEncodingCase{"add cx, 300", "6681C12C01"},
        TEncodingCase{"add eax, ebx", "03C3"},
        TEncodingCase{"add ecx, -5", "83C1FB"}, TEncodingCase{"mov eax, [ebp-4]", "8B45FC"},
        TEncodingCase{"cmp eax, 1", "83F801"}, TEncodingCase{"shl eax, 2", "C1E002"},
        TEncodingCase{"shl al, 2", "C0E002"}, TEncodingCase{"shl eax, cl", "D3E0"},
        TEncodingCase{"shl dword ptr [ebx], cl", "D323"}, TEncodingCase{"movzx eax, byte ptr x", "0FB605[a:x]"},
        TEncodingCase{"int 21h", "CD21"}, TEncodingCase{"push 5", "6A05"},
        TEncodingCase{"push 200", "68C8000000"}, TEncodingCase{"push 300", "682C010000"},
        TEncodingCase{"ret 8", "C20800"}, TEncodingCase{"enter 8, 0", "C8080000"},
        TEncodingCase{"mov eax, [ebx]", "8B03"}, TEncodingCase{"mov eax, [esp]", "8B0424"},
        TEncodingCase{"mov eax, [ebp]", "8B4500"}, TEncodingCase{"mov esp, [ebp]", "8B6500"},
        TEncodingCase{"mov [ebx], eax", "8903"}, TEncodingCase{"mov [esp], ecx", "890C24"},
        TEncodingCase{"mov [ebp], edx", "895500"}, TEncodingCase{"mov al, byte ptr [ebx]", "8A03"},
        TEncodingCase{"mov byte ptr [esi], al", "8806"}, TEncodingCase{"lea eax, [esi]", "8D06"},
        TEncodingCase{"mov eax, x", "8B05[a:x]"}, TEncodingCase{"mov eax, dword ptr x", "8B05[a:x]"},
        TEncodingCase{"mov x, eax", "A3[a:x]"}, TEncodingCase{"mov x, ebx", "891D[a:x]"},
        TEncodingCase{"mov eax, offset x", "B8[a:x]"}, TEncodingCase{"push offset x", "68[a:x]"},
        TEncodingCase{"push x", "FF35[a:x]"}, TEncodingCase{"lea eax, x", "8D05[a:x]"},
        TEncodingCase{"call ExitProcess", "FF15[a:ExitProcess]"}, TEncodingCase{"jmp eax", "FFE0"},
        TEncodingCase{"call eax", "FFD0"}, TEncodingCase{"rep movsb", "F3A4"},
        TEncodingCase{"repne movsb", "F2A4"}, TEncodingCase{"REPZ movsd", "F3A5"},
        TEncodingCase{"rep stosd", "F3AB"},
        TEncodingCase{"rep movsw", "F366A5"})); // objdump: rep movs WORD PTR es:[edi],WORD PTR ds:[esi]

// A whole program paired with the hex of its full code image, one entry's bytes after another.
struct TProgramCase {
    std::string Name;
    std::vector<std::string> Code;
    std::string Image; // GNU as
};

void PrintTo(const TProgramCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class JumpSizingTest : public testing::TestWithParam<TProgramCase> {};

TEST_P(JumpSizingTest, GivesTheBytesOfGnuAs) {
    // CodeImage drops the section entry and fails the case on any data address, so these programs
    // may only jump and call to labels.
    TAssemblyResult Result = AssembleCode(GetParam().Code);
    EXPECT_EQ(Contents(Result.Trees().ErrorTree), "");
    EXPECT_EQ(CodeImage(Result), GetParam().Image);
}

// A short jump (EB, 7x, E2) holds a rel8 counted from its own end, reaching -128 to 127. In
// Forward127 the jmp is 2 bytes and the target is at 2+127=129, so the displacement is 127 = 7F.
// In Back129 a short jmp at 127 would end at 129, and -129 does not fit; near E9 ends at 132 and
// holds -132 = FFFFFF7C. In TwoJumpsShortOnlyTogether the displacements are 126 and -128, and
// making either jump near pushes the other out of reach. One more filler byte makes both near: 130
// = 82 and -135 = FFFFFF79.
INSTANTIATE_TEST_SUITE_P(
    Programs, JumpSizingTest,
    testing::Values(
        // "$" is the statement's own address
        TProgramCase{"DollarIsTheStatementItself", {"nop", "jmp $", "loop $", "again: jne again"}, "90EBFEE2FE75FE"},
        TProgramCase{"ShortBackAndForward",
                     {"@top:", "nop", "jmp @top", "je @fwd", "nop", "@fwd:", "ret"},
                     "90EBFD740190C3"},
        TProgramCase{"Forward127IsShort", Join({{"jmp @f"}, Filler(127), {"@f:", "ret"}}),
                     "EB7F" + FillerHex(127) + "C3"},
        TProgramCase{"Forward128IsNear", Join({{"jmp @f"}, Filler(128), {"@f:", "ret"}}),
                     "E980000000" + FillerHex(128) + "C3"},
        TProgramCase{"ConditionalForward128IsNear", Join({{"je @f"}, Filler(128), {"@f:", "ret"}}),
                     "0F8480000000" + FillerHex(128) + "C3"},
        TProgramCase{"Back128IsShort", Join({{"@b:"}, Filler(126), {"jmp @b"}}), FillerHex(126) + "EB80"},
        TProgramCase{"Back129IsNear", Join({{"@b:"}, Filler(127), {"jmp @b"}}),
                     FillerHex(127) + "E97CFFFFFF"},
        TProgramCase{"ConditionalBackNear", Join({{"@b:"}, Filler(200), {"jne @b"}}),
                     FillerHex(200) + "0F8532FFFFFF"},
        TProgramCase{"BackwardReachAfterAForwardJumpShrank",
                     Join({{"@a:", "jmp @b"}, Filler(122), {"@b:", "jmp @a"}}),
                     "EB7A" + FillerHex(122) + "EB82"},
        TProgramCase{"ForwardReachAfterALaterJumpShrank",
                     Join({{"jmp @a", "jmp @b"}, Filler(124), {"@b:", "@a:", "ret"}}),
                     "EB7EEB7C" + FillerHex(124) + "C3"},
        TProgramCase{"ChainOfThreeForwardJumps",
                     Join({{"je @a", "je @b", "je @c"}, Filler(118), {"@c:", "@b:", "@a:", "ret"}}),
                     "747A74787476" + FillerHex(118) + "C3"},
        TProgramCase{"TwoJumpsShortOnlyTogether",
                     Join({{"@top:", "jmp @end"}, Filler(124), {"jmp @top", "@end:", "ret"}}),
                     "EB7E" + FillerHex(124) + "EB80C3"},
        TProgramCase{"TwoJumpsOneByteTooFar",
                     Join({{"@top:", "jmp @end"}, Filler(125), {"jmp @top", "@end:", "ret"}}),
                     "E982000000" + FillerHex(125) + "E979FFFFFFC3"},
        TProgramCase{"LoopBackward", {"mov ecx, 3", "@l:", "nop", "loop @l", "ret"}, "B90300000090E2FDC3"},
        TProgramCase{"LoopForward", Join({{"loop @l"}, Filler(20), {"@l:", "ret"}}),
                     "E214" + FillerHex(20) + "C3"},
        TProgramCase{"CallForward", {"call @f", "nop", "@f:", "ret"}, "E80100000090C3"},
        TProgramCase{"Mixed",
                     Join({{"@s:", "je @e", "call @sub", "jne @s", "jmp @e"},
                           Filler(200),
                           {"@sub:", "ret", "@e:", "jmp @s"}}),
                     "0F84D5000000E8CF00000075F3E9C9000000" + FillerHex(200) + "C3E920FFFFFF"}),
    [](const testing::TestParamInfo<TProgramCase>& Info) { return Info.param.Name; });

TEST(StatementLogTest, OneStatementLogsEveryStep) {
    TAssemblyResult Result = AssembleCode({"mov eax, ebx"});
    const std::vector<std::string> Log(Result.LogLines.begin(), Result.LogLines.end());
    // The code pass is the third pass, and the seven lines after its header are this statement's
    // log.
    const auto PassThree = std::find(Log.begin(), Log.end(), "  3.Durchlauf der Code-Liste (Code erzeugen)");
    ASSERT_NE(PassThree, Log.end());
    // The pattern 1000101woorrrmmm is filled with w=1, oo=11, the r value 000 of eax and the r
    // value 011 of ebx. That gives 10001011 11000011, which is 8BC3.
    const std::vector<std::string> Statement(PassThree + 1, PassThree + 8);
    EXPECT_EQ(Statement,
              (std::vector<std::string>{
                  "    Mnemonik MOV an der Stelle [CodeBase+0]", "      1.Parameter: eax (r1[b:4;r:000])",
                  "      2.Parameter: ebx (r2[b:4;r:011])", "      Parameterkombination: reg,reg",
                  "      zugehöriger Binärcode: 1000101woorrrmmm",
                  "      generierter Binärcode: 1000101111000011", "      Hexcode: 8BC3"}));
}

TEST(StatementLogTest, CombinationWithoutOperandsAndTheReference) {
    TAssemblyResult Result = AssembleCode({"nop", "mov eax, x"});
    // Each count is 3 because every statement is logged once in each of the three passes. The
    // nop's form has no operands and logs as "<keine>". The mov stands at [CodeBase+1], behind the
    // one-byte nop, and its operand x is logged as the reference [a:x].
    EXPECT_EQ(LinesContaining(Result.LogLines, "Parameterkombination: <keine>").size(), 3u);
    EXPECT_EQ(LinesContaining(Result.LogLines, "      Parameter: [a:x]").size(), 3u);
    EXPECT_EQ(LinesContaining(Result.LogLines, "Mnemonik MOV an der Stelle [CodeBase+1]").size(), 3u);

    // With a table that spells the form "NP", the log shows that spelling instead of "<keine>".
    TAssemblyResult Upper = AssembleCode({"nop"}, "NOP[NP:10010000]");
    EXPECT_EQ(LinesContaining(Upper.LogLines, "Parameterkombination: NP").size(), 3u);
}

TEST(StatementLogTest, APrefixedLineIsOneStatement) {
    // The prefix and the string instruction are logged as one mnemonic at offset 0 with one 16-bit
    // pattern, F3 followed by A4.
    TAssemblyResult Result = AssembleCode({"rep movsb"});
    EXPECT_EQ(LinesContaining(Result.LogLines, "Mnemonik REP MOVSB an der Stelle [CodeBase+0]").size(), 3u);
    EXPECT_EQ(LinesContaining(Result.LogLines, "zugehöriger Binärcode: 1111001110100100").size(), 3u);
}

TEST(StatementLogTest, CallWhoseFormChangesBetweenPassesMovesTheLabels) {
    // memnear is listed before near: pass 1 takes it for the unknown label.
    TAssemblyResult Result = AssembleCode({"call @f", "nop", "@f:", "ret"});
    EXPECT_EQ(LinesContaining(Result.LogLines, "VA-Verschiebung"),
              std::vector<std::string>{"      VA-Verschiebung um -1 Byte(s) in Zeile 6"});
    EXPECT_EQ(Contents(Result.Trees().CodeTree), "4;5:E801000000[z:2];6:90;8:C3");
}

TEST(StatementLogTest, JumpThatBecomesShortMovesTheLabels) {
    TAssemblyResult Result = AssembleCode({"jmp @e", "nop", "@e:", "ret"});
    EXPECT_EQ(LinesContaining(Result.LogLines, "VA-Verschiebung"),
              std::vector<std::string>{"      VA-Verschiebung um -3 Byte(s) in Zeile 6"});
    // Only the last symbol table in the log is checked, the one left after all passes.
    EXPECT_EQ(LinesContaining(Result.LogLines, "Symboltabelle: ").back(),
              "    Symboltabelle: ExitProcess:a;x:a;@e:3");
}

// A statement that fits no form leaves the forms of its mnemonic in the log.
TEST(StatementLogTest, NoFittingFormListsTheFormsOfTheMnemonic) {
    TAssemblyResult Result = AssembleCode({"shl eax, ebx"});
    // The table gives shl only forms with an imm8 or cl count, so ebx fits none of them; the list
    // is logged once per pass.
    EXPECT_EQ(LinesContaining(Result.LogLines, "Mögliche Parameterkombinationen"),
              std::vector<std::string>(3, "      Mögliche Parameterkombinationen: reg,imm8 | reg,cl | mem,cl"));
}

// The code lines, the whole expected error tree and the whole expected code tree. A code tree of
// just "4" means that no line got an entry.
struct TMessageCase {
    std::vector<std::string> Code;
    std::string Errors;
    std::string CodeTree;
};

// The first code line names the case in failure messages.
void PrintTo(const TMessageCase& Case, std::ostream* Out) {
    *Out << Case.Code.front();
}

class StatementMessageTest : public testing::TestWithParam<TMessageCase> {};

TEST_P(StatementMessageTest, ReportsTheErrorOfTheLine) {
    TAssemblyResult Result = AssembleCode(GetParam().Code);
    EXPECT_EQ(Contents(Result.Trees().ErrorTree), GetParam().Errors);
    EXPECT_EQ(Contents(Result.Trees().CodeTree), GetParam().CodeTree);
}

// A failing line gets no entry, while later lines still do: "nop eax", "ret" gives 4;6:C3. With
// several failures each line gets its own message, and the messages are joined by ";". A missing
// label or symbol leaves the bytes already chosen in the entry: EB for jmp, E2 for loop, FF15 for
// call, and the whole memory operand with its reference for mov edx.
INSTANTIATE_TEST_SUITE_P(
    Messages, StatementMessageTest,
    testing::Values(
        TMessageCase{{"rep"}, "5:Stringbefehl nach Präfix erwartet.", "4"},
        TMessageCase{{"REPNE"}, "5:Stringbefehl nach Präfix erwartet.", "4"},
        TMessageCase{{"rep add eax, 1"}, "5:Stringbefehl nach Präfix erwartet.", "4"},
        TMessageCase{{"repne call eax", "rep ret"}, "5:Stringbefehl nach Präfix erwartet.;6:Stringbefehl nach Präfix erwartet.", "4"},
        TMessageCase{{"rep stosd", "rep nop"}, "6:Stringbefehl nach Präfix erwartet.", "4;5:F3AB"},
        TMessageCase{{"foo eax"}, "5:Unbekannter Befehl: foo", "4"},
        TMessageCase{{"movl\teax, ebx"}, "5:Unbekannter Befehl: movl", "4"},
        TMessageCase{{"repxy movsb"}, "5:Unbekannter Befehl: repxy", "4"},
        TMessageCase{{"nop eax", "ret"}, "5:Zu viele Parameter.", "4;6:C3"},
        TMessageCase{{"mov eax, ebx, ecx"}, "5:Zu viele Parameter.", "4"},
        TMessageCase{{"inc 5"}, "5:Keine entsprechende Parameter-Kombination gefunden.", "4"},
        TMessageCase{{"jmp @nirgends"}, "5:Symbol nicht gefunden: @nirgends", "4;5:EB"},
        TMessageCase{{"loop @nirgends"}, "5:Symbol nicht gefunden: @nirgends", "4;5:E2"},
        TMessageCase{{"call y"}, "5:Symbol unbekannt: y", "4;5:FF15"},
        TMessageCase{{"mov edx, [nirgends+ecx*4+8]"}, "5:Symbol nicht gefunden: nirgends", "4;5:8B148D08000000[a:nirgends;p:3]"},
        TMessageCase{{"mov al, 300"}, "5:Konstante zu groß.", "4"},
        TMessageCase{{"mov al, dword ptr [ebx]"},
                     "5:Parameter-Größen stimmen nicht überein: 1. Parameter 1 Byte, 2. Parameter 4 Byte.",
                     "4"},
        TMessageCase{{"mov eax, 1 +"}, "5:Ungültiger Ausdruck: 1 +", "4"},
        TMessageCase{{"mov edx, 100000001h"}, "5:Zahl zu groß: 100000001h", "4"},
        TMessageCase{{"mov eax,", "ret"}, "5:Leerer Parameter.", "4;6:C3"},
        TMessageCase{{"ret word 5"}, "5:PTR erwartet.", "4"},
        TMessageCase{{"mov eax, dword ptr"}, "5:Symbolname nach PTR erwartet.", "4"},
        TMessageCase{{"push offset"}, "5:Symbolname nach OFFSET erwartet.", "4"},
        TMessageCase{{"mov eax, [ebx + esi + edi]"}, "5:Ungültiger Speicheroperand: (ebx + esi + edi)", "4"},
        TMessageCase{{"mov eax, [bx]"}, "5:Adressregister muss ein 32-Bit-Register sein: (bx)", "4"}));

TEST(StatementMessageTest, ShortOnlyJumpOutOfReach) {
    TAssemblyResult Result = AssembleCode(Join({{"loop @l"}, Filler(130), {"@l:", "ret"}}));
    EXPECT_EQ(Contents(Result.Trees().ErrorTree), "5:Sprungziel für einen kurzen Sprung zu weit entfernt: @l");
    EXPECT_FALSE(Result.Trees().CodeTree.Exists("5"));
}

TEST(StatementMessageTest, BlankStatementIsIgnored) {
    TAssembler Assembler;
    // AssembleLine is called directly with line number 2. A line of blanks adds no code and leaves
    // the code position at 0.
    Assembler.AssembleLine(2, "   ");
    EXPECT_TRUE(Assembler.Result.Program.Code().empty());
    EXPECT_EQ(Assembler.CodePosition, 0u);
}

// A table whose call to a label needs more bytes than the form pass 1 took
// for it: the call grows in pass 2 and pushes the planned short jump out of
// reach. The code pass must not emit a wrong displacement.
TEST(StatementMessageTest, SizeChangeInTheCodePassIsReported) {
    // Besides JMP and CALL, the table holds only what the rest of the program uses: mov reg,imm
    // and nop for Filler, and ret behind the label.
    const std::string Table =
        "JMP[short:11101011;near:11101001]\nCALL[memnear:11111111;near:1110100010010000]\n"
        "MOV[reg,imm:1011wrrr]\nNOP[np:10010000]\nRET[np:11000011]\n";
    TAssemblyResult Result = AssembleCode(Join({{"jmp @f", "call @f"}, Filler(122), {"@f:", "ret"}}), Table);
    EXPECT_EQ(Contents(Result.Trees().ErrorTree), "5:Befehlslänge weicht vom vorigen Durchlauf ab.");
}

// objdump decodes the jumps of a program and names their targets; each must be
// the position of the statement behind its label.
TEST(JumpTargetTest, ObjdumpFindsEveryJumpAtItsLabel) {
    // je and jmp @e must be near, because 150 filler bytes lie between them and @e; jmp @sub jumps
    // back over only the ret and the jmp @s.
    TAssemblyResult Result = AssembleCode(Join({{"@s:", "je @e", "call @sub", "jne @s", "loop @s", "jmp @e"},
                                                Filler(150),
                                                {"@sub:", "ret", "@e:", "jmp @s", "jmp @sub"}}));
    ASSERT_EQ(Contents(Result.Trees().ErrorTree), "");
    const std::string Image = CodeImage(Result);
    TScratchDirectory Directory("jump-targets");
    const dByteArray Bytes = HexToBytes(Image);
    Directory.WriteFile("code.bin", std::string(Bytes.begin(), Bytes.end()));
    // The image is written as raw bytes, and objdump disassembles it as plain i386 code in Intel
    // syntax, so every address it prints is an offset into the image.
    FILE* Pipe = popen("objdump -D -b binary -m i386 -M intel code.bin", "r");
    ASSERT_NE(Pipe, nullptr);
    std::string Listing;
    for (int Character = fgetc(Pipe); Character != EOF; Character = fgetc(Pipe)) {
        Listing += static_cast<char>(Character);
    }
    // pclose returns objdump's exit status, and any value other than 0 ends the test.
    ASSERT_EQ(pclose(Pipe), 0);

    // The image has Image.size()/2 bytes and ends in 8 bytes: ret (1), jmp @s near (5) and jmp
    // @sub short (2). So Sub is @sub's offset, @e is at Sub+1 and the last jmp is at Sub+6. Here
    // Sub is 6+5+2+2+5+150 = 170.
    const std::size_t Sub = Image.size() / 2 - 8; // @sub: ret; @e: jmp @s (near); jmp @sub (short)
    std::map<std::string, std::string> Targets;   // jump instruction -> target
    // Captures the offset, the mnemonic and the target that objdump prints after 0x. The key
    // mnemonic@offset keeps the three jmp instructions apart.
    const std::regex Jump(R"(\n +([0-9a-f]+):\t[^\t]*\t(je|call|jne|loop|jmp) +0x([0-9a-f]+))");
    for (std::sregex_iterator Match(Listing.begin(), Listing.end(), Jump), End; Match != End; ++Match) {
        Targets[(*Match)[2].str() + "@" + (*Match)[1].str()] = (*Match)[3].str();
    }
    // Lowercase hex without leading zeros, as objdump writes offsets and targets.
    auto Hex = [](std::size_t Value) {
        char Text[16];
        std::snprintf(Text, sizeof Text, "%zx", Value);
        return std::string(Text);
    };
    EXPECT_EQ(Targets.size(), 7u) << Listing;
    // The offsets 0, 6, b, d and f follow from the sizes je 6, call 5, jne 2 and loop 2.
    EXPECT_EQ(Targets["je@0"], Hex(Sub + 1));
    EXPECT_EQ(Targets["call@6"], Hex(Sub));
    EXPECT_EQ(Targets["jne@b"], "0");
    EXPECT_EQ(Targets["loop@d"], "0");
    EXPECT_EQ(Targets["jmp@f"], Hex(Sub + 1));
    EXPECT_EQ(Targets["jmp@" + Hex(Sub + 1)], "0");
    EXPECT_EQ(Targets["jmp@" + Hex(Sub + 6)], Hex(Sub));
}

// Labels without "@" are the same labels: the program with them is the
// program with "@" labels, byte for byte.
TEST(PlainLabelTest, JumpsCallsAndLoopsFindPlainLabels) {
    // Builds one program with every label name prefixed by At; the empty prefix gives the plain
    // names.
    const auto Program = [](const std::string& At) {
        return Join({{At + "start:", "je " + At + "ende", "call " + At + "sub1", At + "again: nop",
                      "jne " + At + "start", "loop " + At + "again", "jmp " + At + "ende"},
                     Filler(150),
                     {At + "sub1: ret", At + "ende:", "jmp " + At + "start", "jmp " + At + "sub1"}});
    };
    TAssemblyResult Plain = AssembleCode(Program(""));
    TAssemblyResult WithAt = AssembleCode(Program("@"));
    ASSERT_EQ(Contents(Plain.Trees().ErrorTree), "");
    ASSERT_EQ(Contents(WithAt.Trees().ErrorTree), "");
    EXPECT_EQ(CodeImage(Plain), CodeImage(WithAt));
    // The plain name is entered as a label, not as a data name.
    EXPECT_EQ(Plain.Program.Symbols.Find("again")->Kind, TSymbolKind::Label);
}

// Labels, data and constants share one namespace; a label is no register, mnemonic or language word.
TEST(PlainLabelTest, NamesAreRefusedWithTheirReason) {
    TAssemblyResult Result = AssembleSource({".DATA", "x dd 1", "N EQU 5", ".CODE", "x:", "N: nop", "eax:", "mov: nop",
                                             "dup:", "ok:", "ok: ret"});
    EXPECT_EQ(Contents(Result.Trees().ErrorTree),
              "4:Symbol bereits definiert: x;5:Symbol bereits definiert: N;"
              "6:Ungültiger Symbolname: 'eax' ist ein Registername.;7:Ungültiger Symbolname: 'mov' ist ein Befehl.;"
              "8:Ungültiger Symbolname: 'dup' ist ein reserviertes Wort.;10:Symbol bereits definiert: ok");
}

} // namespace
