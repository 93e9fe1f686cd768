// The simulated machine: the sections of the program's image as the linker
// lays it out, and a 1 MiB stack, mapped into an emulator of their own at the
// addresses the linked executable has. EIP is a real address; a step carries out one
// instruction, a run lets the emulator go on until something needs the
// simulator: an API call, a breakpoint, a fault, the end, a pause request.
#pragma once

#include "assembler/AssemblyResult.h"
#include "linker/ImageLayout.h"
#include "foundation/Util.h"
#include "simulator/AsmExec.h"
#include "simulator/StatementCheck.h"
#include "simulator/UserDialogs.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A program the simulator cannot take (an image too large).
class ESimulatorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One 4-byte slot of the stack view.
struct TStackWord {
    std::uint32_t Address = 0;
    std::uint32_t Value = 0;
    // "[name]" for a data symbol's address, "Aufruf Zeile N" for the return
    // address behind the CALL of line N (from 1), else empty.
    std::string Tag;
};

// Why a step or a run stopped.
enum class TStopReason {
    Stepped,    // the step is done
    Breakpoint, // EIP is at a breakpoint that the run did not start on
    ApiCall,    // EIP is at an import (only with TRunLimits::StopAtApiCalls); the next step or run carries it out
    Fault,      // the program faulted; EIP is at the statement, which is not carried out
    Ended,      // ExitProcess, a return from the entry point, or the program ran past its last statement
    Budget,     // TRunLimits::Steps statements have run
    Paused,     // RequestPause
};

struct TStop {
    TStopReason Reason = TStopReason::Stepped;
    std::string Message; // the fault's message
};

struct TRunLimits {
    // Stop once at least this many statements have run (at the end of a block); 0: no limit.
    std::uint64_t Steps = 0;
    // Stop as with a spent budget once the run has taken this long (at the next block); 0: no limit. Costs
    // nothing per block, where counting statements does.
    std::chrono::milliseconds Time{0};
    // Stop before an API call that shows or asks something, instead of carrying it out.
    bool StopAtApiCalls = false;
    // Stop when the procedure now running returns: once ESP is above this value.
    std::optional<std::uint32_t> ReturnAbove;
    // The run goes on where the last one spent its budget, or behind an API call carried out before it: a
    // breakpoint there stops it. Otherwise a run passes the breakpoint it starts on.
    bool GoesOn = false;
};

// A parameter of an API function as its description file names it.
struct TApiParameter {
    std::string Name;
    std::string Type; // "DWORD", "LPCTSTR", ...
};

// What a checker of the running program sees.
struct TExecutionObserver {
    // The statements whose start is reported (more while WatchAlso says so).
    std::vector<int> Watched;
    // Before the instruction of a watched statement: it runs next unless a stop comes first, and is then
    // reported again when it does run. LiveRegisters has the registers.
    std::function<void(int Statement)> StatementStarts;
    // Each read or write of the stack by an instruction (LiveRegisters has the registers) or by an API
    // function.
    std::function<void(std::uint32_t Address, std::uint32_t Size, bool Write)> StackAccess;
    // At an import before its function is carried out, and after it has returned; Registers are current.
    std::function<void()> ApiCallStarts;
    std::function<void()> ApiCallEnded;
};

class TDebugger {
public:
    // ESP of the empty stack; the 1 MiB stack region ends here.
    static constexpr std::uint32_t StackBase = 0x00130000;
    static constexpr std::uint32_t StackSize = 0x00100000;
    // Where the import slots point: calls there are API calls. Nothing is mapped there.
    static constexpr std::uint32_t ApiAddress = 0x7FF00000;
    static constexpr std::uint32_t ApiStride = 16;

    // All registers 0, Flags 0x200, no program.
    explicit TDebugger(IUserDialogs& Dialogs);
    ~TDebugger();

    // Maps the sections and the stack and points every import slot at its
    // API address; EIP := the first statement, ESP := StackBase, EBP := the
    // code address, Flags 0x202. An ESimulatorError for an image too large.
    void Load(TImageLayout Layout);
    // LayOutImage, then Load.
    void LoadProgram(const TAssembledProgram& Program);

