// Benchmark of the windows a learner waits for, offscreen: start-up to a
// usable frame with an editor; for programs of 1,000 and 20,000 statements
// compiled as the user does (the assembly on its worker thread), the longest
// time the window could not react while the assembly ran and the time from
// the end of the assembly to its results on screen; and the time and memory
// that showing the results costs. The reference, measured in the same run, is
// the same log shown in a QPlainTextEdit, as the results window did before its
// log view.
//   QT_QPA_PLATFORM=offscreen build/ide_bench
#include "assembler/Assembler.h"
#include "ide/Dialogs.h"
#include "ide/EditorWindow.h"
#include "ide/LogView.h"
#include "ide/MainFrame.h"
#include "ide/ResultsWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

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

// Resident memory of this process in MB.
double ResidentMegabytes() {
    std::ifstream Statm("/proc/self/statm");
    long Pages = 0, Resident = 0;
    Statm >> Pages >> Resident;
    return Resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// N statements: a label every five, a third of them jumps back and forth, the rest arithmetic.
std::vector<std::string> Program(int Statements) {
    const char* Plain[] = {"mov eax, ebx", "add ecx, 5",   "xor edx, edx", "inc esi",
                           "sub eax, 200", "cmp ecx, edx", "and ebx, 255", "dec edi"};
    const char* Jumps[] = {"jmp", "jne", "je", "jnz", "jc", "jmp"};
    const int Last = (Statements - 1) / 5;
    const auto Clamp = [Last](int Label) { return std::clamp(Label, 0, Last); };
    std::vector<std::string> Lines = {".CODE"};
    for (int I = 0; I < Statements; ++I) {
        const int Here = I / 5;
        if (I % 5 == 0)
            Lines.push_back("@L" + std::to_string(Here) + ":");
        if (I % 3 == 0) {
            const int Offsets[] = {-1, 2, -60, 60};
            Lines.push_back(std::string("    ") + Jumps[I % 6] + " @L" +
                            std::to_string(Clamp(Here + Offsets[(I / 3) % 4])));
        } else {
            Lines.push_back(std::string("    ") + Plain[I % 8]);
        }
    }
    Lines.push_back("    ret");
    return Lines;
}

QString WriteProgram(const QTemporaryDir& Folder, int Statements) {
    const QString Name = QDir(Folder.path()).filePath(QStringLiteral("bench%1.omb").arg(Statements));
    QFile File(Name);
    File.open(QIODevice::WriteOnly);
    for (const std::string& Line : Program(Statements))
        File.write((Line + "\n").c_str());
    return Name;
}

struct TShown {
    double Seconds;
    double Megabytes;
};

struct TThreaded {
    double Assembly;     // from the command to the end of the assembly on its thread
    double LongestBlock; // the longest the window's thread went without handling its events meanwhile
    double Shown;        // from the end of the assembly to the results painted
};

double SecondsBetween(std::chrono::steady_clock::time_point From, std::chrono::steady_clock::time_point To) {
    return std::chrono::duration<double>(To - From).count();
}

// Compiles the active editor through the frame's command, as a key press does. A timer on the
// window's thread ticks every millisecond; a long gap between ticks is a time the window froze.
TThreaded CompileInBackground(TMainFrame& Main, TEditorWindow& Editor) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point LastTick = Clock::now();
    double LongestGap = 0;
    QTimer Ticker;
    Ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&Ticker, &QTimer::timeout, [&] {
        const Clock::time_point Now = Clock::now();
        LongestGap = std::max(LongestGap, SecondsBetween(LastTick, Now));
        LastTick = Now;
    });
    QEventLoop Wait;
    Clock::time_point Shown;
    const QMetaObject::Connection Done = QObject::connect(&Main, &TMainFrame::AssemblyShown, [&] {
        // The gap that ends here is the showing of the result, measured below on its own.
        Ticker.stop();
        Main.ResultsWindowOf(Editor)->PageControl->setCurrentIndex(1);
        Main.ResultsWindowOf(Editor)->Memo->repaint();
        Shown = Clock::now();
        Wait.quit();
    });
    Ticker.start(1);
    const Clock::time_point Start = Clock::now();
    LastTick = Start;
    Main.Compile->trigger();
    Wait.exec();
    QObject::disconnect(Done);
    return {SecondsBetween(Start, Main.LastAssemblyEnd()), LongestGap,
            SecondsBetween(Main.LastAssemblyEnd(), Shown)};
}

