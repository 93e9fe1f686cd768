// The simulation window, a debugger as learners know it: the statement about
// to run (its bytes, its disassembly, EIP), the registers and flags in hex,
// unsigned or signed, the stack as a list, the variables, any memory, the
// program's output and the parameters of an API call about to happen. It is a
// view of a debugging session, which it sends the commands to: a step, a run
// that continues to a breakpoint (refreshing the view a few times a second),
// step over a CALL, run until the procedure returns, pause, and step back.
// When the program ends, its final state stays on view until the next Step
// starts it afresh.
#pragma once

#include "debugger/DebugSession.h"
#include "ide/DebugFormat.h"
#include "ide/DebugViews.h"
#include "ide/InspectionViews.h"
#include "ide/MDIChild.h"

#include <QElapsedTimer>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QListWidget;
class QTableWidget;
class QTimer;
class TEditorWindow;
class TSimulationDialogs;

class TSimulationWindow : public TMDIChild {
    Q_OBJECT
public:
    explicit TSimulationWindow(IDialogs& Dialogs);
    ~TSimulationWindow() override;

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
    // Watched expressions and the active procedures: read at every stop while their page is shown.
    TWatchView* Watches;
    TCallStackView* CallStack;
    // The checks' warnings, "Zeile N: Text"; a click shows the line in the editor.
    QListWidget* WarningList;
    QTimer* Timer; // runs the next slice of a run

    // Starts a session of the assembled program. The source editor gives the declared types of the
    // variables and the breakpoints, and shows the current statement.
    void StartDebugging(const TAssembledProgram& Program, TEditorWindow& Source);
    // The editor of the simulated file; none once it is closed.
    TEditorWindow* SourceEditor() const { return Source; }
    // Executes the current statement and shows the next; once the program
    // has ended, starts it afresh.
    void Step();
    // Runs until the statement of source line Line (or the next statement after it) is next, or another stop.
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

    int CurrentIndex() const { return Session ? Session->CurrentStatement() : -1; }
    bool IsRunning() const { return Session && Session->IsRunning(); }
    bool HasEnded() const { return Session && Session->HasEnded(); }
    std::size_t StepsToUndo() const { return Session ? Session->StepsToUndo() : 0; }
    const TDebugger& Machine() const;

    // 0x12AB34CD as "12AB.34CD".
    static QString FormatRegister(std::uint32_t Value);

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void ShowWarnings();

    // Declared before the session, which shows its boxes through them.
    std::unique_ptr<TSimulationDialogs> SimulationDialogs;
    std::unique_ptr<TDebugSession> Session;
    QPointer<TEditorWindow> Source;
    // Set while a step or a slice of a run runs, which may wait in a message or input box.
    bool Stepping = false;

    QElapsedTimer SinceRefresh;
    int NextRefreshMs = 0;

    TNumberBase Base = TNumberBase::Hex;
    TRegisters ShownRegisters{};
    std::uint32_t ShownFlags = 0;
    std::vector<TRunWarning> ShownWarnings;
    TRegisters ChangedRegisters{};
    std::uint32_t ChangedFlags = 0;

    QWidget* createRegisterPanel();
    QWidget* createPages();
    void ShowVariables();
    void UpdateInspection();
    void AllowEditing();
    void EditRegister(int Number);
    void EditFlag(int Row);
    void EditMemory(std::uint32_t Address, const QString& Text);
    void EditVariable(int Row, const QString& Text);
    void Change(QString Problem, const std::function<bool()>& Apply);
    void AppendOutput(const std::string& Text);
    void Arrived(const TStop& Stop);
    QString LastStatementText() const;
    void ShowCurrent();
    void ShowStatement(const TPlacedStatement& Statement);
    void ShowApiParameters();
    void RenderValues();
    TMemoryReader MemoryReader() const;
    void ShowValue(QLineEdit& Edit, const QString& Text, bool Changed);
    TStackSource StackSource() const;
    std::uint32_t ParameterValue(std::size_t Depth) const;
    std::optional<std::uint32_t> ReadWord(std::uint32_t Address) const;
    std::optional<std::uint32_t> ValueOfName(const QString& Name) const;
    void ReadBreakpoints();
    void ShowExecutionLine(int Line);
    void StartRun(TRunMode Mode, int Line = -1);
    void RunSlice();
    void ShowState();
};