    // Carries out one instruction (an API call it reaches included).
    TStop Step();
    // Runs until a breakpoint, a fault, the end, a limit or a pause request.
    TStop Run(const TRunLimits& Limits = {});
    // Step over: a CALL runs until it returns (or something else stops it); anything else is one step.
    TStop StepOver();
    // Runs until the procedure now running returns to its caller.
    TStop StepOut();
    // The limit (TRunLimits::ReturnAbove) of a step over the CALL at EIP; none when the statement is no CALL.
    std::optional<std::uint32_t> StepOverLimit() const;
    // The limit of a step out of the procedure now running: the nearest return address on the stack;
    // none outside any procedure.
    std::optional<std::uint32_t> StepOutLimit() const;
    // After a run stopped at an API call: back at the CALL statement, with its parameters on the stack and
    // no return address pushed, so that the next step or run carries the call out. False (and nothing
    // changes) when the address on top of the stack is not where a CALL statement returns to.
    bool BackToApiCaller();
    // From any thread: the running Run stops at the next block with Paused.
    void RequestPause() { PauseRequested = true; }
    // After a fault: go on behind the faulting statement, as if it had been carried out.
    void SkipFaultingStatement();
    // After a fault that is an access to memory where the program may not read or write: that access.
    const std::optional<TFaultAccess>& FaultAccess() const { return FFaultAccess; }

    // Breakpoints are statement addresses.
    void SetBreakpoint(std::uint32_t Address, bool On);
    const std::set<std::uint32_t>& Breakpoints() const { return FBreakpoints; }

    // The registers, flags and EIP as the last step or run left them; changes
    // are taken over by the next step or run.
    TRegisters Registers{};
    std::uint32_t Flags = Flag::IF;
    std::uint32_t Eip = 0;

    // The statements by statement index, where the layout put them.
    const std::vector<TPlacedStatement>& Statements() const { return Image.Statements; }
    // The bytes of a statement as they lie in the code image, address fields filled in.
    std::span<const std::uint8_t> StatementBytes(int Index) const;
    // Whether the statement calls, returns, repeats or is refused.
    const TInstructionFacts& FactsOf(int Index) const { return Facts[Index]; }
    // The statement starting at Address, or -1.
    int StatementIndexAt(std::uint32_t Address) const;
    // The statement at EIP, or -1 (at an import, or past the last statement).
    int CurrentStatement() const { return StatementIndexAt(Eip); }
    // The statement that the byte before Address belongs to, or -1.
    int StatementBefore(std::uint32_t Address) const;
    // Whether the statement of that index is a CALL.
    bool IsCallStatement(int Index) const;
    // Where the CALL statement of that index goes when it names its target (CALL label), or none.
    std::optional<std::uint32_t> CallTarget(int Index) const;
    // The CALL statement that returns to ReturnAddress, or -1.
    int CallerOf(std::uint32_t ReturnAddress) const;
    // The CALL whose return address is on top of the stack (the caller of an
    // API call being carried out), or -1.
    int CallingStatement() const;
    // Whether EIP is at one of the import slots: a CALL has gone there and the API call is not carried out yet.
    bool AtApiCall() const { return IsApiAddress(Eip); }
    // The API function at EIP (while its call is carried out, or before), or empty.
    std::string CalledApi() const { return AtApiCall() ? ApiName(Eip) : std::string(); }
    // The address behind the last statement.
    std::uint32_t CodeEnd() const;

    // Whether the simulation is over, and the program's exit code once it has
    // called ExitProcess or returned from its entry point.
    bool Ended() const { return FEnded; }
    // After stepping back from the end: the program goes on.
    void Reopen() {
        FEnded = false;
        FExitCode.reset();
    }
    std::optional<std::uint32_t> ExitCode() const { return FExitCode; }

    // The stack from ESP up to the stack base, top first.
    std::vector<TStackWord> StackView() const;
    // How many 4-byte slots lie from ESP up to the stack base; 0 while ESP points outside the stack.
    std::size_t StackDepth() const;
    // The slot Index places above ESP (0: the one ESP points at); Index is below StackDepth().
    TStackWord StackWordAt(std::size_t Index) const;

    const TImageLayout& Layout() const { return Image; }
    // A data symbol's address, or none.
    std::optional<std::uint32_t> DataAddress(std::string_view Name) const;
    // A data symbol's address; a name the table lacks counts as address 0
    // behind the image base, as in the linked program.
    std::uint32_t SymbolValue(const std::string& Name) const;
    std::uint32_t CodeAddress() const { return Image.CodeAddress(); }
    // The program's memory, or nothing where it is not mapped.
    std::optional<dByteArray> ReadMemory(std::uint32_t Address, std::uint32_t Size) const;
    // The 32-bit word at Address; 0 where nothing is mapped.
    std::uint32_t ReadWord(std::uint32_t Address) const;
    // Writes into mapped memory (the write observer sees it); false where nothing is mapped.
    bool WriteMemory(std::uint32_t Address, const dByteArray& Bytes);

