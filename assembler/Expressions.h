// Constant expressions of the source language: number literals, character
// constants ('A', Windows-1252), named constants and "$" (whatever Lookup makes of them), unary + and -, * / MOD SHL
// SHR, + -, NOT, AND, OR XOR and parentheses, with MASM's precedence (in that
// order, tightest first). Values are 32-bit numbers, signed or unsigned as
// written: -2^31 up to 2^32-1.
//
// Inside a memory operand the same expressions may also hold 32-bit registers
// (added, or multiplied by a constant) and one symbol: the address is then a
// sum of these terms and a constant part.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The value of a named constant, or nothing when Name is no constant.
using TConstantLookup = std::function<std::optional<std::int64_t>(const std::string& Name)>;
// The lookup of a source without named constants.
std::optional<std::int64_t> NoConstant(const std::string& Name);

// constant + sum of factor * register + factor * symbol.
struct TLinearTerms {
    std::int64_t Constant = 0;
    struct TRegisterTerm {
        int Register = 0; // register number, eax .. edi
        std::int64_t Factor = 1;
        bool Scaled = false; // written with a factor, even *1: an index, never the base
    };
    std::vector<TRegisterTerm> Registers; // in the order written
    std::string Symbol;
    std::int64_t SymbolFactor = 0;

    bool IsConstant() const;
};

struct TExpression {
    enum class TStatus {
        Value,        // Terms holds the result
        NoExpression, // a part is no term of this kind (a register outside brackets, a string, ...)
        Malformed,    // terms that do not form an expression ("1 +", "(2", "ecx*ebx")
        Error,        // an expression without a 32-bit value
        NarrowRegister, // an address through an 8-bit or 16-bit register
    };
    TStatus Status = TStatus::NoExpression;
    TLinearTerms Terms;
    std::string Message;     // German, for Error
    std::string UnknownName; // the first name that is no constant, for NoExpression

    std::int64_t Value() const { return Terms.Constant; }
};

// A constant expression: any name must be a constant (Lookup).
TExpression EvaluateExpression(std::string_view Text, const TConstantLookup& Lookup);
// The terms of an address: 32-bit registers and one symbol (any name that is
// neither a constant nor a register) besides constants.
TExpression EvaluateAddress(std::string_view Text, const TConstantLookup& Lookup);

// Brackets, unary operators and repetitions nest at most this deep: deeper
// input would only exhaust the stack of the parsers that read it.
constexpr int MaxNesting = 100;
inline constexpr const char* TooDeepMessage = "Ausdruck zu tief geschachtelt.";

// A string between quotes, starting at the quote at Open; inside it the quote
// written twice stands for itself ('it''s'). End is the position after the
// closing quote; nothing when the string is not closed.
struct TQuotedText {
    std::string Text;
    std::size_t End = 0;
};
std::optional<TQuotedText> ReadQuotedText(std::string_view Text, std::size_t Open);
// The message for a string with a character that has no Windows-1252 code,
// or nothing when it has none.
std::optional<std::string> Windows1252Problem(std::string_view Text);
// Text for a message: a long text is named by its beginning.
std::string Abbreviated(std::string_view Text);

// The operand size of a constant in bytes: the smallest of 1, 2 and 4 whose
// unsigned range (for a value of 0 or more) or signed range (below 0) holds it.
int ConstantSize(std::int64_t Value);

// Whether Value fits an element of Size bytes, read signed or unsigned.
bool FitsElement(std::int64_t Value, int Size);
