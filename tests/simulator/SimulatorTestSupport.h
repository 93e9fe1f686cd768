// Shared by the simulator tests: a program assembled from source lines (or
// given as code entries) and loaded into a machine whose dialogs are scripted.
#pragma once

#include "FakeDialogs.h"
#include "assembler/Assembler.h"
#include "simulator/AsmDebug.h"
#include "tests/ProgramNotation.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

struct TSimulated {
    TFakeDialogs Dialogs;
    TDebugger Machine{Dialogs};
    std::string Output; // what the program wrote to the console

    // Runs until the program ends or faults (at most Steps statements).
    TStop RunToEnd(std::uint64_t Steps = 10'000'000) {
        TStop Stop;
        TRunLimits Limits;
        Limits.Steps = Steps;
        do
            Stop = Machine.Run(Limits);
        while (Stop.Reason == TStopReason::Breakpoint);
        return Stop;
    }
    // The source line (from 1) of the statement at EIP, or 0.
    int Line() const {
        const int Index = Machine.CurrentStatement();
        return Index < 0 ? 0 : Machine.Statements()[Index].Line + 1;
    }
};

// Assembles Source (lines separated by "\n"); the test fails on assembly errors.
inline TAssembledProgram AssembleProgram(const std::string& Source) {
    std::vector<std::string> Lines;
    std::istringstream Stream(Source);
    for (std::string Line; std::getline(Stream, Line);)
        Lines.push_back(Line);
    TAssembler Assembler;
    TAssemblyResult Result = Assembler.Assemble(Lines, "sim-" + std::to_string(getpid()) + ".omb");
    EXPECT_EQ(Result.Trees().ErrorTree.GetContents(), "") << Source;
    return std::move(Result.Program);
}

inline std::unique_ptr<TSimulated> Simulate(const std::string& Source) {
    auto Simulated = std::make_unique<TSimulated>();
    Simulated->Machine.OutputSink = [Sim = Simulated.get()](const std::string& Text) { Sim->Output += Text; };
    Simulated->Machine.LoadProgram(AssembleProgram(Source));
    return Simulated;
}

// A program given as code and data entries ("0;1:6A07;2:58", "msg:41").
inline std::unique_ptr<TSimulated> SimulateEntries(const std::string& Code, const std::string& Data = "") {
    auto Simulated = std::make_unique<TSimulated>();
    Simulated->Machine.LoadProgram(ProgramOf(Code, Data));
    return Simulated;
}

inline std::uint32_t ReadWord(const TDebugger& Machine, std::uint32_t Address) {
    const auto Bytes = Machine.ReadMemory(Address, 4);
    return Bytes ? (*Bytes)[0] | (*Bytes)[1] << 8 | (*Bytes)[2] << 16 | static_cast<std::uint32_t>((*Bytes)[3]) << 24 : 0;
}
