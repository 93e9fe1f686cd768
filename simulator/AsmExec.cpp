#include "simulator/AsmExec.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::uint32_t PageSize = 0x1000;
// The program's memory lies below this; reads and writes beyond it are refused.
constexpr std::uint32_t AddressLimit = 0xFFFFF000;


constexpr int InterruptDivideError = 0;
constexpr int InterruptInvalidOpcode = 6;

constexpr std::array<int, 8> RegisterIds = {UC_X86_REG_EAX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_EBX,
                                            UC_X86_REG_ESP, UC_X86_REG_EBP, UC_X86_REG_ESI, UC_X86_REG_EDI};

std::uint32_t PagesFor(std::uint32_t Size) {
    return (Size + PageSize - 1) / PageSize * PageSize;
}

std::uint32_t UnicornProtection(TProtection Protection) {
    switch (Protection) {
    case TProtection::Read:
        return UC_PROT_READ;
    case TProtection::ReadWrite:
        return UC_PROT_READ | UC_PROT_WRITE;
    default:
        return UC_PROT_READ | UC_PROT_EXEC;
    }
}

} // namespace

TNativeExecutor::TNativeExecutor(TBlockHook OnBlock, void* Context) : Unicorn(UnicornLibrary()) {
    Check(Unicorn.uc_open(UC_ARCH_X86, UC_MODE_32, &Engine), "uc_open");
    Check(Unicorn.uc_ctl_exits_enable(Engine), "uc_ctl_exits_enable");
    uc_hook Hook;
    Check(Unicorn.uc_hook_add(Engine, &Hook, UC_HOOK_INTR, reinterpret_cast<void*>(&OnInterrupt), this, 1, 0),
          "uc_hook_add");
    Check(Unicorn.uc_hook_add(Engine, &Hook, UC_HOOK_INSN_INVALID,
                              reinterpret_cast<void*>(&OnInvalidInstruction), this, 1, 0),
          "uc_hook_add");
    Check(Unicorn.uc_hook_add(Engine, &Hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&OnBadAccess), this,
                              1, 0),
          "uc_hook_add");
    Check(Unicorn.uc_hook_add(Engine, &Hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(OnBlock), Context, 1, 0),
          "uc_hook_add");
}

TNativeExecutor::~TNativeExecutor() {
    if (Engine)
        Unicorn.uc_close(Engine);
}

void TNativeExecutor::Check(uc_err Error, const char* What) const {
    if (Error != UC_ERR_OK)
        throw EEmulatorError(std::string("Fehler im Emulator (") + What + "): " + Unicorn.uc_strerror(Error));
}

void TNativeExecutor::MapRegion(std::uint32_t Address, std::uint32_t Size, const dByteArray& Bytes,
                                TProtection Protection) {
    if (Size == 0)
        return;
    Check(Unicorn.uc_mem_map(Engine, Address, PagesFor(Size), UnicornProtection(Protection)), "uc_mem_map");
    if (Protection == TProtection::ReadWrite) {
        WritableStart = WritableEnd == 0 ? Address : std::min(WritableStart, Address);
        WritableEnd = std::max(WritableEnd, Address + PagesFor(Size) - 1);
    }
    if (Protection == TProtection::ReadExecute) {
        CodeStart = Address;
        CodeEnd = Address + PagesFor(Size);
    }
    if (!Bytes.empty())
        Check(Unicorn.uc_mem_write(Engine, Address, Bytes.data(), std::min<std::size_t>(Bytes.size(), Size)),
              "uc_mem_write");
}

// Exits are looked at when code is translated, so the instruction at an exit
// is never decoded: Unicorn 2.0.1 ends the whole process on some encodings
// (FF /3 and FF /5 with a register operand), which must therefore lie behind one.
void TNativeExecutor::SetExits(const std::vector<std::uint32_t>& Addresses) {
    Exits.assign(Addresses.begin(), Addresses.end());
    ExitsArmed = false;
    ArmExits();
    ForgetCode();
}

// Whenever uc_emu_start returns, Unicorn 2.0.1 drops the translated code
// around every exit (made for an end address that changes from run to run),
// so a step over a statement near one would translate its code anew each
// time. Ours never change: the hooks that stop the emulator take them away
// first, when nothing is translated any more, and the next run sets them again.
void TNativeExecutor::ArmExits() {
    if (ExitsArmed)
        return;
    Check(Unicorn.uc_ctl_set_exits(Engine, Exits.data(), Exits.size()), "uc_ctl_set_exits");
    ExitsArmed = true;
}

