#include "simulator/AsmDebug.h"

#include "linker/Images.h"
#include "simulator/StatementCheck.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// Far more than a learner's program needs, and far below the gaps between sections.
constexpr std::uint32_t MaxImageSize = 16u << 20;
// Accesses this close beyond either end of the stack are a full or an empty stack.
constexpr std::uint32_t StackGuard = 0x10000;

const std::string OpenEnd = "Ein sehr modernes Programm.\r\nEs hat ein offenes Ende :)";

void CheckImageSize(std::size_t Size) {
    if (Size > MaxImageSize)
        throw ESimulatorError("Das Programm ist für die Simulation zu groß.");
}

const char* FaultMessage(TFault Fault) {
    switch (Fault) {
    case TFault::AccessViolation:
        return "Zugriff außerhalb des gültigen Bereiches.";
    case TFault::DivideError:
        return "Division durch Null oder Überlauf bei der Division.";
    case TFault::InvalidInstruction:
        return "Ungültiger Befehl.";
    default:
        return "Der Befehl löst eine Prozessor-Ausnahme aus.";
    }
}

// Sets Flag once Duration has passed, from a thread of its own, unless it is destroyed first; with no
// Duration it does nothing.
class TAlarm {
public:
    TAlarm(std::chrono::milliseconds Duration, std::atomic<bool>& Flag) {
        Flag = false;
        if (Duration.count() > 0)
            Thread = std::thread([this, Duration, &Flag] {
                std::unique_lock Lock(Mutex);
                if (!Woken.wait_for(Lock, Duration, [this] { return Cancelled; }))
                    Flag = true;
            });
    }
    ~TAlarm() {
        if (!Thread.joinable())
            return;
        {
            const std::lock_guard Lock(Mutex);
            Cancelled = true;
        }
        Woken.notify_one();
        Thread.join();
    }
    TAlarm(const TAlarm&) = delete;
    TAlarm& operator=(const TAlarm&) = delete;

private:
    std::mutex Mutex;
    std::condition_variable Woken;
    bool Cancelled = false;
    std::thread Thread;
};

} // namespace

// ---- Loading ----

TDebugger::TDebugger(IUserDialogs& Dialogs) : FDialogs(Dialogs) {}

TDebugger::~TDebugger() = default;

void TDebugger::Load(TImageLayout Layout) {
    for (const TImageSection* Section : {&Layout.Code, &Layout.Data, &Layout.Reserved, &Layout.Imports})
        CheckImageSize(Section->VirtualSize);
    Native = std::make_unique<TNativeExecutor>(&TDebugger::OnBlock, this);
    Image = std::move(Layout);
    const auto Map = [this](const TImageSection& Section, const dByteArray& Bytes, TProtection Protection) {
        if (Section.Present)
            Native->MapRegion(TImageLayout::AddressOf(Section), Section.VirtualSize, Bytes, Protection);
    };
    Map(Image.Code, Image.Code.Bytes, TProtection::ReadExecute);
    Map(Image.Data, Image.Data.Bytes, TProtection::ReadWrite);
    Map(Image.Reserved, {}, TProtection::ReadWrite);
    // As the Windows loader does, every import slot receives its function's address: here its API address.
    dByteArray Imports = Image.Imports.Bytes;
    const std::uint32_t ImportsAddress = TImageLayout::AddressOf(Image.Imports);
    for (std::size_t Slot = 0; Slot < Image.ImportSlots.size(); ++Slot) {
        const dByteArray Pointer = LittleEndian32(ApiAddress + ApiStride * static_cast<std::uint32_t>(Slot));
        std::copy(Pointer.begin(), Pointer.end(), Imports.begin() + (Image.ImportSlots[Slot].Address - ImportsAddress));
    }
    Map(Image.Imports, Imports, TProtection::ReadWrite);
    Native->MapRegion(StackBase - StackSize, StackSize, {}, TProtection::ReadWrite);
    ClassifyStatements();
    SymbolAt.clear();
    for (const TPlacedSymbol& Symbol : Image.Symbols)
        if (Symbol.Kind == TSymbolKind::Data)
            SymbolAt.emplace(Symbol.Address, Symbol.Name);
    Registers = {};
    Registers[Reg::ESP] = StackBase;
    Registers[Reg::EBP] = Image.CodeAddress();
    Flags |= Flag::Reserved;
    Eip = Image.CodeAddress();
    FEnded = false;
    FExitCode.reset();
}

