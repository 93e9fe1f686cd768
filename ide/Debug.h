// The simulation window: the statement about to run, its symbol, the eight
// general registers, eight flags and the stack of the simulated machine. It
// owns the TDebugger and drives it one statement per Step command or timer tick.
#pragma once

#include "ide/MDIChild.h"

#include <QPointer>
#include <cstdint>
#include <memory>

class QComboBox;
class QLineEdit;
class QTimer;
class TDebugger;
class TMDICompiler;
class TTree;

class TMDIRegister : public TMDIChild {
    Q_OBJECT
public:
    TMDIRegister(TMainForm& Main, TMDICompiler& Compiler);
    ~TMDIRegister() override;

    QLineEdit* eCode;
    QLineEdit* eParam;
    // In register-number order: EAX, ECX, EDX, EBX, ESP, EBP, ESI, EDI.
    QLineEdit* RegisterEdits[8];
    // CF, AF, ZF, SF, PF, OF, DF, IF.
    QLineEdit* FlagEdits[8];
    QComboBox* cbStack;
    QTimer* Timer;

    // Loads the program of an assembly result; Code stays the list of statements to step through.
    void StartDebugging(TTree& Code, TTree& Data);
    // Executes the current statement and shows the next.
    void Step();
    // Steps by timer until the statement of source line Line is next.
    void RunToBreakpoint(int Line);
    void UpdateDisplay();
    int CurrentIndex() const { return FCurrentIndex; }

    // 0x12AB34CD as "12AB.34CD".
    static QString FormatRegister(std::uint32_t Value);

    void FormActivate() override;

protected:
    void closeEvent(QCloseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    TTree* CodeList = nullptr;
    int FNextIndex = 1;
    int FCurrentIndex = 0;
    std::unique_ptr<TDebugger> Debugger;
    QPointer<TMDICompiler> CompilerWindow;
    int BreakpointLine = -1;
    // Set while a step runs, which may wait in a message or input box.
    bool Stepping = false;

    void createControls(QWidget& Client);
    QLineEdit* createEdit(QWidget& Client, int Left, int Top, int Width, const QString& Hint);
    void createLabel(QWidget& Client, int Left, int Top, const QString& Caption);
    void ExecuteCurrent();
    void ShowCurrent();
    void ShowValue(QLineEdit& Edit, const QString& Text);
    void ShowStack();
    void cbStackKeyDown();
    void TimerTimer();
    int CodeEntryCount();
    bool NextStatementOnBreakpointLine();
};
