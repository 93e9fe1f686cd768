// Debugger benchmark, the simulation window offscreen:
// - a loop of 10,000,000 statements run to a breakpoint in the window (the
//   checks on, as users run it), against the simulator running the same
//   statements on its own in the same process, once on an empty stack and once
//   above 250,000 stack entries (goal: the window at no less than 90 % of the
//   simulator's speed); the two are measured in turns, best of five each, so
//   that the load of the shared machine weighs on both alike, and the share is
//   also the median of the five turns' shares;
// - the checks' cost: a session run as `ombrixc sim` runs it, with the checks
//   and without, against the simulator alone, on the same loop and on a loop
//   that calls a procedure with a stack frame and a local variable;
// - the longest time the window's event loop waits during such a run, which is
//   how long Anhalten (F6) can take to answer (goal: 100 ms);
// - F8 to repaint with the Stack page shown, in a program of 1,000 lines on a
//   stack of 1,000 and of 250,000 entries, more than the list shows (goal:
//   20 ms, the same for both).
//   build/debugger_bench [STATEMENTS]
#include "assembler/Assembler.h"
#include "debugger/DebugSession.h"
#include "ide/CodeEdit.h"
#include "ide/Dialogs.h"
#include "ide/EditorWindow.h"
#include "ide/MainFrame.h"
#include "ide/ResultsWindow.h"
#include "ide/SimulationWindow.h"
#include "simulator/AsmDebug.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <sched.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Pushes Depth stack entries, then runs a loop of about Statements statements from line 4 to the breakpoint
// behind it.
std::vector<std::string> LoopProgram(long Depth, long Statements) {
    return {".CODE",
            "        mov ecx, " + std::to_string(Depth),
            "@p:     push ecx",
            "        loop @p",
            "        mov ecx, " + std::to_string(Statements / 2),
            "@l:",
            "        add eax, ecx",
            "        loop @l",
            "        nop"};
}
constexpr int LoopStartLine = 4;
constexpr int BreakpointLine = 8;

// The same shape (the loop from line 4 to the breakpoint in line 8), each turn a call of a procedure that
// saves a register, sets up a frame and writes and reads a local variable: 14 statements per turn.
std::vector<std::string> CallingProgram(long Statements) {
    return {".CODE",
            "        mov ecx, 1",
            "@p:     push ecx",
            "        loop @p",
            "        mov ecx, " + std::to_string(Statements / 13),
            "@l:",
            "        call @f",
            "        loop @l",
            "        nop",
            "@f:     push ebp",
            "        mov ebp, esp",
            "        sub esp, 4",
            "        push ebx",
            "        mov [ebp-4], ecx",
            "        mov ebx, [ebp-4]",
            "        add eax, ebx",
            "        pop ebx",
            "        mov esp, ebp",
            "        pop ebp",
            "        ret"};
}

// Pushes Depth stack entries and stops at the breakpoint in line 4; then 1,000 lines that keep the stack as
// deep as it is.
std::vector<std::string> SteppedProgram(long Depth) {
    std::vector<std::string> Lines = {".CODE", "        mov ecx, " + std::to_string(Depth),
                                      "@p:     push ecx", "        loop @p"};
    while (Lines.size() < 1000) {
        Lines.push_back("        push eax");
        Lines.push_back("        pop eax");
    }
    return Lines;
}
constexpr int SteppedBreakpointLine = 4;
constexpr int SteppedSteps = 60;
// The least time a user takes to press the next key after the window has shown a stop.
constexpr int UserPauseMs = 100;
constexpr double StepGoalMs = 20;
constexpr double PauseGoalMs = 100;
// A run in the window may cost at most a tenth more than the simulator's own run.
constexpr double WindowShareGoal = 0.9;

class TSilentDialogs final : public IDialogs {
public:
    void ShowMessage(const std::string& Text) override {
        std::fprintf(stderr, "Meldung: %s\n", Text.c_str());
    }
    std::optional<std::string> InputQuery(const std::string&, const std::string&,
                                          const std::string&) override {
        return std::nullopt;
    }
    TAnswer Confirm(const QString&, bool) override { return TAnswer::No; }
    QStringList OpenFileNames() override { return {}; }
    std::optional<QString> SaveFileName(const QString&) override { return std::nullopt; }
    void ShowModal(QDialog&) override {}
};

// Statements per second of the simulator alone, running from the end of the pushes to the breakpoint.
double EngineRate(const std::vector<std::string>& Source, long Statements) {
    const TAssemblyResult Result = TAssembler().Assemble(Source, "bench.omb");
    TSilentDialogs Dialogs;
    TDebugger Machine(Dialogs);
    Machine.LoadProgram(Result.Program);
    const auto StopAt = [&Machine](int Line, bool Set) {
        for (const TPlacedStatement& Statement : Machine.Statements())
            if (Statement.Line == Line)
                Machine.SetBreakpoint(Statement.Address, Set);
    };
    StopAt(LoopStartLine, true);
    Machine.Run();
    StopAt(LoopStartLine, false);
    StopAt(BreakpointLine, true);
    QElapsedTimer Clock;
    Clock.start();
    const TStop Stop = Machine.Run();
    const double Seconds = Clock.nsecsElapsed() / 1e9;
    return Stop.Reason == TStopReason::Breakpoint ? Statements / Seconds : 0;
}