void TDebugger::LoadProgram(const TAssembledProgram& Program) {
    Load(LayOutImage(Program));
}

// The tables that find a statement by its address, the refused statements,
// and the exits: every refused statement, every place where the decoder must
// not look, and the end of the code.
void TDebugger::ClassifyStatements() {
    const std::uint32_t CodeSize = Image.Code.VirtualSize;
    ByOffset.assign(CodeSize + 1, {});
    StatementByOrder.clear();
    Facts.assign(Image.Statements.size(), {});
    std::vector<std::uint32_t> Exits = {CodeEnd()};
    for (std::size_t Index = 0; Index < Image.Statements.size(); ++Index) {
        const TPlacedStatement& Statement = Image.Statements[Index];
        if (Statement.Size == 0)
            continue;
        ByOffset[Statement.Address - Image.CodeAddress()].Starts = true;
        StatementByOrder.push_back(static_cast<int>(Index));
        Facts[Index] = InstructionFactsOf(StatementBytes(static_cast<int>(Index)));
        if (!Facts[Index].Refusal.empty())
            Exits.push_back(Statement.Address);
    }
    for (std::uint32_t Offset = 0; Offset < CodeSize; ++Offset)
        ByOffset[Offset + 1].Before = ByOffset[Offset].Before + ByOffset[Offset].Starts;
    for (std::uint32_t Offset : UndecodableOffsets(Image.Code.Bytes))
        Exits.push_back(Image.CodeAddress() + Offset);
    Native->SetExits(Exits);
}

// ---- Statements ----

std::span<const std::uint8_t> TDebugger::StatementBytes(int Index) const {
    const TPlacedStatement& Statement = Image.Statements[Index];
    return std::span(Image.Code.Bytes).subspan(Statement.Address - Image.CodeAddress(), Statement.Size);
}

int TDebugger::StatementIndexAt(std::uint32_t Address) const {
    const std::uint32_t Offset = Address - Image.CodeAddress(); // wraps around below the code
    if (Offset >= Image.Code.VirtualSize || !ByOffset[Offset].Starts)
        return -1;
    return StatementByOrder[ByOffset[Offset].Before];
}

int TDebugger::StatementBefore(std::uint32_t Address) const {
    if (Address <= Image.CodeAddress() || Address > CodeEnd())
        return -1;
    const std::uint32_t Order = ByOffset[Address - Image.CodeAddress()].Before;
    return Order > 0 ? StatementByOrder[Order - 1] : -1;
}

std::uint32_t TDebugger::CodeEnd() const {
    return Image.CodeEnd();
}

bool TDebugger::IsApiAddress(std::uint32_t Address) const {
    return Address >= ApiAddress && Address < ApiAddress + ApiStride * Image.ImportSlots.size() &&
           (Address - ApiAddress) % ApiStride == 0;
}

// Where a jump, call or return may go: a statement, an import, or the end.
bool TDebugger::IsTarget(std::uint32_t Address) const {
    return StatementIndexAt(Address) >= 0 || IsApiAddress(Address) || Address == CodeEnd();
}

// ---- Running ----

void TDebugger::SyncToEngine() {
    Native->WriteRegisters(Registers, Flags, Eip);
}

void TDebugger::SyncFromEngine() {
    Native->ReadRegisters(Registers, Flags, Eip);
}

// What stops the machine before the emulator runs at all: the end, an import
// to carry out, a refused statement, an address where no statement starts.
std::optional<TStop> TDebugger::StopBeforeRunning() {
    if (FEnded)
        return TStop{TStopReason::Ended, ""};
    if (Eip == CodeEnd())
        return EndPastLastStatement();
    if (const int Index = StatementIndexAt(Eip); Index >= 0 && !Facts[Index].Refusal.empty())
        return FaultStop(Index, Facts[Index].Refusal, Image.Statements[Index].End());
    if (!IsTarget(Eip))
        return BadTarget(-1, Eip);
    return std::nullopt;
}

TStop TDebugger::EndPastLastStatement() {
    FDialogs.ShowMessage(OpenEnd);
    FEnded = true;
    return {TStopReason::Ended, ""};
}

