/*
 * Drives a TDebugger for one program: Step, Start followed by Resume slices, and Pause move the
 * machine, and their stops pass through Finish, which notes a fault or the API call in front of
 * which the run stopped, works out where an ended program stopped and closes the journal record.
 * Each step, run or paused change is bracketed by BeginRecord and EndRecord; the write observer
 * installed in Load fills the open record with the first old value of each byte written, and
 * StepBack replays one record backwards. Breakpoints are kept as source lines and turned into
 * machine addresses by ApplyBreakpoints whenever the lines, the program or a run's target change.
 * Load rebuilds all of this state from the program.
 */
#include "debugger/DebugSession.h"

#include <algorithm>
#include <set>
#include <utility>

TDebugSession::TDebugSession(IUserDialogs& Dialogs, TAssembledProgram Program, std::string FileName,
                             TSessionOptions Options)
    : Dialogs(Dialogs), FProgram(std::move(Program)), FFileName(std::move(FileName)), Options(Options) {
    Load();
}

TDebugSession::~TDebugSession() = default;

void TDebugSession::Load() {
    // The checker goes first: it was built from a reference to the machine that is replaced next.
    Checker.reset();
    FMachine = std::make_unique<TDebugger>(Dialogs);
    FMachine->LoadProgram(FProgram);
    FWarnings.clear();
    // With no checks selected no checker exists, so no warnings arise.
    if (!Options.Checks.empty())
        Checker = std::make_unique<TRunChecker>(*FMachine, FProgram, Options.Checks, [this](const TRunWarning& Warning) {
            FWarnings.push_back(Warning);
            if (Events.Warning)
                Events.Warning(Warning);
        });
    // Output is also kept in FOutput, so StepBack can cut it back to the length a record noted.
    FMachine->OutputSink = [this](const std::string& Text) {
        FOutput += Text;
        if (Events.OutputAdded)
            Events.OutputAdded(Text);
    };
    // Without a journal no observer is installed; with one, writes made while no record is open
    // are ignored.
    if (Options.KeepJournal)
        FMachine->ObserveWrites([this](std::uint32_t Address, std::span<const std::uint8_t> OldBytes) {
            if (Recording)
                RecordWrite(Address, OldBytes);
        });
    StatementLines.clear();
    const std::vector<TPlacedStatement>& Statements = FMachine->Statements();
    // Statements of size 0 get no entry, so a breakpoint on them binds to a later statement;
    // BoundStatement's lower_bound relies on these pairs being in ascending line order.
    for (int Index = 0; Index < static_cast<int>(Statements.size()); ++Index)
        if (Statements[Index].Size > 0)
            StatementLines.emplace_back(Statements[Index].Line, Index);
    FMode = TRunMode::None;
    TargetStatement.reset();
    ReturnAbove.reset();
    FBeforeApiCall = false;
    FFault.reset();
    FFirstFault.reset();
    EndedAt = -1;
    FOutput.clear();
    // A reload cannot be stepped back: the journal starts empty.
    Journal.Clear();
    Recording.reset();
    // The breakpoint lines survive the reload and are bound to the fresh machine's addresses.
    ApplyBreakpoints();
}

bool TDebugSession::HasStatements() const {
    return !StatementLines.empty();
}

void TDebugSession::Restart() {
    Load();
    // FOutput was just cleared, so the views must drop what they show.
    if (Events.OutputTakenBack)
        Events.OutputTakenBack();
    Stopped({TStopReason::Stepped, ""});
}

// ---- Commands ----

TStop TDebugSession::Step() {
    if (IsRunning())
        return {TStopReason::Paused, ""};
    // A step at the end of the code lets the machine end the program (and say so); only a program that
    // has ended starts again.
    if (FMachine->Ended()) {
        Restart();
        return {TStopReason::Stepped, ""};
    }
    // The record opens before anything changes, so undoing this step also restores FBeforeApiCall
    // as it was.
    BeginRecord();
    FBeforeApiCall = false;
    // After a fault, the step only moves past the faulting statement instead of carrying it out
    // again.
    const TStop Stop = Finish(FFault ? GoOnBehindFault() : FMachine->Step());
    Stopped(Stop);
    return Stop;
}

