#include "ide/Debug.h"

#include "foundation/DataFiles.h"
#include "foundation/TextEncoding.h"
#include "foundation/Trees.h"
#include "foundation/Util.h"
#include "ide/Appearance.h"
#include "ide/CodeEdit.h"
#include "ide/Compiler.h"
#include "ide/DebugViews.h"
#include "ide/Dialogs.h"
#include "ide/Main.h"
#include "ide/Quelltext.h"
#include "simulator/AsmDebug.h"
#include "simulator/ReturnValue.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <set>
#include <variant>

namespace {

// A run refreshes the window at most this often, and gives the event loop a
// turn (so that Anhalten and the menus answer) after each slice.
constexpr int RefreshIntervalMs = 33;
constexpr std::uint64_t SliceMs = 20;
constexpr std::uint64_t FirstSliceSteps = 20000;

const char* const RegisterNames[8] = {"EAX", "ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI"};

struct TFlagRow {
    const char* Name;
    int Bit; // in the flags word
};
constexpr TFlagRow FlagRows[8] = {
    {"CF", 0}, {"AF", 4}, {"ZF", 6}, {"SF", 7}, {"PF", 2}, {"OF", 11}, {"DF", 10}, {"IF", 9},
};

const QString OpenEnd = QStringLiteral("Ein sehr modernes Programm.\r\nEs hat ein offenes Ende :)");

// Parameter types whose values are signed numbers in the Windows headers.
bool IsSignedType(const std::string& Type) {
    static const std::set<std::string> Signed = {"INT", "LONG", "BOOL", "SHORT", "CHAR", "LRESULT", "INT_PTR",
                                                 "LONG_PTR", "LPARAM", "WPARAM_SIGNED"};
    return Signed.contains(UpperCase(Type));
}

// The text inside "&Name[...]" of a function's description file: what its
// return value means.
QString ReturnValueDescription(const std::string& Name) {
    if (Name.empty() || Name.find_first_of("/\\") != std::string::npos)
        return QString();
    QFile File(QString::fromStdString(FindDataFile("api-info/" + Name + ".api")));
    if (!File.open(QIODevice::ReadOnly))
        return QString();
    const QString Text = QString::fromUtf8(File.readAll());
    const QString Opening = QStringLiteral("&%1[").arg(QString::fromStdString(Name));
    const qsizetype Start = Text.indexOf(Opening);
    const qsizetype End = Start < 0 ? -1 : Text.indexOf(QLatin1Char(']'), Start);
    if (End < 0)
        return QString();
    QStringList Lines = Text.mid(Start + Opening.size(), End - Start - Opening.size()).split(QLatin1Char('\n'));
    for (QString& Line : Lines)
        Line = Line.trimmed();
    Lines.removeAll(QString());
    return Lines.join(QLatin1Char('\n'));
}

} // namespace

// The boxes the simulated machine opens, passed on to the IDE's dialogs. It
// notes that a box was shown (a run stops after it), lets the return-value box
// explain what the value means and refuse an entry that is no number, and
// echoes console input in the output pane.
class TSimulationDialogs final : public IUserDialogs {
public:
    TSimulationDialogs(IDialogs& Dialogs, QPlainTextEdit& Output) : Dialogs(Dialogs), Output(Output) {}

    int BoxesShown = 0;
    std::string CalledFunction; // the import the current statement calls, if any

    void ShowMessage(const std::string& Text) override {
        ++BoxesShown;
        Dialogs.ShowMessage(Text);
    }

    std::optional<std::string> InputQuery(const std::string& Caption, const std::string& Prompt,
                                          const std::string& Default) override {
        ++BoxesShown;
        if (Caption == ReturnValueCaption)
            return AskReturnValue(Caption, Prompt, Default);
        const auto Answer = Dialogs.InputQuery(Caption, Prompt, Default);
        if (Answer)
            Output.appendPlainText(QString::fromStdString(*Answer));
        return Answer;
    }

private:
    IDialogs& Dialogs;
    QPlainTextEdit& Output;

