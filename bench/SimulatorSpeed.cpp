// Simulator benchmark: the loop `mov ecx, N / @l: add eax, ecx / loop @l`
// run by Unicorn on its own as one block, then by the simulator (a run to the
// program's end, and single steps), and the peak memory of runs and of steps
// over 1,000,000 and 10,000,000 statements, each in a process of its own.
// Two loops (registers only, and reading [esi+ecx*4]) run by the simulator
// and by a bare Unicorn without hooks on the same image in the same run; a
// single step in a program that writes the stack.
// The same loop behind 20,000 nop statements (jumped over) shows whether a step
// costs more in a larger program.
//   build/simulator_bench [STATEMENTS]
#include "assembler/Assembler.h"
#include "simulator/AsmDebug.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

class TQuietDialogs : public IUserDialogs {
public:
    void ShowMessage(const std::string&) override {}
    std::optional<std::string> InputQuery(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
};

double CpuSeconds() {
    timespec Now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Now);
    return Now.tv_sec + Now.tv_nsec / 1e9;
}

// mov ecx, Iterations; then add and loop per iteration.
std::uint64_t StatementsOf(std::uint32_t Iterations) {
    return 1 + 2 * std::uint64_t{Iterations};
}

// The loop, after Padding nop statements that a jump leaves out (none: the
// jump goes to the next statement).
std::vector<std::string> LoopProgram(std::uint32_t Iterations, std::uint32_t Padding = 0) {
    std::vector<std::string> Lines = {".IMPORT", "kernel32.dll:ExitProcess", ".CODE", "        jmp @los"};
    Lines.insert(Lines.end(), Padding, "        nop");
    Lines.insert(Lines.end(), {"@los:", "        mov ecx, " + std::to_string(Iterations), "@l:", "        add eax, ecx",
                               "        loop @l", "        push eax", "        call ExitProcess"});
    return Lines;
}

// Statements per second of Unicorn running the loop's bytes as one block.
double UnicornRate(std::uint32_t Iterations) {
    uc_engine* Engine = nullptr;
    uc_open(UC_ARCH_X86, UC_MODE_32, &Engine);
    const std::uint32_t Code = 0x401000;
    uc_mem_map(Engine, Code, 0x1000, UC_PROT_READ | UC_PROT_EXEC);
    const std::uint8_t Loop[] = {0xB9, static_cast<std::uint8_t>(Iterations), static_cast<std::uint8_t>(Iterations >> 8),
                                 static_cast<std::uint8_t>(Iterations >> 16), static_cast<std::uint8_t>(Iterations >> 24),
                                 0x01, 0xC8, 0xE2, 0xFC, 0x90};
    uc_mem_write(Engine, Code, Loop, sizeof Loop);
    const double Start = CpuSeconds();
    uc_emu_start(Engine, Code, Code + 9, 0, 0);
    const double Seconds = CpuSeconds() - Start;
    uc_close(Engine);
    return StatementsOf(Iterations) / Seconds;
}

// Rounds of a loop of 16 statements and of the loop over a 16-element array.
constexpr std::uint32_t Rounds = 2'000'000;
constexpr std::uint64_t RoundStatements = 3 + 2 * 16;

std::vector<std::string> RoundsProgram(const std::string& Body) {
    return {".IMPORT", "kernel32.dll:ExitProcess", ".DATA", "werte dd 16 dup(3)", ".CODE",
            "        mov esi, offset werte", "        mov edi, " + std::to_string(Rounds), "@runde:",
            "        mov ecx, 16", "@l:", Body, "        loop @l", "        dec edi", "        jnz @runde",
            "        push eax", "        call ExitProcess"};
}

