// Fuzz driver for the interpreter: the bytes give the registers and flags, a
// few stack entries, and then up to 16 statements (a length byte, that many
// code bytes, a symbol choice and a jump target) that TDebugger::Execute
// carries out one after another. The program's faults must come back as
// messages; nothing may leave Execute, and the stack keeps its capacity.
#pragma once

#include "fuzz/FuzzInput.h"
#include "fuzz/ScriptedDialogs.h"
#include "simulator/AsmDebug.h"

namespace FuzzExecute {

// "" means no symbol; the others are a data item, reserved data, an unknown name and imported functions.
inline const std::array<const char*, 7> Symbols = {
    "", "msg", "buf", "nosuch", "ExitProcess", "MessageBoxA", "lstrlenA"};
inline const std::array<const char*, 4> Tags = {"", "msg", "3", "buf"};

constexpr int MaxStatements = 16;
constexpr std::size_t MaxStatementLength = 16;

inline void SetUpMachine(TDebugger& Machine, TFuzzInput& Input) {
    TTree Code, Data;
    Code.SetContents("0;1:90;2:90;3:90");
    Data.SetContents("msg:48616C6C6F00;titel:546974656C00;buf[64]");
    Machine.LoadProgram(Code, Data);
    for (std::uint32_t& Register : Machine.Registers)
        Register = Input.Word();
    Machine.Flags = Input.Word();
    for (int Entries = Input.Byte() % 8; Entries > 0; --Entries) {
        const auto Value = static_cast<std::int32_t>(Input.Word());
        Machine.Stack.Push(Value, Tags[Input.Byte() % Tags.size()]);
    }
}

} // namespace FuzzExecute

inline void FuzzExecuteStatements(const std::uint8_t* Data, std::size_t Size) {
    using namespace FuzzExecute;
    TFuzzInput Input(Data, Size);
    TScriptedDialogs Dialogs;
    TDebugger Machine(Dialogs);
    SetUpMachine(Machine, Input);
    std::int32_t Index = 1;
    for (int Count = 0; Count < MaxStatements && !Input.Empty(); ++Count) {
        const std::string Code = Input.Take(Input.Byte() % (MaxStatementLength + 1));
        const std::string Symbol = Symbols[Input.Byte() % Symbols.size()];
        const std::int32_t Target = static_cast<std::int8_t>(Input.Byte());
        const std::int32_t Next =
            Machine.Execute(Index, dByteArray(Code.begin(), Code.end()), Symbol, Target);
        Expect(Machine.Stack.Count() <= TStack::Capacity, "the stack grew beyond its capacity");
        if (Next == -1)
            break;
        Index = Next;
    }
}