    std::optional<std::string> AskReturnValue(const std::string& Caption, const std::string& Prompt,
                                              const std::string& Default) {
        QString Explanation = ReturnValueDescription(CalledFunction);
        if (!Explanation.isEmpty())
            Explanation = QStringLiteral("Rückgabewert von %1:\n%2\n\n")
                              .arg(QString::fromStdString(CalledFunction), Explanation);
        const QString Allowed = QStringLiteral("Erlaubt: dezimal, negativ oder hexadezimal (1, -1, 0FFh, 0xFF).\n"
                                               "Abbrechen: EAX behält seinen Wert (%1).\n")
                                    .arg(QString::fromStdString(Default));
        QString Problem;
        for (;;) {
            const QString Question = Problem + Explanation + Allowed + QString::fromStdString(Prompt);
            const auto Answer = Dialogs.InputQuery(Caption, Question.toStdString(), Default);
            if (!Answer)
                return std::nullopt;
            const auto Value = ParseReturnValue(*Answer);
            if (const auto* Number = std::get_if<std::uint32_t>(&Value))
                return ReturnValueLiteral(*Number);
            Problem = QString::fromStdString(std::get<std::string>(Value)) + QStringLiteral("\n\n");
        }
    }
};

TMDIRegister::TMDIRegister(TMainForm& Main, TMDICompiler& Compiler)
    : TMDIChild(Main), CompilerWindow(&Compiler) {
    setWindowTitle(QStringLiteral("Simulation"));
    auto* Client = new QWidget(this);
    auto* Layout = new QHBoxLayout(Client);
    Layout->setContentsMargins(4, 4, 4, 4);
    Layout->addWidget(createRegisterPanel());
    Layout->addWidget(createPages(), 1);
    setWidget(Client);
    Timer = new QTimer(this);
    Timer->setInterval(0);
    Timer->setSingleShot(true);
    connect(Timer, &QTimer::timeout, this, [this] { MainForm.Guarded([this] { RunSlice(); }); });

    MainForm.SetSimulationWindow(this);
    MainForm.UpdateActions();
    // The frame places it beside the editor; this is the width it asks for there.
    resize(Scaled(760), Scaled(470));
    SimulationDialogs = std::make_unique<TSimulationDialogs>(MainForm.Dialogs, *Output);
    Debugger = std::make_unique<TDebugger>(*SimulationDialogs);
    UpdateDisplay();
}

TMDIRegister::~TMDIRegister() = default;

// ---- Controls ----

namespace {

QLineEdit* ReadOnlyEdit(QWidget& Parent, const QString& Hint, int MinimumCharacters) {
    auto* Edit = new QLineEdit(&Parent);
    Edit->setReadOnly(true);
    Edit->setToolTip(Hint);
    Edit->setFont(FixedFont(12));
    Edit->setMinimumWidth(Edit->fontMetrics().horizontalAdvance(QString(MinimumCharacters, QLatin1Char('0'))) +
                          Scaled(12));
    SetEditColours(*Edit, White);
    return Edit;
}

QLabel* Caption(QWidget& Parent, const QString& Text, const QString& Hint = QString()) {
    auto* Label = new QLabel(Text, &Parent);
    Label->setFont(LabelFont(11));
    Label->setToolTip(Hint);
    return Label;
}

} // namespace