// CPU seconds of a bare Unicorn without hooks running the program's image
// from its first statement to the push in front of ExitProcess.
double BareUnicornSeconds(const TAssembledProgram& Program) {
    const TImageLayout Layout = LayOutImage(Program);
    uc_engine* Engine = nullptr;
    uc_open(UC_ARCH_X86, UC_MODE_32, &Engine);
    for (const TImageSection* Section : {&Layout.Code, &Layout.Data}) {
        const std::uint32_t Size = AlignUp(Section->VirtualSize, 0x1000);
        uc_mem_map(Engine, TImageLayout::AddressOf(*Section), Size, UC_PROT_ALL);
        uc_mem_write(Engine, TImageLayout::AddressOf(*Section), Section->Bytes.data(), Section->Bytes.size());
    }
    const std::uint32_t End = Layout.Statements[Layout.Statements.size() - 2].Address;
    const double Start = CpuSeconds();
    uc_emu_start(Engine, Layout.CodeAddress(), End, 0, 0);
    const double Seconds = CpuSeconds() - Start;
    uc_close(Engine);
    return Seconds;
}

// The simulator's run of the program against the bare Unicorn, best of three each.
void CompareRounds(const char* Name, const std::string& Body) {
    const TAssemblyResult Result = TAssembler().Assemble(RoundsProgram(Body), "simulator-bench.omb");
    double Bare = 1e9, Simulated = 1e9;
    for (int Round = 0; Round < 3; ++Round) {
        Bare = std::min(Bare, BareUnicornSeconds(Result.Program));
        TQuietDialogs Dialogs;
        TDebugger Machine(Dialogs);
        Machine.LoadProgram(Result.Program);
        const double Start = CpuSeconds();
        Machine.Run();
        Simulated = std::min(Simulated, CpuSeconds() - Start);
        if (!Machine.Ended())
            std::fprintf(stderr, "Der Lauf hat das Programmende nicht erreicht.\n");
    }
    const double Statements = static_cast<double>(Rounds) * RoundStatements;
    std::printf("%-28s Unicorn %12.0f, Simulator %12.0f Anweisungen/s  (%.0f %% von Unicorn, Ziel >= 80 %%)\n", Name,
                Statements / Bare, Statements / Simulated, 100.0 * Bare / Simulated);
}

// Microseconds per single step of a recursion that pushes and calls, Steps steps.
double StackStepTime(std::uint64_t Steps) {
    const TAssemblyResult Result =
        TAssembler().Assemble({".CODE", "@r:", "        push eax", "        call @r"}, "simulator-bench.omb");
    TQuietDialogs Dialogs;
    TDebugger Machine(Dialogs);
    Machine.LoadProgram(Result.Program);
    const double Start = CpuSeconds();
    for (std::uint64_t Step = 0; Step < Steps; ++Step)
        Machine.Step();
    return (CpuSeconds() - Start) / Steps * 1e6;
}

void Load(TDebugger& Machine, std::uint32_t Iterations, std::uint32_t Padding = 0) {
    TAssemblyResult Result = TAssembler().Assemble(LoopProgram(Iterations, Padding), "simulator-bench.omb");
    Machine.LoadProgram(Result.Program);
}

double RunRate(std::uint32_t Iterations, std::uint32_t Padding = 0) {
    TQuietDialogs Dialogs;
    TDebugger Machine(Dialogs);
    Load(Machine, Iterations, Padding);
    const double Start = CpuSeconds();
    Machine.Run();
    const double Seconds = CpuSeconds() - Start;
    if (!Machine.Ended())
        std::fprintf(stderr, "Der Lauf hat das Programmende nicht erreicht.\n");
    return StatementsOf(Iterations) / Seconds;
}

// Microseconds per single step over Steps statements of the loop.
double StepTime(std::uint64_t Steps, std::uint32_t Padding = 0) {
    TQuietDialogs Dialogs;
    TDebugger Machine(Dialogs);
    Load(Machine, static_cast<std::uint32_t>(Steps), Padding);
    const double Start = CpuSeconds();
    for (std::uint64_t Step = 0; Step < Steps; ++Step)
        Machine.Step();
    return (CpuSeconds() - Start) / Steps * 1e6;
}

