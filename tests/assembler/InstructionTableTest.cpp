// The instruction table data/mnemos.tr as a whole: it loads as a tree, its
// forms are well formed, every form assembles to the bytes GNU as produces for
// the same instruction, and the unsafe operand combinations find no form.
//
// The expected bytes live in data/table-expectations.txt, written by
// make_table_expectations.py from data/table-statements.txt with GNU as and
// objdump; they never come from this assembler's own output.
#include "AssemblerTestSupport.h"

#include "assembler/Assembler.h"
#include "assembler/Operands.h"
#include "foundation/DataFiles.h"
#include "foundation/Trees.h"
#include "foundation/Util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The symbols the statements use; the code follows behind ".CODE".
const std::vector<std::string> Prelude = {
    ".IMPORT", "kernel32.dll:ExitProcess", ".DATA", "x dd 0", "y dd 0", "bvar db 0", "wvar dw 0", ".CODE",
};

struct TTableCase {
    std::string Statement; // lines separated by "|", "nop*N" for N nops
    std::string Expected;  // hex, "+name" for the symbol address the linker appends, "+name@n" for one at byte n
};

std::vector<TTableCase> ReadExpectations() {
    std::ifstream File(std::string(OMBRIX_TEST_DATA_DIR) + "/table-expectations.txt");
    std::vector<TTableCase> Cases;
    std::string Line;
    while (std::getline(File, Line)) {
        const auto Bar = Line.find(" | ");
        if (Line.empty() || Line[0] == '#' || Bar == std::string::npos) {
            continue;
        }
        Cases.push_back({Line.substr(0, Bar), Line.substr(Bar + 3)});
    }
    return Cases;
}

// The case's source lines; CheckedLine receives the index of the statement
// under test: the first line that is neither a label nor a nop filler.
std::vector<std::string> CaseSource(const std::string& Statement, int& CheckedLine) {
    std::vector<std::string> Lines = Prelude;
    CheckedLine = -1;
    static const std::regex Filler(R"(nop\*(\d+))");
    for (const std::string& Part : SplitList(Statement, "|")) {
        std::smatch Count;
        if (std::regex_match(Part, Count, Filler)) {
            Lines.insert(Lines.end(), std::stoul(Count[1].str()), "nop");
            continue;
        }
        if (CheckedLine < 0 && Part.back() != ':') {
            CheckedLine = static_cast<int>(Lines.size());
        }
        Lines.push_back(Part);
    }
    return Lines;
}

// The code entry of a line in the notation of the expectations file.
std::string CodeOf(TTree CodeTree, int LineIndex) {
    const std::string Key = std::to_string(LineIndex);
    CodeTree.Reset();
    if (!CodeTree.Exists(Key)) {
        return "(no code entry)";
    }
    std::string Code = CodeTree.GetValue(Key);
    CodeTree.Enter(Key);
    const std::string Symbol = CodeTree.GetValue("a");
    const std::string Place = CodeTree.GetValue("p");
    return Symbol.empty() ? Code : Code + "+" + Symbol + (Place.empty() ? "" : "@" + Place);
}

// Mnemonic and combination of every form that a log shows as matched.
void CollectMatchedForms(const TLogLines& LogLines,
                         std::set<std::pair<std::string, std::string>>& Forms) {
    std::string Mnemonic;
    for (const std::string_view Raw : LogLines) {
        const std::string Line = Trim(Raw);
        if (Line.rfind("Mnemonik ", 0) == 0) {
            Mnemonic = Line.substr(9, Line.find(' ', 9) - 9);
        } else if (Line.rfind("Parameterkombination: ", 0) == 0) {
            std::string Combination = Line.substr(22);
            Forms.insert({Mnemonic, Combination == "<keine>" ? "np" : Combination});
        }
    }
}

TFileTree LoadTable() {
    return TFileTree(FindDataFile("mnemos.tr"));
}

// Every (mnemonic, combination) of the table in file order.
std::vector<std::pair<std::string, std::string>> TableForms(TFileTree& Table) {
    std::vector<std::pair<std::string, std::string>> Forms;
    Table.Reset();
    for (const std::string& Mnemonic : Table.ChildKeys()) {
        Table.Reset();
        Table.Enter(Mnemonic);
        for (const std::string& Form : Table.Children()) {
            Forms.push_back({Mnemonic, Table.KeyOf(Form)});
        }
    }
    return Forms;
}

TEST(InstructionTable, LoadsAsTreeWithUpperCaseMnemonicsEachWithForms) {
    TFileTree Table = LoadTable();
    Table.Reset();
    const std::vector<std::string> Mnemonics = Table.ChildKeys();
    ASSERT_GT(Mnemonics.size(), 150u);
    std::set<std::string> Seen;
    for (const std::string& Mnemonic : Mnemonics) {
        EXPECT_EQ(Mnemonic, UpperCase(Mnemonic));
        EXPECT_TRUE(Seen.insert(Mnemonic).second) << Mnemonic << " twice: only the first entry is ever used";
        Table.Reset();
        Table.Enter(Mnemonic);
        EXPECT_FALSE(Table.Children().empty()) << Mnemonic;
    }
}