QWidget* TMDIRegister::createRegisterPanel() {
    auto* Panel = new QWidget(this);
    auto* Grid = new QGridLayout(Panel);
    Grid->setContentsMargins(0, 0, 0, 0);
    Grid->setVerticalSpacing(Scaled(2));
    int Row = 0;
    const auto AddWide = [&](const QString& Label, QWidget* Field, const QString& Hint) {
        Grid->addWidget(Caption(*Panel, Label, Hint), Row, 0);
        Grid->addWidget(Field, Row++, 1, 1, 3);
    };
    eCode = ReadOnlyEdit(*Panel, QString(), 30);
    AddWide(QStringLiteral("Code"), eCode, QStringLiteral("Die Bytes des nächsten Befehls"));
    eAssembly = ReadOnlyEdit(*Panel, QStringLiteral("Der nächste Befehl, wie der Prozessor ihn liest"), 30);
    AddWide(QStringLiteral("Befehl"), eAssembly, eAssembly->toolTip());
    eEIP = ReadOnlyEdit(*Panel, QStringLiteral("Befehlszeiger: Adresse des nächsten Befehls"), 9);
    AddWide(QStringLiteral("EIP"), eEIP, eEIP->toolTip());
    eParam = ReadOnlyEdit(*Panel, QStringLiteral("Symbol, das der nächste Befehl nennt"), 16);
    AddWide(QStringLiteral("Parameter"), eParam, eParam->toolTip());
    for (int I = 0; I < 8; ++I) {
        const QString Name = QString::fromLatin1(RegisterNames[I]);
        RegisterEdits[I] = ReadOnlyEdit(*Panel, RegisterHint(I), 11);
        Grid->addWidget(Caption(*Panel, Name, RegisterHint(I)), Row, 0);
        Grid->addWidget(RegisterEdits[I], Row, 1);
        const QString Flag = QString::fromLatin1(FlagRows[I].Name);
        FlagEdits[I] = ReadOnlyEdit(*Panel, FlagHint(Flag), 1);
        FlagEdits[I]->setAlignment(Qt::AlignCenter);
        FlagEdits[I]->setMaximumWidth(FlagEdits[I]->minimumWidth());
        Grid->addWidget(Caption(*Panel, Flag, FlagHint(Flag)), Row, 2);
        Grid->addWidget(FlagEdits[I], Row++, 3);
    }
    cbBase = new QComboBox(Panel);
    cbBase->addItems({QStringLiteral("Hex"), QStringLiteral("Vorzeichenlos"), QStringLiteral("Vorzeichen")});
    cbBase->setToolTip(QStringLiteral("Zahlen hexadezimal, vorzeichenlos dezimal oder mit Vorzeichen dezimal"));
    connect(cbBase, &QComboBox::currentIndexChanged, this,
            [this](int Index) { SetNumberBase(static_cast<TNumberBase>(Index)); });
    AddWide(QStringLiteral("Ansicht"), cbBase, cbBase->toolTip());
    lState = new QLabel(Panel);
    lState->setWordWrap(true);
    QFont Bold = LabelFont(12);
    Bold.setBold(true);
    lState->setFont(Bold);
    Grid->addWidget(lState, Row++, 0, 1, 4);
    ApiParameters = new QTableWidget(0, 3, Panel);
    ApiParameters->setHorizontalHeaderLabels(
        {QStringLiteral("Parameter"), QStringLiteral("Typ"), QStringLiteral("Wert")});
    ApiParameters->verticalHeader()->setVisible(false);
    ApiParameters->horizontalHeader()->setStretchLastSection(true);
    ApiParameters->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ApiParameters->setToolTip(QStringLiteral("Die Parameter des API-Aufrufs, den der nächste Befehl ausführt"));
    ApiParameters->setFont(FixedFont(12));
    ApiParameters->hide();
    Grid->addWidget(ApiParameters, Row++, 0, 1, 4);
    Grid->setRowStretch(Row, 1);
    Grid->setColumnStretch(1, 1);
    return Panel;
}

QWidget* TMDIRegister::createPages() {
    Pages = new QTabWidget(this);
    StackList = new TStackView(Pages);
    Variables = new TVariablesView(Pages);
    Memory = new TMemoryView(Pages);
    Memory->SetResolver([this](const QString& Name) { return ValueOfName(Name); });
    Output = new QPlainTextEdit(Pages);
    Output->setReadOnly(true);
    Output->setFont(FixedFont(12));
    Output->setToolTip(QStringLiteral("Was das Programm mit WriteFile oder WriteConsoleA ausgibt, und die Eingaben"));
    Pages->addTab(StackList, QStringLiteral("Stack"));
    Pages->addTab(Variables, QStringLiteral("Variablen"));
    Pages->addTab(Memory, QStringLiteral("Speicher"));
    Pages->addTab(Output, QStringLiteral("Ausgabe"));
    // The memory view reads memory only while it is shown; the marks of the last step stay as they are.
    connect(Pages, &QTabWidget::currentChanged, this, [this] {
        if (Pages->currentWidget() == Memory)
            Memory->Update(MemoryReader());
    });
    return Pages;
}

QString TMDIRegister::FormatRegister(std::uint32_t Value) {
    return FormatNumber(Value, 4, TNumberBase::Hex);
}

void TMDIRegister::ShowValue(QLineEdit& Edit, const QString& Text, bool Changed) {
    SetEditColours(Edit, Changed ? Aqua : White);
    if (Edit.text() != Text)
        Edit.setText(Text);
}

// ---- Display ----