TStop TDebugger::Step() {
    if (IsApiAddress(Eip))
        return CarryOutApiCall();
    if (auto Stop = StopBeforeRunning())
        return *Stop;
    const std::uint32_t Start = Eip;
    SyncToEngine();
    Counting = false;
    StepStart = Start;
    LastBlockEnd = Start;
    BadTargetAddress.reset();
    // The emulator counts each element of a REP string instruction as one instruction.
    const bool Repeated = Facts[StatementIndexAt(Start)].Repeated;
    const TFault Fault = Native->Run(Start, Repeated ? TNativeExecutor::TRunKind::StepRepeated : TNativeExecutor::TRunKind::Step);
    SyncFromEngine();
    if (Fault != TFault::None || BadTargetAddress)
        return FinishRun(Fault);
    if (IsApiAddress(Eip))
        return CarryOutApiCall();
    if (!IsTarget(Eip))
        return BadTarget(StatementIndexAt(Start), Eip);
    return {TStopReason::Stepped, ""};
}

TStop TDebugger::Run(const TRunLimits& Limits) {
    StepsLeft = Limits.Steps;
    Budgeted = Limits.Steps > 0;
    BudgetSpent = false;
    ReturnAbove = Limits.ReturnAbove;
    Watching = Budgeted || ReturnAbove;
    Returned = false;
    const TAlarm Alarm(Limits.Time, TimeUp);
    // Only the breakpoint the user's run starts on is passed, not one where the run goes on by itself.
    bool PassBreakpoint = !Limits.GoesOn;
    for (;;) {
        if (IsApiAddress(Eip)) {
            PassBreakpoint = false;
            if (Limits.StopAtApiCalls && ApiNeedsUser(Eip) && PendingApiCall != Eip) {
                PendingApiCall = Eip;
                return {TStopReason::ApiCall, ""};
            }
            PendingApiCall.reset();
            if (const TStop Stop = CarryOutApiCall(); Stop.Reason != TStopReason::Stepped)
                return Stop;
            continue;
        }
        if (auto Stop = StopBeforeRunning())
            return *Stop;
        if (PauseRequested.exchange(false))
            return {TStopReason::Paused, ""};
        SyncToEngine();
        Counting = true;
        FirstBlock = true;
        LastBlockEnd = Eip;
        BadTargetAddress.reset();
        const TFault Fault = Native->Run(Eip, TNativeExecutor::TRunKind::Run, std::exchange(PassBreakpoint, false));
        SyncFromEngine();
        if (const auto Access = Native->FaultAccess(); Access && Access->Fetch && IsApiAddress(Access->Address)) {
            Eip = Access->Address;
            continue;
        }
        // The emulator also stops at an exit in the middle of a statement, where a jump went.
        if (Fault == TFault::None && !IsTarget(Eip))
            BadTargetAddress = Eip;
        if (Fault != TFault::None || BadTargetAddress) {
            const TStop Stop = FinishRun(Fault);
            Counting = false;
            return Stop;
        }
        Counting = false;
        if (Native->BreakpointHit())
            return {TStopReason::Breakpoint, ""};
        if (Returned)
            return {TStopReason::Stepped, ""};
        if (BudgetSpent)
            return {TStopReason::Budget, ""};
        if (PauseRequested.exchange(false))
            return {TStopReason::Paused, ""};
    }
}

TStop TDebugger::StepOver() {
    const auto Limit = StepOverLimit();
    if (!Limit)
        return Step();
    TRunLimits Limits;
    Limits.ReturnAbove = Limit;
    return Run(Limits);
}

TStop TDebugger::StepOut() {
    TRunLimits Limits;
    Limits.ReturnAbove = StepOutLimit();
    return Run(Limits);
}

std::optional<std::uint32_t> TDebugger::StepOverLimit() const {
    const int Index = CurrentStatement();
    if (!IsCallStatement(Index))
        return std::nullopt;
    return Registers[Reg::ESP] - 4;
}

// The procedure returns when ESP passes the nearest return address above it.
std::optional<std::uint32_t> TDebugger::StepOutLimit() const {
    const std::uint32_t Esp = Registers[Reg::ESP];
    if (Esp < StackBase - StackSize || Esp > StackBase)
        return std::nullopt;
    for (std::uint32_t Address = Esp; Address + 4 <= StackBase; Address += 4)
        if (CallerOf(ReadWord(Address)) >= 0)
            return Address;
    return std::nullopt;
}

