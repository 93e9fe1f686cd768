#include "ide/SimulationWindow.h"

#include "foundation/DataFiles.h"
#include "foundation/TextEncoding.h"
#include "foundation/Util.h"
#include "ide/Appearance.h"
#include "ide/CodeEdit.h"
#include "ide/DebugViews.h"
#include "ide/Dialogs.h"
#include "ide/EditorWindow.h"
#include "ide/SettingsDialog.h"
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
#include <QListWidget>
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
// turn (so that Anhalten and the menus answer) after each slice. The first
// refresh waits longer: a run that is over within it shows only where it
// stopped, without flickering through a state in between.
constexpr int RefreshIntervalMs = 33;
constexpr int FirstRefreshMs = 100;
constexpr std::chrono::milliseconds SliceTime{20};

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
    static const std::set<std::string> Signed = {"INT",     "LONG",    "BOOL",     "SHORT",  "CHAR",
                                                 "LRESULT", "INT_PTR", "LONG_PTR", "LPARAM", "WPARAM_SIGNED"};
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
    QStringList Lines =
        Text.mid(Start + Opening.size(), End - Start - Opening.size()).split(QLatin1Char('\n'));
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
    // The API function whose return value the box asks for.
    std::function<std::string()> CalledFunction;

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
        const std::string Function = CalledFunction ? CalledFunction() : std::string();
        QString Explanation = ReturnValueDescription(Function);
        if (!Explanation.isEmpty())
            Explanation = QStringLiteral("Rückgabewert von %1:\n%2\n\n")
                              .arg(QString::fromStdString(Function), Explanation);
        const QString Allowed =
            QStringLiteral("Erlaubt: dezimal, negativ oder hexadezimal (1, -1, 0FFh, 0xFF).\n"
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

TSimulationWindow::TSimulationWindow(IDialogs& Dialogs) : TMDIChild(Dialogs) {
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
    connect(Timer, &QTimer::timeout, this, [this] { Guarded([this] { RunSlice(); }); });

    // The frame places it beside the editor; this is the width it asks for there:
    // enough for the registers and a whole row of the memory page.
    resize(std::max(Scaled(760), Client->sizeHint().width()), Scaled(470));
    AllowEditing();
    SimulationDialogs = std::make_unique<TSimulationDialogs>(Dialogs, *Output);
    SimulationDialogs->CalledFunction = [this] {
        return Session ? Session->CalledFunction() : std::string();
    };
}

TSimulationWindow::~TSimulationWindow() = default;

// ---- Controls ----

namespace {

QLineEdit* ReadOnlyEdit(QWidget& Parent, const QString& Hint, int MinimumCharacters) {
    auto* Edit = new QLineEdit(&Parent);
    Edit->setReadOnly(true);
    Edit->setToolTip(Hint);
    Edit->setFont(FixedFont(12));
    Edit->setMinimumWidth(
        Edit->fontMetrics().horizontalAdvance(QString(MinimumCharacters, QLatin1Char('0'))) + Scaled(12));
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

QWidget* TSimulationWindow::createRegisterPanel() {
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
    cbBase->setToolTip(
        QStringLiteral("Zahlen hexadezimal, vorzeichenlos dezimal oder mit Vorzeichen dezimal"));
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
    ApiParameters->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ApiParameters->setToolTip(
        QStringLiteral("Die Parameter des API-Aufrufs, den der nächste Befehl ausführt"));
    ApiParameters->setFont(FixedFont(12));
    // Long parameter names widen the panel rather than cut the values short.
    ApiParameters->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    ApiParameters->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ApiParameters->hide();
    Grid->addWidget(ApiParameters, Row++, 0, 1, 4);
    Grid->setRowStretch(Row, 1);
    Grid->setColumnStretch(1, 1);
    return Panel;
}

QWidget* TSimulationWindow::createPages() {
    Pages = new QTabWidget(this);
    StackList = new TStackView(Pages);
    Variables = new TVariablesView(Pages);
    Memory = new TMemoryView(Pages);
    Memory->SetResolver([this](const QString& Name) { return ValueOfName(Name); });
    Output = new QPlainTextEdit(Pages);
    Output->setReadOnly(true);
    Output->setFont(FixedFont(12));
    Output->setToolTip(
        QStringLiteral("Was das Programm mit WriteFile oder WriteConsoleA ausgibt, und die Eingaben"));
    Pages->addTab(StackList, QStringLiteral("Stack"));
    Pages->addTab(Variables, QStringLiteral("Variablen"));
    Pages->addTab(Memory, QStringLiteral("Speicher"));
    Pages->addTab(Output, QStringLiteral("Ausgabe"));
    Watches = new TWatchView(Pages);
    Pages->addTab(Watches, QStringLiteral("Ausdrücke"));
    CallStack = new TCallStackView(Pages);
    connect(CallStack, &TCallStackView::LineChosen, this, [this](int Line) {
        if (Source)
            Source->GoToStatement(Line);
    });
    Pages->addTab(CallStack, QStringLiteral("Aufrufe"));
    WarningList = new QListWidget(Pages);
    WarningList->setToolTip(QStringLiteral("Was Windows nicht durchgehen ließe: die Prüfungen der Simulation"));
    connect(WarningList, &QListWidget::itemActivated, this, [this](QListWidgetItem* Item) {
        if (Source)
            Source->SelectLine(Item->data(Qt::UserRole).toInt());
    });
    Pages->addTab(WarningList, QStringLiteral("Warnungen"));
    // The memory view reads memory only while it is shown; the marks of the last step stay as they are.
    connect(Pages, &QTabWidget::currentChanged, this, [this] {
        if (Pages->currentWidget() == Memory && Session)
            Memory->Update(MemoryReader());
        UpdateInspection();
    });
    return Pages;
}

QString TSimulationWindow::FormatRegister(std::uint32_t Value) {
    return FormatNumber(Value, 4, TNumberBase::Hex);
}

void TSimulationWindow::ShowValue(QLineEdit& Edit, const QString& Text, bool Changed) {
    SetEditColours(Edit, Changed ? Aqua : White);
    if (Edit.text() != Text)
        Edit.setText(Text);
}

const TDebugger& TSimulationWindow::Machine() const {
    return Session->Machine();
}

// ---- Loading ----

// The source stays read-only while the simulation shows its lines.
void TSimulationWindow::StartDebugging(const TAssembledProgram& Program, TEditorWindow& SourceWindow) {
    Source = &SourceWindow;
    SourceWindow.Memo->setReadOnly(true);
    TSessionOptions Options;
    Options.Checks = ChecksSwitchedOn();
    Session = std::make_unique<TDebugSession>(*SimulationDialogs, Program, SourceWindow.FileName().toStdString(),
                                              std::move(Options));
    Session->Events.OutputAdded = [this](const std::string& Text) { AppendOutput(Text); };
    Session->Events.OutputTakenBack = [this] {
        Output->setPlainText(QString::fromStdString(Windows1252ToUtf8(Session->Output())));
    };
    Session->Events.RunStarted = [this] { ShowState(); };
    Session->Events.Stopped = [this](const TStop& Stop) { Arrived(Stop); };
    Session->Events.Notice = [this](const std::string& Text) {
        emit StatusMessage(QString::fromStdString(Text));
    };
    Session->Events.Warning = [this](const TRunWarning& Warning) {
        emit StatusMessage(QStringLiteral("Warnung in Zeile %1: %2")
                               .arg(Warning.Line + 1)
                               .arg(QString::fromStdString(Warning.Text)));
        ShowWarnings();
    };
    connect(&SourceWindow, &TEditorWindow::BreakpointsChanged, this, &TSimulationWindow::ReadBreakpoints);
    Watches->SetExpressions(LoadWatches(SourceWindow.FileName()));
    connect(Watches, &TWatchView::ExpressionsChanged, this, [this](const QStringList& Expressions) {
        if (Source)
            SaveWatches(Source->FileName(), Expressions);
    });
    ShowVariables();
    ReadBreakpoints();
    ShownRegisters = Machine().Registers;
    ShownFlags = Machine().Flags;
    if (!Session->HasStatements()) {
        // No statement at all: the machine says so, and there is nothing to show.
        Session->Step();
        close();
        return;
    }
    ShowCurrent();
    UpdateDisplay();
    UpdateInspection();
    BringToFront(this);
}

// The data items with the element sizes the assembler knows.
void TSimulationWindow::ShowVariables() {
    std::vector<TVariable> List;
    for (const TDataItem& Item : Session->Program().Data) {
        const auto Address = Machine().DataAddress(Item.Name);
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
}

void TSimulationWindow::AppendOutput(const std::string& Text) {
    Output->moveCursor(QTextCursor::End);
    Output->insertPlainText(QString::fromStdString(Windows1252ToUtf8(Text)));
    Output->moveCursor(QTextCursor::End);
}

// ---- Commands ----

void TSimulationWindow::Step() {
    // A step that waits in a message or input box must not be overtaken by the next one.
    if (Stepping || !Session || Session->IsRunning())
        return;
    Stepping = true;
    const auto StepDone = qScopeGuard([this] { Stepping = false; });
    const QString LastStatement = LastStatementText();
    Session->Step();
    if (!LastStatement.isEmpty())
        eCode->setToolTip(QStringLiteral("Letzter Befehl:\n") + LastStatement);
}

void TSimulationWindow::RunToBreakpoint(int Line) {
    StartRun(TRunMode::ToLine, Line);
}

void TSimulationWindow::Continue() {
    StartRun(TRunMode::Continue);
}

void TSimulationWindow::StepOver() {
    StartRun(TRunMode::StepOver);
}

void TSimulationWindow::StepOut() {
    StartRun(TRunMode::StepOut);
}

void TSimulationWindow::Pause() {
    if (!IsRunning())
        return;
    Timer->stop();
    Session->Pause();
    lState->setText(QStringLiteral("Angehalten"));
}

bool TSimulationWindow::StepBack() {
    if (Stepping || !Session)
        return false;
    return Session->StepBack();
}

// The bytes of the statement about to run, as the code list has them; behind
// them the linker adds a symbol's address.
QString TSimulationWindow::LastStatementText() const {
    const TCodeEntry* Entry = Session->HasEnded() ? nullptr : Session->EntryAt(Session->CurrentStatement());
    if (!Entry)
        return QString();
    const QString Added = Entry->AddressBehind() ? QStringLiteral("????????") : QString();
    return QString::fromStdString(BytesToHex(Entry->WithoutAddressField())) + Added;
}

// ---- Runs ----

void TSimulationWindow::StartRun(TRunMode Mode, int Line) {
    if (Stepping || !Session)
        return;
    Stepping = true;
    const auto StartDone = qScopeGuard([this] { Stepping = false; });
    if (!Session->Start(Mode, Line))
        return;
    SinceRefresh.start();
    NextRefreshMs = FirstRefreshMs;
    emit CommandsChanged();
    Timer->start();
}

// One slice of a run: the machine runs for about SliceTime, which keeps the
// window answering without slowing the run (a time limit costs the machine
// nothing per block, a count of statements would); the window is refreshed
// when the run stops or enough time has passed. A run is one step for
// "Schritt zurück".
void TSimulationWindow::RunSlice() {
    if (!IsRunning())
        return;
    Stepping = true;
    const auto SliceDone = qScopeGuard([this] { Stepping = false; });
    TStop Stop;
    try {
        Stop = Session->Resume(0, SliceTime);
    } catch (...) {
        Session->Pause();
        throw;
    }
    if (Stop.Reason != TStopReason::Budget)
        return;
    if (SinceRefresh.elapsed() >= NextRefreshMs) {
        SinceRefresh.restart();
        NextRefreshMs = RefreshIntervalMs;
        ShowCurrent();
        UpdateDisplay();
    }
    Timer->start();
}

// Shows where a step or a run stopped: a fault in an error box (the faulting statement stays the current
// one), the end with the final state and the statement where the program ended.
void TSimulationWindow::Arrived(const TStop& Stop) {
    emit CommandsChanged();
    ShowWarnings();
    ShowCurrent();
    UpdateDisplay();
    UpdateInspection();
    if (Stop.Reason == TStopReason::Fault && Session->Fault())
        Dialogs.ShowError(Session->Fault()->Text);
    if (Stop.Reason == TStopReason::Ended && Session->FirstFault())
        Dialogs.ShowError(
            QStringLiteral(
                "Das Programm hat in Zeile %1 einen Fehler ausgelöst; das echte Programm wäre dort "
                "abgebrochen. Die Simulation ist hinter der Anweisung weitergelaufen.")
                .arg(Session->FirstFault()->Line + 1)
                .toStdString());
}

void TSimulationWindow::ShowCurrent() {
    const int Index = Session->CurrentStatement();
    if (Index < 0) {
        eCode->clear();
        eAssembly->clear();
        eParam->clear();
        eEIP->setText(FormatRegister(Machine().Eip));
        ShowExecutionLine(-1);
        return;
    }
    const TPlacedStatement& Statement = Machine().Statements()[Index];
    const TCodeEntry* Entry = Session->EntryAt(Index);
    const QString Symbol =
        QString::fromStdString(Entry && Entry->Address ? Entry->Address->Symbol : std::string());
    ShowValue(*eCode, Entry ? QString::fromStdString(BytesToHex(Entry->WithoutAddressField())) : QString(),
              true);
    ShowValue(*eParam, Symbol, eParam->text() != Symbol);
    ShowStatement(Statement);
    if (Source)
        Source->SelectLine(Statement.Line);
    ShowExecutionLine(Statement.Line);
}

// EIP and the disassembly of the bytes that lie there, with the addresses the linker put in.
void TSimulationWindow::ShowStatement(const TPlacedStatement& Statement) {
    const auto Bytes = Machine().ReadMemory(Statement.Address, Statement.Size);
    eEIP->setText(FormatRegister(Machine().Eip));
    eAssembly->setText(Bytes ? Disassemble(*Bytes, Statement.Address) : QString());
}

// The breakpoints of the editor, each bound to the statement it stops at; the margin shows where a
// breakpoint on a line without a statement stops.
void TSimulationWindow::ReadBreakpoints() {
    if (!Session || !Source)
        return;
    const QList<int> Lines = Source->BreakpointLines();
    Session->SetBreakpointLines(std::vector<int>(Lines.begin(), Lines.end()));
    QList<int> Bound;
    for (int Line : Lines)
        if (const auto Statement = Session->BoundLine(Line); Statement && *Statement != Line)
            Bound.append(*Statement);
    Source->Memo->SetBoundBreakpoints(Bound);
}

// The warnings of the checks, in the list and as marks in the editor; a restart takes them away. Most
// stops bring no new warning, and rebuilding the list and its tab would relayout and repaint the pages.
void TSimulationWindow::ShowWarnings() {
    const std::vector<TRunWarning> None;
    const std::vector<TRunWarning>& Warnings = Session ? Session->Warnings() : None;
    if (Warnings == ShownWarnings)
        return;
    ShownWarnings = Warnings;
    WarningList->clear();
    QList<TCodeEdit::TErrorMark> Marks;
    for (const TRunWarning& Warning : Warnings) {
        const QString Text = QString::fromStdString(Warning.Text);
        auto* Item = new QListWidgetItem(QStringLiteral("Zeile %1: %2").arg(Warning.Line + 1).arg(Text), WarningList);
        Item->setData(Qt::UserRole, Warning.Line);
        Marks.append({Warning.Line, Text});
    }
    Pages->setTabText(Pages->indexOf(WarningList), Warnings.empty() ? QStringLiteral("Warnungen")
                                                                   : QStringLiteral("Warnungen (%1)").arg(Warnings.size()));
    if (Source)
        Source->Memo->SetWarningMarks(Marks);
}

// The arrow in the editor's margin at the current statement.
void TSimulationWindow::ShowExecutionLine(int Line) {
    if (Source)
        Source->Memo->SetExecutionLine(Line);
}

// ---- Display ----

// A value that changed in the last step is aqua, every other one white.
void TSimulationWindow::UpdateDisplay() {
    if (!Session)
        return;
    const TDebugger& Machine = this->Machine();
    for (int I = 0; I < 8; ++I)
        ChangedRegisters[I] = Machine.Registers[I] != ShownRegisters[I];
    ChangedFlags = Machine.Flags ^ ShownFlags;
    ShownRegisters = Machine.Registers;
    ShownFlags = Machine.Flags;
    StackList->Update(StackSource());
    const TMemoryReader Read = MemoryReader();
    Variables->Update(Read);
    if (Pages->currentWidget() == Memory)
        Memory->Update(Read);
    RenderValues();
    ShowState();
}

// The watches and the call stack are read at a stop, not during a run, and only the page in view.
void TSimulationWindow::UpdateInspection() {
    if (!Session || Session->IsRunning())
        return;
    if (Pages->currentWidget() == Watches)
        Watches->Update([this](const std::string& Expression) { return Session->Evaluate(Expression); });
    if (Pages->currentWidget() != CallStack)
        return;
    std::vector<TCallStackView::TRow> Rows;
    for (const TCallFrame& Frame : Session->CallStack())
        Rows.push_back({QString::fromStdString(Frame.Procedure), Machine().Statements()[Frame.CallStatement].Line,
                        Frame.Parameters});
    CallStack->Update(std::move(Rows));
    CallStack->Render(Base);
}

TMemoryReader TSimulationWindow::MemoryReader() const {
    return [this](std::uint32_t Address, std::uint32_t Size) { return Machine().ReadMemory(Address, Size); };
}

void TSimulationWindow::RenderValues() {
    for (int I = 0; I < 8; ++I)
        ShowValue(*RegisterEdits[I], FormatNumber(ShownRegisters[I], 4, Base), ChangedRegisters[I] != 0);
    for (int I = 0; I < 8; ++I)
        ShowValue(*FlagEdits[I], QString::number(ShownFlags >> FlagRows[I].Bit & 1),
                  (ChangedFlags >> FlagRows[I].Bit & 1) != 0);
    StackList->Render(Base);
    Variables->Render(Base);
    Watches->Render(Base);
    CallStack->Render(Base);
    ShowApiParameters();
}

void TSimulationWindow::SetNumberBase(TNumberBase NewBase) {
    Base = NewBase;
    if (cbBase->currentIndex() != static_cast<int>(NewBase))
        cbBase->setCurrentIndex(static_cast<int>(NewBase));
    if (Session)
        RenderValues();
}

void TSimulationWindow::ShowState() {
    if (Session->HasEnded()) {
        const auto Code = Session->Machine().ExitCode().value_or(0);
        QString Text = QStringLiteral("Programm beendet – ExitCode %1").arg(Code);
        if (const auto& Fault = Session->FirstFault())
            Text += QStringLiteral(" (nach einem Fehler in Zeile %1)").arg(Fault->Line + 1);
        lState->setText(Text);
    } else if (Session->IsRunning()) {
        lState->setText(QStringLiteral("Läuft …"));
    } else if (const auto& Fault = Session->Fault()) {
        lState->setText(QStringLiteral("Fehler in Zeile %1").arg(Fault->Line + 1));
    } else {
        lState->setText(QString());
    }
}

TStackSource TSimulationWindow::StackSource() const {
    const TDebugger& Machine = this->Machine();
    return {Machine.StackDepth(), Machine.Registers[Reg::ESP], Machine.Registers[Reg::EBP],
            [this](std::size_t Index) {
                const TStackWord Slot = this->Machine().StackWordAt(Index);
                return TStackRow{Slot.Address, Slot.Value, QString::fromStdString(Slot.Tag)};
            }};
}

// The stack entry Depth places above the parameters' start: at a CALL of an
// import the parameters begin at ESP, once the call has reached the import above its return address.
std::uint32_t TSimulationWindow::ParameterValue(std::size_t Depth) const {
    const std::uint32_t First = Machine().Registers[Reg::ESP] + (Machine().AtApiCall() ? 4 : 0);
    return ReadWord(First + 4 * static_cast<std::uint32_t>(Depth)).value_or(0);
}

std::optional<std::uint32_t> TSimulationWindow::ReadWord(std::uint32_t Address) const {
    const auto Bytes = Machine().ReadMemory(Address, 4);
    if (!Bytes)
        return std::nullopt;
    return static_cast<std::uint32_t>((*Bytes)[0] | (*Bytes)[1] << 8 | (*Bytes)[2] << 16) |
           static_cast<std::uint32_t>((*Bytes)[3]) << 24;
}

std::optional<std::uint32_t> TSimulationWindow::ValueOfName(const QString& Name) const {
    if (!Session)
        return std::nullopt;
    for (int I = 0; I < 8; ++I)
        if (Name.compare(QString::fromLatin1(RegisterNames[I]), Qt::CaseInsensitive) == 0)
            return Machine().Registers[I];
    if (Name.compare(QStringLiteral("EIP"), Qt::CaseInsensitive) == 0)
        return Machine().Eip;
    return Machine().DataAddress(Name.toStdString());
}

// The parameters of the API call that the current statement makes, as its
// description file names them, read from the stack.
void TSimulationWindow::ShowApiParameters() {
    ApiParameters->hide();
    const std::string Function = Session->HasEnded() ? std::string() : Session->CalledFunction();
    if (Function.empty())
        return;
    const auto Parameters = Machine().ApiParameters(Function);
    if (!Parameters)
        return;
    ApiParameters->setRowCount(static_cast<int>(Parameters->size()));
    for (std::size_t Number = 0; Number < Parameters->size(); ++Number) {
        const TApiParameter& Parameter = (*Parameters)[Number];
        const std::uint32_t Value = ParameterValue(Number);
        const TNumberBase Shown =
            Base == TNumberBase::Unsigned && IsSignedType(Parameter.Type) ? TNumberBase::Signed : Base;
        const int Row = static_cast<int>(Number);
        ApiParameters->setItem(Row, 0, new QTableWidgetItem(QString::fromStdString(Parameter.Name)));
        ApiParameters->setItem(Row, 1, new QTableWidgetItem(QString::fromStdString(Parameter.Type)));
        ApiParameters->setItem(Row, 2, new QTableWidgetItem(FormatNumber(Value, 4, Shown)));
    }
    ApiParameters->resizeColumnsToContents();
    ApiParameters->setFixedHeight(ApiParameters->horizontalHeader()->height() +
                                  ApiParameters->verticalHeader()->length() + 4);
    ApiParameters->show();
}

// ---- Changes while paused ----

namespace {

template <typename T>
QString ProblemOf(const std::variant<T, QString>& Typed) {
    const QString* Reason = std::get_if<QString>(&Typed);
    return Reason ? *Reason : QString();
}

} // namespace

// Registers, flags, bytes of memory and variables take typed values while the program is paused.
void TSimulationWindow::AllowEditing() {
    const QString Editable = QStringLiteral("\nÄnderbar, solange das Programm angehalten ist.");
    for (int I = 0; I < 8; ++I) {
        for (QLineEdit* Edit : {RegisterEdits[I], FlagEdits[I]}) {
            Edit->setReadOnly(false);
            Edit->setToolTip(Edit->toolTip() + Editable);
        }
        connect(RegisterEdits[I], &QLineEdit::editingFinished, this,
                [this, I] { Guarded([this, I] { EditRegister(I); }); });
        connect(FlagEdits[I], &QLineEdit::editingFinished, this, [this, I] { Guarded([this, I] { EditFlag(I); }); });
    }
    connect(Memory, &TMemoryView::ByteEdited, this, [this](std::uint32_t Address, const QString& Text) {
        Guarded([&] { EditMemory(Address, Text); });
    });
    connect(Variables, &TVariablesView::ValueEdited, this,
            [this](int Row, const QString& Text) { Guarded([&] { EditVariable(Row, Text); }); });
}

void TSimulationWindow::EditRegister(int Number) {
    const QString Text = RegisterEdits[Number]->text();
    if (!Session || Text == FormatNumber(ShownRegisters[Number], 4, Base))
        return;
    const auto Value = ParseTypedNumber(Text, 4, Base);
    Change(ProblemOf(Value), [&] { return Session->SetRegister(Number, std::get<std::uint32_t>(Value)); });
}

void TSimulationWindow::EditFlag(int Row) {
    const QString Text = FlagEdits[Row]->text().trimmed();
    const std::uint32_t Bit = 1u << FlagRows[Row].Bit;
    if (!Session || Text == QString::number((ShownFlags & Bit) != 0))
        return;
    QString Problem;
    if (Text != QStringLiteral("0") && Text != QStringLiteral("1"))
        Problem = QStringLiteral("'%1' ist kein Wert eines Flags: ein Flag ist 0 oder 1.").arg(Text);
    else if ((Bit & Flag::UserMask) == 0)
        Problem = QStringLiteral("%1 kann ein Anwendungsprogramm nicht ändern.").arg(QLatin1String(FlagRows[Row].Name));
    Change(Problem, [&] {
        const std::uint32_t Flags = Machine().Flags;
        return Session->SetFlags(Text == QStringLiteral("1") ? Flags | Bit : Flags & ~Bit);
    });
}

void TSimulationWindow::EditMemory(std::uint32_t Address, const QString& Text) {
    const auto Value = ParseTypedNumber(Text, 1, TNumberBase::Hex);
    Change(ProblemOf(Value), [&] {
        return Session->WriteMemory(Address, {static_cast<std::uint8_t>(std::get<std::uint32_t>(Value))});
    });
}

void TSimulationWindow::EditVariable(int Row, const QString& Text) {
    const TVariable& Variable = Variables->VariableAt(Row);
    const auto Bytes = TVariablesView::BytesOfValue(Variable, Text, Base);
    Change(ProblemOf(Bytes), [&] { return Session->WriteMemory(Variable.Address, std::get<dByteArray>(Bytes)); });
}

// A typed change: one step for step back, after which every view shows it (the session reports a stop).
// Refused with its reason while the program runs or when the value is none; the views then show the
// values they had.
void TSimulationWindow::Change(QString Problem, const std::function<bool()>& Apply) {
    if (!Session)
        return;
    // A step waiting in a message or input box has not finished either.
    if (Session->IsRunning() || Stepping)
        Problem = QStringLiteral("Das Programm läuft: Werte lassen sich nur ändern, solange es angehalten ist.");
    else if (Problem.isEmpty() && !Apply())
        Problem = QStringLiteral("Dort liegt kein Speicher, der sich ändern ließe.");
    if (Problem.isEmpty())
        return;
    RenderValues();
    if (Pages->currentWidget() == Memory)
        Memory->Render();
    Dialogs.ShowError(Problem.toStdString());
}

// ---- Window events ----

void TSimulationWindow::closeEvent(QCloseEvent* Event) {
    Timer->stop();
    ShowExecutionLine(-1);
    if (Source) {
        Source->Memo->SetBoundBreakpoints({});
        Source->Memo->SetWarningMarks({});
        Source->Memo->setReadOnly(false);
        Source->RememberPlace(Source->Places.Simulation, *this);
    }
    emit StatusMessage(QString());
    TMDIChild::closeEvent(Event);
}