// A value that changed in the last step is aqua, every other one white.
void TMDIRegister::UpdateDisplay() {
    for (int I = 0; I < 8; ++I)
        ChangedRegisters[I] = Debugger->Registers[I] != ShownRegisters[I];
    ChangedFlags = Debugger->Flags ^ ShownFlags;
    ShownRegisters = Debugger->Registers;
    ShownFlags = Debugger->Flags;
    StackList->Update(StackSlots(), Debugger->Registers[Reg::ESP], Debugger->Registers[Reg::EBP]);
    const TMemoryReader Read = MemoryReader();
    Variables->Update(Read);
    if (Pages->currentWidget() == Memory)
        Memory->Update(Read);
    RenderValues();
    ShowState();
}

TMemoryReader TMDIRegister::MemoryReader() const {
    return [this](std::uint32_t Address, std::uint32_t Size) { return Debugger->ReadMemory(Address, Size); };
}

void TMDIRegister::RenderValues() {
    for (int I = 0; I < 8; ++I)
        ShowValue(*RegisterEdits[I], FormatNumber(ShownRegisters[I], 4, Base), ChangedRegisters[I] != 0);
    for (int I = 0; I < 8; ++I)
        ShowValue(*FlagEdits[I], QString::number(ShownFlags >> FlagRows[I].Bit & 1),
                  (ChangedFlags >> FlagRows[I].Bit & 1) != 0);
    StackList->Render(Base);
    Variables->Render(Base);
    ShowApiParameters();
}

void TMDIRegister::SetNumberBase(TNumberBase NewBase) {
    Base = NewBase;
    if (cbBase->currentIndex() != static_cast<int>(NewBase))
        cbBase->setCurrentIndex(static_cast<int>(NewBase));
    RenderValues();
}

void TMDIRegister::ShowState() {
    if (Ended) {
        const auto Code = Debugger->ExitCode().value_or(0);
        lState->setText(QStringLiteral("Programm beendet – ExitCode %1").arg(Code));
    } else if (IsRunning()) {
        lState->setText(QStringLiteral("Läuft …"));
    } else {
        lState->setText(QString());
    }
}

std::vector<TStackRow> TMDIRegister::StackSlots() const {
    std::vector<TStackRow> Slots;
    for (const TStackWord& Slot : Debugger->StackView())
        Slots.push_back({Slot.Address, Slot.Value, QString::fromStdString(Slot.Tag)});
    return Slots;
}

// The stack entry Depth places above the parameters' start: at a CALL of an
// import the parameters begin at ESP, once the call has reached the import above its return address.
std::uint32_t TMDIRegister::ParameterValue(std::size_t Depth) const {
    const std::uint32_t First = Debugger->Registers[Reg::ESP] + (AtApiCall() ? 4 : 0);
    return ReadWord(First + 4 * static_cast<std::uint32_t>(Depth)).value_or(0);
}

std::optional<std::uint32_t> TMDIRegister::ReadWord(std::uint32_t Address) const {
    const auto Bytes = Debugger->ReadMemory(Address, 4);
    if (!Bytes)
        return std::nullopt;
    return static_cast<std::uint32_t>((*Bytes)[0] | (*Bytes)[1] << 8 | (*Bytes)[2] << 16) |
           static_cast<std::uint32_t>((*Bytes)[3]) << 24;
}

std::optional<std::uint32_t> TMDIRegister::ValueOfName(const QString& Name) const {
    for (int I = 0; I < 8; ++I)
        if (Name.compare(QString::fromLatin1(RegisterNames[I]), Qt::CaseInsensitive) == 0)
            return Debugger->Registers[I];
    if (Name.compare(QStringLiteral("EIP"), Qt::CaseInsensitive) == 0)
        return Debugger->Eip;
    return Debugger->DataAddress(Name.toStdString());
}

// The parameters of the API call that the next statement makes, as its
// description file names them, read from the stack.
void TMDIRegister::ShowApiParameters() {
    ApiParameters->hide();
    if (Ended || !CodeList || FCurrentIndex < 0 || FCurrentIndex >= CodeEntryCount())
        return;
    const TCodeEntry* Entry = EntryAt(FCurrentIndex);
    if (!Entry || !Debugger->FactsOf(FCurrentIndex).Call || !ImportCalled(*Entry))
        return;
    const std::string& Function = Entry->Address->Symbol;
    TFileTree File(FindDataFile("api-info/" + Function + ".api"));
    File.Reset();
    if (!File.Exists(Function))
        return;
    File.Enter(Function);
    const std::vector<std::string> Parameters = File.Children();
    ApiParameters->setRowCount(static_cast<int>(Parameters.size()));
    for (std::size_t Number = 0; Number < Parameters.size(); ++Number) {
        const std::string Type = File.ValueOf(Parameters[Number]);
        const std::uint32_t Value = ParameterValue(Number);
        const TNumberBase Shown = Base == TNumberBase::Unsigned && IsSignedType(Type) ? TNumberBase::Signed : Base;
        const int Row = static_cast<int>(Number);
        ApiParameters->setItem(Row, 0, new QTableWidgetItem(QString::fromStdString(File.KeyOf(Parameters[Number]))));
        ApiParameters->setItem(Row, 1, new QTableWidgetItem(QString::fromStdString(Type)));
        ApiParameters->setItem(Row, 2, new QTableWidgetItem(FormatNumber(Value, 4, Shown)));
    }
    ApiParameters->resizeColumnsToContents();
    ApiParameters->setFixedHeight(ApiParameters->horizontalHeader()->height() +
                                  ApiParameters->verticalHeader()->length() + 4);
    ApiParameters->show();
}

