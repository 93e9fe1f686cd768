/*
 * Evaluates assembler expressions into linear terms: a constant plus, in an address, register
 * terms and at most one symbol with a factor. TParser first splits the text into tokens, resolving
 * numbers, quoted characters and constant names at once, and in address mode registers and the
 * symbol. A recursive-descent grammar then folds the tokens from OR/XOR down to brackets, keeping
 * every result strictly between -2^32 and 2^32. The token vector is borrowed from a thread-local
 * spare and handed back by the destructor. The first failure recorded wins and makes the result an
 * Error, while leftover tokens or a missing operand make it Malformed.
 */
#include "assembler/Expressions.h"

#include "assembler/Operands.h"
#include "foundation/TextEncoding.h"
#include "foundation/Util.h"

#include <array>
#include <utility>
#include <vector>

namespace {

// The bound is 2^32, so an intermediate value may be any signed or unsigned 32-bit quantity: -1
// and 0FFFFFFFFh both pass, and a product of two such values fits easily in int64.
constexpr std::int64_t Limit = std::int64_t{1} << 32; // values lie strictly between -Limit and Limit

// Value tokens carry terms that are already evaluated, so names are resolved while tokenizing,
// before the grammar runs.
struct TToken {
    enum class TKind { Value, Operator, Open, Close };
    TKind Kind = TKind::Value;
    std::string Text;   // operator words in upper case
    TLinearTerms Value; // of a Value token
};

// Bytes of 0x80 and above count as name characters, so a UTF-8 name is read as one word; @ and $
// are allowed as well.
bool IsNameCharacter(char Character) {
    const auto Code = static_cast<unsigned char>(Character);
    return (Character >= '0' && Character <= '9') || (Character >= 'A' && Character <= 'Z') ||
           (Character >= 'a' && Character <= 'z') || Character == '_' || Character == '@' || Character == '$' ||
           Code >= 0x80;
}

// Compared against the upper-cased word, so "mod" and "Mod" are operators too, and such a word can
// never be a constant's name.
bool IsOperatorWord(const std::string& Word) {
    static const std::array<std::string, 7> Words = {"MOD", "SHL", "SHR", "NOT", "AND", "OR", "XOR"};
    for (const std::string& Operator : Words) {
        if (Operator == Word) {
            return true;
        }
    }
    return false;
}

using TValue = std::optional<TLinearTerms>;

TLinearTerms ConstantTerm(std::int64_t Value) {
    TLinearTerms Terms;
    Terms.Constant = Value;
    return Terms;
}

// Room for tokens, kept from one expression to the next on each thread: the
// assembler reads an expression for nearly every operand, and a fresh vector
// for each took a tenth of its time. A parser started inside another (a
// constant's lookup) finds none and makes its own.
std::vector<TToken>& SpareTokens() {
    thread_local std::vector<TToken> Spare;
    return Spare;
}

class TParser {
public:
    // Takes the spare vector, leaving the thread's spare empty until the destructor. Text and
    // Lookup are only referred to, so both must outlive the parser.
    TParser(std::string_view Text, const TConstantLookup& Lookup, bool Address)
        : Text(Text), Lookup(Lookup), Address(Address), Tokens(std::exchange(SpareTokens(), {})) {}
    // The vector goes back only if it has more room than whatever a nested parser left there in
    // the meantime, so the larger buffer is kept.
    ~TParser() {
        Tokens.clear();
        if (Tokens.capacity() > SpareTokens().capacity()) {
            SpareTokens() = std::move(Tokens);
        }
    }
    TParser(const TParser&) = delete;
    TParser& operator=(const TParser&) = delete;

    // Statuses set by Tokenize (NoExpression, Error, NarrowRegister) are returned unchanged;
    // otherwise the grammar's result decides.
    TExpression Evaluate() {
        TExpression Result;
        if (!Tokenize(Result)) {
            return Result;
        }
        // An empty or blank text yields no value and so ends as Malformed.
        const TValue Value = Tokens.empty() ? std::nullopt : OrLevel();
        if (!Failure.empty()) {
            Result.Status = TExpression::TStatus::Error;
            Result.Message = Failure;
        } else if (!Value || Next < Tokens.size()) {
            Result.Status = TExpression::TStatus::Malformed;
        } else if (Value->Constant < -(Limit / 2)) {
            Result.Status = TExpression::TStatus::Error;
            Result.Message = TooLarge(Trim(Text));
        } else {
            Result.Status = TExpression::TStatus::Value;
            Result.Terms = *Value;
        }
        return Result;
    }

private:
    // ---- Tokens ----

