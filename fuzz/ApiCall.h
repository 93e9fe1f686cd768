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

inline void PushStack(TDebugger& Machine, const std::vector<std::string>& Lines) {
    for (const std::string& Line : Lines) {
        const std::size_t Blank = Line.find(' ');
        const auto Value =
            static_cast<std::int32_t>(std::strtoul(Line.substr(0, Blank).c_str(), nullptr, 16));
        Machine.Stack.Push(Value, Blank == std::string::npos ? "" : Line.substr(Blank + 1));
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
    TTree Code, DataTree;
    Code.SetContents("0;1:90");
    DataTree.SetContents("msg:48616C6C6F00;titel:546974656C00;buf[16]");
    Machine.LoadProgram(Code, DataTree);
    PushStack(Machine, Parts[2]);
    const std::size_t StackBefore = Machine.Stack.Count();
    const std::int32_t Next = Machine.Execute(1, HexToBytes("FF15"), Name, -1);
    Expect(Next == 2 || (Next == -1 && Name == "ExitProcess"), "an API call did not continue behind itself");
    Expect(Machine.Stack.Count() <= StackBefore, "an API call grew the stack");
}
