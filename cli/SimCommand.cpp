// ombrixc sim [--trace] [--weiter] [--max-steps N] [--antworten DATEI] FILE:
// assembles FILE and simulates it in the terminal. Standard output carries
// only what the program writes, so that it can be compared with what a
// grader expects; message boxes, questions and reports go to standard error;
// answers are lines of the answers file or of standard input. The exit status
// is the argument of ExitProcess, or 2 when the program faults, needs an
// answer that is not there or does not stop.
#include "cli/Commands.h"
#include "debugger/DebugSession.h"
#include "simulator/ReturnValue.h"

#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>

namespace {

constexpr std::uint64_t DefaultMaxSteps = 100'000'000;
constexpr int FaultStatus = 2;

// An input box found no answer left: the simulation cannot go on.
class ENoAnswer : public std::exception {};

class TTerminalDialogs : public IUserDialogs {
public:
    explicit TTerminalDialogs(std::istream& Answers) : Answers(Answers) {}

    void ShowMessage(const std::string& Text) override {
        std::cout << std::flush;
        std::cerr << WithoutCarriageReturns(Text) << "\n\n" << std::flush;
    }

    // A return value that is no number is refused with the reason, and the
    // next answer is taken, as the desktop program asks again.
    std::optional<std::string> InputQuery(const std::string& Caption, const std::string& Prompt,
                                          const std::string&) override {
        for (;;) {
            std::cout << std::flush;
            std::cerr << Prompt << '\n' << std::flush;
            const std::optional<std::string> Answer = NextAnswer();
            if (!Answer || Caption != ReturnValueCaption)
                return Answer;
            const auto Value = ParseReturnValue(*Answer);
            if (const auto* Number = std::get_if<std::uint32_t>(&Value))
                return ReturnValueLiteral(*Number);
            std::cerr << std::get<std::string>(Value) << '\n';
        }
    }

private:
    // The next line; an empty line is Cancel.
    std::optional<std::string> NextAnswer() {
        std::string Line;
        if (!std::getline(Answers, Line))
            throw ENoAnswer();
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        if (Line.empty())
            return std::nullopt;
        return Line;
    }