// ---- Loading ----

void TMDIRegister::StartDebugging(const TAssembledProgram& Program, TMDIQuelltext& SourceWindow) {
    CodeList = &Program;
    SourceEditor = &SourceWindow;
    connect(&SourceWindow, &TMDIQuelltext::BreakpointsChanged, this, &TMDIRegister::ReadBreakpoints);
    LoadMachine();
    UpdateDisplay();
    if (Debugger->CurrentStatement() < 0) {
        // No statement at all: the machine says so, and there is nothing to show.
        Debugger->Step();
        close();
        return;
    }
    ShowCurrent();
    MainForm.BringToFront(this);
}

void TMDIRegister::LoadMachine() {
    Debugger = std::make_unique<TDebugger>(*SimulationDialogs);
    Debugger->LoadProgram(*CodeList);
    std::vector<TVariable> List;
    for (const TDataItem& Item : CodeList->Data) {
        const auto Address = Debugger->DataAddress(Item.Name);
        if (Item.Name.empty() || !Address)
            continue;
        // An uninitialised item is one element of its size.
        const std::uint32_t ElementSize = Item.Reserved ? Item.ReservedSize : Item.ElementSize;
        TVariable Variable{QString::fromStdString(Item.Name), *Address, 1, 1};
        if (ElementSize == 1 || ElementSize == 2 || ElementSize == 4)
            Variable.ElementSize = static_cast<int>(ElementSize);
        if (!Item.Reserved)
            Variable.Count = Item.Size() / static_cast<std::uint32_t>(Variable.ElementSize);
        List.push_back(Variable);
    }
    Variables->SetVariables(std::move(List));
    Debugger->OutputSink = [this](const std::string& Text) { AppendOutput(Text); };
    Debugger->ObserveWrites([this](std::uint32_t Address, const dByteArray& OldBytes) {
        if (Recording)
            RecordWrite(Address, OldBytes);
    });
    ReadBreakpoints();
    FCurrentIndex = Debugger->CurrentStatement();
    Ended = false;
    FaultPending = false;
    Journal.Clear();
    Output->clear();
}

void TMDIRegister::AppendOutput(const std::string& Text) {
    Output->moveCursor(QTextCursor::End);
    Output->insertPlainText(QString::fromStdString(Windows1252ToUtf8(Text)));
    Output->moveCursor(QTextCursor::End);
}

int TMDIRegister::CodeEntryCount() const {
    return Debugger ? static_cast<int>(Debugger->Statements().size()) : 0;
}

// ---- Stepping ----

void TMDIRegister::Step() {
    // A step that waits in a message or input box must not be overtaken by the next one.
    if (Stepping || !CodeList || IsRunning())
        return;
    if (Ended) {
        Restart();
        return;
    }
    Stepping = true;
    const auto StepDone = qScopeGuard([this] { Stepping = false; });
    BeginRecord();
    const auto RecordDone = qScopeGuard([this] { EndRecord(); });
    if (FaultPending) {
        // The statement that faulted is left behind, as if it had been carried out.
        FaultPending = false;
        Debugger->SkipFaultingStatement();
        Arrived({TStopReason::Stepped, ""});
        return;
    }
    SimulationDialogs->CalledFunction = CalledFunction();
    const QString LastStatement = LastStatementText();
    const TStop Stop = Debugger->Step();
    if (!LastStatement.isEmpty())
        eCode->setToolTip(QStringLiteral("Letzter Befehl:\n") + LastStatement);
    Arrived(Stop);
}

