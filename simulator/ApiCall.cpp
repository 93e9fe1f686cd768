// Calls of imported functions are never carried out: the parameters are taken
// off the stack and shown, as the function's description file in the folder
// "api-info" names them, and the user types in the return value.
#include "simulator/AsmDebug.h"

#include "foundation/DataFiles.h"
#include "foundation/TextEncoding.h"

#include <cstdio>
#include <memory>

namespace {

std::string HexDigits(std::uint32_t Value, int Width) {
    char Buffer[16];
    std::snprintf(Buffer, sizeof Buffer, "%0*X", Width, Value);
    return Buffer;
}

std::string Quoted(const std::string& Text) {
    std::string Result = "'";
    for (char Character : Text) {
        Result += Character;
        if (Character == '\'')
            Result += '\'';
    }
    return Result + "'";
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

void TDebugger::SimulateApiCall(const std::string& Name, std::int32_t& Result) {
    if (Name == "ExitProcess") {
        ExitProcess(Result);
        return;
    }
    std::unique_ptr<TFileTree> Description;
    try {
        Description = std::make_unique<TFileTree>(
            IsPlainName(Name) ? FindDataFile("api-info/" + Name + ".api") : std::string());
    } catch (const ENotAValidTreeString&) {
        FDialogs.ShowMessage("Fehlerhafte API-Daten zu " + Name);
        return;
    }
    TFileTree& File = *Description;
    File.Reset();
    if (!File.Exists(Name)) {
        FDialogs.ShowMessage("API-Informationen zu " + Name + " nicht gefunden");
        return;
    }
    File.Enter(Name);
    const std::vector<std::string> Parameters = File.Children();
    if (Parameters.empty()) {
        FDialogs.ShowMessage("Fehlerhafte API-Daten zu " + Name);
    } else {
        std::string Text;
        for (const std::string& Parameter : Parameters) {
            std::string Tag;
            const auto Value = static_cast<std::uint32_t>(Stack.Pop(Tag));
            std::string Shown;
            if (UpperCase(File.ValueOf(Parameter)) == "LPCTSTR") {
                const auto Characters = Native->ReadText(Value);
                Shown = Characters ? "PTR\r\n" + Quoted(Windows1252ToUtf8(*Characters))
                                   : "MEM " + HexDigits(Value, 8);
            } else {
                Shown = Tag.empty() ? std::to_string(Value) : "OFFSET " + Tag;
            }
            Text += "\r\n" + File.KeyOf(Parameter) + " = " + Shown + "\r\n";
        }
        FDialogs.ShowMessage("API-Aufruf von '" + Name + "' mit den Parametern:\r\n" + Text);
    }
    File.Reset();
    if (!File.Exists("&" + Name))
        return;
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
