#include "ide/Debug.h"

#include "foundation/Trees.h"
#include "foundation/Util.h"
#include "ide/Appearance.h"
#include "ide/Compiler.h"
#include "ide/Dialogs.h"
#include "ide/Main.h"
#include "simulator/AsmDebug.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QScopeGuard>
#include <QTimer>

namespace {

// Outer size of the window and its client area, at 96 dpi.
constexpr int WindowWidth = 170;
constexpr int ClientWidth = 162;
constexpr int ClientHeight = 312;
constexpr int EditHeight = 23;

struct TRegisterRow {
    const char* Name;
    int Top;
    const char* Hint;
};
// In register-number order.
constexpr TRegisterRow RegisterRows[8] = {
    {"EAX", 64, "Akkumulator"},     {"ECX", 88, "Count Register"},     {"EDX", 112, "Data Register"},
    {"EBX", 136, "Basis Register"}, {"ESP", 168, "Stack Pointer"},     {"EBP", 192, "Base Pointer"},
    {"ESI", 216, "Source Index"},   {"EDI", 240, "Destination Index"},
};

struct TFlagRow {
    const char* Name;
    int Top;
    const char* Hint;
    int Bit; // in the flags word
};
constexpr TFlagRow FlagRows[8] = {
    {"CF", 64, "Carry Flag", 0},       {"AF", 88, "Auxiliary Carry Flag", 4},
    {"ZF", 112, "Zero Flag", 6},       {"SF", 136, "Sign Flag", 7},
    {"PF", 168, "Parity Flag", 2},     {"OF", 192, "Overflow Flag", 11},
    {"DF", 216, "Direction Flag", 10}, {"IF", 240, "Interrupt Flag", 9},
};

const QString OpenEnd = QStringLiteral("Ein sehr modernes Programm.\r\nEs hat ein offenes Ende :)");

QString StackText(const TStackEntry& Entry) {
    if (!Entry.Tag.empty())
        return QStringLiteral("[%1]").arg(QString::fromStdString(Entry.Tag));
    return TMDIRegister::FormatRegister(static_cast<std::uint32_t>(Entry.Value));
}

QString StackHint(int Count) {
    if (Count == 0)
        return QStringLiteral("leer");
    if (Count == 1)
        return QStringLiteral("1 Objekt");
    return QStringLiteral("%1 Objekte").arg(Count);
}

} // namespace

TMDIRegister::TMDIRegister(TMainForm& Main, TMDICompiler& Compiler)
    : TMDIChild(Main), CompilerWindow(&Compiler) {
    setWindowTitle(QStringLiteral("Simulation"));
    setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint);
    auto* Client = new QWidget(this);
    Client->setFont(FixedFont(12));
    Client->setFixedSize(Scaled(ClientWidth), Scaled(ClientHeight));
    createControls(*Client);
    setWidget(Client);
    Timer = new QTimer(this);
    Timer->setInterval(1);
    connect(Timer, &QTimer::timeout, this, &TMDIRegister::TimerTimer);

    MainForm.SetSimulationWindow(this);
    MainForm.ExitDebugMode->setEnabled(true);
    MainForm.ToggleWindows->setEnabled(true);
    Compiler.showMinimized();
    move(MainForm.MdiArea->width() - Scaled(WindowWidth) - 50, 40);
    Debugger = std::make_unique<TDebugger>(MainForm.Dialogs);
    UpdateDisplay();
}

TMDIRegister::~TMDIRegister() = default;

// The window is exactly as large as its controls need; its frame and title
// bar are known once it is shown.
void TMDIRegister::showEvent(QShowEvent* Event) {
    TMDIChild::showEvent(Event);
    const QMargins Frame = contentsMargins();
    setFixedSize(widget()->width() + Frame.left() + Frame.right(),
                 widget()->height() + Frame.top() + Frame.bottom());
}

// ---- Controls ----