bool TDebugger::BackToApiCaller() {
    const int Caller = CallerOf(ReadWord(Registers[Reg::ESP]));
    if (!IsApiAddress(Eip) || Caller < 0)
        return false;
    Eip = Image.Statements[Caller].Address;
    Registers[Reg::ESP] += 4;
    PendingApiCall.reset();
    return true;
}

void TDebugger::OnBlock(uc_engine*, std::uint64_t Address, std::uint32_t Size, void* Self) {
    auto& Machine = *static_cast<TDebugger*>(Self);
    if (!Machine.BlockIsSound(static_cast<std::uint32_t>(Address), Size))
        Machine.Native->StopBeforeBlock(static_cast<std::uint32_t>(Address));
}

// Every block starts where a statement starts, or where the block before
// ended (a statement of several instructions); anywhere else a jump or a
// return went astray. A run calls this for every block: it costs a lookup in
// the table by code offset, and limits are looked at only while one is set.
bool TDebugger::BlockIsSound(std::uint32_t Address, std::uint32_t Size) {
    const std::uint32_t Begin = std::min(Address - Image.CodeAddress(), Image.Code.VirtualSize);
    if (Address != LastBlockEnd && !ByOffset[Begin].Starts) {
        BadTargetAddress = Address;
        return false;
    }
    LastBlockEnd = Address + Size;
    return (!Watching && !PauseRequested && !TimeUp) || WithinLimits(Begin, Size);
}

// Whether a run goes on into the block at Begin: no pause requested, the
// procedure not returned, the budget not spent. Runs also count statements here.
bool TDebugger::WithinLimits(std::uint32_t Begin, std::uint32_t Size) {
    if (!Counting)
        return true;
    if (PauseRequested)
        return false;
    if (TimeUp) {
        BudgetSpent = true;
        return false;
    }
    // The block the run starts with is the CALL or RET itself, not its end.
    const bool Starting = std::exchange(FirstBlock, false);
    if (ReturnAbove && !Starting) {
        if (Native->CurrentEsp() > *ReturnAbove) {
            Returned = true;
            return false;
        }
    }
    if (Budgeted) {
        // A block runs whole once it has started: the budget ends a run at the block after it is spent.
        if (StepsLeft == 0) {
            BudgetSpent = true;
            return false;
        }
        const std::uint32_t End = std::min(Begin + Size, Image.Code.VirtualSize);
        const std::uint64_t Statements = std::max<std::uint64_t>(1, ByOffset[End].Before - ByOffset[Begin].Before);
        StepsLeft -= std::min(StepsLeft, Statements);
    }
    return true;
}

// ---- Faults ----

TStop TDebugger::FaultStop(int Statement, const std::string& Message, std::uint32_t ResumeAddress) {
    if (Statement >= 0)
        Eip = Image.Statements[Statement].Address;
    ResumeAfterFault = ResumeAddress;
    FFaultAccess.reset();
    return {TStopReason::Fault, Message};
}

// The statement that ran last before the emulator stopped: a step's own; in a
// run, the last one of the last block that ran.
int TDebugger::LastStatementRun() const {
    return Counting ? StatementBefore(LastBlockEnd) : StatementIndexAt(StepStart);
}

TStop TDebugger::FinishRun(TFault Fault) {
    if (BadTargetAddress)
        return BadTarget(LastStatementRun(), *BadTargetAddress);
    const auto Access = Native->FaultAccess();
    if (Access && Access->Fetch) {
        // A jump, call or return went where no code is; the import slots lead nowhere mapped on purpose.
        if (IsApiAddress(Access->Address)) {
            Eip = Access->Address;
            return CarryOutApiCall();
        }
        return BadTarget(LastStatementRun(), Access->Address);
    }
    if (Access && Counting) {
        // A run does not move EIP past the statements of the block that ran before the fault.
        std::vector<std::uint32_t> Candidates;
        for (int Index = StatementIndexAt(Eip); Index >= 0 && Image.Statements[Index].Address < LastBlockEnd;
             Index = Index + 1 < static_cast<int>(Image.Statements.size()) ? Index + 1 : -1)
            if (Image.Statements[Index].Size > 0)
                Candidates.push_back(Image.Statements[Index].Address);
        if (const auto Faulting = Native->LocateFault(Candidates))
            Eip = *Faulting;
    }
    return FaultAt(Eip, Fault);
}

