// Calls of imported functions are never carried out: the parameters are taken
// off the stack and shown, as the function's description file in the folder
// "api-info" names them, and the user types in the return value.
#include "simulator/AsmDebug.h"

#include "foundation/DataFiles.h"
#include "foundation/TextEncoding.h"
#include "foundation/Util.h"

#include <cstdio>
#include <memory>

namespace {

std::string HexDigits(std::uint32_t Value, int Width) {
    char Buffer[16];
    std::snprintf(Buffer, sizeof Buffer, "%0*X", Width, Value);
    return Buffer;
}

// A name with a path separator could reach files outside the folder; no API has one.
bool IsPlainName(const std::string& Name) {
    return Name.find_first_of("/\\") == std::string::npos;
}

} // namespace

void TDebugger::ExitProcess(std::int32_t& Result) {
    const auto Code = static_cast<std::uint32_t>(Stack.Pop());
    FDialogs.ShowMessage("Programm beendet.\r\n\r\nExitCode: " + std::to_string(Code));
    FExitCode = Code;
    Result = -1;
}

// Reads the description file; nothing when it is missing or holds no entry for
// Name, and a file that is not a valid tree counts as faulty data.
std::unique_ptr<TFileTree> TDebugger::ReadApiDescription(const std::string& Name) {
    std::unique_ptr<TFileTree> File;
    try {
        File = std::make_unique<TFileTree>(IsPlainName(Name) ? FindDataFile("api-info/" + Name + ".api")
                                                             : std::string());
    } catch (const ENotAValidTreeString&) {
        FDialogs.ShowMessage("Fehlerhafte API-Daten zu " + Name);
        return nullptr;
    }
    File->Reset();
    if (!File->Exists(Name)) {
        FDialogs.ShowMessage("API-Informationen zu " + Name + " nicht gefunden");
        return nullptr;
    }
    return File;
}

std::string TDebugger::ShowParameter(const std::string& Type, std::uint32_t Value,
                                     const std::string& Tag) const {
    if (UpperCase(Type) == "LPCTSTR") {
        const auto Characters = Native->ReadText(Value);
        return Characters ? "PTR\r\n" + Quoted(Windows1252ToUtf8(*Characters)) : "MEM " + HexDigits(Value, 8);
    }
    return Tag.empty() ? std::to_string(Value) : "OFFSET " + Tag;
}

void TDebugger::AskForReturnValue() {
    const std::string Default = HexDigits(Registers[Reg::EAX], 0) + "h";
    for (;;) {
        const std::string Answer =
            FDialogs.InputQuery("Rückgabewert", "Register EAX:", Default).value_or(Default);
        std::uint8_t Size = 0;
        std::uint32_t Value = 0;
        if (ParseNumber(Answer, Size, Value)) {
            Registers[Reg::EAX] = Value;
            return;
        }
    }
}

void TDebugger::SimulateApiCall(const std::string& Name, std::int32_t& Result) {
    if (Name == "ExitProcess") {
        ExitProcess(Result);
        return;
    }
    const std::unique_ptr<TFileTree> File = ReadApiDescription(Name);
    if (!File)
        return;
    // A function whose caller removes the parameters (cdecl, such as wsprintfA) leaves them on the stack.
    const bool CallerCleansUp = File->Exists("cdecl");
    File->Enter(Name);
    const bool HasParameterList = File->CursorStart() != File->CursorEnd();
    const std::vector<std::string> Parameters = File->Children();
    if (!HasParameterList) {
        FDialogs.ShowMessage("Fehlerhafte API-Daten zu " + Name);
    } else if (Parameters.empty()) {
        FDialogs.ShowMessage("API-Aufruf von '" + Name + "' ohne Parameter.");
    } else {
        std::string Text;
        for (std::size_t Number = 0; Number < Parameters.size(); ++Number) {
            std::string Tag;
            const auto Value =
                static_cast<std::uint32_t>(CallerCleansUp ? Stack.Peek(Number, Tag) : Stack.Pop(Tag));
            const std::string& Parameter = Parameters[Number];
            Text += "\r\n" + File->KeyOf(Parameter) + " = " +
                    ShowParameter(File->ValueOf(Parameter), Value, Tag) + "\r\n";
        }
        FDialogs.ShowMessage("API-Aufruf von '" + Name + "' mit den Parametern:\r\n" + Text);
    }
    File->Reset();
    if (File->Exists("&" + Name))
        AskForReturnValue();
}
