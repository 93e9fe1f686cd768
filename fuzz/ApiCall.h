// Fuzz driver for the simulation of API calls. The bytes are text in four
// parts separated by lines "%%": the name of the called function (its first
// line), the description file "api-info/Fuzzed.api" written into the current
// folder, the stack before the call (one hexadecimal value per line, a tag
// after a blank), and the user's answers to input boxes (one per line; when
// they run out the user cancels). A call may only show messages.
#pragma once

#include "fuzz/FuzzInput.h"
#include "fuzz/ScriptedDialogs.h"
#include "simulator/AsmDebug.h"
#include "tests/ProgramNotation.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace FuzzApi {

// The parts of the input between lines "%%"; missing parts are empty.
inline std::vector<std::vector<std::string>> SplitParts(std::string_view Text, std::size_t Count) {
    std::vector<std::vector<std::string>> Parts(1);
    for (std::string& Line : SplitFuzzLines(Text)) {
        if (Line == "%%" && Parts.size() < Count)
            Parts.emplace_back();
        else
            Parts.back().push_back(std::move(Line));
    }
    Parts.resize(Count);
    return Parts;
}

inline void WriteDescription(const std::vector<std::string>& Lines) {
    std::filesystem::create_directories("api-info");
    std::ofstream File("api-info/Fuzzed.api", std::ios::binary | std::ios::trunc);
    for (const std::string& Line : Lines)
        File << Line << "\r\n";
}

// The values in the order the lines give them, the first on top; the
// caller's CALL then pushes its return address above them.
inline void PushStack(TDebugger& Machine, const std::vector<std::string>& Lines) {
    for (auto Line = Lines.rbegin(); Line != Lines.rend(); ++Line) {
        const auto Value = static_cast<std::uint32_t>(std::strtoul(Line->substr(0, Line->find(' ')).c_str(), nullptr, 16));
        Machine.Registers[Reg::ESP] -= 4;
        Machine.WriteMemory(Machine.Registers[Reg::ESP], {static_cast<std::uint8_t>(Value), static_cast<std::uint8_t>(Value >> 8),
                                                           static_cast<std::uint8_t>(Value >> 16), static_cast<std::uint8_t>(Value >> 24)});
    }
}

} // namespace FuzzApi

inline void FuzzApiCall(const std::uint8_t* Data, std::size_t Size) {
    using namespace FuzzApi;
    const auto Parts = SplitParts(std::string_view(reinterpret_cast<const char*>(Data), Size), 4);
    const std::string Name = Parts[0].empty() ? "" : Parts[0].front();
    WriteDescription(Parts[1]);

    TScriptedDialogs Dialogs(Parts[3]);
    TDebugger Machine(Dialogs);
    // A name with characters of the tree text cannot be a symbol of a code entry.
    if (Name.find_first_of("[];:") != std::string::npos)
        return;
    Machine.LoadProgram(ProgramOf(Name.empty() ? "0;1:90;2:90" : "0;1:FF15[a:" + Name + "];2:90",
                                  "msg:48616C6C6F00;titel:546974656C00;buf[16]"));
    PushStack(Machine, Parts[2]);
    const std::uint32_t StackBefore = Machine.Registers[Reg::ESP];
    const TStop Stop = Machine.Step();
    Expect(Stop.Reason != TStopReason::Stepped || Machine.CurrentStatement() == 2 || Name.empty(),
           "an API call did not continue behind itself");
    Expect(Stop.Reason == TStopReason::Ended || Machine.Registers[Reg::ESP] >= StackBefore,
           "an API call grew the stack");
}