    bool Tokenize(TExpression& Result) {
        // Room for an operand such as [ebx+ecx*4+8], read as +(ebx+ecx*4+8).
        Tokens.reserve(16);
        for (std::size_t At = 0; At < Text.size();) {
            const char Character = Text[At];
            // Any byte up to a space, tabs and control characters included, separates tokens.
            if (static_cast<unsigned char>(Character) <= ' ') {
                ++At;
            } else if (Character == '\'' || Character == '"') {
                if (!CharacterConstant(At, Result)) {
                    return false;
                }
            } else if (IsNameCharacter(Character)) {
                if (!Word(At, Result)) {
                    return false;
                }
            } else if (std::string_view("+-*/").find(Character) != std::string_view::npos) {
                Tokens.push_back({TToken::TKind::Operator, std::string(1, Character), {}});
                ++At;
            } else if (Character == '(' || Character == ')') {
                Tokens.push_back({Character == '(' ? TToken::TKind::Open : TToken::TKind::Close, "", {}});
                ++At;
            } else {
                // Any other character, such as '[' or ',', means the text is no expression at all,
                // rather than a malformed one.
                Result.Status = TExpression::TStatus::NoExpression;
                return false;
            }
        }
        return true;
    }

    // One character between quotes, as its Windows-1252 code; more than one is a string.
    bool CharacterConstant(std::size_t& At, TExpression& Result) {
        // A doubled quote inside stands for one quote. An unclosed quote yields no text and ends
        // as NoExpression below.
        const std::optional<TQuotedText> Quoted = ReadQuotedText(Text, At);
        if (Quoted) {
            if (const std::optional<std::string> Problem = Windows1252Problem(Quoted->Text)) {
                Result.Status = TExpression::TStatus::Error;
                Result.Message = *Problem;
                return false;
            }
        }
        const std::optional<std::string> Code = Quoted ? Utf8ToWindows1252(Quoted->Text) : std::nullopt;
        // An empty string or one of two or more characters is no value here, so "AB" gives
        // NoExpression.
        if (!Code || Code->size() != 1) {
            Result.Status = TExpression::TStatus::NoExpression;
            return false;
        }
        // The code is read as unsigned, so a character's value is 0 to 255 and never negative.
        Tokens.push_back({TToken::TKind::Value, "", ConstantTerm(static_cast<unsigned char>(Code->front()))});
        At = Quoted->End;
        return true;
    }

    // A number literal (which may begin with a letter: 0FFh, abh), an operator
    // word, a constant's name, or in an address a register or the symbol.
    bool Word(std::size_t& At, TExpression& Result) {
        std::size_t End = At;
        while (End < Text.size() && IsNameCharacter(Text[End])) {
            ++End;
        }
        const std::string Word(Text.substr(At, End - At));
        At = End;
        if (const std::optional<TNumberLiteral> Literal = ReadNumberLiteral(Word)) {
            // A literal beyond 32 bits is refused here, with its abbreviated text, before any
            // arithmetic.
            if (!Literal->FitsInto32Bits) {
                Result.Status = TExpression::TStatus::Error;
                Result.Message = TooLarge(Word);
                return false;
            }
            Tokens.push_back({TToken::TKind::Value, Word, ConstantTerm(Literal->Value)});
            return true;
        }
        if (IsOperatorWord(UpperCase(Word))) {
            // Stored upper-cased so that Accept can compare it with "AND" and the others however
            // it was written.
            Tokens.push_back({TToken::TKind::Operator, UpperCase(Word), {}});
            return true;
        }
        // A digit-led word that ReadNumberLiteral rejects is neither looked up nor taken as a
        // symbol. It ends as NoExpression with UnknownName set.
        const bool StartsWithDigit = Word.front() >= '0' && Word.front() <= '9';
        // Constants are tried before registers and symbols, so in an address a constant shadows a
        // register of the same name.
        if (const std::optional<std::int64_t> Value = StartsWithDigit ? std::nullopt : Lookup(Word)) {
            Tokens.push_back({TToken::TKind::Value, Word, ConstantTerm(*Value)});
            return true;
        }
        if (Address && !StartsWithDigit) {
            return AddressWord(Word, Result);
        }
        Result.Status = TExpression::TStatus::NoExpression;
        Result.UnknownName = Word;
        return false;
    }

    bool AddressWord(const std::string& Word, TExpression& Result) {
        TLinearTerms Terms;
        // Register indices below 16 are refused with NarrowRegister. Higher ones are stored as
        // index mod 8 with factor 1.
        if (const int Register = RegisterIndex(Word); Register >= 0) {
            if (Register < 16) {
                Result.Status = TExpression::TStatus::NarrowRegister;
                return false;
            }
            Terms.Registers.push_back({Register % 8, 1});
        } else {
            // Any other word becomes the symbol with factor 1.
            Terms.Symbol = Word;
            Terms.SymbolFactor = 1;
        }
        Tokens.push_back({TToken::TKind::Value, Word, Terms});
        return true;
    }

