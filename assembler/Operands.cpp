#include "assembler/Operands.h"

#include "assembler/Assembler.h"
#include "foundation/Util.h"

#include <array>
#include <cstdlib>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 24> RegisterNames = {
    "al", "cl", "dl", "bl", "ah",  "ch",  "dh",  "bh",  "ax",  "cx",  "dx",  "bx",
    "sp", "bp", "si", "di", "eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};

int RegisterSize(int Index) {
    return 1 << (Index / 8);
}
std::string RegisterNumber(int Index) {
    return ToBitText(static_cast<std::uint32_t>(Index % 8), 3);
}

std::string Entry(const std::string& Key, const std::string& Fields) {
    return Key + "[" + Fields + "]";
}

TTree TreeOf(const std::string& Contents) {
    TTree Tree;
    Tree.SetContents(Contents);
    return Tree;
}

// The register named between the brackets of "[ebx]", or -1. The inside is
// taken as written: "[ ebx ]" is no register in brackets.
int BracketedRegister(const std::string& Text) {
    if (Text.size() < 2 || Text.front() != '[' || Text.back() != ']') {
        return -1;
    }
    return RegisterIndex(Text.substr(1, Text.size() - 2));
}

bool HasBracket(const std::string& Text) {
    return Text.find_first_of("[];") != std::string::npos;
}

// A memory operand through a register; IA-32 32-bit code addresses through
// 32-bit registers only (16-bit ones would need another addressing form).
TTree MemoryOperand(const std::string& Text, int Register, int Size, const TReportError& ReportError) {
    if (RegisterSize(Register) != 4) {
        ReportError("Adressregister muss ein 32-Bit-Register sein: " + Text);
        return {};
    }
    return TreeOf(Entry("m", "b:" + std::to_string(Size) + ";r:" + RegisterNumber(Register)));
}

// A symbol name after "ptr" or "offset", or a plain symbol: brackets would
// change the tree text of the operand entry, so only a register in brackets is
// accepted as a memory operand.
TTree SymbolOperand(const std::string& Key, const std::string& Name, int Size,
                    const TReportError& ReportError) {
    if (const int Register = BracketedRegister(Name); Register >= 0 && Key == "s") {
        return MemoryOperand(Name, Register, Size, ReportError);
    }
    if (HasBracket(Name)) {
        ReportError("Ungültiger Speicheroperand: " + Name);
        return {};
    }
    return TreeOf(Entry(Key, "b:" + std::to_string(Size) + ";a:" + Name));
}

TTree SizedSymbol(const std::vector<std::string>& Words, int SizeKeyword, const TReportError& ReportError) {
    if (Words.size() < 2 || LowerCase(Words[1]) != "ptr") {
        ReportError("PTR erwartet.");
        return {};
    }
    if (Words.size() < 3) {
        ReportError("Symbolname nach PTR erwartet.");
        return {};
    }
    return SymbolOperand("s", Words[2], 1 << SizeKeyword, ReportError);
}

// "offset x" stands for the address of x, which the linker supplies. A code
// label has no such address in this system: a jump target is relative.
TTree OffsetOperand(const std::vector<std::string>& Words, const TReportError& ReportError) {
    if (Words.size() < 2) {
        ReportError("Symbolname nach OFFSET erwartet.");
        return {};
    }
    if (Words[1].starts_with('@')) {
        ReportError("OFFSET auf ein Code-Label ist nicht möglich: " + Words[1]);
        return {};
    }
    return SymbolOperand("o", Words[1], 4, ReportError);
}

} // namespace

int RegisterIndex(const std::string& Name) {
    const std::string Wanted = LowerCase(Name);
    for (std::size_t Index = 0; Index < RegisterNames.size(); ++Index) {
        if (RegisterNames[Index] == Wanted) {
            return static_cast<int>(Index);
        }
    }
    return -1;
}

std::string ToBitText(std::uint32_t Value, int Count) {
    std::string Result;
    std::string Group;
    for (int Bit = 1; Bit <= Count; ++Bit) {
        Group.insert(Group.begin(), (Value & 1) != 0 ? '1' : '0');
        Value >>= 1;
        if (Bit % 8 == 0) {
            Result += Group;
            Group.clear();
        }
    }
    return Result + Group;
}

TTree ParseOperand(const std::string& Operand, const std::string& Number, const TReportError& ReportError) {
    const std::string Text = Trim(Operand);
    if (Text.empty()) {
        ReportError("Leerer Parameter.");
        return {};
    }
    if (const int Register = RegisterIndex(Text); Register >= 0) {
        return TreeOf(Entry("r" + Number, "b:" + std::to_string(RegisterSize(Register)) +
                                              ";r:" + RegisterNumber(Register)));
    }
    std::uint8_t Size = 0;
    std::uint32_t Value = 0;
    if (ParseNumber(Text, Size, Value)) {
        return TreeOf(Entry("c", "b:" + std::to_string(Size) + ";c:" + ToBitText(Value, Size * 8)));
    }
    if (const int Register = BracketedRegister(Text); Register >= 0) {
        return MemoryOperand(Text, Register, RegisterSize(Register), ReportError);
    }
    const std::vector<std::string> Words = SplitList(Text, " ");
    const int Keyword = IndexOfWord(Words.front(), "byte,word,dword,offset", ",");
    if (Keyword < 0) {
        return SymbolOperand("s", Text, 4, ReportError);
    }
    if (Keyword == 3) {
        return OffsetOperand(Words, ReportError);
    }
    return SizedSymbol(Words, Keyword, ReportError);
}

std::vector<TOperand> ReadOperands(TTree& OperandTree) {
    OperandTree.Reset();
    const std::size_t Count = OperandTree.Children().size();
    std::vector<TOperand> Operands;
    for (std::size_t Index = 0; Index < Count; ++Index) {
        OperandTree.GoToIndex(static_cast<int>(Index));
        TOperand Operand;
        const std::string Key = OperandTree.CurrentEntry().first;
        Operand.Class = Key.empty() ? '\0' : Key.front();
        Operand.Size = std::atoi(OperandTree.GetValue("b").c_str());
        Operand.Register = OperandTree.GetValue("r");
        Operand.Constant = OperandTree.GetValue("c");
        Operand.Name = OperandTree.GetValue("a");
        Operands.push_back(Operand);
    }
    OperandTree.Reset();
    return Operands;
}
