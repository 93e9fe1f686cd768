#include "assembler/Operands.h"

#include "assembler/Assembler.h"
#include "foundation/Util.h"

#include <array>
#include <charconv>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 24> RegisterNames = {
    "al", "cl", "dl", "bl", "ah",  "ch",  "dh",  "bh",  "ax",  "cx",  "dx",  "bx",
    "sp", "bp", "si", "di", "eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};

// Up to three letters, lower case, with their count as one number: "eax" and "EAX" alike.
constexpr std::uint32_t NameKey(std::string_view Name) {
    auto Key = static_cast<std::uint32_t>(Name.size());
    for (const char Character : Name) {
        const char Lower = Character >= 'A' && Character <= 'Z' ? static_cast<char>(Character - 'A' + 'a') : Character;
        Key = Key << 8 | static_cast<unsigned char>(Lower);
    }
    return Key;
}

constexpr std::array<std::uint32_t, RegisterNames.size()> RegisterKeys = [] {
    std::array<std::uint32_t, RegisterNames.size()> Keys{};
    for (std::size_t Index = 0; Index < Keys.size(); ++Index) {
        Keys[Index] = NameKey(RegisterNames[Index]);
    }
    return Keys;
}();

constexpr int Esp = 4;

int RegisterSize(int Index) {
    return 1 << (Index / 8);
}
// The entry's pieces, appended to one text without a copy between: the log
// renders every operand's entry in every pass.
class TEntryWriter {
public:
    explicit TEntryWriter(std::string& Text) : Text(Text) {}

    TEntryWriter& operator<<(std::string_view Piece) {
        Text += Piece;
        return *this;
    }
    TEntryWriter& operator<<(std::int64_t Number) {
        std::array<char, 24> Digits{};
        const char* End = std::to_chars(Digits.data(), Digits.data() + Digits.size(), Number).ptr;
        Text.append(Digits.data(), static_cast<std::size_t>(End - Digits.data()));
        return *this;
    }
    TEntryWriter& Bits(std::uint32_t Value, int Count) {
        AppendBitText(Text, Value, Count);
        return *this;
    }
    TEntryWriter& Size(int Bytes) { return *this << "b:" << std::int64_t{Bytes}; }
    TEntryWriter& Register(std::string_view Field, int Number) { return (*this << Field).Bits(static_cast<std::uint32_t>(Number), 3); }

private:
    std::string& Text;
};

TOperand RegisterOperand(int Register) {
    TOperand Operand;
    Operand.Kind = TOperandKind::Register;
    Operand.Size = RegisterSize(Register);
    Operand.Register = Register % 8;
    return Operand;
}

// A constant keeps its own size; a negative one is widened with ones wherever
// a larger operand needs it (the encoder reads Value).
TOperand ConstantOperand(std::int64_t Value) {
    TOperand Operand;
    Operand.Kind = TOperandKind::Constant;
    Operand.Value = Value;
    Operand.Size = ConstantSize(Value);
    return Operand;
}

TOperand SymbolOperand(TOperandKind Kind, const std::string& Name, std::int64_t Added, int Size) {
    TOperand Operand;
    Operand.Kind = Kind;
    Operand.Size = Size;
    Operand.Name = Name;
    Operand.Value = Added;
    return Operand;
}

// [reg] keeps the entry it always had, its size read from the register;
// other addresses list their parts.
void WriteMemoryEntry(TEntryWriter& Entry, const TMemoryAddress& Address, int Size, bool SizeGiven) {
    const bool RegisterOnly = Address.Base >= 0 && Address.Index < 0 && Address.Displacement == 0 &&
                              Address.Symbol.empty();
    Entry << "m[";
    if (RegisterOnly) {
        Entry.Size(SizeGiven ? Size : 4).Register(";r:", Address.Base) << "]";
        return;
    }
    Entry.Size(Size);
    if (Address.Base >= 0) {
        Entry.Register(";r:", Address.Base);
    }
    if (Address.Index >= 0) {
        Entry.Register(";i:", Address.Index) << ";f:" << std::int64_t{Address.Scale};
    }
    if (Address.Displacement != 0 || (Address.Base < 0 && Address.Index < 0)) {
        Entry << ";d:" << Address.Displacement;
    }
    if (!Address.Symbol.empty()) {
        Entry << ";a:" << Address.Symbol;
    }
    Entry << "]";
}

// Base and index from the registers of an address, in the order written:
// a register without a factor is the base, a second one or one with a factor
// (*1 included, as GNU as reads [eax*1]) the index. ESP can only be a base.
bool PlaceRegisters(const TLinearTerms& Terms, TMemoryAddress& Address) {
    for (const TLinearTerms::TRegisterTerm& Term : Terms.Registers) {
        if (Term.Factor == 1 && !Term.Scaled && Address.Base < 0) {
            Address.Base = Term.Register;
        } else if (Address.Index < 0 && (Term.Factor == 1 || Term.Factor == 2 || Term.Factor == 4 || Term.Factor == 8)) {
            Address.Index = Term.Register;
            Address.Scale = static_cast<int>(Term.Factor);
        } else {
            return false;
        }
    }
    if (Address.Index == Esp && Address.Scale == 1 && Address.Base != Esp) {
        std::swap(Address.Index, Address.Base);
    }
    return Address.Index != Esp;
}

