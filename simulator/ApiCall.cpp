// Calls of imported functions: the program reached an import slot's address.
// The parameters lie on the stack behind the return address. Most functions
// are shown to the user, who types in the return value; the description file
// in the folder "api-info" names the parameters and can hand the call to one
// of the simulator's own implementations: "intern" (the result follows from
// memory alone), "eingabe" (a line typed by the user on the standard input)
// and "ausgabe" (text for the output sink).
#include "simulator/AsmDebug.h"
#include "simulator/ReturnValue.h"

#include "foundation/DataFiles.h"
#include "foundation/TextEncoding.h"
#include "foundation/Util.h"
#include "linker/Images.h"

#include <cstdio>
#include <memory>

namespace {

// The handles GetStdHandle gives for -10, -11 and -12 (those of a Windows console).
constexpr std::uint32_t StandardInput = 3;
constexpr std::uint32_t StandardOutput = 7;
constexpr std::uint32_t StandardError = 11;
// wsprintfA writes at most this many characters.
constexpr std::size_t MaxFormattedLength = 1024;

// A name with a path separator could reach files outside the folder; no API has one.
bool IsPlainName(const std::string& Name) {
    return Name.find_first_of("/\\") == std::string::npos;
}

// A text from memory as the program would define it: quoted characters, and
// control characters as numbers between them ('Summe: 5', 13, 10), so that a
// line break in the text does not break the box that shows it.
std::string SourceLiteral(const std::string& MemoryText) {
    const std::string Text = Windows1252ToUtf8(MemoryText);
    std::string Literal;
    bool InQuotes = false;
    for (const char Character : Text) {
        const auto Code = static_cast<unsigned char>(Character);
        const bool Control = Code < 0x20 || Code == 0x7F;
        if (Control || !InQuotes) {
            if (InQuotes)
                Literal += '\'';
            if (!Literal.empty())
                Literal += ", ";
            InQuotes = !Control;
            Literal += Control ? std::to_string(Code) : "'";
        }
        if (!Control)
            Literal += Character == '\'' ? "''" : std::string(1, Character);
    }
    if (InQuotes)
        Literal += '\'';
    return Literal.empty() ? "''" : Literal;
}

dByteArray TextBytes(const std::string& Text) {
    return dByteArray(Text.begin(), Text.end());
}

// lstrcmpA compares as the user's locale sorts: letters first without regard
// to case, and where only case differs the lower-case letter first.
int CompareLikeWindows(const std::string& Left, const std::string& Right) {
    const auto Folded = [](const std::string& Text) {
        std::string Result = Text;
        for (char& Character : Result)
            if (Character >= 'A' && Character <= 'Z')
                Character = static_cast<char>(Character - 'A' + 'a');
        return Result;
    };
    if (const int Order = Folded(Left).compare(Folded(Right)); Order != 0)
        return Order < 0 ? -1 : 1;
    if (Left == Right)
        return 0;
    return Left.compare(Right) > 0 ? -1 : 1;
}

} // namespace

// One call of an imported function, from the import slot's address to the return.
class TApiCall {
public:
    TApiCall(TDebugger& Machine, std::string Name) : M(Machine), Name(std::move(Name)) {}
    TStop CarryOut();

private:
    std::uint32_t Parameter(std::size_t Number) const {
        return M.ReadWord(M.Registers[Reg::ESP] + 4 + 4 * static_cast<std::uint32_t>(Number));
    }
    std::unique_ptr<TFileTree> ReadDescription();
    std::string ShowParameter(const std::string& Type, std::uint32_t Value) const;
    std::string ParameterText(TFileTree& File, std::size_t Count);
    void AskForReturnValue();
    TStop Return(std::size_t ParametersRemoved);
    TStop ExitProcess();
    TStop Described();
    bool CarryOutInternally();
    void WriteOutput();
    void ReadInput();
    std::string Format(std::uint32_t FormatAddress, std::size_t FirstArgument, std::string& Arguments) const;
    std::string Text(std::uint32_t Address) const { return M.Native->ReadText(Address).value_or(""); }
    void Show(const std::string& Text) { M.FDialogs.ShowMessage(Text); }

    TDebugger& M;
    const std::string Name;
    bool CallerCleansUp = false;
    std::string Shown; // the parameters as the message shows them
};

