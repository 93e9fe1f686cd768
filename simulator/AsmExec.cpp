#include "simulator/AsmExec.h"

#include <algorithm>

namespace {

// The region from which instructions run. It can be executed but neither
// read nor written, so to the simulated program it does not exist: its
// accesses there fault like any other outside its images.
constexpr std::uint32_t ExecutionRegion = 0xFFFF0000;
constexpr std::uint32_t ExecutionRegionSize = 0x10000;
constexpr std::uint32_t PageSize = 0x1000;
// Every real instruction is at most 15 bytes long; 4 more hold a symbol's address.
constexpr std::size_t MaxInstructionBytes = 64;
// Each distinct instruction keeps a slot of its own, so that the emulator can
// reuse its translation when a loop runs the statement again.
constexpr std::uint32_t SlotSize = 128;
// INT3 behind the instruction: bytes that do not form a whole instruction run
// into it instead of into whatever follows.
constexpr std::uint8_t Breakpoint = 0xCC;
// A REP string instruction counts one step per element and leaves the mapped
// images (at most 3 x 16 MiB) after fewer elements than this; the limit only
// stops an instruction that would never end.
constexpr std::uint64_t StepLimit = 1u << 26;

constexpr int InterruptDivideError = 0;
constexpr int InterruptInvalidOpcode = 6;

constexpr std::array<int, 8> RegisterIds = {UC_X86_REG_EAX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_EBX,
                                            UC_X86_REG_ESP, UC_X86_REG_EBP, UC_X86_REG_ESI, UC_X86_REG_EDI};

std::uint32_t PagesFor(std::uint32_t Size) {
    return (Size + PageSize - 1) / PageSize * PageSize;
}

bool TouchesExecutionRegion(std::uint64_t Address, std::uint64_t Size) {
    return Address + Size > ExecutionRegion && Address < std::uint64_t{ExecutionRegion} + ExecutionRegionSize;
}

// Unicorn decodes every instruction up to the end address before it runs the
// first, and it aborts the whole process on some undefined encodings (FF /3
// and FF /5 with a register operand) that it meets on the way. An exit behind
// every byte ends the decoding behind the first instruction, so bytes beyond
// it are never decoded; they show as an instruction that did not end at the end.
uc_err SetExitsBehindEveryByte(uc_engine* Engine, std::uint32_t Start, std::size_t Size) {
    std::vector<std::uint64_t> Exits;
    for (std::size_t Offset = 1; Offset <= Size; ++Offset)
        Exits.push_back(std::uint64_t{Start} + Offset);
    return uc_ctl_set_exits(Engine, Exits.data(), Exits.size());
}

} // namespace

TNativeExecutor::TNativeExecutor() {
    Check(uc_open(UC_ARCH_X86, UC_MODE_32, &Engine), "uc_open");
    Check(uc_mem_map(Engine, ExecutionRegion, ExecutionRegionSize, UC_PROT_EXEC), "uc_mem_map");
    Check(uc_ctl_exits_enable(Engine), "uc_ctl_exits_enable");
    uc_hook Hook;
    Check(uc_hook_add(Engine, &Hook, UC_HOOK_INTR, reinterpret_cast<void*>(&OnInterrupt), this, 1, 0),
          "uc_hook_add");
    Check(uc_hook_add(Engine, &Hook, UC_HOOK_INSN_INVALID, reinterpret_cast<void*>(&OnInvalidInstruction),
                      this, 1, 0),
          "uc_hook_add");
    Check(uc_hook_add(Engine, &Hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&OnMemoryWrite), this, 1, 0),
          "uc_hook_add");
}

TNativeExecutor::~TNativeExecutor() {
    if (Engine)
        uc_close(Engine);
}

void TNativeExecutor::Check(uc_err Error, const char* What) const {
    if (Error != UC_ERR_OK)
        throw EEmulatorError(std::string("Fehler im Emulator (") + What + "): " + uc_strerror(Error));
}

