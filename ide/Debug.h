// The simulation window, a debugger as learners know it: the statement about
// to run (its bytes, its disassembly, EIP), the registers and flags in hex,
// unsigned or signed, the stack as a list, the variables, any memory, the
// program's output and the parameters of an API call about to happen. It owns
// the TDebugger and drives it: a step, a run that continues to a breakpoint
// (refreshing the view a few times a second), step over a CALL, run until
// the procedure returns, pause, and step back. When the program ends, its
// final state stays on view until the next Step starts it afresh.
#pragma once

#include "ide/DebugFormat.h"
#include "ide/MDIChild.h"
#include "ide/StepJournal.h"
#include "simulator/AsmDebug.h"

#include <QElapsedTimer>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <set>
#include <unordered_set>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QTableWidget;
class QTimer;
class TMDICompiler;
class TMDIQuelltext;
class TMemoryView;
class TStackView;
class TAssembledProgram;
class TVariablesView;
class TSimulationDialogs;

class TMDIRegister : public TMDIChild {
    Q_OBJECT
public:
    TMDIRegister(TMainForm& Main, TMDICompiler& Compiler);
    ~TMDIRegister() override;

    QLineEdit* eCode;     // the next statement's bytes as the code list has them
    QLineEdit* eAssembly; // their disassembly, with the addresses the linker adds
    QLineEdit* eEIP;
    QLineEdit* eParam;
    // In register-number order: EAX, ECX, EDX, EBX, ESP, EBP, ESI, EDI.
    QLineEdit* RegisterEdits[8];
    // CF, AF, ZF, SF, PF, OF, DF, IF.
    QLineEdit* FlagEdits[8];
    QComboBox* cbBase; // Hex, Vorzeichenlos, Vorzeichen
    QLabel* lState;    // "Programm beendet – ExitCode N", "Angehalten", ...
    QTableWidget* ApiParameters;
    QTabWidget* Pages;
    TStackView* StackList;
    TVariablesView* Variables;
    TMemoryView* Memory;
    QPlainTextEdit* Output;
    QTimer* Timer; // runs the next slice of a run

    // Loads an assembled program, which stays the list of statements to step through.
    // The source editor gives the declared types of the variables and the breakpoints, and shows
    // the next statement.
    void StartDebugging(const TAssembledProgram& Program, TMDIQuelltext& Source);
    // Executes the current statement and shows the next; once the program
    // has ended, starts it afresh.
    void Step();
    // Runs until the statement of source line Line is next (or another stop).
    void RunToBreakpoint(int Line);
    // Runs until a breakpoint line, an API call, a fault or the end.
    void Continue();
    // Stops a run at the statement it reached.
    void Pause();
    // A CALL runs until it has returned; any other statement is one step.
    void StepOver();
    // Runs until the current procedure has returned.
    void StepOut();
    // Undoes the last step; false when there is none to undo.
    bool StepBack();
    void SetNumberBase(TNumberBase Base);
    void UpdateDisplay();

    int CurrentIndex() const { return FCurrentIndex; }
    bool IsRunning() const { return Mode != TRunMode::None; }
    bool HasEnded() const { return Ended; }
    std::size_t StepsToUndo() const { return Journal.Count(); }
    const TDebugger& Machine() const { return *Debugger; }

    // 0x12AB34CD as "12AB.34CD".
    static QString FormatRegister(std::uint32_t Value);

    void FormActivate() override;

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    enum class TRunMode { None, Continue, ToLine, StepOver, StepOut };

    const TAssembledProgram* CodeList = nullptr;
    int FCurrentIndex = 0;
    bool Ended = false;
    // The last step or run stopped at a statement that faulted; the next one goes on behind it.
    bool FaultPending = false;
    std::unique_ptr<TSimulationDialogs> SimulationDialogs;
    std::unique_ptr<TDebugger> Debugger;
    QPointer<TMDICompiler> CompilerWindow;
    QPointer<TMDIQuelltext> SourceEditor;
    // Set while a step or a slice of a run runs, which may wait in a message or input box.
    bool Stepping = false;

    TRunMode Mode = TRunMode::None;
    int TargetLine = -1;
    std::uint32_t ReturnAbove = 0;
    std::set<int> BreakpointLines;
    QElapsedTimer SinceRefresh;
    std::uint64_t SliceSteps = 0;

    TNumberBase Base = TNumberBase::Hex;
    TRegisters ShownRegisters{};
    std::uint32_t ShownFlags = 0;
    TRegisters ChangedRegisters{};
    std::uint32_t ChangedFlags = 0;

    TStepJournal Journal;
    // The step or run being recorded, and the bytes whose old value it holds already.
    std::unique_ptr<TStepRecord> Recording;
    std::unordered_set<std::uint32_t> RecordedBytes;

    QWidget* createRegisterPanel();
    QWidget* createPages();
    void LoadMachine();
    void AppendOutput(const std::string& Text);
    void Restart();
    void Arrived(const TStop& Stop);
    void ProgramEnded();
    void BeginRecord();
    void RecordWrite(std::uint32_t Address, const dByteArray& OldBytes);
    void EndRecord();
    std::string CalledFunction() const;
    QString LastStatementText() const;
    bool AtApiCall() const;
    bool ImportCalled(const TCodeEntry& Entry) const;
    const TCodeEntry* EntryAt(int Index) const;
    void ShowCurrent();
    void ShowStatement(const TPlacedStatement& Statement);
    void ShowApiParameters();
    void RenderValues();
    std::function<std::optional<dByteArray>(std::uint32_t, std::uint32_t)> MemoryReader() const;
    void ShowValue(QLineEdit& Edit, const QString& Text, bool Changed);
    std::vector<struct TStackRow> StackSlots() const;
    std::uint32_t ParameterValue(std::size_t Depth) const;
    std::optional<std::uint32_t> ReadWord(std::uint32_t Address) const;
    std::optional<std::uint32_t> ValueOfName(const QString& Name) const;
    void ReadBreakpoints();
    void SetMachineBreakpoints();
    void ShowExecutionLine(int Line);
    void StartRun(TRunMode NewMode);
    void RunSlice();
    TStop StepUntilReturn(std::uint64_t Count);
    void StopRun();
    int CodeEntryCount() const;
    void ShowState();
};