const std::string& TDebugger::ApiName(std::uint32_t Address) const {
    return Image.ImportSlots[(Address - ApiAddress) / ApiStride].Function;
}

TStop TDebugger::CarryOutApiCall() {
    if (Observer.ApiCallStarts)
        Observer.ApiCallStarts();
    const TStop Stop = TApiCall(*this, ApiName(Eip)).CarryOut();
    if (Observer.ApiCallEnded && Stop.Reason == TStopReason::Stepped)
        Observer.ApiCallEnded();
    if (!FEnded && Stop.Reason == TStopReason::Stepped && !IsTarget(Eip))
        return BadTarget(-1, Eip);
    return Stop;
}

// Every imported function but ExitProcess shows its call in a box or asks for
// something: a run stops in front of it, so that the box comes with the views
// showing the call statement and its parameters.
bool TDebugger::ApiNeedsUser(std::uint32_t Address) const {
    return ApiName(Address) != "ExitProcess";
}

std::optional<std::vector<TApiParameter>> TDebugger::ApiParameters(const std::string& Function) const {
    if (!IsPlainName(Function))
        return std::nullopt;
    try {
        TFileTree File(FindDataFile("api-info/" + Function + ".api"));
        File.Reset();
        if (!File.Exists(Function))
            return std::nullopt;
        File.Enter(Function);
        std::vector<TApiParameter> Parameters;
        for (const std::string& Entry : File.Children())
            Parameters.push_back({File.KeyOf(Entry), File.ValueOf(Entry)});
        return Parameters;
    } catch (const ENotAValidTreeString&) {
        return std::nullopt;
    }
}

TStop TApiCall::CarryOut() {
    if (Name == "ExitProcess")
        return ExitProcess();
    return Described();
}

TStop TApiCall::ExitProcess() {
    return M.EndProgram(Parameter(0));
}

// Leaves the function as its RET would: the return address and, unless the
// caller removes them, the parameters come off the stack.
TStop TApiCall::Return(std::size_t ParametersRemoved) {
    const std::uint32_t ReturnAddress = M.ReadWord(M.Registers[Reg::ESP]);
    M.Registers[Reg::ESP] += 4 + 4 * static_cast<std::uint32_t>(CallerCleansUp ? 0 : ParametersRemoved);
    M.Eip = ReturnAddress;
    return {TStopReason::Stepped, ""};
}

// Reads the description file; nothing when it is missing or holds no entry for
// Name, and a file that is not a valid tree counts as faulty data.
std::unique_ptr<TFileTree> TApiCall::ReadDescription() {
    std::unique_ptr<TFileTree> File;
    try {
        File = std::make_unique<TFileTree>(IsPlainName(Name) ? FindDataFile("api-info/" + Name + ".api")
                                                             : std::string());
    } catch (const ENotAValidTreeString& Error) {
        // The file's own message names the file and the line that is wrong.
        Show("Fehlerhafte API-Daten zu " + Name + "\r\n" + Error.what());
        return nullptr;
    }
    File->Reset();
    if (!File->Exists(Name)) {
        Show("API-Informationen zu " + Name + " nicht gefunden");
        return nullptr;
    }
    return File;
}

std::string TApiCall::ShowParameter(const std::string& Type, std::uint32_t Value) const {
    if (UpperCase(Type) == "LPCTSTR") {
        const auto Characters = M.Native->ReadText(Value);
        return Characters ? "PTR\r\n" + SourceLiteral(*Characters) : "MEM " + HexDigits(Value, 8);
    }
    if (const auto Symbol = M.SymbolAt.find(Value); Symbol != M.SymbolAt.end())
        return "OFFSET " + Symbol->second;
    return std::to_string(Value);
}

std::string TApiCall::ParameterText(TFileTree& File, std::size_t Count) {
    const std::vector<std::string> Parameters = File.Children();
    std::string Text;
    for (std::size_t Number = 0; Number < Count; ++Number)
        Text += "\r\n" + File.KeyOf(Parameters[Number]) + " = " +
                ShowParameter(File.ValueOf(Parameters[Number]), Parameter(Number)) + "\r\n";
    return Text;
}