    static std::string WithoutCarriageReturns(const std::string& Text) {
        std::string Result;
        for (std::size_t i = 0; i < Text.size(); ++i)
            if (!(Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n'))
                Result += Text[i];
        return Result;
    }

    std::istream& Answers;
};

// The session a signal asks to stop; the handler only sets its flag.
std::atomic<TDebugSession*> Interrupted{nullptr};
volatile std::sig_atomic_t SignalSeen = 0;

void OnSignal(int) {
    SignalSeen = 1;
    if (TDebugSession* Session = Interrupted.load())
        Session->RequestPause();
}

struct TSignalGuard {
    explicit TSignalGuard(TDebugSession& Session) {
        Interrupted = &Session;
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

// One line on standard error, written at once: the statement's line and its
// bytes as the code tree shows them, then the registers.
void PrintTraceLine(const TCodeEntry& Entry, const TDebugger& Machine) {
    static const char* const Names[] = {"EAX", "ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI"};
    std::string Line = std::to_string(Entry.Line + 1) + ": " + BytesToHex(Entry.WithoutAddressField());
    char Field[24];
    for (int Number = 0; Number < 8; ++Number) {
        std::snprintf(Field, sizeof Field, " %s=%08X", Names[Number], Machine.Registers[Number]);
        Line += Field;
    }
    std::snprintf(Field, sizeof Field, " EFL=%08X\n", Machine.Flags);
    Line += Field;
    std::cout << std::flush;
    std::cerr << Line;
}

struct TSimOptions {
    bool Trace = false;
    bool GoOn = false; // --weiter
    bool Warnings = true; // not --keine-warnungen
    std::uint64_t MaxSteps = DefaultMaxSteps;
};

class TSimulation {
public:
    TSimulation(const std::string& FileName, TAssemblyResult& Result, const TSimOptions& Options,
                std::istream& Answers)
        : Options(Options), Dialogs(Answers),
          Session(Dialogs, std::move(Result.Program), FileName, SessionOptions(Options)) {
        Session.Events.OutputAdded = [](const std::string& Text) { std::cout << Text << std::flush; };
        Session.Events.Warning = [this](const TRunWarning& Warning) {
            std::cout << std::flush;
            std::cerr << Session.FileName() + ':' + std::to_string(Warning.Line + 1) + ": Warnung: " + Warning.Text + "\n"
                      << std::flush;
        };
    }

    int Run() {
        try {
            return RunToTheEnd();
        } catch (const ENoAnswer&) {
            // A signal also ends the wait for an answer.
            const int Caller = Session.Machine().CallingStatement();
            const TCodeEntry* Call = EntryOf(Caller);
            const std::string Name = Call && Call->Address ? Call->Address->Symbol : std::string();
            Report(Caller, SignalSeen ? "Die Simulation wurde abgebrochen."
                                      : "Keine Antwort für den Aufruf von " + Name + ".");
            return FaultStatus;
        }
    }

private:
    // No API stops and no journal in the terminal; the checks unless they are switched off.
    static TSessionOptions SessionOptions(const TSimOptions& Options) {
        TSessionOptions Session;
        Session.StopAtApiCalls = false;
        Session.KeepJournal = false;
        if (!Options.Warnings)
            Session.Checks.clear();
        return Session;
    }

    int RunToTheEnd() {
        const TSignalGuard Guard(Session);
        std::uint64_t Left = Options.MaxSteps;
        bool Faulted = false;
        for (;;) {
            if (SignalSeen)
                return Stopped("Die Simulation wurde abgebrochen.");
            const TStop Stop = Options.Trace ? TraceStep() : RunOn(Left);
            if (Options.Trace && Stop.Reason == TStopReason::Stepped && --Left > 0 && !SignalSeen)
                continue;
            switch (Stop.Reason) {
            case TStopReason::Ended:
                return Faulted ? FaultStatus : static_cast<int>(Session.Machine().ExitCode().value_or(0));
            case TStopReason::Fault:
                if (!Options.GoOn)
                    return Stopped(Stop.Message);
                Report(Session.CurrentStatement(), Stop.Message);
                Faulted = true;
                // The next step or run goes on behind the faulting statement; a traced one is not a step.
                if (Options.Trace)
                    Session.Step();
                break;
            case TStopReason::Paused:
                return Stopped("Die Simulation wurde abgebrochen.");
            case TStopReason::Budget:
            case TStopReason::Stepped:
                if (SignalSeen)
                    return Stopped("Die Simulation wurde abgebrochen.");
                return Stopped("Die Simulation hat die Grenze von " + std::to_string(Options.MaxSteps) +
                               " Schritten erreicht (--max-steps).");
            default:
                break;
            }
        }
    }

    TStop RunOn(std::uint64_t Steps) {
        Session.Start(TRunMode::Continue);
        return Session.Resume(Steps);
    }

    TStop TraceStep() {
        // At the end of the code the step only ends the program: there is no statement to show.
        const int Index = Session.HasEnded() ? -1 : Session.CurrentStatement();
        const TStop Stop = Session.Step();
        if (const TCodeEntry* Entry = EntryOf(Index); Entry && Stop.Reason != TStopReason::Fault)
            PrintTraceLine(*Entry, Session.Machine());
        return Stop;
    }

    // The code entry of a statement index; none for the ".CODE" line and for -1.
    const TCodeEntry* EntryOf(int Index) const {
        if (Index <= 0)
            return nullptr;
        return &Session.Program().Code()[TAssembledProgram::CodeIndex(static_cast<std::size_t>(Index))];
    }

    // Reports why the simulation stops at the current statement.
    int Stopped(const std::string& Message) {
        Report(Session.CurrentStatement(), Message);
        return FaultStatus;
    }

    // FILE:LINE: message, the line of the statement; FILE: message without one.
    void Report(int Statement, const std::string& Message) {
        std::string Line = Session.FileName();
        if (Statement >= 0)
            Line += ':' + std::to_string(Session.Machine().Statements()[Statement].Line + 1);
        std::cout << std::flush;
        std::cerr << Line + ": " + Message + "\n" << std::flush;
    }

    const TSimOptions Options;
    TTerminalDialogs Dialogs;
    TDebugSession Session;
};

std::uint64_t ParseMaxSteps(const std::string& Value) {
    std::uint64_t Steps = 0;
    const auto [End, Error] = std::from_chars(Value.data(), Value.data() + Value.size(), Steps);
    if (Error != std::errc() || End != Value.data() + Value.size() || Steps == 0)
        throw EUsageError("--max-steps erwartet eine Zahl größer als 0, nicht '" + Value + "'.");
    return Steps;
}

int RunSim(const std::vector<std::string>& Arguments) {
    const TFileArguments Parsed =
        ParseFileArguments(Arguments, {{"--trace", "--weiter", "--keine-warnungen"}, {"--max-steps", "--antworten"}});
    TSimOptions Options;
    Options.Trace = Parsed.Has("--trace");
    Options.GoOn = Parsed.Has("--weiter");
    Options.Warnings = !Parsed.Has("--keine-warnungen");
    if (const std::optional<std::string> Steps = Parsed.Value("--max-steps"))
        Options.MaxSteps = ParseMaxSteps(*Steps);
    const std::optional<std::string> AnswersFile = Parsed.Value("--antworten");
    std::ifstream Answers;
    if (AnswersFile) {
        Answers.open(*AnswersFile, std::ios::binary);
        if (!Answers)
            throw EInOutError("Die Antwortdatei '" + *AnswersFile + "' kann nicht gelesen werden.");
    }
    TAssemblyResult Result = AssembleSourceFile(Parsed);
    if (PrintAssemblyErrors(Parsed.SourceName(), Result, std::cerr))
        return 1;
    return TSimulation(Parsed.SourceName(), Result, Options, AnswersFile ? Answers : std::cin).Run();
}

const bool Registered = RegisterCommand(
    "sim", {"sim [--antworten DATEI] [--weiter] [--max-steps N] [--trace] [--keine-warnungen] [--log DATEI | --kein-log] DATEI",
            "assembliert DATEI und simuliert das Programm im Terminal.\n"
            "Standardausgabe: nur, was das Programm schreibt (WriteFile, WriteConsoleA).\n"
            "Standardfehlerausgabe: Meldungen, Fragen mit den Parametern, das Programmende, Fehler\n"
            "als DATEI:ZEILE: Meldung.\n"
            "Antworten (Rückgabewerte in EAX wie 1, -1, 0FFh, 0xFF; Eingabezeilen für ReadFile):\n"
            "eine je Zeile aus der Datei von --antworten, sonst von der Standardeingabe; eine leere\n"
            "Zeile ist Abbrechen; fehlt eine Antwort, endet die Simulation mit Status 2.\n"
            "--weiter: setzt nach einem Fehler mit der nächsten Anweisung fort (Status dann 2).\n"
            "--max-steps N: höchstens N Anweisungen (Vorgabe 100000000).\n"
            "--trace: jede ausgeführte Anweisung mit den Registern danach (Standardfehlerausgabe).\n"
            "Warnungen (DATEI:ZEILE: Warnung: Text, Standardfehlerausgabe; der Status bleibt): eine\n"
            "Prozedur ändert EBX, ESI, EDI oder EBP, ESP steht beim RET nicht auf der\n"
            "Rücksprungadresse, ECX, EDX oder die Flags werden nach einem API-Aufruf gelesen, bevor\n"
            "sie neu gesetzt sind, eine lokale Variable wird vor dem Schreiben gelesen, ein API-Aufruf\n"
            "hat ESP nicht auf 4 Bytes ausgerichtet oder zu wenige Parameter auf dem Stack.\n"
            "--keine-warnungen: schaltet diese Prüfungen ab.\n"
            "Status: das Argument von ExitProcess, 0 am Programmende, 1 bei Assemblerfehlern,\n"
            "2 bei einem Fehler des Programms, fehlender Antwort, erreichter Schrittgrenze oder\n"
            "Abbruch durch SIGINT/SIGTERM",
            RunSim});

} // namespace