void TMDIRegister::createLabel(QWidget& Client, int Left, int Top, const QString& Caption) {
    auto* Label = new QLabel(Caption, &Client);
    Label->setFont(LabelFont(11));
    Label->adjustSize();
    Label->move(Scaled(Left), Scaled(Top));
}

QLineEdit* TMDIRegister::createEdit(QWidget& Client, int Left, int Top, int Width, const QString& Hint) {
    auto* Edit = new QLineEdit(&Client);
    Edit->setReadOnly(true);
    Edit->setGeometry(Scaled(Left), Scaled(Top), Scaled(Width), Scaled(EditHeight));
    Edit->setToolTip(Hint);
    SetEditColours(*Edit, White);
    return Edit;
}

void TMDIRegister::createControls(QWidget& Client) {
    createLabel(Client, 8, 16, QStringLiteral("Code"));
    eCode = createEdit(Client, 64, 8, 89, QString());
    createLabel(Client, 8, 40, QStringLiteral("Parameter"));
    eParam = createEdit(Client, 64, 32, 89, QString());
    for (int I = 0; I < 8; ++I) {
        const TRegisterRow& Register = RegisterRows[I];
        createLabel(Client, 8, Register.Top + 8, QString::fromLatin1(Register.Name));
        RegisterEdits[I] = createEdit(Client, 32, Register.Top, 73, QString::fromUtf8(Register.Hint));
        const TFlagRow& Flag = FlagRows[I];
        createLabel(Client, 120, Flag.Top + 8, QString::fromLatin1(Flag.Name));
        FlagEdits[I] = createEdit(Client, 136, Flag.Top, 17, QString::fromUtf8(Flag.Hint));
        FlagEdits[I]->setAlignment(Qt::AlignCenter);
    }
    createLabel(Client, 8, 288, QStringLiteral("Stack"));
    cbStack = new QComboBox(&Client);
    cbStack->setEditable(true);
    cbStack->setInsertPolicy(QComboBox::NoInsert);
    cbStack->setMaxVisibleItems(12);
    cbStack->setGeometry(Scaled(64), Scaled(280), Scaled(89), Scaled(EditHeight));
    SetEditColours(*cbStack, White);
    connect(cbStack->lineEdit(), &QLineEdit::textEdited, this, &TMDIRegister::cbStackKeyDown);
}

QString TMDIRegister::FormatRegister(std::uint32_t Value) {
    const QString Digits = QStringLiteral("%1").arg(Value, 8, 16, QLatin1Char('0')).toUpper();
    return Digits.left(4) + QLatin1Char('.') + Digits.mid(4);
}

// A value that changed since the last step turns aqua, every other one white.
void TMDIRegister::ShowValue(QLineEdit& Edit, const QString& Text) {
    if (Edit.text() != Text) {
        SetEditColours(Edit, Aqua);
        Edit.setText(Text);
    } else {
        SetEditColours(Edit, White);
    }
}

void TMDIRegister::UpdateDisplay() {
    for (int I = 0; I < 8; ++I)
        ShowValue(*RegisterEdits[I], FormatRegister(Debugger->Registers[I]));
    for (int I = 0; I < 8; ++I)
        ShowValue(*FlagEdits[I], QString::number(Debugger->Flags >> FlagRows[I].Bit & 1));
    ShowStack();
}

void TMDIRegister::ShowStack() {
    const int PreviousCount = cbStack->count();
    cbStack->clear();
    const auto& Items = Debugger->Stack.Items();
    for (auto Entry = Items.rbegin(); Entry != Items.rend(); ++Entry)
        cbStack->addItem(StackText(*Entry));
    cbStack->setToolTip(StackHint(cbStack->count()));
    cbStackKeyDown();
    SetEditColours(*cbStack, cbStack->count() == PreviousCount ? White : Aqua);
}

// The shown top of the stack cannot be edited: any typing puts it back.
void TMDIRegister::cbStackKeyDown() {
    cbStack->setEditText(cbStack->count() > 0 ? cbStack->itemText(0) : QString());
}

// ---- Simulation ----