void TApiCall::AskForReturnValue() {
    const std::string Default = HexDigits(M.Registers[Reg::EAX], 0) + "h";
    for (;;) {
        const std::string Answer =
            M.FDialogs.InputQuery(std::string(ReturnValueCaption), "Register EAX:", Default).value_or(Default);
        // A value beyond 32 bits is refused rather than cut to its low bits.
        const std::optional<TNumberLiteral> Literal = ReadNumberLiteral(Answer);
        if (Literal && Literal->FitsInto32Bits) {
            M.Registers[Reg::EAX] = Literal->Value;
            return;
        }
        if (Literal)
            Show("Zahl zu groß: " + Answer);
    }
}

TStop TApiCall::Described() {
    const std::unique_ptr<TFileTree> File = ReadDescription();
    if (!File)
        return Return(0);
    CallerCleansUp = File->Exists("cdecl");
    const bool Internal = File->Exists("intern");
    const bool Input = File->Exists("eingabe");
    const bool Output = File->Exists("ausgabe");
    File->Enter(Name);
    const bool HasParameterList = File->CursorStart() != File->CursorEnd();
    const std::size_t Count = File->Children().size();
    if (Input && Parameter(0) == StandardInput) {
        ReadInput();
        return Return(Count);
    }
    if (!HasParameterList)
        Show("Fehlerhafte API-Daten zu " + Name);
    else if (Count == 0)
        Show("API-Aufruf von '" + Name + "' ohne Parameter.");
    else
        Shown = ParameterText(*File, Count);
    if (Internal && CarryOutInternally())
        return Return(Count);
    if (Output)
        WriteOutput();
    if (HasParameterList && Count > 0)
        Show("API-Aufruf von '" + Name + "' mit den Parametern:\r\n" + Shown);
    File->Reset();
    if (File->Exists("&" + Name))
        AskForReturnValue();
    return Return(Count);
}

// ---- The simulator's own implementations ----

// Carries out the functions whose result follows from memory alone, shows the
// call with its result, and sets EAX; false for a function it does not know.
bool TApiCall::CarryOutInternally() {
    std::uint32_t Result = 0;
    std::string Extra;
    if (Name == "wsprintfA") {
        std::string Arguments;
        const std::string Formatted = Format(Parameter(1), 2, Arguments);
        Result = M.WriteMemory(Parameter(0), TextBytes(Formatted + '\0')) ? static_cast<std::uint32_t>(Formatted.size()) : 0;
        Extra = Arguments + "\r\nlpOut <- " + SourceLiteral(Formatted) + "\r\n";
    } else if (Name == "lstrlenA") {
        Result = static_cast<std::uint32_t>(Text(Parameter(0)).size());
    } else if (Name == "lstrcpyA" || Name == "lstrcatA") {
        const std::string Copied = (Name == "lstrcatA" ? Text(Parameter(0)) : "") + Text(Parameter(1));
        Result = M.WriteMemory(Parameter(0), TextBytes(Copied + '\0')) ? Parameter(0) : 0;
        Extra = "\r\nlpString1 <- " + SourceLiteral(Copied) + "\r\n";
    } else if (Name == "lstrcmpA") {
        Result = static_cast<std::uint32_t>(CompareLikeWindows(Text(Parameter(0)), Text(Parameter(1))));
    } else if (Name == "GetStdHandle") {
        const auto Which = static_cast<std::int32_t>(Parameter(0));
        Result = Which == -10 ? StandardInput : Which == -11 ? StandardOutput : Which == -12 ? StandardError : 0xFFFFFFFF;
    } else {
        return false;
    }
    M.Registers[Reg::EAX] = Result;
    Show("API-Aufruf von '" + Name + "' mit den Parametern:\r\n" + Shown + Extra + "\r\nEAX = " +
         std::to_string(static_cast<std::int32_t>(Result)));
    return true;
}