// A template is bits and whole placeholders, a whole number of bytes below 256
// bits; a combination uses only keywords the matcher knows (or register
// names), each form once.
TEST(InstructionTable, FormsAreWellFormed) {
    static const std::regex Template("(?:[01w]|rrr|mmm|oo)+");
    static const std::set<std::string> Keywords = {
        "np",    "reg", "reg8", "reg16", "reg32", "acc",   "imm",  "imm8", "simm8",  "imm16",
        "imm32", "mem", "mem8", "mem16", "mem32", "short", "near", "far",  "memnear", "ptr32", "1"};
    TFileTree Table = LoadTable();
    Table.Reset();
    for (const std::string& Mnemonic : Table.ChildKeys()) {
        Table.Reset();
        Table.Enter(Mnemonic);
        std::set<std::string> Combinations;
        for (const std::string& Form : Table.Children()) {
            const std::string Combination = Table.KeyOf(Form);
            const std::string Bits = Table.ValueOf(Form);
            SCOPED_TRACE(Mnemonic + " " + Form);
            EXPECT_TRUE(Combinations.insert(Combination).second) << "a repeated form is never reached";
            EXPECT_TRUE(std::regex_match(Bits, Template));
            EXPECT_EQ(Bits.size() % 8, 0u);
            EXPECT_LT(Bits.size(), 256u);
            for (const std::string& Keyword : SplitList(Combination, ",")) {
                EXPECT_TRUE(Keywords.count(LowerCase(Keyword)) || RegisterIndex(Keyword) >= 0) << Keyword;
            }
        }
    }
}

// Every case of the expectations file. Single statements share one source (one
// code entry per line); cases with labels or fillers get a source of their own.
// Afterwards every form of the table must have been the matched one at least
// once, so no form is left unproven or hidden behind an earlier one.
TEST(InstructionTable, EveryFormAssemblesToTheBytesOfGnuAs) {
    const std::vector<TTableCase> Cases = ReadExpectations();
    ASSERT_GT(Cases.size(), 800u) << "table-expectations.txt missing or truncated";
    std::set<std::pair<std::string, std::string>> Matched;
    auto Check = [&](const std::vector<std::string>& Source,
                     const std::vector<std::pair<int, const TTableCase*>>& Checks) {
        TAssemblyResult Result = AssembleSource(Source, "table");
        const TProgramTrees Trees = Result.Trees();
        for (const auto& [Line, Case] : Checks) {
            EXPECT_EQ(CodeOf(Trees.CodeTree, Line), Case->Expected)
                << Case->Statement << "   " << Trees.ErrorTree.GetValue(std::to_string(Line));
        }
        CollectMatchedForms(Result.LogLines, Matched);
    };
    std::vector<std::string> Shared = Prelude;
    std::vector<std::pair<int, const TTableCase*>> SharedChecks;
    for (const TTableCase& Case : Cases) {
        int CheckedLine = 0;
        const std::vector<std::string> Source = CaseSource(Case.Statement, CheckedLine);
        if (Source.size() == Prelude.size() + 1) {
            SharedChecks.push_back({static_cast<int>(Shared.size()), &Case});
            Shared.push_back(Source.back());
        } else {
            Check(Source, {{CheckedLine, &Case}});
        }
    }
    Check(Shared, SharedChecks);
    TFileTree Table = LoadTable();
    for (const auto& Form : TableForms(Table)) {
        const bool IsPrefix = Form.first.rfind("REP", 0) == 0;
        EXPECT_TRUE(IsPrefix || Matched.count(Form)) << Form.first << " " << Form.second << " is never used";
    }
}

// The line's message as the user reads it (the error tree writes brackets as parentheses).
std::string ErrorOf(const TAssemblyResult& Result, int Line) {
    for (const TDiagnostic& Error : Result.Program.Errors) {
        if (Error.Line == Line) {
            return Error.Message;
        }
    }
    return "(no error)";
}

struct TRejectedCase {
    std::string Statement;
    std::string Message;
};