void TMDIRegister::StartDebugging(TTree& Code, TTree& Data) {
    CodeList = &Code;
    Debugger->LoadProgram(Code, Data);
    UpdateDisplay();
    Step();
    if (FNextIndex != -1)
        MainForm.BringToFront(this);
}

int TMDIRegister::CodeEntryCount() {
    CodeList->Reset();
    return static_cast<int>(CodeList->Children().size());
}

void TMDIRegister::Step() {
    // A step that waits in a message or input box must not be overtaken by the next one.
    if (Stepping || !CodeList)
        return;
    Stepping = true;
    const auto StepDone = qScopeGuard([this] { Stepping = false; });
    if (FNextIndex >= CodeEntryCount()) {
        MainForm.Dialogs.ShowMessage(OpenEnd);
        FNextIndex = -1;
    } else {
        ExecuteCurrent();
        if (FNextIndex == CodeEntryCount())
            FNextIndex = -1;
        FCurrentIndex = FNextIndex;
        if (FCurrentIndex >= 0)
            ShowCurrent();
        UpdateDisplay();
    }
    if (FNextIndex == -1)
        close();
}

void TMDIRegister::ExecuteCurrent() {
    const TCodeStatement Statement = StatementAt(*CodeList, FCurrentIndex);
    if (Statement.Code.empty()) {
        // The entry that marks the code section carries no statement.
        FNextIndex = FCurrentIndex + 1;
        return;
    }
    FNextIndex = Debugger->Execute(FNextIndex, Statement.Code, Statement.Symbol, Statement.Target, 0);
    if (eCode->text().isEmpty())
        return;
    // Behind the shown bytes the linker adds a symbol's address, or a jump's distance.
    const QString Added = Statement.Symbol.empty() ? QString()
                          : Statement.Target == -1 ? QStringLiteral("????????")
                                                   : QStringLiteral("??");
    eCode->setToolTip(QStringLiteral("Letzter Befehl:\n") + eCode->text() + Added);
}

void TMDIRegister::ShowCurrent() {
    const TCodeStatement Statement = StatementAt(*CodeList, FCurrentIndex);
    if (!Statement.Code.empty()) {
        eCode->clear();
        ShowValue(*eCode, QString::fromStdString(BytesToHex(Statement.Code)));
        if (Statement.Symbol.empty())
            eParam->clear();
        ShowValue(*eParam, QString::fromStdString(Statement.Symbol));
    }
    if (CompilerWindow)
        CompilerWindow->ShowSourceLine(Statement.Line);
}

void TMDIRegister::RunToBreakpoint(int Line) {
    CodeList->Reset();
    if (!CodeList->Exists(std::to_string(Line)))
        return;
    BreakpointLine = Line;
    Timer->start();
}

bool TMDIRegister::NextStatementOnBreakpointLine() {
    if (FNextIndex < 0 || FNextIndex >= CodeEntryCount())
        return false;
    return StatementAt(*CodeList, FNextIndex).Line == BreakpointLine;
}

void TMDIRegister::TimerTimer() {
    // The timer rests while the step runs, so no tick can start another step
    // while this one waits in a box, and a step that fails ends the run.
    Timer->stop();
    if (!MainForm.Guarded([this] { Step(); }))
        return;
    if (FNextIndex == -1 || NextStatementOnBreakpointLine())
        return;
    Timer->start();
}

// ---- Window events ----

void TMDIRegister::FormActivate() {
    MainForm.DisableEditorActions();
    MainForm.SetStatusText(QStringLiteral("debugge..."));
}

void TMDIRegister::closeEvent(QCloseEvent* Event) {
    Timer->stop();
    MainForm.ClearSimulationWindow();
    if (CompilerWindow)
        CompilerWindow->SimulationClosed();
    MainForm.SetStatusText(QString());
    MainForm.ExitDebugMode->setEnabled(false);
    MainForm.ToggleWindows->setEnabled(false);
    TMDIChild::closeEvent(Event);
}