// Statements per second of a session as `ombrixc sim` runs it (no journal, no stops at API calls), with
// the checks or without, from the end of the pushes to the breakpoint.
double SessionRate(const std::vector<std::string>& Source, long Statements, bool Checks) {
    TAssemblyResult Result = TAssembler().Assemble(Source, "bench.omb");
    TSilentDialogs Dialogs;
    TSessionOptions Options;
    Options.StopAtApiCalls = false;
    Options.KeepJournal = false;
    if (!Checks)
        Options.Checks.clear();
    TDebugSession Session(Dialogs, std::move(Result.Program), "bench.omb", Options);
    const auto RunTo = [&Session](int Line) {
        Session.SetBreakpointLines({Line});
        Session.Start(TRunMode::Continue);
        return Session.Resume(0);
    };
    RunTo(LoopStartLine);
    QElapsedTimer Clock;
    Clock.start();
    const TStop Stop = RunTo(BreakpointLine);
    const double Seconds = Clock.nsecsElapsed() / 1e9;
    return Stop.Reason == TStopReason::Breakpoint ? Statements / Seconds : 0;
}

// The frame with the program open in an editor (breakpoint on Line) and its simulation started.
class TSimulatedProgram {
public:
    TSimulatedProgram(const std::vector<std::string>& Source, int Line) : Main(Dialogs, TPlatform{}) {
        const QString FileName = QDir(Folder.path()).filePath(QStringLiteral("bench.omb"));
        QFile File(FileName);
        File.open(QIODevice::WriteOnly);
        for (const std::string& Text : Source)
            File.write((Text + "\n").c_str());
        File.close();
        Main.resize(1600, 1000);
        Main.show();
        Editor = Main.OpenEditor(FileName);
        Editor->ToggleBreakpoint(Line);
        // Step assembles on a worker thread; the simulation window opens once the result is shown.
        QEventLoop Assembled;
        QObject::connect(&Main, &TMainFrame::AssemblyShown, &Assembled, &QEventLoop::quit);
        Main.Step->trigger();
        Assembled.exec();
        Window = Main.SimulationWindow();
    }

    // Lets the window show the last stop, as it has done before a user presses a key again: item views
    // lay out and repaint on timers, so a single pass of the event loop would leave the repaint of a
    // deep stack to the next run.
    static void Settle() {
        QEventLoop Pause;
        QTimer::singleShot(UserPauseMs, &Pause, &QEventLoop::quit);
        Pause.exec();
    }

    // Runs to the breakpoint; the seconds it took and the longest wait of the event loop meanwhile.
    std::pair<double, double> Continue() {
        QElapsedTimer Clock, Turn;
        double LongestTurn = 0;
        Clock.start();
        Main.Continue->trigger();
        while (Window->IsRunning()) {
            Turn.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            LongestTurn = std::max(LongestTurn, Turn.nsecsElapsed() / 1e6);
        }
        return {Clock.nsecsElapsed() / 1e9, LongestTurn};
    }

    QTemporaryDir Folder;
    TSilentDialogs Dialogs;
    TMainFrame Main;
    TEditorWindow* Editor = nullptr;
    TSimulationWindow* Window = nullptr;
};

struct TWindowRun {
    double Rate = 0;        // statements per second
    double LongestTurn = 0; // milliseconds
};

// A run to the breakpoint in the simulation window (Fortsetzen to the stop) above Depth stack entries: its
// statements per second, counted from the stop behind the pushes.
TWindowRun WindowRun(long Depth, long Statements) {
    TSimulatedProgram Program(LoopProgram(Depth, Statements), LoopStartLine);
    if (!Program.Window)
        return {};
    Program.Continue();
    Program.Editor->ToggleBreakpoint(LoopStartLine);
    Program.Editor->ToggleBreakpoint(BreakpointLine);
    Program.Settle();
    const auto [Seconds, LongestTurn] = Program.Continue();
    if (Program.Editor->Memo->ExecutionLine() != BreakpointLine)
        return {};
    return {Statements / Seconds, LongestTurn};
}