// Operand combinations the processor has no instruction for, or that the
// template rules cannot encode: each must be refused, never turned into some
// other instruction.
TEST(InstructionTable, RefusesWhatItCannotEncode) {
    const std::string NoForm = "Keine entsprechende Parameter-Kombination gefunden.";
    const auto SizeUnknown = [](const std::string& Operand) {
        return "Größe von '" + Operand + "' unbekannt: byte ptr, word ptr oder dword ptr angeben.";
    };
    const std::vector<TRejectedCase> Cases = {
        {"mov eax, bl", NoForm}, // would read as mov eax, ebx
        {"add cx, bl", NoForm},
        {"xchg eax, dl", NoForm},
        {"mov ecx, byte ptr bvar", "Parameter-Größen stimmen nicht überein: 1. Parameter 4 Byte, 2. Parameter 1 Byte."},
        // A register that disagrees with the ptr or the declared type of a data symbol.
        {"mov eax, byte ptr x", "Parameter-Größen stimmen nicht überein: 1. Parameter 4 Byte, 2. Parameter 1 Byte."},
        {"mov al, word ptr x", "Parameter-Größen stimmen nicht überein: 1. Parameter 1 Byte, 2. Parameter 2 Byte."},
        {"mov byte ptr x, eax", "Parameter-Größen stimmen nicht überein: 1. Parameter 1 Byte, 2. Parameter 4 Byte."},
        {"mov ax, x", "Parameter-Größen stimmen nicht überein: 1. Parameter 2 Byte, 2. Parameter 4 Byte."},
        {"mov eax, bvar", "Parameter-Größen stimmen nicht überein: 1. Parameter 4 Byte, 2. Parameter 1 Byte."},
        {"add wvar, ecx", "Parameter-Größen stimmen nicht überein: 1. Parameter 2 Byte, 2. Parameter 4 Byte."},
        {"cmp cl, wvar", "Parameter-Größen stimmen nicht überein: 1. Parameter 1 Byte, 2. Parameter 2 Byte."},
        {"mov bvar, 300", "Konstante zu groß."},
        {"push byte ptr bvar", NoForm},
        {"push bl", NoForm},
        {"push 5, 6", "Zu viele Parameter."},
        {"mov eax, ebx, ecx", "Zu viele Parameter."}, // the third operand was once dropped
        {"imul eax, ebx, ecx", NoForm},
        {"shl eax, bl", NoForm}, // only cl counts
        {"xchg eax, ah", NoForm},
        {"imul cl, 5", NoForm},
        {"bt eax, 200", NoForm},                    // a bit number is a single byte the form takes as 0..127
        {"mov al, offset x", "Konstante zu groß."}, // an address has four bytes
        {"add cx, offset x", "Konstante zu groß."},
        {"ret 70000", NoForm},
        {"int 300", NoForm},
        {"inc", NoForm},
        {"nop eax", "Zu viele Parameter."},
        {"movzx eax, ecx", NoForm},
        {"movzx ax, cx", NoForm},
        {"lea eax, ebx", NoForm},
        {"bswap cx", NoForm},
        {"jmp cx", NoForm},
        {"mov al, 300", "Konstante zu groß."},
        {"add cl, 256", "Konstante zu groß."},
        {"test cx, 65536", "Konstante zu groß."},
        {"mov eax, byte ptr [ebx]",
         "Parameter-Größen stimmen nicht überein: 1. Parameter 4 Byte, 2. Parameter 1 Byte."},
        {"add word ptr [ebx+4], al",
         "Parameter-Größen stimmen nicht überein: 1. Parameter 2 Byte, 2. Parameter 1 Byte."},
        {"inc [esi]", SizeUnknown("[esi]")}, // GNU as and MASM refuse these too
        {"mov [esi], 5", SizeUnknown("[esi]")},
        {"add [ebx + 4], 1", SizeUnknown("[ebx + 4]")}, // named as written
        {"shl [ebx], cl", SizeUnknown("[ebx]")},
        {"shl [ebx], 1", SizeUnknown("[ebx]")},
        {"movzx eax, [esi]", SizeUnknown("[esi]")},
        {"movsx ecx, [esi + ecx*2]", SizeUnknown("[esi + ecx*2]")},
        // A name defined nowhere is named, whatever form it would have fitted.
        {"movsx ecx, nix", "Symbol unbekannt: nix"},
        {"loop nix", "Symbol unbekannt: nix"},
        {"jz nix", "Symbol unbekannt: nix"},
        {"movsx ecx, [nix + esi]", "Symbol unbekannt: nix"}, // before its missing size
        {"inc @nirgends", "Symbol unbekannt: @nirgends"},
        {"push word ptr [ebx], 5", "Zu viele Parameter."},
        {"movs", "Unbekannter Befehl: movs"},
        {"pusha", "Unbekannter Befehl: pusha"},
    };
    for (const TRejectedCase& Case : Cases) {
        int CheckedLine = 0;
        const std::vector<std::string> Source = CaseSource(Case.Statement, CheckedLine);
        TAssemblyResult Result = AssembleSource(Source, "table-rejected");
        EXPECT_EQ(CodeOf(Result.Trees().CodeTree, CheckedLine), "(no code entry)") << Case.Statement;
        EXPECT_EQ(ErrorOf(Result, CheckedLine), Case.Message) << Case.Statement;
    }
}

} // namespace