    // ---- Grammar, loosest binding first ----

    TValue OrLevel() {
        // OR and XOR share one level and associate left, so 1 OR 2 XOR 3 is (1 OR 2) XOR 3, which
        // is 0.
        TValue Left = AndLevel();
        while (Left && (Accept("OR") || Accept("XOR"))) {
            // Accept has already advanced Next, so the token just consumed tells which of the two
            // matched.
            const bool Or = Tokens[Next - 1].Text == "OR";
            const TValue Right = AndLevel();
            // A missing right operand makes BitOperation return nullopt, which also ends the loop.
            Left = BitOperation(Left, Right, [Or](std::uint64_t A, std::uint64_t B) { return Or ? A | B : A ^ B; });
        }
        return Left;
    }

    TValue AndLevel() {
        TValue Left = NotLevel();
        while (Left && Accept("AND")) {
            const TValue Right = NotLevel();
            Left = BitOperation(Left, Right, [](std::uint64_t A, std::uint64_t B) { return A & B; });
        }
        return Left;
    }

    // NOT binds looser than + and *, so NOT 1+1 is NOT 2, which is 0FFFFFFFDh.
    TValue NotLevel() {
        if (!Accept("NOT")) {
            return SumLevel();
        }
        const TValue Operand = Nested([this] { return NotLevel(); });
        // The result is the 32-bit pattern, so NOT 0 is 4294967295, not -1.
        return BitOperation(Operand, ConstantTerm(0), [](std::uint64_t A, std::uint64_t) { return ~A; });
    }

    TValue SumLevel() {
        TValue Left = ProductLevel();
        while (Left && (Accept("+") || Accept("-"))) {
            const std::int64_t Sign = Tokens[Next - 1].Text == "+" ? 1 : -1;
            const TValue Right = ProductLevel();
            Left = Right ? Sum(*Left, *Right, Sign) : std::nullopt;
        }
        return Left;
    }

    TValue ProductLevel() {
        TValue Left = Sign();
        // All five operators share one level and associate left, so 2 SHL 3*2 is (2 SHL 3)*2,
        // which is 32.
        while (Left && (Accept("*") || Accept("/") || Accept("MOD") || Accept("SHL") || Accept("SHR"))) {
            const std::string Operator = Tokens[Next - 1].Text;
            const TValue Right = Sign();
            Left = Right ? Product(Operator, *Left, *Right) : std::nullopt;
        }
        return Left;
    }

    TValue Sign() {
        if (Accept("-")) {
            // Each unary sign nests one level deeper, so a long run of minus signs reaches
            // MaxNesting instead of exhausting the stack.
            const TValue Operand = Nested([this] { return Sign(); });
            // Negation is scaling by -1, which also marks any register terms as scaled.
            return Operand ? Scaled(*Operand, -1) : std::nullopt;
        }
        if (Accept("+")) {
            return Nested([this] { return Sign(); });
        }
        return Term();
    }

    TValue Term() {
        if (Next >= Tokens.size()) {
            return std::nullopt;
        }
        const TToken& Token = Tokens[Next++];
        if (Token.Kind == TToken::TKind::Value) {
            return Token.Value;
        }
        if (Token.Kind != TToken::TKind::Open) {
            return std::nullopt;
        }
        // A bracket restarts at the loosest level, and its closing bracket must follow directly.
        const TValue Inner = Nested([this] { return OrLevel(); });
        if (!Inner || Next >= Tokens.size() || Tokens[Next].Kind != TToken::TKind::Close) {
            return std::nullopt;
        }
        ++Next;
        return Inner;
    }

    // Each bracket and unary operator is one level of recursion deeper.
    template <typename TInner>
    TValue Nested(TInner Inner) {
        // Fail only records the message. The nullopt then unwinds every level, and Evaluate
        // reports the recorded message.
        if (Depth >= MaxNesting) {
            Fail(TooDeepMessage);
            return std::nullopt;
        }
        ++Depth;
        const TValue Value = Inner();
        --Depth;
        return Value;
    }

    // ---- Operations ----