void TMDIRegister::Restart() {
    LoadMachine();
    ShownRegisters = Debugger->Registers;
    ShownFlags = Debugger->Flags;
    ShowCurrent();
    UpdateDisplay();
}

// The import that the statement about to run calls (or has called, when a
// run stopped at the import), for the return-value box.
std::string TMDIRegister::CalledFunction() const {
    const int Index = AtApiCall() ? Debugger->CallingStatement() : Debugger->CurrentStatement();
    const TCodeEntry* Entry = EntryAt(Index);
    return Entry && Entry->Address ? Entry->Address->Symbol : std::string();
}

// The bytes of the statement about to run, as the code list has them; behind
// them the linker adds a symbol's address.
QString TMDIRegister::LastStatementText() const {
    const int Index = Debugger->CurrentStatement();
    if (Index < 0)
        return QString();
    const TCodeEntry* Entry = EntryAt(Index);
    if (!Entry)
        return QString();
    const QString Added = Entry->AddressBehind() ? QStringLiteral("????????") : QString();
    return QString::fromStdString(BytesToHex(Entry->WithoutAddressField())) + Added;
}

// Shows where a step or a run stopped: a fault in a box (the faulting
// statement stays the current one), the end with the final state.
void TMDIRegister::Arrived(const TStop& Stop) {
    if (const int Index = AtApiCall() ? Debugger->CallingStatement() : Debugger->CurrentStatement(); Index >= 0)
        FCurrentIndex = Index;
    if (Stop.Reason == TStopReason::Fault) {
        FaultPending = true;
        StopRun();
        MainForm.Dialogs.ShowMessage(Stop.Message);
    }
    const bool PastTheEnd = Debugger->CurrentStatement() < 0 && !AtApiCall();
    if (Stop.Reason == TStopReason::Ended || Debugger->Ended() || PastTheEnd)
        ProgramEnded();
    if (!Ended)
        ShowCurrent();
    UpdateDisplay();
}

void TMDIRegister::ProgramEnded() {
    Ended = true;
    ShowExecutionLine(-1);
    StopRun();
    eCode->clear();
    eAssembly->clear();
    eParam->clear();
}

// ---- Step back ----

void TMDIRegister::BeginRecord() {
    if (Recording)
        return;
    TStepRecord Record;
    Record.Registers = Debugger->Registers;
    Record.Flags = Debugger->Flags;
    Record.Eip = Debugger->Eip;
    Record.CurrentIndex = FCurrentIndex;
    Record.FaultPending = FaultPending;
    Record.OutputLength = static_cast<std::size_t>(Output->document()->characterCount());
    Recording = std::make_unique<TStepRecord>(std::move(Record));
    RecordedBytes.clear();
}

// Only the first write to a byte matters: stepping back puts back what was there before the step.
void TMDIRegister::RecordWrite(std::uint32_t Address, const dByteArray& OldBytes) {
    for (std::uint32_t Offset = 0; Offset < OldBytes.size(); ++Offset)
        if (RecordedBytes.insert(Address + Offset).second)
            Recording->Memory.push_back({Address + Offset, {OldBytes[Offset]}});
}

void TMDIRegister::EndRecord() {
    if (!Recording)
        return;
    Journal.Add(std::move(*Recording));
    Recording.reset();
}

bool TMDIRegister::StepBack() {
    if (Stepping || IsRunning())
        return false;
    auto Record = Journal.TakeLast();
    if (!Record)
        return false;
    Debugger->Registers = Record->Registers;
    Debugger->Flags = Record->Flags;
    for (const TMemoryPatch& Patch : Record->Memory)
        Debugger->WriteMemory(Patch.Address, Patch.OldBytes);
    Debugger->Eip = Record->Eip;
    Debugger->Reopen();
    QTextCursor Cursor(Output->document());
    Cursor.setPosition(std::max(0, std::min<int>(static_cast<int>(Record->OutputLength) - 1,
                                                 Output->document()->characterCount() - 1)));
    Cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    Cursor.removeSelectedText();
    FCurrentIndex = Record->CurrentIndex;
    FaultPending = Record->FaultPending;
    Ended = false;
    ShowCurrent();
    UpdateDisplay();
    return true;
}

// ---- Display of the statement ----

bool TMDIRegister::AtApiCall() const {
    return Debugger->Eip >= TDebugger::ApiAddress;
}