// From a finished assembly to its log page painted in the results window, on the window's thread.
TShown ShowInResultsWindow(TResultsWindow& Compiler, TAssemblyResult Result) {
    const double Before = ResidentMegabytes();
    QElapsedTimer Clock;
    Clock.start();
    Compiler.ShowResult(std::move(Result));
    Compiler.PageControl->setCurrentIndex(1);
    Compiler.Memo->repaint();
    QApplication::processEvents();
    return {Clock.nsecsElapsed() / 1e9, ResidentMegabytes() - Before};
}

// The same log in a QPlainTextEdit, laid out whole.
TShown ShowInPlainText(const TAssemblyResult& Result) {
    const double Before = ResidentMegabytes();
    QElapsedTimer Clock;
    Clock.start();
    QPlainTextEdit Edit;
    Edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    QStringList Log;
    for (const std::string_view Line : Result.LogLines)
        Log.append(DisplayText(Line));
    Edit.setPlainText(Log.join(QLatin1Char('\n')));
    Edit.resize(800, 300);
    Edit.show();
    Edit.repaint();
    QApplication::processEvents();
    return {Clock.nsecsElapsed() / 1e9, ResidentMegabytes() - Before};
}

} // namespace

int main(int argc, char* argv[]) {
    QElapsedTimer StartUp;
    StartUp.start();
    QApplication Application(argc, argv);
    TSilentDialogs Dialogs;
    TMainFrame Main(Dialogs, TPlatform{});
    Main.resize(1200, 800);
    Main.show();
    QTemporaryDir Folder;
    TEditorWindow* First = Main.OpenEditor(WriteProgram(Folder, 1000));
    First->repaint();
    QApplication::processEvents();
    std::printf("Start bis zum Editor mit 1.000 Zeilen: %.3f s (Ziel < 0,5 s)\n",
                StartUp.nsecsElapsed() / 1e9);

    for (const int Statements : {1000, 20000}) {
        TEditorWindow* Editor =
            Statements == 1000 ? First : Main.OpenEditor(WriteProgram(Folder, Statements));
        Main.MdiArea->setActiveSubWindow(Editor);
        const TThreaded Threaded = CompileInBackground(Main, *Editor);
        std::printf("%d Anweisungen im Hintergrund: Assemblieren %.3f s; Fenster blockiert höchstens %.3f s; "
                    "Ergebnis %.3f s nach dem Ende des Assemblierens gezeigt\n",
                    Statements, Threaded.Assembly, Threaded.LongestBlock, Threaded.Shown);

        QElapsedTimer Clock;
        Clock.start();
        TAssemblyResult Result = TAssembler().Assemble(Editor->Lines(), Editor->FileName().toStdString());
        const double Assembly = Clock.nsecsElapsed() / 1e9;
        const std::size_t LogLines = Result.LogLines.size();
        const TShown Reference = ShowInPlainText(Result);
        const TShown Shown = ShowInResultsWindow(*Main.ResultsWindowOf(*Editor), std::move(Result));
        std::printf("%d Anweisungen, %zu Logzeilen: Assemblieren %.3f s; Ergebnis zeigen %.3f s, %+.1f MB "
                    "(QPlainTextEdit: %.3f s, %+.1f MB; Verhältnis %.1fx schneller)\n",
                    Statements, LogLines, Assembly, Shown.Seconds, Shown.Megabytes, Reference.Seconds,
                    Reference.Megabytes, Reference.Seconds / Shown.Seconds);
    }
    return 0;
}