// wsprintfA's conversions: %d %i %u %x %X %c %s %%, with the flags - and 0, a
// width, and the size letters l and h, which change nothing for 32-bit values.
std::string TApiCall::Format(std::uint32_t FormatAddress, std::size_t FirstArgument, std::string& Arguments) const {
    const std::string Pattern = Text(FormatAddress);
    std::string Out;
    std::size_t Next = FirstArgument;
    for (std::size_t At = 0; At < Pattern.size() && Out.size() < MaxFormattedLength; ++At) {
        if (Pattern[At] != '%' || At + 1 >= Pattern.size()) {
            Out += Pattern[At];
            continue;
        }
        const std::size_t Start = At++;
        bool Left = false, Zeros = false;
        for (; At < Pattern.size() && (Pattern[At] == '-' || Pattern[At] == '0'); ++At)
            (Pattern[At] == '-' ? Left : Zeros) = true;
        std::size_t Width = 0;
        for (; At < Pattern.size() && Pattern[At] >= '0' && Pattern[At] <= '9'; ++At)
            Width = std::min<std::size_t>(Width * 10 + (Pattern[At] - '0'), MaxFormattedLength);
        while (At < Pattern.size() && (Pattern[At] == 'l' || Pattern[At] == 'h'))
            ++At;
        if (At >= Pattern.size())
            break;
        const char Conversion = Pattern[At];
        std::string Piece;
        if (Conversion == '%') {
            Out += '%';
            continue;
        }
        const std::uint32_t Value = Parameter(Next);
        std::string Shown = std::to_string(Value);
        switch (Conversion) {
        case 'd':
        case 'i':
            Piece = std::to_string(static_cast<std::int32_t>(Value));
            Shown = Piece;
            break;
        case 'u':
            Piece = std::to_string(Value);
            break;
        case 'x':
        case 'X': {
            char Buffer[16];
            std::snprintf(Buffer, sizeof Buffer, Conversion == 'x' ? "%x" : "%X", Value);
            Piece = Buffer;
            break;
        }
        case 'c':
            Piece = std::string(1, static_cast<char>(Value));
            break;
        case 's':
            Piece = M.Native->ReadText(Value).value_or("");
            Shown = M.Native->ReadText(Value) ? "PTR\r\n" + SourceLiteral(Piece) : "MEM " + HexDigits(Value, 8);
            break;
        default:
            // Not a conversion: the text stands as written, and no argument is used.
            Out += Pattern.substr(Start, At - Start + 1);
            continue;
        }
        Arguments += "\r\n" + Pattern.substr(Start, At - Start + 1) + " = " + Shown + "\r\n";
        ++Next;
        if (Piece.size() < Width) {
            const bool Pad0 = Zeros && !Left && Conversion != 's' && Conversion != 'c';
            const std::string Padding(Width - Piece.size(), Pad0 ? '0' : ' ');
            if (Left)
                Piece += Padding;
            else if (Pad0 && !Piece.empty() && Piece[0] == '-')
                Piece = "-" + Padding + Piece.substr(1);
            else
                Piece = Padding + Piece;
        }
        Out += Piece;
    }
    return Out.substr(0, MaxFormattedLength);
}

// WriteFile and WriteConsoleA (handle, buffer, count, out count): the text
// goes to the output sink when the handle is the standard output or error.
void TApiCall::WriteOutput() {
    const std::uint32_t Handle = Parameter(0);
    const std::uint32_t Count = Parameter(2);
    const auto Bytes = M.ReadMemory(Parameter(1), Count);
    if (Bytes && (Handle == StandardOutput || Handle == StandardError) && M.OutputSink)
        M.OutputSink(std::string(Bytes->begin(), Bytes->end()));
    if (Bytes && Parameter(3) != 0)
        M.WriteMemory(Parameter(3), LittleEndian32(Count));
}

// ReadFile and ReadConsoleA on the standard input (handle, buffer, count, out
// count): the user types a line, which arrives with CR LF as the console
// gives it, cut to the count; Cancel is the end of the input.
void TApiCall::ReadInput() {
    const std::optional<std::string> Line = M.FDialogs.InputQuery("Eingabe", "Eingabe:", "");
    std::string Bytes = Line ? Utf8ToWindows1252(*Line).value_or(*Line) + "\r\n" : "";
    Bytes = Bytes.substr(0, Parameter(2));
    const bool Written = M.WriteMemory(Parameter(1), TextBytes(Bytes));
    if (Parameter(3) != 0)
        M.WriteMemory(Parameter(3), LittleEndian32(Written ? static_cast<std::uint32_t>(Bytes.size()) : 0));
    M.Registers[Reg::EAX] = Written || Bytes.empty() ? 1 : 0;
}