void TMDIRegister::ShowCurrent() {
    if (Ended || FCurrentIndex < 0 || FCurrentIndex >= CodeEntryCount())
        return;
    const TPlacedStatement& Statement = Debugger->Statements()[FCurrentIndex];
    if (const TCodeEntry* Entry = EntryAt(FCurrentIndex); Entry && Statement.Size > 0) {
        const QString Symbol = QString::fromStdString(Entry->Address ? Entry->Address->Symbol : std::string());
        ShowValue(*eCode, QString::fromStdString(BytesToHex(Entry->WithoutAddressField())), true);
        ShowValue(*eParam, Symbol, eParam->text() != Symbol);
        ShowStatement(Statement);
    }
    if (CompilerWindow)
        CompilerWindow->ShowSourceLine(Statement.Line);
    ShowExecutionLine(Statement.Line);
}

// EIP and the disassembly of the bytes that lie there, with the addresses the linker put in.
void TMDIRegister::ShowStatement(const TPlacedStatement& Statement) {
    const auto Bytes = Debugger->ReadMemory(Statement.Address, Statement.Size);
    eEIP->setText(FormatRegister(Debugger->Eip));
    eAssembly->setText(Bytes ? Disassemble(*Bytes, Statement.Address) : QString());
}

// ---- Runs ----

void TMDIRegister::ReadBreakpoints() {
    BreakpointLines.clear();
    if (SourceEditor)
        for (int Line : SourceEditor->BreakpointLines())
            BreakpointLines.insert(Line);
    SetMachineBreakpoints();
}

// The machine stops at the statements of the breakpoint lines, and of the line a run to the caret goes to.
void TMDIRegister::SetMachineBreakpoints() {
    if (!Debugger)
        return;
    for (const TPlacedStatement& Statement : Debugger->Statements()) {
        if (Statement.Size == 0)
            continue;
        const bool On = BreakpointLines.contains(Statement.Line) ||
                        (Mode == TRunMode::ToLine && Statement.Line == TargetLine);
        Debugger->SetBreakpoint(Statement.Address, On);
    }
}

// The arrow in the editor's margin at the statement that runs next; none once the program has ended.
void TMDIRegister::ShowExecutionLine(int Line) {
    if (SourceEditor)
        SourceEditor->Memo->SetExecutionLine(Line);
}

void TMDIRegister::RunToBreakpoint(int Line) {
    const std::vector<TCodeEntry>& Code = CodeList->Code();
    if (Line != CodeList->CodeSectionLine &&
        std::none_of(Code.begin(), Code.end(), [Line](const TCodeEntry& Entry) { return Entry.Line == Line; }))
        return;
    TargetLine = Line;
    StartRun(TRunMode::ToLine);
}

void TMDIRegister::Continue() {
    StartRun(TRunMode::Continue);
}

// A CALL of a procedure is carried out, then the run goes on until ESP is
// back above the return address; a call of an import or any other statement is one step.
void TMDIRegister::StepOver() {
    if (Stepping || IsRunning() || Ended || !CodeList || FaultPending || AtApiCall())
        return Step();
    const TCodeEntry* Entry = EntryAt(FCurrentIndex);
    if (!Entry || !Debugger->FactsOf(FCurrentIndex).Call || ImportCalled(*Entry))
        return Step();
    ReturnAbove = Debugger->Registers[Reg::ESP] - 4;
    Step();
    if (!Ended && !FaultPending && Debugger->Registers[Reg::ESP] <= ReturnAbove)
        StartRun(TRunMode::StepOver);
}

void TMDIRegister::StepOut() {
    ReturnAbove = Debugger->Registers[Reg::ESP];
    StartRun(TRunMode::StepOut);
}

bool TMDIRegister::ImportCalled(const TCodeEntry& Entry) const {
    if (!Entry.Address || Entry.Jump)
        return false;
    const TPlacedSymbol* Symbol = Debugger->Layout().FindSymbol(Entry.Address->Symbol);
    return Symbol && Symbol->Kind == TSymbolKind::Import;
}

// The code entry of a statement index, none for the ".CODE" line or an index outside the program.
const TCodeEntry* TMDIRegister::EntryAt(int Index) const {
    if (!CodeList || Index <= 0 || static_cast<std::size_t>(Index) >= CodeList->StatementCount())
        return nullptr;
    return &CodeList->Code()[TAssembledProgram::CodeIndex(static_cast<std::size_t>(Index))];
}