void TNativeExecutor::DisarmExits() {
    if (ExitsArmed)
        Unicorn.uc_ctl_set_exits(Engine, nullptr, 0);
    ExitsArmed = false;
}

void TNativeExecutor::Stop() {
    DisarmExits();
    Unicorn.uc_emu_stop(Engine);
}

void TNativeExecutor::AddBreakpoint(std::uint32_t Address) {
    if (Breakpoints.count(Address))
        return;
    uc_hook Hook;
    Check(Unicorn.uc_hook_add(Engine, &Hook, UC_HOOK_CODE, reinterpret_cast<void*>(&OnBreakpoint), this,
                              Address, Address),
          "uc_hook_add");
    Breakpoints.emplace(Address, Hook);
    Forget(Address);
}

void TNativeExecutor::RemoveBreakpoint(std::uint32_t Address) {
    const auto Found = Breakpoints.find(Address);
    if (Found == Breakpoints.end())
        return;
    Check(Unicorn.uc_hook_del(Engine, Found->second), "uc_hook_del");
    Breakpoints.erase(Found);
    Forget(Address);
}

// The end of the executable region for a hook over all of it (Unicorn's ranges include their last address).
std::uint32_t TNativeExecutor::LastCodeAddress() const {
    return CodeEnd > CodeStart ? CodeEnd - 1 : CodeStart;
}

// Drops every translated block of the executable region, so that it is translated anew.
void TNativeExecutor::ForgetCode() {
    if (CodeEnd > CodeStart)
        Check(Unicorn.uc_ctl_remove_cache(Engine, CodeStart, CodeEnd - 1), "uc_ctl_remove_cache");
}

// Hooks are compiled into the translated code: the blocks around Address are translated anew.
void TNativeExecutor::Forget(std::uint32_t Address) {
    const std::uint32_t Page = Address & ~(PageSize - 1);
    Check(Unicorn.uc_ctl_remove_cache(Engine, Page > 0 ? Page - PageSize : 0, Page + 2 * PageSize - 1),
          "uc_ctl_remove_cache");
}

void TNativeExecutor::WriteRegisters(const TRegisters& Regs, std::uint32_t Flags, std::uint32_t Eip) {
    for (int Number = 0; Number < 8; ++Number)
        Check(Unicorn.uc_reg_write(Engine, RegisterIds[Number], &Regs[Number]), "uc_reg_write");
    const std::uint32_t EngineFlags = (Flags & Flag::UserMask) | Flag::Reserved | Flag::IF;
    Check(Unicorn.uc_reg_write(Engine, UC_X86_REG_EFLAGS, &EngineFlags), "uc_reg_write");
    Check(Unicorn.uc_reg_write(Engine, UC_X86_REG_EIP, &Eip), "uc_reg_write");
}

void TNativeExecutor::ReadRegisters(TRegisters& Regs, std::uint32_t& Flags, std::uint32_t& Eip) const {
    for (int Number = 0; Number < 8; ++Number)
        Check(Unicorn.uc_reg_read(Engine, RegisterIds[Number], &Regs[Number]), "uc_reg_read");
    std::uint32_t EngineFlags = 0;
    Check(Unicorn.uc_reg_read(Engine, UC_X86_REG_EFLAGS, &EngineFlags), "uc_reg_read");
    Flags = (Flags & ~Flag::UserMask) | (EngineFlags & Flag::UserMask) | Flag::Reserved;
    Check(Unicorn.uc_reg_read(Engine, UC_X86_REG_EIP, &Eip), "uc_reg_read");
}

std::uint32_t TNativeExecutor::CurrentEip() const {
    std::uint32_t Eip = 0;
    Check(Unicorn.uc_reg_read(Engine, UC_X86_REG_EIP, &Eip), "uc_reg_read");
    return Eip;
}

std::uint32_t TNativeExecutor::CurrentEsp() const {
    std::uint32_t Esp = 0;
    Check(Unicorn.uc_reg_read(Engine, UC_X86_REG_ESP, &Esp), "uc_reg_read");
    return Esp;
}

TFault TNativeExecutor::FaultOf(uc_err Error) const {
    switch (Error) {
    case UC_ERR_READ_UNMAPPED:
    case UC_ERR_WRITE_UNMAPPED:
    case UC_ERR_FETCH_UNMAPPED:
    case UC_ERR_READ_PROT:
    case UC_ERR_WRITE_PROT:
    case UC_ERR_FETCH_PROT:
    case UC_ERR_READ_UNALIGNED:
    case UC_ERR_WRITE_UNALIGNED:
    case UC_ERR_FETCH_UNALIGNED:
        return TFault::AccessViolation;
    case UC_ERR_INSN_INVALID:
        return TFault::InvalidInstruction;
    default:
        return TFault::ProcessorException;
    }
}

