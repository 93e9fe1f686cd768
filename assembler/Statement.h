// What the operand parser, the form matcher and the encoder share while one
// statement is assembled: the statement's state and its view of the running
// assembly. Everything is handed in explicitly so each step can be tested alone.
#pragma once

#include "assembler/RunningSymbols.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// Records a German message for the line being assembled (first message wins).
using TReportError = std::function<void(const std::string&)>;

// A statement's bytes while they are written. The room is fixed, so no
// statement asks the heap for it: a form's template and a prefix word's are
// below 32 bytes each, and the operands add at most an operand-size prefix, a
// SIB byte, a displacement, three immediates and an address of four bytes.
class TInstructionBytes {
public:
    static constexpr std::size_t Capacity = 96;

    std::size_t Size() const { return Count; }
    const std::uint8_t* Data() const { return Bytes.data(); }
    std::uint8_t& operator[](std::size_t Index) { return Bytes[Index]; }
    std::uint8_t operator[](std::size_t Index) const { return Bytes[Index]; }

    // The lowest Width bytes of Value, least significant first.
    void Append(std::uint64_t Value, std::size_t Width) {
        Reserve(Width);
        for (std::size_t Byte = 0; Byte < Width; ++Byte) {
            Bytes[Count++] = static_cast<std::uint8_t>(Value >> (8 * Byte));
        }
    }
    void Append(const std::uint8_t* From, std::size_t Width) { Insert(Count, From, Width); }
    void Insert(std::size_t At, const std::uint8_t* From, std::size_t Width) {
        Reserve(Width);
        std::copy_backward(Bytes.begin() + At, Bytes.begin() + Count, Bytes.begin() + Count + Width);
        std::copy(From, From + Width, Bytes.begin() + At);
        Count += Width;
    }
    void Insert(std::size_t At, const TInstructionBytes& Other) { Insert(At, Other.Data(), Other.Size()); }
    void Truncate(std::size_t Size) { Count = std::min(Count, Size); }
    std::span<const std::uint8_t> View() const { return {Bytes.data(), Count}; }
    std::vector<std::uint8_t> ToVector() const { return {Bytes.begin(), Bytes.begin() + Count}; }

private:
    void Reserve(std::size_t Width) const {
        if (Count + Width > Capacity) {
            throw std::length_error("statement longer than " + std::to_string(Capacity) + " bytes");
        }
    }

    std::array<std::uint8_t, Capacity> Bytes{};
    std::size_t Count = 0;
};

// Where one statement stood in a pass, its size and its jump form; the next
// pass sizes its statements against these.
struct TStatementLayout {
    std::uint32_t Start = 0;
    std::uint32_t Size = 0;
    bool ShortJump = false;
    std::uint32_t ShortSize = 0; // size with a short displacement; 0 without a short form
    std::int32_t Label = -1;     // the label a short form would jump to (TRunningSymbols::LabelNumber)
};

// The running assembly as one statement sees it.
struct TStatementContext {
    bool Simulate = true;    // false only in the pass that writes the code
    const TRunningSymbols& Symbols;
    std::uint32_t Start = 0; // code position of the statement's first byte
    // This line as the pass before left it (for pass 2: as planned from pass 1);
    // none in the first pass or when the line failed there.
    const TStatementLayout* Previous = nullptr;
    TReportError ReportError;
};

// One statement's state across the tries of its forms and its encoding.
struct TStatementState {
    int Shift = 0;                   // -3 when a short jump is counted in a simulation pass
    bool ShortJump = false;          // a "short" form was taken with its target in reach
    bool KeepImmediateSize = false;  // a second-operand constant keeps its own size
    bool OperandSizePrefix = false;  // a 16-bit register matched the generic "reg"
    std::string Combination;         // the matched combination, for the log
    std::uint32_t TemplateBytes = 0; // bytes of the template being tried (prefix included)
    // Unknown labels fit "short" only on the second round, when no other form fitted.
    bool AcceptUnknownShort = false;
    std::string ShortOutOfReach; // label a short form had to be refused for
    std::string SizeMismatch;    // why a sized symbol fitted no form beside its register
    std::int32_t ShortLabel = -1; // label of the first short form tried (its number)
    std::uint32_t ShortSize = 0; // that form's size with its one-byte displacement
    // Emitted size of a constant matched by imm16 or imm32, per operand; 0 = by the usual
    // rules, -1 = implied by the template (shl eax, 1) and not written.
    std::array<int, 3> ImmediateSizes{};
};