void TMDIRegister::Pause() {
    if (!IsRunning())
        return;
    StopRun();
    ShowCurrent();
    UpdateDisplay();
    lState->setText(QStringLiteral("Angehalten"));
}

void TMDIRegister::StartRun(TRunMode NewMode) {
    if (Stepping || IsRunning() || !CodeList)
        return;
    if (Ended)
        Restart();
    Mode = NewMode;
    SetMachineBreakpoints();
    BeginRecord();
    if (FaultPending) {
        FaultPending = false;
        Debugger->SkipFaultingStatement();
    }
    SinceRefresh.start();
    SliceSteps = FirstSliceSteps;
    ShowState();
    MainForm.UpdateActions();
    Timer->start();
}

void TMDIRegister::StopRun() {
    const bool WasToLine = Mode == TRunMode::ToLine;
    Mode = TRunMode::None;
    Timer->stop();
    MainForm.UpdateActions();
    if (WasToLine)
        SetMachineBreakpoints();
    if (!Stepping)
        EndRecord();
}

// One slice of a run: the machine runs a number of statements that takes
// about SliceMs; the window is refreshed when the run stops or enough time
// has passed. A run is one step for "Schritt zurück".
void TMDIRegister::RunSlice() {
    if (!IsRunning())
        return;
    Stepping = true;
    auto SliceDone = qScopeGuard([this] { Stepping = false; });
    TRunLimits Limits;
    Limits.Steps = SliceSteps;
    Limits.StopAtApiCalls = true;
    QElapsedTimer Slice;
    Slice.start();
    TStop Stop;
    try {
        const bool UntilReturn = Mode == TRunMode::StepOver || Mode == TRunMode::StepOut;
        Stop = UntilReturn ? StepUntilReturn(SliceSteps) : Debugger->Run(Limits);
    } catch (...) {
        StopRun();
        EndRecord();
        throw;
    }
    if (Stop.Reason == TStopReason::Budget) {
        // Slices of about SliceMs keep the window answering without slowing the run.
        const auto Elapsed = static_cast<double>(std::max<qint64>(1, Slice.nsecsElapsed()));
        SliceSteps = std::clamp<std::uint64_t>(static_cast<std::uint64_t>(SliceSteps * (SliceMs * 1e6) / Elapsed),
                                               1000, 1u << 30);
        if (SinceRefresh.elapsed() >= RefreshIntervalMs) {
            SinceRefresh.restart();
            Arrived(Stop);
        }
        Timer->start();
        return;
    }
    StopRun();
    SliceDone.dismiss();
    Stepping = false;
    EndRecord();
    Arrived(Stop);
}

// Steps (a procedure's API calls are carried out on the way) until the
// procedure returns: for a step over, once ESP is above the CALL's return
// address again; for a step out, with a RET whose ESP is not below where the
// step out began. Stepped when it has returned, Budget after Count steps.
TStop TMDIRegister::StepUntilReturn(std::uint64_t Count) {
    const auto& Statements = Debugger->Statements();
    for (std::uint64_t Done = 0; Done < Count; ++Done) {
        const int Index = Debugger->CurrentStatement();
        const bool Returning = Index >= 0 && Debugger->FactsOf(Index).Return;
        const std::uint32_t StackPointer = Debugger->Registers[Reg::ESP];
        SimulationDialogs->CalledFunction = CalledFunction();
        const TStop Stop = Debugger->Step();
        if (Stop.Reason != TStopReason::Stepped)
            return Stop;
        const bool Returned = Mode == TRunMode::StepOver ? Debugger->Registers[Reg::ESP] > ReturnAbove
                                                         : Returning && StackPointer >= ReturnAbove;
        if (Returned)
            return Stop;
        const int Next = Debugger->CurrentStatement();
        if (Next >= 0 && BreakpointLines.contains(Statements[Next].Line))
            return {TStopReason::Breakpoint, ""};
    }
    return {TStopReason::Budget, ""};
}

// ---- Window events ----

void TMDIRegister::FormActivate() {
    MainForm.SetStatusText(QStringLiteral("debugge..."));
}

void TMDIRegister::closeEvent(QCloseEvent* Event) {
    StopRun();
    ShowExecutionLine(-1);
    MainForm.ClearSimulationWindow();
    if (CompilerWindow)
        CompilerWindow->SimulationClosed();
    MainForm.SetStatusText(QString());
    MainForm.UpdateActions();
    TMDIChild::closeEvent(Event);
}
