// The emulator under the simulated machine: one Unicorn engine in 32-bit x86
// mode with the program's memory mapped at the linked addresses. It runs the
// mapped code itself, across instructions, and stops only where a hook or an
// exit address says so. Nothing the program does can reach Ombrix's memory.
#pragma once

#include "foundation/Util.h"
#include "simulator/UnicornLibrary.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// The eight general registers in the order of the x86 register numbers, so
// that the low three bits of an opcode or the reg field of a ModRM byte index it.
using TRegisters = std::array<std::uint32_t, 8>;
namespace Reg {
enum : int { EAX, ECX, EDX, EBX, ESP, EBP, ESI, EDI };
}

// Bits of the EFLAGS word that the simulator reads or shows.
namespace Flag {
constexpr std::uint32_t CF = 1u << 0;
constexpr std::uint32_t Reserved = 1u << 1; // always reads as 1
constexpr std::uint32_t PF = 1u << 2;
constexpr std::uint32_t AF = 1u << 4;
constexpr std::uint32_t ZF = 1u << 6;
constexpr std::uint32_t SF = 1u << 7;
constexpr std::uint32_t IF = 1u << 9;
constexpr std::uint32_t DF = 1u << 10;
constexpr std::uint32_t OF = 1u << 11;
constexpr std::uint32_t AC = 1u << 18;
constexpr std::uint32_t ID = 1u << 21;
// What a user-mode program can change: the status flags, DF, AC and ID. IF,
// IOPL and the trap flag keep their values, as under Windows.
constexpr std::uint32_t UserMask = CF | PF | AF | ZF | SF | DF | OF | AC | ID;
} // namespace Flag

// How a run of the emulator ended.
enum class TFault {
    None,
    AccessViolation,    // memory outside the mapped regions, or a write to read-only memory
    DivideError,        // division by zero or a quotient too large
    InvalidInstruction, // undefined opcode
    ProcessorException, // any other exception of the processor
};

// What the emulator reported about the access that faulted.
struct TFaultAccess {
    bool Write = false;
    bool Fetch = false;
    std::uint32_t Address = 0;
};

// A failed call of the emulator library itself (not a fault of the simulated program).
class EEmulatorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TProtection { Read, ReadWrite, ReadExecute };

// Owns one Unicorn engine. Not copyable or movable: the hooks hold the object's address.
class TNativeExecutor {
public:
    // Called by the emulator itself at the start of every translated block
    // that runs (a run calls it per block, so nothing stands between); Stop
    // ends the run before the block.
    using TBlockHook = void (*)(uc_engine* Engine, std::uint64_t Address, std::uint32_t Size, void* Context);
    // Called before each write with the bytes it replaces (valid during the call only).
    using TWriteObserver = std::function<void(std::uint32_t Address, std::span<const std::uint8_t> OldBytes)>;

    // Loads Unicorn on the first call: ELibraryMissing when it is missing.
    TNativeExecutor(TBlockHook OnBlock, void* Context);
    ~TNativeExecutor();
    TNativeExecutor(const TNativeExecutor&) = delete;
    TNativeExecutor& operator=(const TNativeExecutor&) = delete;

    // Maps Size bytes (rounded up to whole 4 KiB pages) at Address, which must
    // be page-aligned, and copies Bytes to its start.
    void MapRegion(std::uint32_t Address, std::uint32_t Size, const dByteArray& Bytes, TProtection Protection);
    // Addresses at which the emulator stops before decoding the instruction there (at least one).
    void SetExits(const std::vector<std::uint32_t>& Addresses);
    // Breakpoints stop a run before the instruction at their address.
    void AddBreakpoint(std::uint32_t Address);
    void RemoveBreakpoint(std::uint32_t Address);

    void WriteRegisters(const TRegisters& Regs, std::uint32_t Flags, std::uint32_t Eip);
    void ReadRegisters(TRegisters& Regs, std::uint32_t& Flags, std::uint32_t& Eip) const;
    std::uint32_t CurrentEip() const;
    std::uint32_t CurrentEsp() const;

    // Runs from Eip (set by WriteRegisters) until an exit, a breakpoint, the
    // block callback, or a fault stops it; a step stops behind the first
    // instruction (all elements of a REP one). PassBreakpoint: a breakpoint at
    // Eip does not stop it, the run starts by carrying that instruction out.
    enum class TRunKind { Run, Step, StepRepeated };
    TFault Run(std::uint32_t Eip, TRunKind Kind, bool PassBreakpoint = true);
    // The breakpoint that stopped the last run.
    std::optional<std::uint32_t> BreakpointHit() const { return FBreakpointHit; }
    // The access that made the last run fault, where it was a memory access.
    std::optional<TFaultAccess> FaultAccess() const { return FFaultAccess; }

    // After a run faulted on a memory access, the registers are those before
    // the faulting instruction but EIP is still the start of its block: finds
    // which of Candidates (the statements of that block) makes the same
    // access fail, trying each on a copy of the state. Changes nothing.
    std::optional<std::uint32_t> LocateFault(const std::vector<std::uint32_t>& Candidates);

