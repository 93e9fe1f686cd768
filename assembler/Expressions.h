// Constant expressions of the source language: number literals, character
// constants ('A', Windows-1252), named constants, unary + and -, * / MOD SHL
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

// The operand size of a constant in bytes: the smallest of 1, 2 and 4 whose
// unsigned range (for a value of 0 or more) or signed range (below 0) holds it.
int ConstantSize(std::int64_t Value);

// Whether Value fits an element of Size bytes, read signed or unsigned.
bool FitsElement(std::int64_t Value, int Size);