    // Receives the text the program writes to the console (WriteFile on the
    // standard output or error handle, WriteConsoleA), as Windows-1252 bytes.
    std::function<void(const std::string&)> OutputSink;
    // Sees every memory write before it lands (program and API simulation),
    // with the bytes it replaces. Runs are slower while it is set.
    void ObserveWrites(TNativeExecutor::TWriteObserver Observer);
    // Shows the observer its watched statements, every access to the stack and every API call (slower runs).
    void Observe(TExecutionObserver Observer);
    // From the observer: for a while it watches every statement (Every), or also Statements; neither ends
    // that. A run going on goes on with the change.
    void WatchAlso(bool Every, const std::vector<int>& Statements);
    // The registers inside the emulator: during a run (from an observer) the current ones.
    TRegisters LiveRegisters() const;
    std::uint32_t LiveEip() const { return Native->CurrentEip(); }
    // The parameters that the description of an API function names, in stack order, or none when there is
    // no readable description.
    std::optional<std::vector<TApiParameter>> ApiParameters(const std::string& Function) const;

private:
    friend class TApiCall;
    static void OnBlock(uc_engine* Engine, std::uint64_t Address, std::uint32_t Size, void* Self);
    bool BlockIsSound(std::uint32_t Address, std::uint32_t Size);
    bool WithinLimits(std::uint32_t Begin, std::uint32_t Size);

    void SyncToEngine();
    void SyncFromEngine();
    std::optional<TStop> StopBeforeRunning();
    TStop FinishRun(TFault Fault);
    TStop FaultStop(int Statement, const std::string& Message, std::uint32_t ResumeAddress);
    TStop FaultAt(std::uint32_t Address, TFault Fault);
    TStop BadTarget(int Branch, std::uint32_t Target);
    std::string BadTargetMessage(bool Return, std::uint32_t Target) const;
    int LastStatementRun() const;
    TStop EndProgram(std::uint32_t ExitCode);
    bool IsApiAddress(std::uint32_t Address) const;
    bool IsTarget(std::uint32_t Address) const;
    TStop EndPastLastStatement();
    TStop CarryOutApiCall();
    bool ApiNeedsUser(std::uint32_t Address) const;
    const std::string& ApiName(std::uint32_t Address) const;
    void ClassifyStatements();
    std::string TagOf(std::uint32_t Value) const;
    std::vector<std::uint32_t> AddressesOf(const std::vector<int>& Statements) const;

    IUserDialogs& FDialogs;
    std::unique_ptr<TNativeExecutor> Native;
    TImageLayout Image;
    // Per byte of the code image (one more entry for its end): whether a
    // statement starts there, and how many start before it.
    struct TCodeOffset {
        std::uint32_t Starts : 1;
        std::uint32_t Before : 31;
    };
    std::vector<TCodeOffset> ByOffset;
    // Statement indexes in address order, entry 0 and empty entries left out.
    std::vector<int> StatementByOrder;
    // By statement index.
    std::vector<TInstructionFacts> Facts;
    // Data symbol address -> name.
    std::unordered_map<std::uint32_t, std::string> SymbolAt;
    std::set<std::uint32_t> FBreakpoints;
    bool FEnded = false;
    std::optional<std::uint32_t> FExitCode;
    // Where a statement that faulted is left behind to, by SkipFaultingStatement.
    std::optional<std::uint32_t> ResumeAfterFault;
    std::optional<TFaultAccess> FFaultAccess;
    std::optional<std::uint32_t> PendingApiCall;
    TExecutionObserver Observer;

    // Watched by the block hook during a run.
    std::atomic<bool> PauseRequested{false};
    std::atomic<bool> TimeUp{false};
    std::uint32_t LastBlockEnd = 0;
    std::uint32_t StepStart = 0;
    std::optional<std::uint32_t> BadTargetAddress;
    std::uint64_t StepsLeft = 0;
    bool Budgeted = false;
    bool Counting = false;
    bool Watching = false; // a run with a budget or a return limit
    bool BudgetSpent = false;
    std::optional<std::uint32_t> ReturnAbove;
    bool Returned = false;
    bool FirstBlock = false;
};
