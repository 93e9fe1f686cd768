// The differential check: a program is assembled and linked, its executable
// runs in the test's own PE loader, and the simulation runs the assembled
// program twice, once statement by statement and once as a run. All three must
// end with the same exit code, registers, status flags, data and stack.
#pragma once

#include "assembler/Assembler.h"
#include "linker/PELink.h"
#include "simulator/AsmDebug.h"
#include "tests/differential/ProgramGenerator.h"
#include "tests/differential/UnicornPeLoader.h"
#include "tests/simulator/FakeDialogs.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace Differential {

// Far more statements than a generated program runs.
constexpr std::uint64_t MaxSteps = 1'000'000;
// The part of the stack compared: the procedure's frames lie well inside it.
constexpr std::uint32_t StackCompared = 1024;

struct TBuiltProgram {
    TAssembledProgram Program;
    std::string ExeName;
    std::vector<std::uint8_t> Executable;
};

// Assembles Source (its log beside Stem.omb) and links Stem.exe; an assembly
// error is a std::logic_error with the error tree, since generated programs have none.
inline TBuiltProgram BuildProgram(const std::string& Source, const std::string& Stem) {
    std::vector<std::string> Lines;
    std::istringstream Stream(Source);
    for (std::string Line; std::getline(Stream, Line);)
        Lines.push_back(Line);
    TAssembler Assembler;
    Assembler.KeepLogLines = false;
    TAssemblyResult Result = Assembler.Assemble(Lines, Stem + ".omb");
    if (!Result.Program.Errors.empty()) {
        throw std::logic_error("generated program does not assemble: " + Result.Program.ErrorTreeText());
    }
    TBuiltProgram Built{std::move(Result.Program), Stem + ".exe", {}};
    TPELinker().Link(Built.ExeName, Built.Program);
    std::ifstream File(Built.ExeName, std::ios::binary);
    Built.Executable.assign(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
    return Built;
}

// Where a machine ended: exit code, registers, the status flags and the
// bytes of every compared region.
struct TMachineEnd {
    std::optional<std::uint32_t> ExitCode;
    TRegisterFile Registers{};
    std::uint32_t StatusFlags = 0;
    std::vector<std::vector<std::uint8_t>> Regions;
    std::string Failure; // why it did not end with ExitProcess
};

struct TRegion {
    std::string Name;
    std::uint32_t Address = 0, Size = 0;
};

// CF, PF, AF, ZF, SF, DF, OF.
constexpr std::uint32_t StatusFlagMask = 0x0CD5;

// The program's data sections and the top of the stack, as the executable lays them out.
inline std::vector<TRegion> ComparedRegions(const TUnicornPeLoader& Loader) {
    std::vector<TRegion> Regions;
    for (const TLoadedSection& Section : Loader.DataSections())
        Regions.push_back({Section.Name, Section.Address, Section.Size});
    Regions.push_back({"stack", TDebugger::StackBase - StackCompared, StackCompared});
    return Regions;
}

inline TMachineEnd RunExecutable(const TBuiltProgram& Built, std::vector<TRegion>& Regions) {
    TUnicornPeLoader Loader(Built.Executable, TDebugger::StackBase);
    const TExecutableEnd& Run = Loader.Run(MaxSteps * 4);
    TMachineEnd End;
    if (Run.Exited)
        End.ExitCode = Run.ExitCode;
    End.Registers = Run.Registers;
    End.StatusFlags = Run.Flags & StatusFlagMask;
    End.Failure = Run.Failure;
    Regions = ComparedRegions(Loader);
    for (const TRegion& Region : Regions)
        End.Regions.push_back(Loader.Read(Region.Address, Region.Size));
    return End;
}

enum class TSimulation { Stepped, Run };

inline const char* NameOf(TSimulation How) { return How == TSimulation::Stepped ? "stepped" : "run"; }

inline TMachineEnd Simulate(const TAssembledProgram& Program, TSimulation How, const std::vector<TRegion>& Regions) {
    TFakeDialogs Dialogs;
    TDebugger Machine(Dialogs);
    Machine.LoadProgram(Program);
    TStop Stop;
    if (How == TSimulation::Stepped) {
        for (std::uint64_t Step = 0; Step < MaxSteps && !Machine.Ended() && Stop.Reason != TStopReason::Fault; ++Step)
            Stop = Machine.Step();
    } else {
        TRunLimits Limits;
        Limits.Steps = MaxSteps;
        Stop = Machine.Run(Limits);
    }
    TMachineEnd End;
    End.ExitCode = Machine.ExitCode();
    if (!Machine.Ended())
        End.Failure = "stopped (reason " + std::to_string(static_cast<int>(Stop.Reason)) + "): " + Stop.Message;
    std::copy(Machine.Registers.begin(), Machine.Registers.end(), End.Registers.begin());
    End.StatusFlags = Machine.Flags & StatusFlagMask;
    for (const TRegion& Region : Regions)
        End.Regions.push_back(Machine.ReadMemory(Region.Address, Region.Size).value_or(std::vector<std::uint8_t>{}));
    return End;
}

// The first difference of Actual from Expected, or "".
inline std::string Difference(const TMachineEnd& Expected, const TMachineEnd& Actual, const std::vector<TRegion>& Regions) {
    if (!Expected.Failure.empty())
        return "the executable did not exit: " + Expected.Failure;
    if (!Actual.Failure.empty())
        return Actual.Failure;
    if (Actual.ExitCode != Expected.ExitCode)
        return "exit code " + Hex(Actual.ExitCode.value_or(0)) + " instead of " + Hex(*Expected.ExitCode);
    for (std::size_t Index = 0; Index < Expected.Registers.size(); ++Index)
        if (Actual.Registers[Index] != Expected.Registers[Index])
            return std::string(RegisterNames[Index]) + " " + Hex(Actual.Registers[Index]) + " instead of " +
                   Hex(Expected.Registers[Index]);
    if (Actual.StatusFlags != Expected.StatusFlags)
        return "flags " + Hex(Actual.StatusFlags) + " instead of " + Hex(Expected.StatusFlags);
    for (std::size_t Index = 0; Index < Regions.size(); ++Index) {
        const std::vector<std::uint8_t>& Want = Expected.Regions[Index];
        const std::vector<std::uint8_t>& Have = Actual.Regions[Index];
        if (Have.size() != Want.size())
            return Regions[Index].Name + " is not mapped";
        const auto [At, _] = std::mismatch(Want.begin(), Want.end(), Have.begin());
        if (At != Want.end())
            return Regions[Index].Name + ": byte at " +
                   Hex(Regions[Index].Address + static_cast<std::uint32_t>(At - Want.begin())) + " differs";
    }
    return "";
}

// How the simulation, stepped and run, differs from the executable, or "".
inline std::string Disagreement(const TBuiltProgram& Built) {
    std::vector<TRegion> Regions;
    const TMachineEnd Expected = RunExecutable(Built, Regions);
    for (const TSimulation How : {TSimulation::Stepped, TSimulation::Run}) {
        const std::string Found = Difference(Expected, Simulate(Built.Program, How, Regions), Regions);
        if (!Found.empty())
            return std::string(NameOf(How)) + ": " + Found;
    }
    return "";
}

} // namespace Differential