    // Terms added or subtracted; an address holds one symbol at most.
    TValue Sum(const TLinearTerms& Left, const TLinearTerms& Right, std::int64_t Sign) {
        // Two different symbols cannot be combined. The same symbol twice adds its factors, so x-x
        // keeps Symbol x with factor 0, which IsConstant still counts as not constant.
        if (!Left.Symbol.empty() && !Right.Symbol.empty() && Left.Symbol != Right.Symbol) {
            return std::nullopt;
        }
        TLinearTerms Result = Left;
        for (const TLinearTerms::TRegisterTerm& Term : Right.Registers) {
            // Register terms are never merged: ebx+ebx yields two entries, each keeping its own
            // sign.
            Result.Registers.push_back({Term.Register, Sign * Term.Factor, Term.Scaled});
        }
        if (!Right.Symbol.empty()) {
            Result.Symbol = Right.Symbol;
            Result.SymbolFactor += Sign * Right.SymbolFactor;
        }
        return WithConstant(Result, Left.Constant + Sign * Right.Constant);
    }

    // Multiplication scales registers and symbols by a constant; the other
    // operators take constants only.
    TValue Product(const std::string& Operator, const TLinearTerms& Left, const TLinearTerms& Right) {
        // Scaled multiplies every part, so (ebx+2)*4 gives ebx with factor 4 and constant 8.
        if (Operator == "*" && Right.IsConstant()) {
            return Scaled(Left, Right.Constant);
        }
        if (Operator == "*" && Left.IsConstant()) {
            return Scaled(Right, Left.Constant);
        }
        // A product of two non-constants, such as ebx*ecx, and any other operator applied to a
        // non-constant both end as Malformed without a message.
        if (!Left.IsConstant() || !Right.IsConstant()) {
            return std::nullopt;
        }
        if (Operator == "SHL") {
            // The shift count is read as a 32-bit pattern, so a negative count becomes huge and
            // fails for any non-zero value.
            return ShiftedLeft(Left.Constant, Bits(Right.Constant));
        }
        if (Operator == "SHR") {
            const std::uint64_t Count = Bits(Right.Constant);
            // SHR is logical on the 32-bit pattern: -1 SHR 4 is 0FFFFFFFh, and counts of 32 or
            // more give 0.
            return ConstantTerm(Count >= 32 ? 0 : static_cast<std::int64_t>(Bits(Left.Constant) >> Count));
        }
        if (Right.Constant == 0) {
            Fail("Division durch Null: " + Trim(Text));
            return std::nullopt;
        }
        // Division truncates toward zero: -7/2 is -3 and -7 MOD 2 is -1.
        return Checked(Operator == "/" ? Left.Constant / Right.Constant : Left.Constant % Right.Constant);
    }

    // A shift left multiplies by a power of two; bits shifted out of 32 bits
    // are an overflow as for any product, not silently dropped.
    TValue ShiftedLeft(std::int64_t Value, std::uint64_t Count) {
        const std::int64_t Magnitude = Value < 0 ? -Value : Value;
        // Count is tested first, so Limit >> Count is evaluated only for counts below 32. For
        // example, 1 SHL 31 passes because 1 < 2, giving 80000000h, while 2 SHL 31 fails.
        if (Value != 0 && (Count >= 32 || Magnitude >= (Limit >> Count))) {
            Fail(TooLarge(Trim(Text)));
            return std::nullopt;
        }
        // Zero is handled separately, so a count of 64 or more never reaches the shift.
        return ConstantTerm(Value == 0 ? 0 : Value * (std::int64_t{1} << Count));
    }

    TValue Scaled(TLinearTerms Terms, std::int64_t Factor) {
        for (TLinearTerms::TRegisterTerm& Term : Terms.Registers) {
            Term.Factor *= Factor;
            Term.Scaled = true;
        }
        Terms.SymbolFactor *= Factor;
        return WithConstant(Terms, Terms.Constant * Factor);
    }

    template <typename TOperation>
    TValue BitOperation(const TValue& Left, const TValue& Right, TOperation Operation) {
        if (!Left || !Right || !Left->IsConstant() || !Right->IsConstant()) {
            return std::nullopt;
        }
        // Masking keeps every result within 0..0FFFFFFFFh, so Checked never refuses here; -1 AND
        // -1 gives 4294967295.
        return Checked(static_cast<std::int64_t>(Operation(Bits(Left->Constant), Bits(Right->Constant)) & 0xFFFFFFFFu));
    }

    TValue WithConstant(TLinearTerms Terms, std::int64_t Constant) {
        // Only the constant is range-checked; registers and the symbol pass unchanged.
        const TValue Checks = Checked(Constant);
        if (!Checks) {
            return std::nullopt;
        }
        Terms.Constant = Constant;
        return Terms;
    }

