// What the operand parser, the form matcher and the encoder share while one
// statement is assembled: the statement's state and its view of the running
// assembly. Everything is handed in explicitly so each step can be tested alone.
#pragma once

#include "foundation/Trees.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

// Records a German message for the line being assembled (first message wins).
using TReportError = std::function<void(const std::string&)>;

// Size and jump form of one statement as a pass stored it; the next pass
// compares against it.
struct TStatementLayout {
    std::uint32_t Size = 0;
    bool ShortJump = false;
};

// The running assembly as one statement sees it.
struct TStatementContext {
    bool Simulate = true;    // false only in the pass that writes the code
    const TTree& Symbols;    // @label:position, data and import names:a
    const TTree& LabelIndex; // @label:index of the statement after it
    std::uint32_t Start = 0; // code position of the statement's first byte
    // This line in the previous pass; none in the first pass or when it failed there.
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
    // Emitted size of a constant matched by imm16 or imm32, per operand; 0 = by the usual rules.
    std::array<int, 3> ImmediateSizes{};
};
