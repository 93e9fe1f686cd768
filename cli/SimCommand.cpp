// ombrixc sim [--trace] FILE: assembles FILE and simulates it in the terminal.
// Message boxes go to standard output, input boxes read a line from standard
// input; the exit status is the argument of ExitProcess.
#include "cli/Commands.h"
#include "simulator/AsmDebug.h"

#include <cstdio>
#include <iostream>

namespace {

class TTerminalDialogs : public IUserDialogs {
public:
    void ShowMessage(const std::string& Text) override {
        std::cout << WithoutCarriageReturns(Text) << "\n\n" << std::flush;
    }

    // An empty line or the end of the input is Cancel.
    std::optional<std::string> InputQuery(const std::string&, const std::string& Prompt,
                                          const std::string&) override {
        std::cout << Prompt << '\n' << std::flush;
        std::string Line;
        if (!std::getline(std::cin, Line))
            return std::nullopt;
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        if (Line.empty())
            return std::nullopt;
        return Line;
    }

private:
    static std::string WithoutCarriageReturns(const std::string& Text) {
        std::string Result;
        for (std::size_t i = 0; i < Text.size(); ++i)
            if (!(Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n'))
                Result += Text[i];
        return Result;
    }
};

void PrintTraceLine(const TCodeStatement& Statement, const TDebugger& Machine) {
    static const char* const Names[] = {"EAX", "ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI"};
    std::cout << Statement.Line + 1 << ": " << BytesToHex(Statement.Code);
    char Field[24];
    for (int Number = 0; Number < 8; ++Number) {
        std::snprintf(Field, sizeof Field, " %s=%08X", Names[Number], Machine.Registers[Number]);
        std::cout << Field;
    }
    std::snprintf(Field, sizeof Field, " EFL=%08X", Machine.Flags);
    std::cout << Field << '\n';
}

// Steps through the code tree as the simulation window does: from statement 1
// until ExitProcess, or until the program runs past its last statement.
int Simulate(TAssemblyResult& Result, bool Trace) {
    TTerminalDialogs Dialogs;
    TDebugger Machine(Dialogs);
    Machine.LoadProgram(Result.CodeTree, Result.DataTree);
    Result.CodeTree.Reset();
    const auto Count = static_cast<std::int32_t>(Result.CodeTree.Children().size());
    for (std::int32_t Next = 1;;) {
        if (Next >= Count) {
            Dialogs.ShowMessage("Ein sehr modernes Programm.\r\nEs hat ein offenes Ende :)");
            break;
        }
        const TCodeStatement Statement = StatementAt(Result.CodeTree, Next);
        Next = Machine.Execute(Next, Statement.Code, Statement.Symbol, Statement.Target);
        if (Trace)
            PrintTraceLine(Statement, Machine);
        if (Next < 0 || Next == Count)
            break;
    }
    return static_cast<int>(Machine.ExitCode().value_or(0));
}

int RunSim(const std::vector<std::string>& Arguments) {
    const TFileArguments Parsed = ParseFileArguments(Arguments, {"--trace"});
    TAssemblyResult Result = AssembleSourceFile(Parsed.FileName);
    if (PrintAssemblyErrors(Parsed.FileName, Result, std::cerr))
        return 1;
    return Simulate(Result, Parsed.Has("--trace"));
}

const bool Registered = RegisterCommand(
    "sim", {"sim [--trace] DATEI",
            "assembliert DATEI und simuliert das Programm im Terminal; Meldungen erscheinen auf der "
            "Standardausgabe, Rückgabewerte werden von der Standardeingabe gelesen; --trace zeigt jede "
            "ausgeführte Anweisung mit den Registern danach",
            RunSim});

} // namespace