    // Bytes of the program's memory, or nothing when any of them is not mapped.
    std::optional<dByteArray> ReadMemory(std::uint32_t Address, std::uint32_t Size) const;
    // The zero-terminated text at Address (without its 0), or nothing when
    // the text runs into memory that is not mapped.
    std::optional<std::string> ReadText(std::uint32_t Address) const;
    // Writes into mapped memory whatever its protection; false where it is not mapped.
    bool WriteMemory(std::uint32_t Address, const dByteArray& Bytes);

    // From a hook: ends the run before the block or instruction the emulator is at.
    void Stop();
    // From the block hook: ends the run before the block at Address.
    void StopBeforeBlock(std::uint32_t Address);

    // With an observer every write of the program is reported (slower runs);
    // nothing turns it off again.
    void ObserveWrites(TWriteObserver Observer);

    // Called before a watched instruction (it may not run when a stop comes first, and is then reported
    // again when it does).
    using TInstructionObserver = std::function<void(std::uint32_t Address)>;
    // Called at each read or write of Size bytes at Address that the program's instructions make.
    using TAccessObserver = std::function<void(std::uint32_t Address, std::uint32_t Size, bool Write)>;
    // Watches the instructions at Watched and the accesses to [First, Last]. Call after mapping the code.
    // Each watched instruction costs a call as it runs: the fewer, the faster the run.
    void ObserveExecution(TInstructionObserver Instruction, const std::vector<std::uint32_t>& Watched,
                          std::uint32_t First, std::uint32_t Last, TAccessObserver Access);
    // Watches more instructions for a while: every one (Every), or those at Addresses; neither ends it.
    // From the next run or step on: a run going on ends here (its caller runs it on), so that what it no
    // longer watches stops costing.
    void WatchAlso(bool Every, const std::vector<std::uint32_t>& Addresses);

private:
    static void OnInterrupt(uc_engine* Engine, std::uint32_t Number, void* Self);
    static bool OnInvalidInstruction(uc_engine* Engine, void* Self);
    static bool OnBadAccess(uc_engine* Engine, uc_mem_type Type, std::uint64_t Address, int Size,
                            std::int64_t Value, void* Self);
    static void OnBreakpoint(uc_engine* Engine, std::uint64_t Address, std::uint32_t Size, void* Self);
    static void OnMemoryWrite(uc_engine* Engine, uc_mem_type Type, std::uint64_t Address, int Size,
                              std::int64_t Value, void* Self);
    static void OnInstruction(uc_engine* Engine, std::uint64_t Address, std::uint32_t Size, void* Self);
    static void OnWatchedInstruction(uc_engine* Engine, std::uint64_t Address, std::uint32_t Size, void* Self);
    void ApplyWatch();
    static void OnAccess(uc_engine* Engine, uc_mem_type Type, std::uint64_t Address, int Size, std::int64_t Value,
                         void* Self);

    void Check(uc_err Error, const char* What) const;
    TFault FaultOf(uc_err Error) const;
    void SetStepping(bool On);
    static void OnStepInstruction(uc_engine* Engine, std::uint64_t Address, std::uint32_t Size, void* Self);
    void Forget(std::uint32_t Address);
    std::uint32_t LastCodeAddress() const;
    void ForgetCode();
    void ArmExits();
    void DisarmExits();

    const TUnicornLibrary& Unicorn;
    uc_engine* Engine = nullptr;
    std::optional<std::uint32_t> Interrupt; // exception raised by the last run
    bool InvalidOpcode = false;
    std::optional<TFaultAccess> FFaultAccess;
    std::map<std::uint32_t, uc_hook> Breakpoints;
    std::optional<std::uint32_t> SkipBreakpoint;
    std::optional<std::uint32_t> FBreakpointHit;
    std::vector<std::uint64_t> Exits;
    bool ExitsArmed = false;
    std::optional<uc_hook> StepHook;
    std::uint32_t StepStart = 0;
    bool StepStarted = false, StepRepeats = false;
    std::uint32_t CodeStart = 0, CodeEnd = 0;         // the executable region
    std::uint32_t WritableStart = 0, WritableEnd = 0; // around every writable region, End its last byte
    TWriteObserver WriteObserver;
    bool WriteHookAdded = false;
    TInstructionObserver InstructionObserver;
    TAccessObserver AccessObserver;
    // The hooks of WatchAlso, what they watch, and what the next run is to watch.
    std::vector<uc_hook> WatchHooks;
    bool WatchingEvery = false;
    bool WatchEvery = false;
    std::vector<std::uint32_t> WatchAddresses;
    bool WatchChanged = false;
    bool Running = false; // a run (not a step) is going on
    std::optional<std::uint32_t> StoppedBefore;
    std::vector<std::pair<std::uint32_t, dByteArray>>* TrialWrites = nullptr;
};
