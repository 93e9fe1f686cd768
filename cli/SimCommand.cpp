// ombrixc sim [--trace] [--weiter] [--max-steps N] FILE: assembles FILE and
// simulates it in the terminal. Message boxes go to standard output, input
// boxes read a line from standard input, the program's console output goes
// to standard output; the exit status is the argument of ExitProcess, or 2
// when the program faults or does not stop.
#include "cli/Commands.h"
#include "simulator/AsmDebug.h"

#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <iostream>

namespace {

constexpr std::uint64_t DefaultMaxSteps = 100'000'000;
constexpr int FaultStatus = 2;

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

// The machine a signal asks to stop; the handler only sets its flag.
std::atomic<TDebugger*> Interrupted{nullptr};
volatile std::sig_atomic_t SignalSeen = 0;

void OnSignal(int) {
    SignalSeen = 1;
    if (TDebugger* Machine = Interrupted.load())
        Machine->RequestPause();
}

struct TSignalGuard {
    explicit TSignalGuard(TDebugger& Machine) {
        Interrupted = &Machine;
        // Without SA_RESTART a signal also ends a wait for input.
        struct sigaction Action {};
        Action.sa_handler = OnSignal;
        sigaction(SIGINT, &Action, nullptr);
        sigaction(SIGTERM, &Action, nullptr);
    }
    ~TSignalGuard() {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        Interrupted = nullptr;
    }
};

// The statement's line and its bytes as the code tree shows them, then the registers.
void PrintTraceLine(const TCodeEntry& Entry, const TDebugger& Machine) {
    static const char* const Names[] = {"EAX", "ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI"};
    std::cout << Entry.Line + 1 << ": " << BytesToHex(Entry.WithoutAddressField());
    char Field[24];
    for (int Number = 0; Number < 8; ++Number) {
        std::snprintf(Field, sizeof Field, " %s=%08X", Names[Number], Machine.Registers[Number]);
        std::cout << Field;
    }
    std::snprintf(Field, sizeof Field, " EFL=%08X", Machine.Flags);
    std::cout << Field << '\n';
}

struct TSimOptions {
    bool Trace = false;
    bool GoOn = false; // --weiter
    std::uint64_t MaxSteps = DefaultMaxSteps;
};

class TSimulation {
public:
    TSimulation(const std::string& FileName, const TAssemblyResult& Result, const TSimOptions& Options)
        : FileName(FileName), Program(Result.Program), Options(Options), Machine(Dialogs) {
        Machine.LoadProgram(Result.Program);
        Machine.OutputSink = [](const std::string& Text) { std::cout << Text << std::flush; };
    }

    int Run() {
        const TSignalGuard Guard(Machine);
        std::uint64_t Left = Options.MaxSteps;
        for (;;) {
            if (SignalSeen) {
                Report("Die Simulation wurde abgebrochen.");
                return FaultStatus;
            }
            TRunLimits Limits;
            Limits.Steps = Left;
            const TStop Stop = Options.Trace ? TraceStep() : Machine.Run(Limits);
            if (Options.Trace && Stop.Reason == TStopReason::Stepped && --Left > 0 && !SignalSeen)
                continue;
            switch (Stop.Reason) {
            case TStopReason::Ended:
                return static_cast<int>(Machine.ExitCode().value_or(0));
            case TStopReason::Fault:
                Report(Stop.Message);
                if (!Options.GoOn)
                    return FaultStatus;
                Machine.SkipFaultingStatement();
                break;
            case TStopReason::Paused:
                Report("Die Simulation wurde abgebrochen.");
                return FaultStatus;
            case TStopReason::Budget:
            case TStopReason::Stepped:
                if (SignalSeen) {
                    Report("Die Simulation wurde abgebrochen.");
                    return FaultStatus;
                }
                Report("Die Simulation hat die Grenze von " + std::to_string(Options.MaxSteps) +
                       " Schritten erreicht (--max-steps).");
                return FaultStatus;
            default:
                break;
            }
        }
    }

private:
    TStop TraceStep() {
        const int Index = Machine.CurrentStatement();
        const TStop Stop = Machine.Step();
        if (Index > 0 && Stop.Reason != TStopReason::Fault)
            PrintTraceLine(Program.Code()[TAssembledProgram::CodeIndex(static_cast<std::size_t>(Index))], Machine);
        return Stop;
    }

    // FILE:LINE: message, the line of the statement at EIP.
    void Report(const std::string& Message) {
        const int Index = Machine.CurrentStatement();
        std::cout << std::flush;
        std::cerr << FileName;
        if (Index >= 0)
            std::cerr << ':' << Machine.Statements()[Index].Line + 1;
        std::cerr << ": " << Message << std::endl;
    }

    const std::string FileName;
    const TAssembledProgram& Program;
    const TSimOptions Options;
    TTerminalDialogs Dialogs;
    TDebugger Machine;
};

// Takes "--max-steps N" (or "--max-steps=N") out of Arguments.
std::uint64_t TakeMaxSteps(std::vector<std::string>& Arguments) {
    std::uint64_t Steps = DefaultMaxSteps;
    for (auto Argument = Arguments.begin(); Argument != Arguments.end(); ++Argument) {
        std::string Value;
        if (*Argument == "--max-steps") {
            if (Argument + 1 == Arguments.end())
                throw EUsageError("--max-steps erwartet eine Zahl.");
            Value = *(Argument + 1);
            Arguments.erase(Argument, Argument + 2);
        } else if (Argument->starts_with("--max-steps=")) {
            Value = Argument->substr(12);
            Arguments.erase(Argument);
        } else {
            continue;
        }
        const auto [End, Error] = std::from_chars(Value.data(), Value.data() + Value.size(), Steps);
        if (Error != std::errc() || End != Value.data() + Value.size() || Steps == 0)
            throw EUsageError("--max-steps erwartet eine Zahl größer als 0, nicht '" + Value + "'.");
        return Steps;
    }
    return Steps;
}

int RunSim(const std::vector<std::string>& Given) {
    std::vector<std::string> Arguments = Given;
    TSimOptions Options;
    Options.MaxSteps = TakeMaxSteps(Arguments);
    const TFileArguments Parsed = ParseFileArguments(Arguments, {"--trace", "--weiter"});
    Options.Trace = Parsed.Has("--trace");
    Options.GoOn = Parsed.Has("--weiter");
    TAssemblyResult Result = AssembleSourceFile(Parsed.FileName);
    if (PrintAssemblyErrors(Parsed.FileName, Result, std::cerr))
        return 1;
    return TSimulation(Parsed.FileName, Result, Options).Run();
}

const bool Registered = RegisterCommand(
    "sim", {"sim [--trace] [--weiter] [--max-steps N] DATEI",
            "assembliert DATEI und simuliert das Programm im Terminal; Meldungen und die Ausgabe des Programms "
            "erscheinen auf der Standardausgabe, Rückgabewerte und Eingaben werden von der Standardeingabe "
            "gelesen. Status: das Argument von ExitProcess, 0 am Programmende, 1 bei Assemblerfehlern, 2 wenn "
            "das Programm einen Fehler auslöst (DATEI:ZEILE: Meldung auf der Standardfehlerausgabe), die "
            "Schrittgrenze erreicht (--max-steps, Vorgabe 100000000) oder durch SIGINT/SIGTERM abgebrochen wird. "
            "--weiter setzt nach einem Fehler mit der nächsten Anweisung fort; --trace zeigt jede ausgeführte "
            "Anweisung mit den Registern danach",
            RunSim});

} // namespace
