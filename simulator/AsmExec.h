// The native executor: runs the bytes of one 32-bit x86 instruction on the
// Unicorn CPU emulator, against the simulated registers and flags, in an
// address space of the simulated program's own. Nothing the instruction does
// can reach Ombrix's memory; its faults come back as a TFault.
#pragma once

#include "foundation/Util.h"

#include <unicorn/unicorn.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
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

// How an instruction ended.
enum class TFault {
    None,
    AccessViolation,    // memory outside the mapped images, or a write to the code
    DivideError,        // division by zero or a quotient too large
    InvalidInstruction, // undefined opcode, or bytes that do not form exactly one instruction
    ProcessorException, // any other exception of the processor
};

// A failed call of the emulator library itself (not a fault of the simulated program).
class EEmulatorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Owns one Unicorn engine in 32-bit x86 mode. Not copyable or movable: the
// engine's hooks hold the object's address.
class TNativeExecutor {
public:
    TNativeExecutor();
    ~TNativeExecutor();
    TNativeExecutor(const TNativeExecutor&) = delete;
    TNativeExecutor& operator=(const TNativeExecutor&) = delete;

    // Maps Size bytes (rounded up to whole 4 KiB pages) at Address, which must
    // be page-aligned, and copies Bytes to its start.
    void MapRegion(std::uint32_t Address, std::uint32_t Size, const dByteArray& Bytes, bool Writable);

    // Runs Code as one instruction. On success Regs and Flags hold the results
    // (only the user-changeable flags change); on a fault they, and the
    // memory, stay as they were before.
    TFault ExecuteInstruction(const dByteArray& Code, TRegisters& Regs, std::uint32_t& Flags);
    // Takes back the memory writes of the last successful ExecuteInstruction.
    void UndoLastWrites();

    // Bytes of the program's memory, or nothing when any of them is not mapped.
    std::optional<dByteArray> ReadMemory(std::uint32_t Address, std::uint32_t Size) const;
    // Puts Bytes into the program's memory (a debugger taking a step back); false where it is not mapped.
    bool WriteMemory(std::uint32_t Address, const dByteArray& Bytes);
    // The zero-terminated text at Address (without its 0), or nothing when
    // the text runs into memory that is not mapped.
    std::optional<std::string> ReadText(std::uint32_t Address) const;

private:
    struct TWrite {
        std::uint64_t Address;
        dByteArray OldBytes;
    };

    static void OnInterrupt(uc_engine* Engine, std::uint32_t Number, void* Self);
    static bool OnInvalidInstruction(uc_engine* Engine, void* Self);
    static void OnMemoryWrite(uc_engine* Engine, uc_mem_type Type, std::uint64_t Address, int Size,
                              std::int64_t Value, void* Self);

    void Check(uc_err Error, const char* What) const;
    void WriteRegisters(const TRegisters& Regs, std::uint32_t Flags);
    void ReadRegisters(TRegisters& Regs, std::uint32_t& Flags) const;
    std::uint32_t PlaceInstruction(const dByteArray& Code);
    TFault FaultOf(uc_err Error) const;
    void UndoWrites();

    uc_engine* Engine = nullptr;
    std::optional<std::uint32_t> Interrupt; // exception raised by the last run
    bool InvalidOpcode = false;
    std::vector<TWrite> Journal;               // memory writes of the last run, oldest first
    std::map<dByteArray, std::uint32_t> Slots; // instruction bytes -> where they lie in the execution region
};

// Whether condition code Condition (only its low four bits count: 0 overflow,
// 1 no overflow, 2 below, ... 15 greater) holds for Flags.
bool ConditionHolds(std::uint8_t Condition, std::uint32_t Flags);