TStop TDebugger::FaultAt(std::uint32_t Address, TFault Fault) {
    const int Index = StatementIndexAt(Address);
    const std::uint32_t Next = Index >= 0 ? Image.Statements[Index].End() : Address;
    const auto Access = Native->FaultAccess();
    const std::uint32_t Limit = StackBase - StackSize;
    if (Access && Access->Write && Access->Address < Limit && Access->Address >= Limit - StackGuard)
        return FaultStop(Index, "Der Stack ist voll.", Next);
    if (Access && !Access->Write && Access->Address >= StackBase && Access->Address < StackBase + StackGuard) {
        // The entry point returns to the system, which ends the program with EAX as its exit code.
        if (Index >= 0 && Facts[Index].Return && Registers[Reg::ESP] == StackBase)
            return EndProgram(Registers[Reg::EAX]);
        // POP r32 from the empty stack gives 0, as it always has.
        if (const auto Code = Index >= 0 ? StatementBytes(Index) : std::span<const std::uint8_t>();
            Code.size() == 1 && (Code[0] & 0xF8) == 0x58)
            Registers[Code[0] & 7] = 0;
        return FaultStop(Index, "Der Stack ist leer.", Next);
    }
    const TStop Stop = FaultStop(Index, FaultMessage(Fault), Next);
    if (Fault == TFault::AccessViolation && Access && !Access->Fetch)
        FFaultAccess = Access;
    return Stop;
}

// Branch: the statement whose jump, call or return went to Target, where no
// statement starts (-1 when not known). The machine stops at the branch.
TStop TDebugger::BadTarget(int Branch, std::uint32_t Target) {
    const bool Return = Branch >= 0 && Facts[Branch].Return;
    const std::uint32_t Resume = Branch >= 0 ? Image.Statements[Branch].End() : CodeEnd();
    return FaultStop(Branch, BadTargetMessage(Return, Target), Resume);
}

// What lies at Target: the middle of a statement, or no code at all.
std::string TDebugger::BadTargetMessage(bool Return, std::uint32_t Target) const {
    char Address[16];
    std::snprintf(Address, sizeof Address, "%08Xh", Target);
    const std::string Subject = std::string(Return ? "Rücksprungziel " : "Sprungziel ") + Address;
    const int Covering = Target >= CodeAddress() && Target < CodeEnd() ? StatementBefore(Target + 1) : -1;
    if (Covering < 0)
        return Subject + " liegt außerhalb des Programmcodes.";
    return Subject + " liegt mitten in der Anweisung in Zeile " + std::to_string(Image.Statements[Covering].Line + 1) +
           ".";
}

TStop TDebugger::EndProgram(std::uint32_t ExitCode) {
    FDialogs.ShowMessage("Programm beendet.\r\n\r\nExitCode: " + std::to_string(ExitCode));
    FExitCode = ExitCode;
    FEnded = true;
    return {TStopReason::Ended, ""};
}

void TDebugger::SkipFaultingStatement() {
    if (ResumeAfterFault)
        Eip = *ResumeAfterFault;
    ResumeAfterFault.reset();
}

void TDebugger::SetBreakpoint(std::uint32_t Address, bool On) {
    if (On) {
        FBreakpoints.insert(Address);
        Native->AddBreakpoint(Address);
    } else {
        FBreakpoints.erase(Address);
        Native->RemoveBreakpoint(Address);
    }
}

// ---- Memory and the stack view ----

std::optional<std::uint32_t> TDebugger::DataAddress(std::string_view Name) const {
    const TPlacedSymbol* Symbol = Image.FindSymbol(Name);
    return Symbol && Symbol->Kind == TSymbolKind::Data ? std::optional(Symbol->Address) : std::nullopt;
}

std::uint32_t TDebugger::SymbolValue(const std::string& Name) const {
    return DataAddress(Name).value_or(TImageLayout::ImageBase);
}

std::optional<dByteArray> TDebugger::ReadMemory(std::uint32_t Address, std::uint32_t Size) const {
    return Native ? Native->ReadMemory(Address, Size) : std::nullopt;
}

bool TDebugger::WriteMemory(std::uint32_t Address, const dByteArray& Bytes) {
    if (!Native || !Native->WriteMemory(Address, Bytes))
        return false;
    if (Observer.StackAccess && Address >= StackBase - StackSize && Address < StackBase)
        Observer.StackAccess(Address, static_cast<std::uint32_t>(Bytes.size()), true);
    return true;
}