bool TDebugSession::Start(TRunMode Mode, int Line) {
    if (IsRunning() || Mode == TRunMode::None)
        return false;
    if (HasEnded())
        Restart();
    // The assignment sets TargetStatement; when no statement lies at or after Line it stays empty
    // and nothing starts.
    if (Mode == TRunMode::ToLine && !(TargetStatement = BoundStatement(Line)))
        return false;
    if (Mode == TRunMode::StepOver) {
        // The CALL of an API function, or a statement that faulted, is passed over by one step.
        ReturnAbove = FFault || FBeforeApiCall ? std::nullopt : FMachine->StepOverLimit();
        if (!ReturnAbove) {
            Step();
            return false;
        }
    }
    if (Mode == TRunMode::StepOut)
        ReturnAbove = FMachine->StepOutLimit();
    FMode = Mode;
    // Adds the target statement's address as a breakpoint, which is how a ToLine run stops there.
    ApplyBreakpoints();
    BeginRecord();
    // True when the run starts behind a fault; Resume hands it to the machine for the first slice
    // and uses true for every later one.
    GoesOn = FFault.has_value();
    if (FFault)
        GoOnBehindFault();
    if (Events.RunStarted)
        Events.RunStarted();
    return true;
}

TStop TDebugSession::Resume(std::uint64_t Steps, std::chrono::milliseconds Time) {
    if (!IsRunning())
        return {TStopReason::Stepped, ""};
    TStop Stop;
    // The API call a run stopped in front of is carried out first, as a step does it.
    if (std::exchange(FBeforeApiCall, false)) {
        Stop = FMachine->Step();
        GoesOn = true;
    }
    // A step that stopped for any other reason ends the run here without a slice.
    if (Stop.Reason == TStopReason::Stepped) {
        TRunLimits Limits;
        Limits.GoesOn = std::exchange(GoesOn, true);
        Limits.Steps = Steps;
        Limits.Time = Time;
        // StepOver and StepOut carry out API calls on the way without stopping.
        Limits.StopAtApiCalls =
            Options.StopAtApiCalls && (FMode == TRunMode::Continue || FMode == TRunMode::ToLine);
        Limits.ReturnAbove = ReturnAbove;
        Stop = FMachine->Run(Limits);
    }
    // A slice that ran out of steps or time returns before Finish: the mode stays, the record
    // stays open over all slices, so StepBack undoes the whole run at once, and the views hear
    // nothing.
    if (Stop.Reason == TStopReason::Budget)
        return Stop;
    FMode = TRunMode::None;
    ReturnAbove.reset();
    // Removes the target's breakpoint; one that a breakpoint line binds to the same statement is
    // kept, since ApplyBreakpoints rebuilds from both.
    if (TargetStatement) {
        TargetStatement.reset();
        ApplyBreakpoints();
    }
    Stopped(Finish(Stop));
    return Stop;
}

void TDebugSession::Pause() {
    if (!IsRunning())
        return;
    FMode = TRunMode::None;
    ReturnAbove.reset();
    TargetStatement.reset();
    ApplyBreakpoints();
    Stopped(Finish({TStopReason::Paused, ""}));
}

// The statement that faulted is left behind, as if it had been carried out.
TStop TDebugSession::GoOnBehindFault() {
    // The line is read before the fault is cleared; the notice adds 1 because lines are counted
    // from 0.
    const int Line = FFault->Line;
    FFault.reset();
    FMachine->SkipFaultingStatement();
    if (Events.Notice)
        Events.Notice("Weiter hinter der fehlerhaften Anweisung in Zeile " + std::to_string(Line + 1) +
                      " (wie ombrixc sim --weiter).");
    return {TStopReason::Stepped, ""};
}

// Brings the machine into the state that the views show, and closes the step's record.
TStop TDebugSession::Finish(TStop Stop) {
    // A stop inside the API function is moved back to the caller's CALL; the flag remembers
    // whether that happened, so the next Step or Resume carries the call out.
    if (Stop.Reason == TStopReason::ApiCall)
        FBeforeApiCall = FMachine->BackToApiCaller();
    if (Stop.Reason == TStopReason::Fault) {
        // FFirstFault keeps only the earliest fault since Load; later faults replace FFault only.
        FFault = DescribeFault(Stop);
        if (!FFirstFault)
            FFirstFault = FFault;
    }
    // Recomputed at every stop; -1 means not ended, and CurrentStatement then asks the machine.
    EndedAt = -1;
    if (HasEnded()) {
        // ExitProcess ends the program at its CALL; a program that ran past its end, at its last statement.
        if (FMachine->BackToApiCaller())
            EndedAt = FMachine->CurrentStatement();
        else
            EndedAt = FMachine->StatementBefore(FMachine->CodeEnd());
    }
    // Closes the record BeginRecord opened; without an open record this does nothing.
    EndRecord();
    return Stop;
}