// A single step stops at the second instruction through a code hook on the
// executable region, which exists only while stepping: translated code calls
// it before every instruction. Unicorn's own instruction count is no choice:
// removing its hook (which covers all memory) costs seconds in Unicorn 2.0.1.
void TNativeExecutor::SetStepping(bool On) {
    if (On == StepHook.has_value())
        return;
    if (On) {
        uc_hook Hook;
        Check(Unicorn.uc_hook_add(Engine, &Hook, UC_HOOK_CODE, reinterpret_cast<void*>(&OnStepInstruction),
                                  this, CodeStart, LastCodeAddress()),
              "uc_hook_add");
        StepHook = Hook;
    } else {
        Check(Unicorn.uc_hook_del(Engine, *StepHook), "uc_hook_del");
        StepHook.reset();
    }
    ForgetCode();
}

// The first call is the stepped instruction; a REP string instruction comes back to itself per element.
void TNativeExecutor::OnStepInstruction(uc_engine*, std::uint64_t Address, std::uint32_t, void* Self) {
    auto& Executor = *static_cast<TNativeExecutor*>(Self);
    if (Executor.StepStarted && !(Executor.StepRepeats && Address == Executor.StepStart))
        Executor.Stop();
    Executor.StepStarted = true;
}

TFault TNativeExecutor::Run(std::uint32_t Eip, TRunKind Kind, bool PassBreakpoint) {
    SetStepping(Kind != TRunKind::Run);
    ApplyWatch();
    StepStart = Eip;
    StepStarted = false;
    StepRepeats = Kind == TRunKind::StepRepeated;
    Interrupt.reset();
    InvalidOpcode = false;
    StoppedBefore.reset();
    FFaultAccess.reset();
    FBreakpointHit.reset();
    SkipBreakpoint = PassBreakpoint ? std::optional(Eip) : std::nullopt;
    ArmExits();
    Running = Kind == TRunKind::Run;
    // With exits enabled the end address of uc_emu_start is ignored.
    const uc_err Error = Unicorn.uc_emu_start(Engine, Eip, 0, 0, 0);
    Running = false;
    // Stopped in front of a block, Unicorn 2.0.1 leaves EIP where an instruction hook last put it
    // whenever any instruction hook exists; no instruction of the block has run.
    if (StoppedBefore)
        Check(Unicorn.uc_reg_write(Engine, UC_X86_REG_EIP, &*StoppedBefore), "uc_reg_write");
    if (Error != UC_ERR_OK)
        return FaultOf(Error);
    if (InvalidOpcode || Interrupt == InterruptInvalidOpcode)
        return TFault::InvalidInstruction;
    if (Interrupt == InterruptDivideError)
        return TFault::DivideError;
    if (Interrupt)
        return TFault::ProcessorException;
    return TFault::None;
}

std::optional<std::uint32_t> TNativeExecutor::LocateFault(const std::vector<std::uint32_t>& Candidates) {
    const std::optional<TFaultAccess> Expected = FFaultAccess;
    if (!Expected)
        return std::nullopt;
    uc_context* Saved = nullptr;
    Check(Unicorn.uc_context_alloc(Engine, &Saved), "uc_context_alloc");
    Check(Unicorn.uc_context_save(Engine, Saved), "uc_context_save");
    std::vector<std::pair<std::uint32_t, dByteArray>> Writes;
    TrialWrites = &Writes;
    uc_hook Hook;
    // Bounded to the writable regions: removing a hook makes Unicorn 2.0.1 walk its whole range.
    Check(Unicorn.uc_hook_add(Engine, &Hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&OnMemoryWrite), this,
                              WritableStart, WritableEnd),
          "uc_hook_add");
    ForgetCode();
    std::optional<std::uint32_t> Found;
    for (std::uint32_t Candidate : Candidates) {
        Check(Unicorn.uc_context_restore(Engine, Saved), "uc_context_restore");
        Run(Candidate, TRunKind::Step);
        for (auto Write = Writes.rbegin(); Write != Writes.rend(); ++Write)
            Unicorn.uc_mem_write(Engine, Write->first, Write->second.data(), Write->second.size());
        Writes.clear();
        if (FFaultAccess && FFaultAccess->Address == Expected->Address && FFaultAccess->Write == Expected->Write) {
            Found = Candidate;
            break;
        }
    }
    TrialWrites = nullptr;
    Unicorn.uc_hook_del(Engine, Hook);
    Check(Unicorn.uc_context_restore(Engine, Saved), "uc_context_restore");
    Unicorn.uc_context_free(Saved);
    ForgetCode();
    FFaultAccess = Expected;
    return Found;
}