// Brackets may enclose any part of the sum and stand after a symbol
// (array[ecx*4]); they add their inside, so they become parentheses after a plus.
bool BracketsAsSum(const std::string& Text, std::string& Sum) {
    int Depth = 0;
    for (const char Character : Text) {
        if (Character == '[') {
            Sum += "+(";
            ++Depth;
        } else if (Character == ']') {
            Sum += ')';
            --Depth;
        } else {
            Sum += Character;
        }
        if (Depth < 0 || Depth > 1) {
            return false;
        }
    }
    return Depth == 0;
}

class TOperandParser {
public:
    TOperandParser(const TReportError& ReportError, const TConstantLookup& Constants, const TDeclaredSize& DeclaredSize)
        : ReportError(ReportError), Constants(Constants), DeclaredSize(DeclaredSize) {}

    TOperand Parse(const std::string& Text) {
        if (Text.empty()) {
            return Reject("Leerer Parameter.");
        }
        if (const int Register = RegisterIndex(Text); Register >= 0) {
            return RegisterOperand(Register);
        }
        const std::vector<std::string> Words = SplitList(Text, " ");
        const int Keyword = IndexOfWord(Words.front(), "byte,word,dword,offset", ",");
        if (Keyword == 3) {
            return Offset(Words, Text);
        }
        if (Keyword >= 0) {
            return Sized(Words, Text, 1 << Keyword);
        }
        // A code label is taken as written: its name may hold any character but brackets.
        if (Text.starts_with('@') && Text.find_first_of("[]") == std::string::npos) {
            return SymbolOperand(TOperandKind::Symbol, Text, 0, 4);
        }
        const TExpression Constant = EvaluateExpression(Text, Constants);
        switch (Constant.Status) {
        case TExpression::TStatus::Value:
            return ConstantOperand(Constant.Value());
        case TExpression::TStatus::Error:
            return Reject(Constant.Message);
        case TExpression::TStatus::Malformed:
            return Reject("Ungültiger Ausdruck: " + Text);
        case TExpression::TStatus::NoExpression:
        case TExpression::TStatus::NarrowRegister:
            break;
        }
        return Memory(Text, Text, 0);
    }

private:
    TOperand Sized(const std::vector<std::string>& Words, const std::string& Text, int Size) {
        if (Words.size() < 2 || LowerCase(Words[1]) != "ptr") {
            return Reject("PTR erwartet.");
        }
        const std::string Rest = AfterWords(Text, 2);
        if (Rest.empty()) {
            return Reject("Symbolname nach PTR erwartet.");
        }
        return Memory(Rest, Text, Size);
    }

    // "offset x" stands for the address of x, data or a code label, which the linker supplies.
    TOperand Offset(const std::vector<std::string>& Words, const std::string& Text) {
        if (Words.size() < 2) {
            return Reject("Symbolname nach OFFSET erwartet.");
        }
        const TExpression Address = EvaluateAddress(AfterWords(Text, 1), Constants);
        if (Address.Status != TExpression::TStatus::Value || !IsSymbolPlusConstant(Address.Terms)) {
            return Reject("Ungültiger Speicheroperand: " + AfterWords(Text, 1));
        }
        return SymbolOperand(TOperandKind::Offset, Address.Terms.Symbol, Address.Terms.Constant, 4);
    }

    // A memory operand: a symbol with or without a constant keeps the class
    // of a symbol (and its rules); registers make it an address through them.
    // Size is 0 when no keyword gave one.
    TOperand Memory(const std::string& Text, const std::string& Operand, int Size) {
        std::string Sum;
        if (!BracketsAsSum(Text, Sum)) {
            return Reject("Ungültiger Speicheroperand: " + Operand);
        }
        const TExpression Expression = EvaluateAddress(Sum, Constants);
        if (Expression.Status == TExpression::TStatus::Error) {
            return Reject(Expression.Message);
        }
        if (Expression.Status == TExpression::TStatus::NarrowRegister) {
            return Reject("Adressregister muss ein 32-Bit-Register sein: " + Operand);
        }
        const TLinearTerms& Terms = Expression.Terms;
        TMemoryAddress Address;
        if (Expression.Status != TExpression::TStatus::Value || !PlaceRegisters(Terms, Address) ||
            (!Terms.Symbol.empty() && Terms.SymbolFactor != 1)) {
            return Reject("Ungültiger Speicheroperand: " + Operand);
        }
        if (Address.Base < 0 && Address.Index < 0 && !Terms.Symbol.empty()) {
            return Symbol(Terms, Size);
        }
        Address.Displacement = Terms.Constant;
        Address.Symbol = Terms.Symbol;
        TOperand Result;
        Result.Kind = TOperandKind::Memory;
        Result.Size = Size;
        Result.SizeGiven = Size != 0;
        Result.Address = Address;
        return Result;
    }

