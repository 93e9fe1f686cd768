// What the views read from a paused program besides registers and memory: the
// chain of active procedures, and the value of a watched expression written in
// the dialect's operand syntax.
#pragma once

#include "assembler/AssemblyResult.h"
#include "simulator/AsmDebug.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// An active procedure: called and not yet returned.
struct TCallFrame {
    int CallStatement = -1;      // the CALL that called it
    std::string Procedure;       // the label the CALL went to, or empty when it is not known
    int ProcedureLine = -1;      // the line of its first statement, -1 when not known
    std::uint32_t ReturnSlot = 0; // where its return address lies
    // [EBP+8], [EBP+12], ... once it has set up its frame (PUSH EBP, MOV EBP, ESP), else empty.
    std::vector<std::uint32_t> Parameters;
};

// The procedures whose return addresses lie on the stack, the one running now first.
std::vector<TCallFrame> CallStackOf(const TDebugger& Machine, const TAssembledProgram& Program);

// A watched expression's value: a register, a constant, an offset, or memory ([ebp+8], werte[ecx*4],
// byte ptr [esi], eax+4 as the dialect reads it: the memory at EAX+4, a variable).
struct TWatchValue {
    std::uint32_t Value = 0;
    int Size = 4;                        // 1, 2 or 4 bytes
    std::optional<std::uint32_t> Address; // where the value was read from memory
    std::string Error;                   // why there is no value; then Value means nothing
};

TWatchValue EvaluateWatch(const std::string& Expression, const TDebugger& Machine, const TAssembledProgram& Program);