void TNativeExecutor::MapRegion(std::uint32_t Address, std::uint32_t Size, const dByteArray& Bytes,
                                bool Writable) {
    if (Size == 0)
        return;
    const std::uint32_t Protection = Writable ? UC_PROT_READ | UC_PROT_WRITE : UC_PROT_READ;
    Check(uc_mem_map(Engine, Address, PagesFor(Size), Protection), "uc_mem_map");
    if (!Bytes.empty())
        Check(uc_mem_write(Engine, Address, Bytes.data(), std::min<std::size_t>(Bytes.size(), Size)),
              "uc_mem_write");
}

std::uint32_t TNativeExecutor::PlaceInstruction(const dByteArray& Code) {
    if (const auto Found = Slots.find(Code); Found != Slots.end())
        return Found->second;
    if (Slots.size() == ExecutionRegionSize / SlotSize) {
        // All slots taken: start again. Unicorn 2 drops the translations of rewritten
        // code by itself; releases before it did not, so drop them explicitly.
        Slots.clear();
        Check(uc_ctl_remove_cache(Engine, ExecutionRegion, ExecutionRegion + ExecutionRegionSize - 1),
              "uc_ctl_remove_cache");
    }
    const std::uint32_t Address = ExecutionRegion + static_cast<std::uint32_t>(Slots.size()) * SlotSize;
    dByteArray Slot(SlotSize, Breakpoint);
    std::copy(Code.begin(), Code.end(), Slot.begin());
    Check(uc_mem_write(Engine, Address, Slot.data(), Slot.size()), "uc_mem_write");
    Slots.emplace(Code, Address);
    return Address;
}

void TNativeExecutor::WriteRegisters(const TRegisters& Regs, std::uint32_t Flags) {
    for (int Number = 0; Number < 8; ++Number)
        Check(uc_reg_write(Engine, RegisterIds[Number], &Regs[Number]), "uc_reg_write");
    const std::uint32_t EngineFlags = (Flags & Flag::UserMask) | Flag::Reserved | Flag::IF;
    Check(uc_reg_write(Engine, UC_X86_REG_EFLAGS, &EngineFlags), "uc_reg_write");
}