void TDebugger::ObserveWrites(TNativeExecutor::TWriteObserver Observer) {
    Native->ObserveWrites(std::move(Observer));
}

void TDebugger::Observe(TExecutionObserver NewObserver) {
    Observer = std::move(NewObserver);
    Native->ObserveExecution(
        [this](std::uint32_t Address) {
            if (const int Index = StatementIndexAt(Address); Index >= 0)
                Observer.StatementStarts(Index);
        },
        AddressesOf(Observer.Watched), StackBase - StackSize, StackBase - 1,
        [this](std::uint32_t Address, std::uint32_t Size, bool Write) { Observer.StackAccess(Address, Size, Write); });
}

void TDebugger::WatchAlso(bool Every, const std::vector<int>& Statements) {
    Native->WatchAlso(Every, AddressesOf(Statements));
}

std::vector<std::uint32_t> TDebugger::AddressesOf(const std::vector<int>& Statements) const {
    std::vector<std::uint32_t> Addresses;
    for (int Index : Statements)
        Addresses.push_back(Image.Statements[Index].Address);
    return Addresses;
}

TRegisters TDebugger::LiveRegisters() const {
    TRegisters Live;
    std::uint32_t LiveFlags = 0, LiveEip = 0;
    Native->ReadRegisters(Live, LiveFlags, LiveEip);
    return Live;
}

std::uint32_t TDebugger::ReadWord(std::uint32_t Address) const {
    const auto Bytes = ReadMemory(Address, 4);
    return Bytes ? (*Bytes)[0] | (*Bytes)[1] << 8 | (*Bytes)[2] << 16 | static_cast<std::uint32_t>((*Bytes)[3]) << 24
                 : 0;
}

bool TDebugger::IsCallStatement(int Index) const {
    return Index >= 0 && Index < static_cast<int>(Image.Statements.size()) && Facts[Index].Call;
}

std::optional<std::uint32_t> TDebugger::CallTarget(int Index) const {
    if (!IsCallStatement(Index))
        return std::nullopt;
    const std::span<const std::uint8_t> Bytes = StatementBytes(Index);
    if (Bytes.size() != 5 || Bytes[0] != 0xE8)
        return std::nullopt;
    const std::uint32_t Offset = Bytes[1] | Bytes[2] << 8 | Bytes[3] << 16 | static_cast<std::uint32_t>(Bytes[4]) << 24;
    return Image.Statements[Index].End() + Offset;
}

int TDebugger::CallerOf(std::uint32_t ReturnAddress) const {
    if (StatementIndexAt(ReturnAddress) < 0 && ReturnAddress != CodeEnd())
        return -1;
    const int Caller = StatementBefore(ReturnAddress);
    const bool Returns = IsCallStatement(Caller) && Image.Statements[Caller].End() == ReturnAddress;
    return Returns ? Caller : -1;
}

std::string TDebugger::TagOf(std::uint32_t Value) const {
    if (const auto Symbol = SymbolAt.find(Value); Symbol != SymbolAt.end())
        return "[" + Symbol->second + "]";
    if (const int Caller = CallerOf(Value); Caller >= 0)
        return "Aufruf Zeile " + std::to_string(Image.Statements[Caller].Line + 1);
    return "";
}

int TDebugger::CallingStatement() const {
    return CallerOf(ReadWord(Registers[Reg::ESP]));
}

std::vector<TStackWord> TDebugger::StackView() const {
    std::vector<TStackWord> Slots;
    for (std::size_t Index = 0; Index < StackDepth(); ++Index)
        Slots.push_back(StackWordAt(Index));
    return Slots;
}

std::size_t TDebugger::StackDepth() const {
    const std::uint32_t Esp = Registers[Reg::ESP];
    if (Esp < StackBase - StackSize || Esp > StackBase)
        return 0;
    return (StackBase - Esp) / 4;
}

TStackWord TDebugger::StackWordAt(std::size_t Index) const {
    const std::uint32_t Address = Registers[Reg::ESP] + 4 * static_cast<std::uint32_t>(Index);
    const std::uint32_t Value = ReadWord(Address);
    return {Address, Value, TagOf(Value)};
}
