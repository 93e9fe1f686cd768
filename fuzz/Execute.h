// Fuzz driver for the simulated machine: the bytes give the registers and
// flags, a few stack values, and then up to 16 statements (a length byte, that
// many code bytes, a symbol choice) that form the program; it is stepped and
// run. The program's faults must come back as stops; nothing may leave the
// machine or end the process, and ESP stays where the program put it.
#pragma once

#include "fuzz/FuzzInput.h"
#include "fuzz/ScriptedDialogs.h"
#include "simulator/AsmDebug.h"
#include "tests/ProgramNotation.h"

namespace FuzzExecute {

// "" means no symbol; the others are a data item, reserved data, an unknown name and imported functions.
inline const std::array<const char*, 7> Symbols = {
    "", "msg", "buf", "nosuch", "ExitProcess", "MessageBoxA", "lstrlenA"};

constexpr int MaxStatements = 16;
constexpr std::size_t MaxStatementLength = 16;
// Enough for every loop of 16 statements to show; a run stops after it.
constexpr std::uint64_t RunSteps = 20000;

inline void SetUpMachine(TDebugger& Machine, TFuzzInput& Input, const std::string& Code) {
    Machine.LoadProgram(ProgramOf(Code, "msg:48616C6C6F00;titel:546974656C00;buf[64]"));
    for (std::uint32_t& Register : Machine.Registers)
        Register = Input.Word();
    Machine.Flags = Input.Word();
    Machine.Registers[Reg::ESP] = TDebugger::StackBase;
    for (int Entries = Input.Byte() % 8; Entries > 0; --Entries) {
        Machine.Registers[Reg::ESP] -= 4;
        const std::uint32_t Value = Input.Word();
        Machine.WriteMemory(Machine.Registers[Reg::ESP], {static_cast<std::uint8_t>(Value), static_cast<std::uint8_t>(Value >> 8),
                                                           static_cast<std::uint8_t>(Value >> 16), static_cast<std::uint8_t>(Value >> 24)});
    }
}

inline std::string CodeContents(TFuzzInput& Input) {
    std::string Contents = "0";
    for (int Count = 1; Count <= MaxStatements && !Input.Empty(); ++Count) {
        const std::string Code = Input.Take(Input.Byte() % (MaxStatementLength + 1));
        const std::string Symbol = Symbols[Input.Byte() % Symbols.size()];
        if (Code.empty())
            continue;
        Contents += ";" + std::to_string(Count) + ":" + BytesToHex(dByteArray(Code.begin(), Code.end()));
        if (!Symbol.empty())
            Contents += "[a:" + Symbol + "]";
    }
    return Contents;
}

} // namespace FuzzExecute

inline void FuzzExecuteStatements(const std::uint8_t* Data, std::size_t Size) {
    using namespace FuzzExecute;
    TFuzzInput Input(Data, Size);
    TScriptedDialogs Dialogs;
    TDebugger Machine(Dialogs);
    TFuzzInput Registers(Data, std::min<std::size_t>(Size, 64));
    Input.Take(64);
    SetUpMachine(Machine, Registers, CodeContents(Input));
    for (int Steps = 0; Steps < MaxStatements; ++Steps) {
        const TStop Stop = Machine.Step();
        if (Stop.Reason == TStopReason::Ended)
            return;
        if (Stop.Reason == TStopReason::Fault)
            Machine.SkipFaultingStatement();
    }
    TRunLimits Limits;
    Limits.Steps = RunSteps;
    const TStop Stop = Machine.Run(Limits);
    Expect(Stop.Reason != TStopReason::Stepped, "a run stopped without a reason");
}
