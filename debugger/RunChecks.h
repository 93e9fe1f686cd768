// Checks that watch a running program for the breaches of the calling
// convention that the simulation lets pass and Windows does not: a procedure
// that changes a register its caller keeps (EBX, ESI, EDI, EBP), a RET whose
// ESP is not at the return address, a register or flag read after an API
// function may have changed it, a local variable read before it was written,
// an API call with a crooked stack or too few parameters. Each finding is a
// warning at the statement where it shows, reported once per statement and
// check; the program runs on.
#pragma once

#include "simulator/AsmDebug.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

struct TCapstoneLibrary;

enum class TCheck {
    SavedRegisters,     // EBX, ESI, EDI, EBP at RET as at the CALL
    StackAtReturn,      // ESP at RET on the return address
    ApiRegisters,       // ECX, EDX and the flags after an API call written before read
    UninitialisedLocal, // a stack cell of the procedure written before read
    ApiStack,           // ESP a multiple of 4 and all parameters on the stack at an API call
};

inline constexpr std::array<TCheck, 5> AllChecks = {TCheck::SavedRegisters, TCheck::StackAtReturn,
                                                    TCheck::ApiRegisters, TCheck::UninitialisedLocal,
                                                    TCheck::ApiStack};

struct TRunWarning {
    TCheck Check = TCheck::SavedRegisters;
    int Line = 0; // source line of the statement, counted from 0
    std::string Text;

    bool operator==(const TRunWarning&) const = default;
};

// Watches one machine from the moment it is created; needs the machine's program loaded. Loads
// Capstone, which tells what registers a statement reads, before the run: ELibraryMissing when it is missing.
class TRunChecker {
public:
    TRunChecker(TDebugger& Machine, const TAssembledProgram& Program, std::set<TCheck> Checks,
                std::function<void(const TRunWarning&)> Report);
    ~TRunChecker();
    TRunChecker(const TRunChecker&) = delete;
    TRunChecker& operator=(const TRunChecker&) = delete;

    // After the machine's state was put back (a step back): the procedures still active are read from the
    // stack, and what is not known of them (the registers at their CALL) is not checked.
    void Resynchronise();

private:
    // A procedure that has been called and has not returned.
    struct TFrame {
        std::uint32_t Slot = 0;  // where its return address lies
        int CallLine = -1;       // the CALL's line
        int ProcedureLine = -1;  // the line of its first statement
        std::optional<TRegisters> AtCall;
        std::uint32_t Entered = 0; // the entry number: stack bytes written with a lower one are older
    };
    // Per register byte (bit n: byte n of the register) and per status flag, what an API call left undefined.
    struct TApiLeftovers {
        std::string Function;
        int CallLine = -1;
        std::array<std::uint8_t, 8> Bytes{};
        std::uint32_t Flags = 0;
        bool Any() const;
    };
    // How an instruction uses the registers and flags that an API call may have changed.
    struct TRegisterUse {
        std::array<std::uint8_t, 8> ReadBytes{}, WrittenBytes{};
        std::uint32_t ReadFlags = 0, WrittenFlags = 0;
    };

    TDebugger& Machine;
    const TAssembledProgram& Program;
    const std::set<TCheck> Checks;
    std::function<void(const TRunWarning&)> Report;
    // (check, line, what it names): each is reported once.
    std::set<std::tuple<TCheck, int, int>> Reported;
    std::map<std::string, std::optional<std::size_t>> ParameterCounts;
    const TCapstoneLibrary& Capstone;
    std::size_t Disassembler = 0; // Capstone's handle, opened when first needed

    std::vector<TFrame> Frames;
    std::uint32_t Entries = 1;
    std::vector<std::uint32_t> WrittenIn; // per byte of the stack: the entry number of its last write
    TApiLeftovers Leftovers;
    std::string CallingApi;
    int ApiCaller = -1;
    // The CALL or RET seen last, and ESP then: seen again with the same ESP, it is the same statement
    // reported once more after a stop in front of it.
    int LastSeen = -1;
    std::uint32_t LastEsp = 0;
    std::map<int, TRegisterUse> Uses;

    bool On(TCheck Check) const { return Checks.contains(Check); }
    void Warn(TCheck Check, int Statement, int Detail, const std::string& Text);
    int LineOf(int Statement) const;
    int ProcedureLineAt(std::uint32_t Address) const;
    int ProcedureLineCalledBy(int Caller, const TRegisters& Registers) const;

    void StatementStarts(int Statement);
    bool SeenAlready(int Statement, const TRegisters& Registers);
    void EnterProcedure(int Statement, const TRegisters& Registers);
    void LeaveFramesBelow(std::uint32_t Esp);
    void Return(int Statement, const TRegisters& Registers);
    void CheckReturn(int Statement, const TRegisters& Registers);
    void CheckApiLeftovers(int Statement);
    void WatchLeftovers();
    bool TouchesLeftovers(const TRegisterUse& Use) const;
    const TRegisterUse& UseOf(int Statement);
    void StackAccess(std::uint32_t Address, std::uint32_t Size, bool Write);
    std::string CellName(std::uint32_t Address, const TRegisters& Registers) const;
    void ApiCallStarts();
    std::optional<std::size_t> ParameterCount(const std::string& Function);
    void ApiCallEnded();
};
