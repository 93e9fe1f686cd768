// A debugging session of one program, below every view of it: the simulation
// window and `ombrixc sim` both drive one. It owns the assembled program and
// the machine that runs it, the breakpoints (by source line, each bound to the
// statement it stops at), the run in progress, the journal that steps back,
// the API call a run stopped in front of and the fault the machine stopped at,
// and tells its views what changed through its events.
//
// Every stop leaves the machine after the last completed statement: a run
// that meets an API call stops at the CALL with its parameters on the stack
// (as a single step shows it); at the end the statement where the program
// ended is the current one.
//
// A run goes in slices that the caller schedules (the window from its event
// loop, the terminal in a loop): Start, then Resume until it is no longer
// running.
#pragma once

#include "assembler/AssemblyResult.h"
#include "debugger/Inspection.h"
#include "debugger/RunChecks.h"
#include "debugger/StepJournal.h"
#include "simulator/AsmDebug.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

enum class TRunMode {
    None,
    Continue, // until a breakpoint, an API call that asks or shows something, a fault or the end
    ToLine,   // Continue, and until the statement of a line is next
    StepOver, // a CALL until it has returned; API calls on the way are carried out
    StepOut,  // until the procedure now running has returned; API calls on the way are carried out
};

// The fault a step or run stopped at; the statement stays the current one.
struct TSessionFault {
    int Line = 0;        // source line, counted from 0
    std::string Message; // the machine's message, as `ombrixc sim` prints it
    std::string Text;    // what the user reads: the statement, the address and the access where there is one
};

struct TSessionOptions {
    // Runs in Continue and ToLine mode stop before API calls that show or ask something.
    bool StopAtApiCalls = true;
    // Steps and runs are recorded for StepBack (runs are slower while they are).
    bool KeepJournal = true;
    // The checks that watch the program as it runs (none: runs are faster).
    std::set<TCheck> Checks{AllChecks.begin(), AllChecks.end()};
};

// What a session tells its views.
struct TSessionEvents {
    // The program wrote to the console (Windows-1252 bytes).
    std::function<void(const std::string& Text)> OutputAdded;
    // A step back took output back; Output() is what is left.
    std::function<void()> OutputTakenBack;
    // A run has started: views may wait with their refresh until it stops.
    std::function<void()> RunStarted;
    // A step, a run, a step back or a restart has stopped; the machine is in the state to show. Stop is
    // the machine's own reason (Fault: see Fault(); Ended: see HasEnded()).
    std::function<void(const TStop& Stop)> Stopped;
    // A sentence for the status bar about what the last command did.
    std::function<void(const std::string& Text)> Notice;
    // A check found a fault of the program at a statement; the run goes on.
    std::function<void(const TRunWarning& Warning)> Warning;
};

class TDebugSession {
public:
    // Loads Program into a new machine whose boxes go to Dialogs. FileName is the source file the
    // session belongs to.
    TDebugSession(IUserDialogs& Dialogs, TAssembledProgram Program, std::string FileName,
                  TSessionOptions Options = {});
    ~TDebugSession();

    TSessionEvents Events;

    const std::string& FileName() const { return FFileName; }
    const TAssembledProgram& Program() const { return FProgram; }
    const TDebugger& Machine() const { return *FMachine; }
    // False for a program without a single statement.
    bool HasStatements() const;

    // ---- Commands ----

    // Carries out the current statement (an API call it makes included). Once the program has ended,
    // loads it afresh instead.
    TStop Step();
    // Starts a run; false when none starts (a run is going on, or ToLine names a line that no statement
    // follows). A step over anything but a CALL is a Step. After the end the program is loaded afresh
    // first; after a fault the run goes on behind the faulting statement, as `ombrixc sim --weiter` does.
    bool Start(TRunMode Mode, int Line = -1);
    // Runs the next slice of the run (at most Steps statements and about Time, 0: no limit); Budget when the
    // run goes on.
    TStop Resume(std::uint64_t Steps, std::chrono::milliseconds Time = {});
    // Ends the run at the statement it reached.
    void Pause();
    // From any thread: the machine stops at its next block, and Resume returns Paused.
    void RequestPause() { FMachine->RequestPause(); }
    // Undoes the last step or run; false when there is none to undo.
    bool StepBack();
    // Loads the program afresh: registers, memory, output and the journal start over.
    void Restart();