void TDebugSession::Stopped(const TStop& Stop) {
    if (Events.Stopped)
        Events.Stopped(Stop);
}

bool TDebugSession::StepBack() {
    if (IsRunning())
        return false;
    auto Record = Journal.TakeLast();
    if (!Record)
        return false;
    // Registers and flags come back whole; memory gets its old bytes patch by patch, taken in turn
    // from OldBytes: patches (1000h, 2) and (2000h, 1) with OldBytes {a, b, c} put a, b at 1000h
    // and c at 2000h.
    FMachine->Registers = Record->Registers;
    FMachine->Flags = Record->Flags;
    auto OldBytes = Record->OldBytes.begin();
    for (const TMemoryPatch& Patch : Record->Memory) {
        // No record is open here, as no run goes on, so the observer ignores these restoring
        // writes.
        FMachine->WriteMemory(Patch.Address, dByteArray(OldBytes, OldBytes + Patch.Length));
        OldBytes += Patch.Length;
    }
    FMachine->Eip = Record->Eip;
    FMachine->Reopen();
    if (Checker)
        Checker->Resynchronise();
    FBeforeApiCall = Record->BeforeApiCall;
    // The undone fault is forgotten; FFirstFault keeps it.
    FFault.reset();
    EndedAt = -1;
    // Output only shrinks, and the views are told only when something was cut off.
    if (FOutput.size() > Record->OutputLength) {
        FOutput.resize(Record->OutputLength);
        if (Events.OutputTakenBack)
            Events.OutputTakenBack();
    }
    Stopped({TStopReason::Stepped, ""});
    return true;
}

// ---- Changes while paused ----

bool TDebugSession::SetRegister(int Number, std::uint32_t Value) {
    return Change([&] {
        // Number must be a valid index into Registers.
        FMachine->Registers[Number] = Value;
        return true;
    });
}

bool TDebugSession::SetFlags(std::uint32_t Flags) {
    return Change([&] {
        // Bits outside Flag::UserMask keep the machine's value, whatever Flags holds there.
        FMachine->Flags = (FMachine->Flags & ~Flag::UserMask) | (Flags & Flag::UserMask);
        return true;
    });
}

bool TDebugSession::WriteMemory(std::uint32_t Address, const dByteArray& Bytes) {
    return Change([&] { return FMachine->WriteMemory(Address, Bytes); });
}

// Makes a paused edit one undoable step: record opened, edit applied with its writes noted, record
// closed, views told. A failed edit drops the record, so the journal gets no entry and the views
// are not told.
bool TDebugSession::Change(const std::function<bool()>& Apply) {
    if (IsRunning())
        return false;
    BeginRecord();
    if (!Apply()) {
        Recording.reset();
        return false;
    }
    EndRecord();
    Stopped({TStopReason::Stepped, ""});
    return true;
}

// ---- Breakpoints ----

void TDebugSession::SetBreakpointLines(const std::vector<int>& Lines) {
    BreakpointLines = Lines;
    ApplyBreakpoints();
}

std::optional<int> TDebugSession::BoundStatement(int Line) const {
    const auto Next = std::lower_bound(StatementLines.begin(), StatementLines.end(), std::make_pair(Line, 0));
    if (Next == StatementLines.end())
        return std::nullopt;
    return Next->second;
}

std::optional<int> TDebugSession::BoundLine(int Line) const {
    const auto Statement = BoundStatement(Line);
    if (!Statement)
        return std::nullopt;
    return FMachine->Statements()[*Statement].Line;
}

// The machine stops at the statements the breakpoints are bound to, and at that of a run to a line.
void TDebugSession::ApplyBreakpoints() {
    // Sets merge lines bound to one statement into one address; only differences reach the
    // machine, stale addresses cleared before new ones are set.
    std::set<std::uint32_t> Wanted;
    for (int Line : BreakpointLines)
        if (const auto Statement = BoundStatement(Line))
            Wanted.insert(FMachine->Statements()[*Statement].Address);
    if (TargetStatement)
        Wanted.insert(FMachine->Statements()[*TargetStatement].Address);
    // A copy, since SetBreakpoint changes the machine's set while this loop walks it.
    const std::set<std::uint32_t> Set = FMachine->Breakpoints();
    for (std::uint32_t Address : Set)
        if (!Wanted.contains(Address))
            FMachine->SetBreakpoint(Address, false);
    for (std::uint32_t Address : Wanted)
        if (!Set.contains(Address))
            FMachine->SetBreakpoint(Address, true);
}