// Peak resident memory in KiB of a process that runs (or steps through)
// Statements statements, as the process itself reports it at its end.
long PeakMemory(std::uint64_t Statements, bool Stepping) {
    int Pipe[2];
    if (pipe(Pipe) != 0)
        return -1;
    const pid_t Child = fork();
    if (Child == 0) {
        if (Stepping)
            StepTime(Statements);
        else
            RunRate(static_cast<std::uint32_t>(Statements / 2));
        rusage Usage{};
        getrusage(RUSAGE_SELF, &Usage);
        const long Peak = Usage.ru_maxrss;
        (void)!write(Pipe[1], &Peak, sizeof Peak);
        _exit(0);
    }
    close(Pipe[1]);
    long Peak = -1;
    (void)!read(Pipe[0], &Peak, sizeof Peak);
    close(Pipe[0]);
    waitpid(Child, nullptr, 0);
    return Peak;
}

} // namespace

int main(int argc, char** argv) {
    const std::uint32_t Iterations = argc > 1 ? static_cast<std::uint32_t>(std::atol(argv[1]) / 2) : 10'000'000;
    const double Unicorn = UnicornRate(Iterations);
    const double Run = RunRate(Iterations);
    std::printf("Schleife mit %llu Anweisungen (CPU-Zeit)\n", static_cast<unsigned long long>(StatementsOf(Iterations)));
    std::printf("Unicorn allein, ein Block:   %12.0f Anweisungen/s\n", Unicorn);
    std::printf("Simulator, Lauf:             %12.0f Anweisungen/s  (%.0f %% von Unicorn)\n", Run, 100.0 * Run / Unicorn);
    std::printf("Simulator, Einzelschritt:    %12.3f µs je Schritt (1.000.000 Schritte)\n", StepTime(1'000'000));
    CompareRounds("Registerschleife:", "        add eax, ecx");
    CompareRounds("Schleife über [esi+ecx*4]:", "        add eax, [esi+ecx*4-4]");
    std::printf("Einzelschritt, Programm schreibt den Stack: %8.3f µs je Schritt (60.000 Schritte, Ziel < 1 µs)\n",
                StackStepTime(60'000));
    // Measured first: a process started later would inherit this one's peak of the larger programs.
    const long Run1 = PeakMemory(1'000'000, false), Run10 = PeakMemory(10'000'000, false);
    const long Step1 = PeakMemory(1'000'000, true), Step10 = PeakMemory(10'000'000, true);
    // The median of five: a single step takes microseconds, and the machine is shared.
    const auto Median = [](auto Measure) {
        std::vector<double> Times;
        for (int Run = 0; Run < 5; ++Run)
            Times.push_back(Measure());
        std::sort(Times.begin(), Times.end());
        return Times[2];
    };
    const std::uint32_t Padding = 20'000;
    const double Alone = Median([] { return StepTime(60'000); });
    const double Behind = Median([&] { return StepTime(60'000, Padding); });
    std::printf("Einzelschritt, 60.000 Schritte der Schleife allein:     %8.3f µs\n", Alone);
    std::printf("Einzelschritt, dieselbe Schleife hinter 20.000 nop:     %8.3f µs  (Faktor %.2f)\n", Behind,
                Behind / Alone);
    const double RunAlone = Median([] { return RunRate(1'000'000); });
    const double RunBehind = Median([&] { return RunRate(1'000'000, Padding); });
    std::printf("Lauf, 1.000.000 Runden hinter 20.000 nop:        %12.0f Anweisungen/s  (Faktor %.2f)\n", RunBehind,
                RunAlone / RunBehind);
    std::printf("Spitzenspeicher Lauf:        %8ld KiB bei 1.000.000, %8ld KiB bei 10.000.000 Anweisungen\n", Run1, Run10);
    std::printf("Spitzenspeicher Schritte:    %8ld KiB bei 1.000.000, %8ld KiB bei 10.000.000 Anweisungen\n", Step1, Step10);
    return 0;
}