void TNativeExecutor::ReadRegisters(TRegisters& Regs, std::uint32_t& Flags) const {
    for (int Number = 0; Number < 8; ++Number)
        Check(uc_reg_read(Engine, RegisterIds[Number], &Regs[Number]), "uc_reg_read");
    std::uint32_t EngineFlags = 0;
    Check(uc_reg_read(Engine, UC_X86_REG_EFLAGS, &EngineFlags), "uc_reg_read");
    Flags = (Flags & ~Flag::UserMask) | (EngineFlags & Flag::UserMask) | Flag::Reserved;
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

TFault TNativeExecutor::ExecuteInstruction(const dByteArray& Code, TRegisters& Regs, std::uint32_t& Flags) {
    if (Code.empty() || Code.size() > MaxInstructionBytes)
        return TFault::InvalidInstruction;
    Journal.clear();
    Interrupt.reset();
    InvalidOpcode = false;
    const std::uint32_t Start = PlaceInstruction(Code);
    const std::uint32_t End = Start + static_cast<std::uint32_t>(Code.size());
    WriteRegisters(Regs, Flags);
    Check(SetExitsBehindEveryByte(Engine, Start, Code.size()), "uc_ctl_set_exits");
    // With exits enabled the end address of uc_emu_start is ignored.
    const uc_err Error = uc_emu_start(Engine, Start, 0, 0, StepLimit);
    std::uint32_t Eip = 0;
    Check(uc_reg_read(Engine, UC_X86_REG_EIP, &Eip), "uc_reg_read");

    TFault Fault = TFault::None;
    if (Error != UC_ERR_OK)
        Fault = FaultOf(Error);
    else if (InvalidOpcode || Interrupt == InterruptInvalidOpcode)
        Fault = TFault::InvalidInstruction;
    else if (Interrupt == InterruptDivideError)
        Fault = TFault::DivideError;
    else if (Eip != End)
        Fault = TFault::InvalidInstruction; // ran into the INT3 behind it, or never finished
    else if (Interrupt)
        Fault = TFault::ProcessorException;
    if (Fault != TFault::None) {
        UndoWrites();
        return Fault;
    }
    ReadRegisters(Regs, Flags);
    return TFault::None;
}

void TNativeExecutor::UndoWrites() {
    for (auto Write = Journal.rbegin(); Write != Journal.rend(); ++Write)
        Check(uc_mem_write(Engine, Write->Address, Write->OldBytes.data(), Write->OldBytes.size()),
              "uc_mem_write");
    Journal.clear();
}

void TNativeExecutor::UndoLastWrites() {
    UndoWrites();
}

std::optional<dByteArray> TNativeExecutor::ReadMemory(std::uint32_t Address, std::uint32_t Size) const {
    dByteArray Bytes(Size);
    if (TouchesExecutionRegion(Address, Size) ||
        uc_mem_read(Engine, Address, Bytes.data(), Size) != UC_ERR_OK)
        return std::nullopt;
    return Bytes;
}

bool TNativeExecutor::WriteMemory(std::uint32_t Address, const dByteArray& Bytes) {
    return !TouchesExecutionRegion(Address, static_cast<std::uint32_t>(Bytes.size())) &&
           uc_mem_write(Engine, Address, Bytes.data(), Bytes.size()) == UC_ERR_OK;
}

std::optional<std::string> TNativeExecutor::ReadText(std::uint32_t Address) const {
    std::string Text;
    std::uint64_t Position = Address;
    while (Position <= 0xFFFFFFFF) {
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

void TNativeExecutor::OnInterrupt(uc_engine* Engine, std::uint32_t Number, void* Self) {
    static_cast<TNativeExecutor*>(Self)->Interrupt = Number;
    uc_emu_stop(Engine);
}

bool TNativeExecutor::OnInvalidInstruction(uc_engine* Engine, void* Self) {
    static_cast<TNativeExecutor*>(Self)->InvalidOpcode = true;
    uc_emu_stop(Engine);
    return false;
}

// Called before the write lands, so the old bytes can still be read; a write
// that will fault (unmapped or protected memory) is not recorded.
void TNativeExecutor::OnMemoryWrite(uc_engine* Engine, uc_mem_type, std::uint64_t Address, int Size,
                                    std::int64_t, void* Self) {
    dByteArray OldBytes(static_cast<std::size_t>(Size));
    if (uc_mem_read(Engine, Address, OldBytes.data(), OldBytes.size()) != UC_ERR_OK)
        return;
    // A string instruction writes element after element: one entry per run keeps the journal small.
    auto& Journal = static_cast<TNativeExecutor*>(Self)->Journal;
    if (!Journal.empty() && Journal.back().Address + Journal.back().OldBytes.size() == Address)
        Journal.back().OldBytes.insert(Journal.back().OldBytes.end(), OldBytes.begin(), OldBytes.end());
    else
        Journal.push_back({Address, std::move(OldBytes)});
}

bool ConditionHolds(std::uint8_t Condition, std::uint32_t Flags) {
    const bool Carry = Flags & Flag::CF, Zero = Flags & Flag::ZF, Sign = Flags & Flag::SF;
    const bool Overflow = Flags & Flag::OF, Parity = Flags & Flag::PF;
    // The even codes test a condition, the odd ones its negation (Intel SDM, Jcc).
    const std::array<bool, 8> Conditions = {
        Overflow, Carry, Zero, Carry || Zero, Sign, Parity, Sign != Overflow, Zero || Sign != Overflow,
    };
    const bool Holds = Conditions[(Condition & 0x0F) >> 1];
    return (Condition & 1) ? !Holds : Holds;
}