    bool Accept(const std::string& Operator) {
        if (Next < Tokens.size() && Tokens[Next].Kind == TToken::TKind::Operator &&
            Tokens[Next].Text == Operator) {
            ++Next;
            return true;
        }
        return false;
    }

    // The 32-bit pattern of a value, as the bit operators see it (-1 is 0FFFFFFFFh).
    static std::uint64_t Bits(std::int64_t Value) {
        return static_cast<std::uint64_t>(Value) & 0xFFFFFFFFu;
    }

    // Every intermediate value stays within 32 bits, so no product can overflow.
    TValue Checked(std::int64_t Value) {
        // The bounds are exclusive: 0FFFFFFFFh passes, but 0FFFFFFFFh+1 fails.
        if (Value <= -Limit || Value >= Limit) {
            Fail(TooLarge(Trim(Text)));
            return std::nullopt;
        }
        return ConstantTerm(Value);
    }

    void Fail(const std::string& Message) {
        // Only the first failure is kept, so the message names the earliest problem even when
        // later parts fail too.
        if (Failure.empty()) {
            Failure = Message;
        }
    }

    static std::string TooLarge(const std::string& What) {
        return "Zahl zu groß: " + Abbreviated(What);
    }

    std::string_view Text;
    const TConstantLookup& Lookup;
    bool Address;
    std::vector<TToken> Tokens;
    // Index of the first token the grammar has not consumed yet.
    std::size_t Next = 0;
    int Depth = 0; // brackets and unary operators around the current term
    std::string Failure;
};

} // namespace

// A lookup that knows no names. With it, every word that is no number or operator is unknown, or
// in an address a register or the symbol.
std::optional<std::int64_t> NoConstant(const std::string&) {
    return std::nullopt;
}

// A symbol whose factor has cancelled to zero still counts as not constant.
bool TLinearTerms::IsConstant() const {
    return Registers.empty() && Symbol.empty();
}

// Without address mode, any word that is no number, operator or constant ends as NoExpression.
TExpression EvaluateExpression(std::string_view Text, const TConstantLookup& Lookup) {
    return TParser(Text, Lookup, false).Evaluate();
}

// The same grammar, but names unknown to Lookup become registers or the symbol.
TExpression EvaluateAddress(std::string_view Text, const TConstantLookup& Lookup) {
    return TParser(Text, Lookup, true).Evaluate();
}

// Open must index the opening quote. Either quote kind works, and only the same kind closes it:
// 'it''s' reads as it's, with End just past the last quote. The result is nullopt when the text
// ends before a closing quote.
std::optional<TQuotedText> ReadQuotedText(std::string_view Text, std::size_t Open) {
    const char Quote = Text[Open];
    TQuotedText Quoted;
    for (std::size_t At = Open + 1; At < Text.size(); ++At) {
        if (Text[At] != Quote) {
            Quoted.Text += Text[At];
        } else if (At + 1 < Text.size() && Text[At + 1] == Quote) {
            Quoted.Text += Quote;
            ++At;
        } else {
            Quoted.End = At + 1;
            return Quoted;
        }
    }
    return std::nullopt;
}

std::optional<std::string> Windows1252Problem(std::string_view Text) {
    const std::optional<std::string> Character = FirstCharacterOutsideWindows1252(Text);
    if (!Character) {
        return std::nullopt;
    }
    return "Zeichen '" + *Character + "' gibt es in Windows-1252 nicht.";
}

// A number of a million digits is named by its beginning.
std::string Abbreviated(std::string_view Text) {
    // The text is cut after 40 bytes and an ellipsis is appended.
    constexpr std::size_t Shown = 40;
    return Text.size() <= Shown ? std::string(Text) : std::string(Text.substr(0, Shown)) + "…";
}

// Gives the smallest size of 1, 2 or 4 bytes, using the signed range for negatives and the
// unsigned range otherwise: 200 gives 1, -129 gives 2 and 70000 gives 4.
int ConstantSize(std::int64_t Value) {
    if (Value < 0) {
        return Value >= -0x80 ? 1 : (Value >= -0x8000 ? 2 : 4);
    }
    return Value < 0x100 ? 1 : (Value < 0x10000 ? 2 : 4);
}

bool FitsElement(std::int64_t Value, int Size) {
    if (Size >= 4) {
        // Four- and eight-byte elements both accept -80000000h through 0FFFFFFFFh, the same range
        // Evaluate allows.
        return Value >= -(Limit / 2) && Value < Limit;
    }
    // Smaller elements accept either reading: for one byte, -128 through 255.
    const std::int64_t Range = std::int64_t{1} << (8 * Size);
    return Value >= -(Range / 2) && Value < Range;
}
