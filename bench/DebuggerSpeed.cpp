// Debugger benchmark: a loop of 10,000,000 statements run to a breakpoint in
// the simulation window (offscreen), against the simulator running the same
// statements on its own in the same process. Prints both rates, their ratio
// and the goal (the window at no less than 90 % of the simulator's speed).
//   build/debugger_bench [STATEMENTS]
#include "assembler/Assembler.h"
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
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Line 5 holds the breakpoint behind the loop.
std::vector<std::string> LoopProgram(long Statements) {
    return {".CODE",
            "        mov ecx, " + std::to_string(Statements / 2),
            "@l:",
            "        add eax, ecx",
            "        loop @l",
            "        nop"};
}
constexpr int BreakpointLine = 5;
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

// Statements per second of the simulator alone, running to the breakpoint.
double EngineRate(const std::vector<std::string>& Source, long Statements) {
    TAssemblyResult Result = TAssembler().Assemble(Source, "bench.omb");
    TSilentDialogs Dialogs;
    TDebugger Machine(Dialogs);
    Machine.LoadProgram(Result.Program);
    for (const TPlacedStatement& Statement : Machine.Statements())
        if (Statement.Line == BreakpointLine)
            Machine.SetBreakpoint(Statement.Address, true);
    QElapsedTimer Clock;
    Clock.start();
    const TStop Stop = Machine.Run();
    const double Seconds = Clock.nsecsElapsed() / 1e9;
    return Stop.Reason == TStopReason::Breakpoint ? Statements / Seconds : 0;
}

// Statements per second of a run to the breakpoint in the simulation window, Fortsetzen to the stop.
double WindowRate(const std::vector<std::string>& Source, long Statements) {
    QTemporaryDir Folder;
    const QString FileName = QDir(Folder.path()).filePath(QStringLiteral("bench.omb"));
    QFile File(FileName);
    File.open(QIODevice::WriteOnly);
    for (const std::string& Line : Source)
        File.write((Line + "\n").c_str());
    File.close();
    TSilentDialogs Dialogs;
    TMainFrame Main(Dialogs, TPlatform{});
    Main.show();
    TEditorWindow* Editor = Main.OpenEditor(FileName);
    Editor->ToggleBreakpoint(BreakpointLine);
    // Step assembles on a worker thread; the simulation window opens once the result is shown.
    QEventLoop Assembled;
    QObject::connect(&Main, &TMainFrame::AssemblyShown, &Assembled, &QEventLoop::quit);
    Main.Step->trigger();
    Assembled.exec();
    TSimulationWindow* Window = Main.SimulationWindow();
    if (!Window)
        return 0;
    QElapsedTimer Clock;
    Clock.start();
    Main.Continue->trigger();
    while (Window->IsRunning())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double Seconds = Clock.nsecsElapsed() / 1e9;
    return Editor->Memo->ExecutionLine() == BreakpointLine ? Statements / Seconds : 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication Application(argc, argv);
    const long Statements = argc > 1 ? std::atol(argv[1]) : 10000000;
    const std::vector<std::string> Source = LoopProgram(Statements);
    // The first statement (mov ecx, N / 2) and the loop run before the breakpoint.
    const long Executed = 1 + Statements;
    // The best of three runs each: the machine is shared, and a slow run measures the others' load.
    const auto Best = [&](double (*Rate)(const std::vector<std::string>&, long)) {
        double Fastest = 0;
        for (int Run = 0; Run < 3; ++Run)
            Fastest = std::max(Fastest, Rate(Source, Executed));
        return Fastest;
    };
    const double Engine = Best(EngineRate);
    const double Window = Best(WindowRate);
    std::printf("Anweisungen bis zum Haltepunkt: %ld\n", Executed);
    std::printf("Simulator allein:     %14.0f Anweisungen/s\n", Engine);
    std::printf("Simulationsfenster:   %14.0f Anweisungen/s\n", Window);
    std::printf("Anteil des Fensters:  %.1f %%  (Ziel: mindestens %.0f %%)\n",
                Engine > 0 ? 100.0 * Window / Engine : 0.0, 100.0 * WindowShareGoal);
    return Engine > 0 && Window > 0 ? 0 : 1;
}