double Median(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

// Milliseconds from F8 to the repainted window, the median of a series of steps with the Stack page shown.
double StepLatency(long Depth) {
    TSimulatedProgram Program(SteppedProgram(Depth), SteppedBreakpointLine);
    if (!Program.Window)
        return 0;
    Program.Continue();
    Program.Window->Pages->setCurrentWidget(Program.Window->StackList);
    QCoreApplication::processEvents();
    std::vector<double> Latencies;
    for (int Step = 0; Step < SteppedSteps; ++Step) {
        QElapsedTimer Clock;
        Clock.start();
        Program.Main.Step->trigger();
        Program.Window->repaint();
        QCoreApplication::processEvents();
        Latencies.push_back(Clock.nsecsElapsed() / 1e6);
    }
    return Median(std::move(Latencies));
}

// Measured in turns, each the best of Rounds. The window's share is also given as the median of the
// rounds' shares, each round's window run against the simulator's run just before it: the host's
// processors change speed from one second to the next, and a round's two runs see the same speed.
constexpr int Rounds = 5;

std::string Share(double Part, double Whole) {
    char Text[32];
    std::snprintf(Text, sizeof Text, "%.1f %%", Whole > 0 ? 100.0 * Part / Whole : 0.0);
    return Text;
}

// Keeps the benchmark on the processor it started on. On a shared virtual machine a thread that the
// scheduler moves between processors runs the same loop up to half as fast in some turns, which would
// measure the moves instead of the window's cost; pinned, the simulator alone and the window run alike.
void StayOnThisProcessor() {
    cpu_set_t Processors;
    CPU_ZERO(&Processors);
    CPU_SET(sched_getcpu(), &Processors);
    sched_setaffinity(0, sizeof Processors, &Processors);
}

} // namespace

int main(int argc, char** argv) {
    StayOnThisProcessor();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication Application(argc, argv);
    const long Statements = argc > 1 ? std::atol(argv[1]) : 10000000;
    constexpr long DeepStack = 250000;
    // The loop's first statement (mov ecx, N / 2) and the loop run before the breakpoint.
    const long Executed = 1 + Statements;
    bool Measured = true;
    for (const long Depth : {1L, DeepStack}) {
        const std::vector<std::string> Source = LoopProgram(Depth, Statements);
        double Engine = 0, Window = 0, LongestTurn = 0;
        std::vector<double> Shares;
        for (int Round = 0; Round < Rounds; ++Round) {
            const double EngineNow = EngineRate(Source, Executed);
            const TWindowRun InWindow = WindowRun(Depth, Executed);
            Engine = std::max(Engine, EngineNow);
            Window = std::max(Window, InWindow.Rate);
            Shares.push_back(EngineNow > 0 ? InWindow.Rate / EngineNow : 0);
            LongestTurn = std::max(LongestTurn, InWindow.LongestTurn);
        }
        std::printf("Stack mit %ld Einträgen, %ld Anweisungen bis zum Haltepunkt:\n", Depth, Executed);
        std::printf("  Simulator allein:     %14.0f Anweisungen/s\n", Engine);
        std::printf("  Simulationsfenster:   %14.0f Anweisungen/s\n", Window);
        std::printf("  Anteil des Fensters:  %s, Median der Runden %s  (Ziel: mindestens %.0f %%)\n",
                    Share(Window, Engine).c_str(), Share(Median(Shares), 1).c_str(), 100.0 * WindowShareGoal);
        std::printf(
            "  längste Wartezeit der Ereignisschleife (Anhalten, F6): %.1f ms  (Ziel: höchstens %.0f ms)\n",
            LongestTurn, PauseGoalMs);
        Measured = Measured && Engine > 0 && Window > 0;
    }
    struct TChecked {
        const char* Name;
        std::vector<std::string> Source;
        long Executed;
    };
    const long Turns = Statements / 13;
    for (const TChecked& Program : {TChecked{"Schleife", LoopProgram(1, Statements), Executed},
                                    TChecked{"Schleife mit Prozeduraufruf", CallingProgram(Statements),
                                             1 + Turns * 13}}) {
        double Engine = 0, Checked = 0, Unchecked = 0;
        for (int Round = 0; Round < Rounds; ++Round) {
            Engine = std::max(Engine, EngineRate(Program.Source, Program.Executed));
            Checked = std::max(Checked, SessionRate(Program.Source, Program.Executed, true));
            Unchecked = std::max(Unchecked, SessionRate(Program.Source, Program.Executed, false));
        }
        std::printf("%s, %ld Anweisungen, Sitzung wie ombrixc sim:\n", Program.Name, Program.Executed);
        std::printf("  Simulator allein:     %14.0f Anweisungen/s\n", Engine);
        std::printf("  ohne Prüfungen:       %14.0f Anweisungen/s  (%s)\n", Unchecked,
                    Share(Unchecked, Engine).c_str());
        std::printf("  mit Prüfungen:        %14.0f Anweisungen/s  (%s)\n", Checked, Share(Checked, Engine).c_str());
        Measured = Measured && Engine > 0 && Checked > 0 && Unchecked > 0;
    }
    for (const long Depth : {1000L, DeepStack}) {
        const double Latency = StepLatency(Depth);
        std::printf("F8 bis zum Neuzeichnen, 1.000 Zeilen, Stack mit %ld Einträgen: %.2f ms  (Ziel: "
                    "höchstens %.0f ms)\n",
                    Depth, Latency, StepGoalMs);
        Measured = Measured && Latency > 0;
    }
    return Measured ? 0 : 1;
}