    // A data symbol has the size of its declared type where no ptr gives one;
    // a label or an unknown name is taken as a double word, as ever.
    TOperand Symbol(const TLinearTerms& Terms, int Size) {
        const int Declared = Size == 0 ? DeclaredSize(Terms.Symbol) : 0;
        TOperand Result =
            SymbolOperand(TOperandKind::Symbol, Terms.Symbol, Terms.Constant, Size != 0 ? Size : Declared != 0 ? Declared : 4);
        Result.SizeGiven = Size != 0 || Declared != 0;
        return Result;
    }

    static bool IsSymbolPlusConstant(const TLinearTerms& Terms) {
        return Terms.Registers.empty() && !Terms.Symbol.empty() && Terms.SymbolFactor == 1;
    }

    // The text after the first Count blank-separated words.
    static std::string AfterWords(const std::string& Text, int Count) {
        std::string Rest = Text;
        for (int Word = 0; Word < Count; ++Word) {
            const std::size_t Blank = Rest.find(' ');
            Rest = Blank == std::string::npos ? std::string() : TrimLeft(Rest.substr(Blank + 1));
        }
        return Rest;
    }

    TOperand Reject(const std::string& Message) {
        ReportError(Message);
        return {};
    }

    const TReportError& ReportError;
    const TConstantLookup& Constants;
    const TDeclaredSize& DeclaredSize;
};

} // namespace

int RegisterIndex(const std::string& Name) {
    // Register names have two or three letters: a name is compared as one number.
    if (Name.size() < 2 || Name.size() > 3) {
        return -1;
    }
    const auto Found = std::find(RegisterKeys.begin(), RegisterKeys.end(), NameKey(Name));
    return Found == RegisterKeys.end() ? -1 : static_cast<int>(Found - RegisterKeys.begin());
}

std::string ToBitText(std::uint32_t Value, int Count) {
    std::string Text;
    AppendBitText(Text, Value, Count);
    return Text;
}

void AppendBitText(std::string& Text, std::uint32_t Value, int Count) {
    const std::size_t Start = Text.size();
    Text.append(static_cast<std::size_t>(std::max(Count, 0)), '0');
    for (int Bit = 0; Bit < Count && Bit < 32; ++Bit) {
        // Bit lies in group Bit / 8, whose most significant bit comes first.
        const int GroupStart = Bit / 8 * 8;
        const int GroupSize = std::min(8, Count - GroupStart);
        if (((Value >> Bit) & 1U) != 0) {
            Text[Start + static_cast<std::size_t>(GroupStart + GroupSize - 1 - Bit % 8)] = '1';
        }
    }
}

int NoDeclaredSize(const std::string&) {
    return 0;
}

TOperand ParseOperand(const std::string& Text, const TReportError& ReportError, const TConstantLookup& Constants,
                      const TDeclaredSize& DeclaredSize) {
    return TOperandParser(ReportError, Constants, DeclaredSize).Parse(Trim(Text));
}

void AppendOperandEntry(std::string& Text, const TOperand& Operand, std::size_t Number) {
    TEntryWriter Entry(Text);
    switch (Operand.Kind) {
    case TOperandKind::Register:
        Entry << "r" << static_cast<std::int64_t>(Number) << "[";
        Entry.Size(Operand.Size).Register(";r:", Operand.Register) << "]";
        break;
    case TOperandKind::Constant:
        Entry << "c[";
        Entry.Size(Operand.Size) << ";c:";
        Entry.Bits(static_cast<std::uint32_t>(Operand.Value), Operand.Size * 8);
        if (Operand.Value < 0) {
            Entry << ";v:" << Operand.Value;
        }
        Entry << "]";
        break;
    case TOperandKind::Memory:
        WriteMemoryEntry(Entry, Operand.Address, Operand.Size, Operand.SizeGiven);
        break;
    case TOperandKind::Symbol:
    case TOperandKind::Offset:
        Entry << (Operand.Kind == TOperandKind::Symbol ? "s[" : "o[");
        Entry.Size(Operand.Size) << ";a:" << Operand.Name;
        if (Operand.Value != 0) {
            Entry << ";d:" << Operand.Value;
        }
        Entry << "]";
        break;
    case TOperandKind::Rejected:
        break;
    }
}

std::vector<std::string_view> SplitOperands(std::string_view Text) {
    std::vector<std::string_view> Items;
    Items.reserve(3); // no instruction takes more, and the vector need not grow on the way
    std::size_t Start = 0;
    int Depth = 0;
    char Quote = 0;
    for (std::size_t Index = 0; Index < Text.size(); ++Index) {
        const char Character = Text[Index];
        if (Quote != 0) {
            Quote = Character == Quote ? 0 : Quote;
        } else if (Character == '\'' || Character == '"') {
            Quote = Character;
        } else if (Character == '[' || Character == '(') {
            ++Depth;
        } else if (Character == ']' || Character == ')') {
            --Depth;
        } else if (Character == ',' && Depth == 0) {
            Items.push_back(TrimmedView(Text.substr(Start, Index - Start)));
            Start = Index + 1;
        }
    }
    Items.push_back(TrimmedView(Text.substr(Start)));
    return Items;
}