std::optional<dByteArray> TNativeExecutor::ReadMemory(std::uint32_t Address, std::uint32_t Size) const {
    dByteArray Bytes(Size);
    if (std::uint64_t{Address} + Size > AddressLimit ||
        Unicorn.uc_mem_read(Engine, Address, Bytes.data(), Size) != UC_ERR_OK)
        return std::nullopt;
    return Bytes;
}

bool TNativeExecutor::WriteMemory(std::uint32_t Address, const dByteArray& Bytes) {
    if (std::uint64_t{Address} + Bytes.size() > AddressLimit || !ReadMemory(Address, Bytes.size()))
        return false;
    if (WriteObserver)
        WriteObserver(Address, *ReadMemory(Address, static_cast<std::uint32_t>(Bytes.size())));
    return Unicorn.uc_mem_write(Engine, Address, Bytes.data(), Bytes.size()) == UC_ERR_OK;
}

std::optional<std::string> TNativeExecutor::ReadText(std::uint32_t Address) const {
    std::string Text;
    std::uint64_t Position = Address;
    while (Position < AddressLimit) {
        // Read up to the end of the page: a text may end just before unmapped memory.
        const auto Chunk = static_cast<std::uint32_t>(PageSize - Position % PageSize);
        const auto Bytes = ReadMemory(static_cast<std::uint32_t>(Position), Chunk);
        if (!Bytes)
            return std::nullopt;
        const auto Terminator = std::find(Bytes->begin(), Bytes->end(), 0);
        Text.append(Bytes->begin(), Terminator);
        if (Terminator != Bytes->end())
            return Text;
        Position += Chunk;
    }
    return std::nullopt;
}

void TNativeExecutor::ObserveWrites(TWriteObserver Observer) {
    WriteObserver = std::move(Observer);
    if (WriteHookAdded)
        return;
    uc_hook Hook;
    Check(Unicorn.uc_hook_add(Engine, &Hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&OnMemoryWrite), this,
                              1, 0),
          "uc_hook_add");
    ForgetCode();
    WriteHookAdded = true;
}

void TNativeExecutor::ObserveExecution(TInstructionObserver Instruction, const std::vector<std::uint32_t>& Watched,
                                       std::uint32_t First, std::uint32_t Last, TAccessObserver Access) {
    InstructionObserver = std::move(Instruction);
    AccessObserver = std::move(Access);
    uc_hook Hook;
    for (std::uint32_t Address : Watched)
        Check(Unicorn.uc_hook_add(Engine, &Hook, UC_HOOK_CODE, reinterpret_cast<void*>(&OnWatchedInstruction),
                                  this, Address, Address),
              "uc_hook_add");
    Check(Unicorn.uc_hook_add(Engine, &Hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                              reinterpret_cast<void*>(&OnAccess), this, First, Last),
          "uc_hook_add");
    ForgetCode();
}

void TNativeExecutor::WatchAlso(bool Every, const std::vector<std::uint32_t>& Addresses) {
    if (Every == WatchEvery && Addresses == WatchAddresses)
        return;
    WatchChanged = true;
    WatchEvery = Every;
    WatchAddresses = Addresses;
    if (Running)
        Stop();
}

// Hooks are compiled into the translated code: the code is translated anew when they change.
void TNativeExecutor::ApplyWatch() {
    if (!std::exchange(WatchChanged, false))
        return;
    for (uc_hook Hook : WatchHooks)
        Check(Unicorn.uc_hook_del(Engine, Hook), "uc_hook_del");
    WatchHooks.clear();
    const auto Add = [this](std::uint32_t First, std::uint32_t Last) {
        uc_hook Hook;
        Check(Unicorn.uc_hook_add(Engine, &Hook, UC_HOOK_CODE, reinterpret_cast<void*>(&OnInstruction), this,
                                  First, Last),
              "uc_hook_add");
        WatchHooks.push_back(Hook);
    };
    if (WatchEvery)
        Add(CodeStart, LastCodeAddress());
    else
        for (std::uint32_t Address : WatchAddresses)
            Add(Address, Address);
    WatchingEvery = WatchEvery;
    ForgetCode();
}