    // ---- Changes while paused ----
    // Each is one step that StepBack undoes, and the views are told as after a step; false while a run
    // goes on.

    bool SetRegister(int Number, std::uint32_t Value);
    // The flags a program can change (Flag::UserMask) take Flags' bits.
    bool SetFlags(std::uint32_t Flags);
    // False also where no memory is.
    bool WriteMemory(std::uint32_t Address, const dByteArray& Bytes);

    // ---- Breakpoints ----

    // The breakpoint lines as the editor has them (counted from 0).
    void SetBreakpointLines(const std::vector<int>& Lines);
    // The line of the statement a breakpoint on Line stops at: Line itself, or for a label, an empty
    // line or a comment the next line with a statement; none behind the last statement.
    std::optional<int> BoundLine(int Line) const;

    // ---- State ----

    TRunMode Mode() const { return FMode; }
    bool IsRunning() const { return FMode != TRunMode::None; }
    // Whether the program has ended: ExitProcess, or nothing left behind the last statement.
    bool HasEnded() const {
        return FMachine->Ended() || (HasStatements() && FMachine->Eip == FMachine->CodeEnd());
    }
    // The fault the machine stopped at, until the next step or run goes on behind it.
    const std::optional<TSessionFault>& Fault() const { return FFault; }
    // The first fault since the program was loaded, also once the program has gone on behind it.
    const std::optional<TSessionFault>& FirstFault() const { return FFirstFault; }
    // The statement shown as the current one: the next to run, the CALL whose API function is being carried
    // out, or the one where the program ended.
    int CurrentStatement() const;
    // Whether the current statement is a CALL of an API function that a run stopped in front of.
    bool BeforeApiCall() const { return FBeforeApiCall; }
    // The API function the current statement calls (or that is being carried out), or empty.
    std::string CalledFunction() const;
    // The code entry of a statement index; none for the ".CODE" line or an index outside the program.
    const TCodeEntry* EntryAt(int Index) const;
    // Everything the program wrote to the console (Windows-1252 bytes).
    const std::string& Output() const { return FOutput; }
    std::size_t StepsToUndo() const { return Journal.Count(); }
    // The procedures that have been called and have not returned, the one running now first.
    std::vector<TCallFrame> CallStack() const { return CallStackOf(*FMachine, FProgram); }
    // A watched expression's value now.
    TWatchValue Evaluate(const std::string& Expression) const { return EvaluateWatch(Expression, *FMachine, FProgram); }
    // The checks' warnings since the program was loaded, in the order found.
    const std::vector<TRunWarning>& Warnings() const { return FWarnings; }

private:
    IUserDialogs& Dialogs;
    const TAssembledProgram FProgram;
    const std::string FFileName;
    const TSessionOptions Options;
    std::unique_ptr<TDebugger> FMachine;
    // Statements with code as (line, index), in line order.
    std::vector<std::pair<int, int>> StatementLines;
    std::vector<int> BreakpointLines;

    TRunMode FMode = TRunMode::None;
    // The run in progress goes on by itself: the next slice, behind an API call or a fault.
    bool GoesOn = false;
    std::optional<int> TargetStatement;
    std::optional<std::uint32_t> ReturnAbove;
    bool FBeforeApiCall = false;
    std::optional<TSessionFault> FFault;
    std::optional<TSessionFault> FFirstFault;
    int EndedAt = -1;
    std::string FOutput;
    std::unique_ptr<TRunChecker> Checker;
    std::vector<TRunWarning> FWarnings;

    TStepJournal Journal;
    // The step or run being recorded, and the bytes whose old value it holds already.
    std::unique_ptr<TStepRecord> Recording;
    TNotedBytes RecordedBytes;

    void Load();
    void ApplyBreakpoints();
    std::optional<int> BoundStatement(int Line) const;
    TStop GoOnBehindFault();
    TStop Finish(TStop Stop);
    void Stopped(const TStop& Stop);
    TSessionFault DescribeFault(const TStop& Stop) const;
    bool Change(const std::function<bool()>& Apply);
    void BeginRecord();
    void RecordWrite(std::uint32_t Address, std::span<const std::uint8_t> OldBytes);
    void EndRecord();
};