// ---- State ----

int TDebugSession::CurrentStatement() const {
    if (HasEnded() && EndedAt >= 0)
        return EndedAt;
    // Inside an API function the return address on top of the stack leads back to the calling
    // statement, shown as the current one.
    if (FMachine->AtApiCall())
        return FMachine->CallerOf(FMachine->ReadWord(FMachine->Registers[Reg::ESP]));
    return FMachine->CurrentStatement();
}

std::string TDebugSession::CalledFunction() const {
    if (FMachine->AtApiCall())
        return FMachine->CalledApi();
    const int Index = CurrentStatement();
    const TCodeEntry* Entry = EntryAt(Index);
    // A name comes only from a CALL statement whose entry has an address operand and no Jump, and
    // only when that symbol is an import.
    if (!Entry || !Entry->Address || Entry->Jump || !FMachine->IsCallStatement(Index))
        return "";
    const TPlacedSymbol* Symbol = FMachine->Layout().FindSymbol(Entry->Address->Symbol);
    return Symbol && Symbol->Kind == TSymbolKind::Import ? Symbol->Name : std::string();
}

const TCodeEntry* TDebugSession::EntryAt(int Index) const {
    // Index 0 is excluded as well as negatives and indexes from StatementCount on; CodeIndex maps
    // the statement index into Code().
    if (Index <= 0 || static_cast<std::size_t>(Index) >= FProgram.StatementCount())
        return nullptr;
    return &FProgram.Code()[TAssembledProgram::CodeIndex(static_cast<std::size_t>(Index))];
}

TSessionFault TDebugSession::DescribeFault(const TStop& Stop) const {
    TSessionFault Fault;
    const int Index = FMachine->CurrentStatement();
    // With no current statement (-1) the line falls back to 0.
    Fault.Line = Index >= 0 ? FMachine->Statements()[Index].Line : 0;
    Fault.Message = Stop.Message;
    const std::string Line = "Zeile " + std::to_string(Fault.Line + 1);
    const auto& Access = FMachine->FaultAccess();
    if (!Access) {
        Fault.Text = Line + ": " + Stop.Message;
        return Fault;
    }
    // Reading one byte tells whether the address is mapped, which picks the message's second half.
    const bool Mapped = FMachine->ReadMemory(Access->Address, 1).has_value();
    Fault.Text = (Access->Write ? "Schreibzugriff auf " : "Lesezugriff auf ") + HexDigits(Access->Address, 8) +
                 "h in " + Line + ": " +
                 (Mapped ? "dort darf das Programm nicht schreiben." : "dort liegt kein Speicher.");
    return Fault;
}

// ---- Step back ----

void TDebugSession::BeginRecord() {
    // Without a journal nothing is recorded; an open record is kept, so Start's record covers its
    // whole run, including the move behind a fault.
    if (!Options.KeepJournal || Recording)
        return;
    Recording = std::make_unique<TStepRecord>();
    Recording->Registers = FMachine->Registers;
    Recording->Flags = FMachine->Flags;
    Recording->Eip = FMachine->Eip;
    Recording->OutputLength = FOutput.size();
    Recording->BeforeApiCall = FBeforeApiCall;
    // RecordedBytes starts over per record, so each record keeps the first old value of each byte
    // it touches.
    RecordedBytes.Clear();
}

// Only the first write to a byte matters: stepping back puts back what was there before the step.
void TDebugSession::RecordWrite(std::uint32_t Address, std::span<const std::uint8_t> OldBytes) {
    // Note is true only the first time in a record: a 4-byte write at 100h after a 2-byte write at
    // 102h adds only 100h and 101h.
    for (std::uint32_t Offset = 0; Offset < OldBytes.size(); ++Offset)
        if (RecordedBytes.Note(Address + Offset))
            Recording->AddOldByte(Address + Offset, OldBytes[Offset]);
}

void TDebugSession::EndRecord() {
    if (!Recording)
        return;
    Journal.Add(std::move(*Recording));
    Recording.reset();
}