// The trial runs that locate a fault are no part of the program's run.
void TNativeExecutor::OnInstruction(uc_engine*, std::uint64_t Address, std::uint32_t, void* Self) {
    auto& Executor = *static_cast<TNativeExecutor*>(Self);
    if (!Executor.TrialWrites)
        Executor.InstructionObserver(static_cast<std::uint32_t>(Address));
}

// While every instruction is watched, that hook reports this one.
void TNativeExecutor::OnWatchedInstruction(uc_engine* Engine, std::uint64_t Address, std::uint32_t Size,
                                           void* Self) {
    if (!static_cast<TNativeExecutor*>(Self)->WatchingEvery)
        OnInstruction(Engine, Address, Size, Self);
}

void TNativeExecutor::OnAccess(uc_engine*, uc_mem_type Type, std::uint64_t Address, int Size, std::int64_t,
                               void* Self) {
    auto& Executor = *static_cast<TNativeExecutor*>(Self);
    if (!Executor.TrialWrites)
        Executor.AccessObserver(static_cast<std::uint32_t>(Address), static_cast<std::uint32_t>(Size),
                                Type == UC_MEM_WRITE);
}

void TNativeExecutor::OnInterrupt(uc_engine*, std::uint32_t Number, void* Self) {
    auto& Executor = *static_cast<TNativeExecutor*>(Self);
    Executor.Interrupt = Number;
    Executor.Stop();
}

bool TNativeExecutor::OnInvalidInstruction(uc_engine*, void* Self) {
    auto& Executor = *static_cast<TNativeExecutor*>(Self);
    Executor.InvalidOpcode = true;
    Executor.Stop();
    return false;
}

bool TNativeExecutor::OnBadAccess(uc_engine*, uc_mem_type Type, std::uint64_t Address, int, std::int64_t,
                                  void* Self) {
    const bool Write = Type == UC_MEM_WRITE_UNMAPPED || Type == UC_MEM_WRITE_PROT;
    const bool Fetch = Type == UC_MEM_FETCH_UNMAPPED || Type == UC_MEM_FETCH_PROT;
    auto& Executor = *static_cast<TNativeExecutor*>(Self);
    Executor.FFaultAccess = TFaultAccess{Write, Fetch, static_cast<std::uint32_t>(Address)};
    // Refusing the access ends the run.
    Executor.DisarmExits();
    return false;
}

void TNativeExecutor::StopBeforeBlock(std::uint32_t Address) {
    StoppedBefore = Address;
    Stop();
}

// The breakpoint a run starts on is passed once: the run starts by carrying it out.
void TNativeExecutor::OnBreakpoint(uc_engine*, std::uint64_t Address, std::uint32_t, void* Self) {
    auto& Executor = *static_cast<TNativeExecutor*>(Self);
    if (Executor.SkipBreakpoint == Address) {
        Executor.SkipBreakpoint.reset();
        return;
    }
    Executor.SkipBreakpoint.reset();
    Executor.FBreakpointHit = static_cast<std::uint32_t>(Address);
    Executor.Stop();
}

// Called before the write lands, so the old bytes can still be read; a write
// that will fault is not reported. The old bytes of an ordinary write fit a
// buffer on the stack: a run writes millions of times.
void TNativeExecutor::OnMemoryWrite(uc_engine* Engine, uc_mem_type, std::uint64_t Address, int Size,
                                    std::int64_t, void* Self) {
    std::array<std::uint8_t, 16> Small;
    dByteArray Large;
    if (static_cast<std::size_t>(Size) > Small.size())
        Large.resize(static_cast<std::size_t>(Size));
    const std::span<std::uint8_t> OldBytes =
        Large.empty() ? std::span(Small).first(static_cast<std::size_t>(Size)) : std::span(Large);
    auto& Executor = *static_cast<TNativeExecutor*>(Self);
    if (Executor.Unicorn.uc_mem_read(Engine, Address, OldBytes.data(), OldBytes.size()) != UC_ERR_OK)
        return;
    if (Executor.TrialWrites)
        Executor.TrialWrites->emplace_back(static_cast<std::uint32_t>(Address),
                                           dByteArray(OldBytes.begin(), OldBytes.end()));
    else if (Executor.WriteObserver)
        Executor.WriteObserver(static_cast<std::uint32_t>(Address), OldBytes);
}
