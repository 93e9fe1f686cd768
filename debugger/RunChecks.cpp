/*
 * Checks a running program against the calling convention through callbacks it hands to the
 * debugger's observer: starts of watched statements, stack reads and writes, and the start and end
 * of API calls. A stack of TFrame entries mirrors the procedures entered, each with its return
 * slot and the registers at its CALL; a RET compares ESP and the callee-saved registers with it.
 * After an API call, TApiLeftovers marks bytes of ECX and EDX and the status flags as pending, and
 * a statement Capstone shows reading them before writing them warns. Each stack write stamps its
 * bytes with the current entry number, so a read of a cell the running procedure never wrote can
 * be found.
 */
#include "debugger/RunChecks.h"

#include "debugger/CapstoneLibrary.h"

#include <algorithm>
#include <utility>

namespace {

// Indexed by the same register numbers as the Reg constants and TRegisters.
const char* const RegisterNames[] = {"EAX", "ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI"};
// What the caller keeps over a call, in the order the warnings name them.
constexpr std::array<int, 4> CalleeSaved = {Reg::EBX, Reg::ESI, Reg::EDI, Reg::EBP};
// What an API function may leave changed and the checks watch.
constexpr std::array<int, 2> ApiScratch = {Reg::ECX, Reg::EDX};
// The six status flags an API call is taken to leave changed.
constexpr std::uint32_t StatusFlags = Flag::CF | Flag::PF | Flag::AF | Flag::ZF | Flag::SF | Flag::OF;

std::string Hex(std::uint32_t Value) {
    return HexDigits(Value, 8) + "h";
}

// Lines are kept from 0 and shown from 1.
std::string Line(int Line) {
    return std::to_string(Line + 1);
}

// A Capstone register as (register number, bytes of it): CL is byte 0 of ECX, CH byte 1.
std::optional<std::pair<int, std::uint8_t>> RegisterBytes(unsigned Register) {
    // The mask has bit n for byte n: ECX gives Fh, CX 3h, CL 1h and CH 2h. Registers other than
    // ECX and EDX give nothing, as only those are tracked.
    switch (Register) {
    case X86_REG_ECX: return std::pair(Reg::ECX, std::uint8_t{0xF});
    case X86_REG_CX: return std::pair(Reg::ECX, std::uint8_t{0x3});
    case X86_REG_CL: return std::pair(Reg::ECX, std::uint8_t{0x1});
    case X86_REG_CH: return std::pair(Reg::ECX, std::uint8_t{0x2});
    case X86_REG_EDX: return std::pair(Reg::EDX, std::uint8_t{0xF});
    case X86_REG_DX: return std::pair(Reg::EDX, std::uint8_t{0x3});
    case X86_REG_DL: return std::pair(Reg::EDX, std::uint8_t{0x1});
    case X86_REG_DH: return std::pair(Reg::EDX, std::uint8_t{0x2});
    default: return std::nullopt;
    }
}

// The status flags an instruction reads (Read) or sets, clears or leaves undefined.
std::uint32_t FlagsOf(std::uint64_t Effects, bool Read) {
    struct TFlagBits {
        std::uint32_t Flag;
        std::uint64_t Test, Written;
    };
    static const TFlagBits Bits[] = {
        {Flag::CF, X86_EFLAGS_TEST_CF,
         X86_EFLAGS_MODIFY_CF | X86_EFLAGS_SET_CF | X86_EFLAGS_RESET_CF | X86_EFLAGS_UNDEFINED_CF},
        {Flag::PF, X86_EFLAGS_TEST_PF,
         X86_EFLAGS_MODIFY_PF | X86_EFLAGS_SET_PF | X86_EFLAGS_RESET_PF | X86_EFLAGS_UNDEFINED_PF},
        {Flag::AF, X86_EFLAGS_TEST_AF,
         X86_EFLAGS_MODIFY_AF | X86_EFLAGS_SET_AF | X86_EFLAGS_RESET_AF | X86_EFLAGS_UNDEFINED_AF},
        {Flag::ZF, X86_EFLAGS_TEST_ZF,
         X86_EFLAGS_MODIFY_ZF | X86_EFLAGS_SET_ZF | X86_EFLAGS_RESET_ZF | X86_EFLAGS_UNDEFINED_ZF},
        {Flag::SF, X86_EFLAGS_TEST_SF,
         X86_EFLAGS_MODIFY_SF | X86_EFLAGS_SET_SF | X86_EFLAGS_RESET_SF | X86_EFLAGS_UNDEFINED_SF},
        {Flag::OF, X86_EFLAGS_TEST_OF,
         X86_EFLAGS_MODIFY_OF | X86_EFLAGS_SET_OF | X86_EFLAGS_RESET_OF | X86_EFLAGS_UNDEFINED_OF},
    };
    std::uint32_t Flags = 0;
    for (const TFlagBits& Bit : Bits)
        if (Effects & (Read ? Bit.Test : Bit.Written))
            Flags |= Bit.Flag;
    return Flags;
}

// XOR ECX, ECX and SUB ECX, ECX give 0 whatever ECX held: they only write it.
bool ClearsItsRegister(const cs_insn& Instruction) {
    // Without this, the register would count as read, and a pending ECX would warn at XOR ECX,
    // ECX.
    const cs_x86& X86 = Instruction.detail->x86;
    return (Instruction.id == X86_INS_XOR || Instruction.id == X86_INS_SUB) && X86.op_count == 2 &&
           X86.operands[0].type == X86_OP_REG && X86.operands[1].type == X86_OP_REG &&
           X86.operands[0].reg == X86.operands[1].reg;
}

} // namespace

bool TRunChecker::TApiLeftovers::Any() const {
    // True while any register byte or flag is still pending.
    return Flags != 0 || std::any_of(Bytes.begin(), Bytes.end(), [](std::uint8_t Byte) { return Byte != 0; });
}

TRunChecker::TRunChecker(TDebugger& Machine, const TAssembledProgram& Program, std::set<TCheck> Checks,
                         std::function<void(const TRunWarning&)> Report)
    : Machine(Machine), Program(Program), Checks(std::move(Checks)), Report(std::move(Report)),
      Capstone(CapstoneLibrary()) {
    // One stamp per stack byte, allocated only for this check; an empty WrittenIn makes
    // StackAccess return at once.
    if (On(TCheck::UninitialisedLocal))
        WrittenIn.assign(TDebugger::StackSize, 0);
    TExecutionObserver Observer;
    // Calls and returns are where procedures begin and end; what an API call leaves is watched while it lasts.
    for (int Statement = 0; Statement < static_cast<int>(Machine.Statements().size()); ++Statement)
        if (Machine.FactsOf(Statement).Call || Machine.FactsOf(Statement).Return)
            Observer.Watched.push_back(Statement);
    Observer.StatementStarts = [this](int Statement) { StatementStarts(Statement); };
    Observer.StackAccess = [this](std::uint32_t Address, std::uint32_t Size, bool Write) {
        StackAccess(Address, Size, Write);
    };
    Observer.ApiCallStarts = [this] { ApiCallStarts(); };
    Observer.ApiCallEnded = [this] { ApiCallEnded(); };
    // The callbacks hold this, which is why copying the checker is deleted.
    Machine.Observe(std::move(Observer));
}

TRunChecker::~TRunChecker() {
    // The handle is opened lazily in UseOf, so it is closed only when it was opened.
    if (Disassembler)
        Capstone.cs_close(&Disassembler);
}

// The key is the line, not the statement, so statements sharing a line share one warning per check
// and detail. Detail tells findings on one line apart: a register number, or which ApiStack
// warning.
void TRunChecker::Warn(TCheck Check, int Statement, int Detail, const std::string& Text) {
    const int At = LineOf(Statement);
    if (Reported.insert({Check, At, Detail}).second)
        Report({Check, At, Text});
}

int TRunChecker::LineOf(int Statement) const {
    // A negative statement index gives line -1.
    return Statement >= 0 ? Machine.Statements()[Statement].Line : -1;
}

// A procedure begins with the statement the CALL went to.
int TRunChecker::ProcedureLineAt(std::uint32_t Address) const {
    return LineOf(Machine.StatementIndexAt(Address));
}

// The procedure a CALL goes to: its target, or the register it names; -1 for a target in memory.
int TRunChecker::ProcedureLineCalledBy(int Caller, const TRegisters& Registers) const {
    // Without a direct target, a two-byte CALL whose second byte has the pattern tested here names
    // a register in its low three bits. Example: second byte D3h selects Registers[3], and the
    // procedure is where that register points.
    if (const auto Target = Machine.CallTarget(Caller))
        return ProcedureLineAt(*Target);
    const std::span<const std::uint8_t> Bytes = Machine.StatementBytes(Caller);
    if (Bytes.size() == 2 && Bytes[0] == 0xFF && (Bytes[1] & 0xF8) == 0xD0)
        return ProcedureLineAt(Registers[Bytes[1] & 7]);
    return -1;
}

// ---- Statements ----

void TRunChecker::StatementStarts(int Statement) {
    const TInstructionFacts& Facts = Machine.FactsOf(Statement);
    if (Facts.Call || Facts.Return) {
        const TRegisters Registers = Machine.LiveRegisters();
        // Control only reaches a CALL or RET here once per execution, guarded against the repeat
        // after a stop.
        if (!SeenAlready(Statement, Registers)) {
            if (Facts.Call)
                EnterProcedure(Statement, Registers);
            else
                Return(Statement, Registers);
        }
    }
    // Runs at every watched statement, which includes the ones WatchLeftovers added while
    // leftovers are pending.
    if (Leftovers.Any())
        CheckApiLeftovers(Statement);
}

bool TRunChecker::SeenAlready(int Statement, const TRegisters& Registers) {
    // A stop in front of a CALL or RET fires this twice for one execution; the same statement at
    // the same ESP is the repeat. A recursive CALL reached at another ESP is new.
    const bool Seen = Statement == LastSeen && Registers[Reg::ESP] == LastEsp;
    LastSeen = Statement;
    LastEsp = Registers[Reg::ESP];
    return Seen;
}

// A CALL of an API function enters a procedure too, until the function starts.
void TRunChecker::EnterProcedure(int Statement, const TRegisters& Registers) {
    // The CALL pushes its return address at ESP-4. Frames whose slot lies at or below that address
    // are dropped first, since the push overwrites their slot; Slot + 1 makes the bound inclusive.
    const std::uint32_t Slot = Registers[Reg::ESP] - 4;
    LeaveFramesBelow(Slot + 1);
    // ++Entries gives each entry a fresh number for the stack stamps; the registers are those
    // before the CALL.
    Frames.push_back({Slot, LineOf(Statement), ProcedureLineCalledBy(Statement, Registers), Registers, ++Entries});
}

// Procedures whose return address lies below Esp have been left.
void TRunChecker::LeaveFramesBelow(std::uint32_t Esp) {
    // Frames.back() has the lowest slot, so popping from the back removes frames from the
    // innermost outward.
    while (!Frames.empty() && Frames.back().Slot < Esp)
        Frames.pop_back();
}

// The RET leaves the procedure now running, and every one whose return address it takes off the stack.
void TRunChecker::Return(int Statement, const TRegisters& Registers) {
    // Without a frame, a RET is neither checked nor popped.
    if (Frames.empty())
        return;
    CheckReturn(Statement, Registers);
    Frames.pop_back();
    // The RET takes the word at ESP, so ESP+4 is the lowest slot that stays live. Inner frames a
    // RET from an outer procedure skips over are dropped too.
    LeaveFramesBelow(Registers[Reg::ESP] + 4);
}

void TRunChecker::CheckReturn(int Statement, const TRegisters& Registers) {
    // Frames whose procedure line is unknown, such as calls through memory, are not checked at
    // all.
    if (Frames.empty() || Frames.back().ProcedureLine < 0)
        return;
    const TFrame& Frame = Frames.back();
    if (On(TCheck::StackAtReturn) && Registers[Reg::ESP] != Frame.Slot) {
        const bool Below = Registers[Reg::ESP] < Frame.Slot;
        // Example: slot 0FF0h and ESP 0FECh give Below with Off 4, and the message suggests a PUSH
        // without a POP.
        const std::uint32_t Off = Below ? Frame.Slot - Registers[Reg::ESP] : Registers[Reg::ESP] - Frame.Slot;
        Warn(TCheck::StackAtReturn, Statement, 0,
             "Beim RET der Prozedur ab Zeile " + Line(Frame.ProcedureLine) + " steht ESP " + std::to_string(Off) +
                 (Off == 1 ? " Byte " : " Bytes ") + (Below ? "unter" : "über") +
                 " der Rücksprungadresse, die der CALL in Zeile " + Line(Frame.CallLine) + " abgelegt hat: " +
                 (Below ? "ein PUSH ohne POP oder nicht freigegebene lokale Variablen?"
                        : "ein POP zu viel oder zu viel zu ESP addiert?"));
    }
    // Frames rebuilt by Resynchronise have no AtCall, so their registers are not compared.
    if (!On(TCheck::SavedRegisters) || !Frame.AtCall)
        return;
    for (int Register : CalleeSaved) {
        const std::uint32_t Before = (*Frame.AtCall)[Register];
        // Detail is the register number, so each changed register warns once per line.
        if (Registers[Register] != Before)
            Warn(TCheck::SavedRegisters, Statement, Register,
                 "Die Prozedur ab Zeile " + Line(Frame.ProcedureLine) + " hat " + RegisterNames[Register] +
                     " verändert (vorher " + Hex(Before) + ", jetzt " + Hex(Registers[Register]) +
                     ") und nicht wiederhergestellt.");
    }
}

// ---- API calls ----

void TRunChecker::ApiCallStarts() {
    const std::uint32_t Esp = Machine.Registers[Reg::ESP];
    // The CALL that led here entered no procedure of the program.
    LeaveFramesBelow(Esp + 1);
    CallingApi = Machine.CalledApi();
    ApiCaller = Machine.CallingStatement();
    if (!On(TCheck::ApiStack) || ApiCaller < 0)
        return;
    // The message shows Esp+4, the caller's ESP before the CALL pushed.
    if (Esp % 4 != 0)
        Warn(TCheck::ApiStack, ApiCaller, 0,
             "Beim Aufruf von " + CallingApi + " ist ESP (" + Hex(Esp + 4) +
                 ") kein Vielfaches von 4: Windows-Funktionen erwarten den Stack auf 4 Bytes ausgerichtet.");
    const std::uint32_t Top = Frames.empty() ? TDebugger::StackBase : Frames.back().Slot;
    // Parameters are the words between the return address and the innermost program frame's slot,
    // or StackBase. Example: Top 1000h, Esp 0FF0h gives (1000h - 0FF4h) / 4 = 3.
    const std::uint32_t OnStack = Top > Esp + 4 ? (Top - (Esp + 4)) / 4 : 0;
    // A function whose parameter count is unknown is not checked for it.
    if (const auto Wanted = ParameterCount(CallingApi); Wanted && OnStack < *Wanted)
        Warn(TCheck::ApiStack, ApiCaller, 1,
             CallingApi + " erwartet " + std::to_string(*Wanted) + " Parameter auf dem Stack, dort " +
                 (OnStack == 1 ? "liegt" : "liegen") + " aber nur " + std::to_string(OnStack) + ".");
}

std::optional<std::size_t> TRunChecker::ParameterCount(const std::string& Function) {
    // Unknown functions are cached as nothing too, so ApiParameters is asked once per name.
    const auto Known = ParameterCounts.find(Function);
    if (Known != ParameterCounts.end())
        return Known->second;
    const auto Parameters = Machine.ApiParameters(Function);
    return ParameterCounts[Function] = Parameters ? std::optional(Parameters->size()) : std::nullopt;
}

void TRunChecker::ApiCallEnded() {
    // Leftovers start only when the check is on and a program statement made the call.
    if (!On(TCheck::ApiRegisters) || ApiCaller < 0)
        return;
    Leftovers = {};
    Leftovers.Function = CallingApi;
    Leftovers.CallLine = LineOf(ApiCaller);
    // Every byte of both scratch registers and all six flags start pending; EAX is not tracked.
    for (int Register : ApiScratch)
        Leftovers.Bytes[Register] = 0xF;
    Leftovers.Flags = StatusFlags;
    WatchLeftovers();
}

// Only a statement that reads or writes what is left can find it read or end it: the others run unwatched.
// Nearly every statement touches the flags, so while one of them is left every statement is watched.
void TRunChecker::WatchLeftovers() {
    std::vector<int> Touching;
    // While a flag is pending, WatchAlso gets true and no list is built. With only bytes pending,
    // it gets the statements that touch them; with nothing pending, false and an empty list.
    if (Leftovers.Flags == 0 && Leftovers.Any())
        for (int Statement = 0; Statement < static_cast<int>(Machine.Statements().size()); ++Statement)
            if (Machine.Statements()[Statement].Size > 0 && TouchesLeftovers(UseOf(Statement)))
                Touching.push_back(Statement);
    Machine.WatchAlso(Leftovers.Flags != 0, Touching);
}

bool TRunChecker::TouchesLeftovers(const TRegisterUse& Use) const {
    for (int Register : ApiScratch)
        if ((Use.ReadBytes[Register] | Use.WrittenBytes[Register]) & Leftovers.Bytes[Register])
            return true;
    return false;
}

void TRunChecker::CheckApiLeftovers(int Statement) {
    const TRegisterUse& Use = UseOf(Statement);
    // The copy shows whether anything changed and the watched set needs rebuilding.
    const TApiLeftovers Before = Leftovers;
    const std::string Cause = " von " + Leftovers.Function + " (Zeile " + Line(Leftovers.CallLine) + ") nicht erhalten: ";
    for (int Register : ApiScratch) {
        // Reading a pending byte warns and clears all of that register's bytes, so later reads
        // stay quiet. Bytes the statement writes then stop pending: MOV CL, 1 clears bit 0,
        // leaving Eh.
        if (Use.ReadBytes[Register] & Leftovers.Bytes[Register]) {
            Warn(TCheck::ApiRegisters, Statement, Register,
                 RegisterNames[Register] + std::string(" wurde") + Cause +
                     "Windows-Funktionen dürfen EAX, ECX und EDX verändern.");
            Leftovers.Bytes[Register] = 0;
        }
        Leftovers.Bytes[Register] &= ~Use.WrittenBytes[Register];
    }
    if (Use.ReadFlags & Leftovers.Flags) {
        // Detail 8 lies past the register numbers 0 to 7, so the flags get their own key.
        Warn(TCheck::ApiRegisters, Statement, 8,
             "Die Flags wurden" + Cause + "Windows-Funktionen dürfen die Flags verändern.");
        Leftovers.Flags = 0;
    }
    Leftovers.Flags &= ~Use.WrittenFlags;
    // Rebuilt only on change, since WatchLeftovers may scan every statement.
    if (Leftovers.Flags != Before.Flags || Leftovers.Bytes != Before.Bytes)
        WatchLeftovers();
}

// What the statement's instructions read before they write it, decoded once per statement.
const TRunChecker::TRegisterUse& TRunChecker::UseOf(int Statement) {
    if (const auto Known = Uses.find(Statement); Known != Uses.end())
        return Known->second;
    TRegisterUse& Use = Uses[Statement];
    // If Capstone cannot be opened, the empty use already stored is returned and cached, so that
    // statement reads and writes nothing here; a later statement tries to open it again.
    if (!Disassembler) {
        if (Capstone.cs_open(CS_ARCH_X86, CS_MODE_32, &Disassembler) != CS_ERR_OK)
            return Use;
        // Detail mode supplies the operands, the eflags effects and register access.
        Capstone.cs_option(Disassembler, CS_OPT_DETAIL, CS_OPT_ON);
    }
    const std::span<const std::uint8_t> Bytes = Machine.StatementBytes(Statement);
    cs_insn* Instructions = nullptr;
    // Address 0 suffices, as only register use matters; count 0 decodes every instruction in the
    // bytes.
    const std::size_t Count =
        Capstone.cs_disasm(Disassembler, Bytes.data(), Bytes.size(), 0, 0, &Instructions);
    for (std::size_t Number = 0; Number < Count; ++Number) {
        const cs_insn& Instruction = Instructions[Number];
        cs_regs Read, Written;
        std::uint8_t ReadCount = 0, WrittenCount = 0;
        if (Capstone.cs_regs_access(Disassembler, &Instruction, Read, &ReadCount, Written, &WrittenCount) !=
            CS_ERR_OK)
            continue;
        // A read counts only for bytes no earlier instruction of the same statement wrote: in MOV
        // CL, 1 followed by a read of CL, only CL's write remains.
        if (!ClearsItsRegister(Instruction))
            for (std::uint8_t Index = 0; Index < ReadCount; ++Index)
                if (const auto Part = RegisterBytes(Read[Index]))
                    Use.ReadBytes[Part->first] |= Part->second & ~Use.WrittenBytes[Part->first];
        for (std::uint8_t Index = 0; Index < WrittenCount; ++Index)
            if (const auto Part = RegisterBytes(Written[Index]))
                Use.WrittenBytes[Part->first] |= Part->second;
        const std::uint64_t Effects = Instruction.detail->x86.eflags;
        // Flags follow the same rule as register bytes: read only if not written earlier in the
        // statement.
        Use.ReadFlags |= FlagsOf(Effects, true) & ~Use.WrittenFlags;
        Use.WrittenFlags |= FlagsOf(Effects, false);
    }
    Capstone.cs_free(Instructions, Count);
    return Use;
}

// ---- The stack ----

void TRunChecker::StackAccess(std::uint32_t Address, std::uint32_t Size, bool Write) {
    if (WrittenIn.empty())
        return;
    const std::uint32_t Low = TDebugger::StackBase - TDebugger::StackSize;
    // First is the offset into WrittenIn; End clamps a range that runs past the stack's base.
    const std::uint32_t First = Address - Low;
    const std::uint32_t End = std::min<std::uint32_t>(First + Size, TDebugger::StackSize);
    if (Write) {
        // A write stamps its bytes with the number of the latest entry.
        std::fill(WrittenIn.begin() + First, WrittenIn.begin() + End, Entries);
        return;
    }
    const std::uint32_t Top = Frames.empty() ? TDebugger::StackBase : Frames.back().Slot;
    const std::uint32_t Since = Frames.empty() ? 1 : Frames.back().Entered;
    // A read warns only below the innermost frame's return slot, in the procedure's own area, and
    // only when some byte was last written before that entry. With no frame, Since is 1, so a byte
    // never written (stamp 0) warns.
    if (Address >= Top || std::all_of(WrittenIn.begin() + First, WrittenIn.begin() + End,
                                      [Since](std::uint32_t In) { return In >= Since; }))
        return;
    const TRegisters Registers = Machine.LiveRegisters();
    Warn(TCheck::UninitialisedLocal, Machine.StatementBefore(Machine.LiveEip() + 1), 0,
         "Die Stackzelle " + CellName(Address, Registers) + " wird gelesen, bevor " +
             (Frames.empty() ? std::string("das Programm") : "die Prozedur ab Zeile " + Line(Frames.back().ProcedureLine)) +
             " sie beschrieben hat: unter Windows steht dort ein zufälliger Wert.");
}

// A cell as the program names it: from EBP when EBP points into the procedure's frame, else from ESP.
std::string TRunChecker::CellName(std::uint32_t Address, const TRegisters& Registers) const {
    const std::uint32_t Top = Frames.empty() ? TDebugger::StackBase : Frames.back().Slot;
    // Example: EBP 0FF8h between ESP 0FF0h and Top 1000h names address 0FF4h [EBP-4].
    const bool FromEbp = Registers[Reg::EBP] >= Registers[Reg::ESP] && Registers[Reg::EBP] <= Top;
    const std::uint32_t Base = FromEbp ? Registers[Reg::EBP] : Registers[Reg::ESP];
    const auto Offset = static_cast<std::int64_t>(Address) - Base;
    std::string Name = std::string("[") + (FromEbp ? "EBP" : "ESP");
    if (Offset != 0)
        Name += (Offset < 0 ? "-" : "+") + std::to_string(Offset < 0 ? -Offset : Offset);
    return Name + "]";
}

// ---- After a step back ----

void TRunChecker::Resynchronise() {
    Frames.clear();
    LastSeen = -1;
    // Leftovers are dropped, as what an API call left is not known after a step back.
    Leftovers = {};
    WatchLeftovers();
    const std::uint32_t Esp = Machine.Registers[Reg::ESP];
    if (Esp < TDebugger::StackBase - TDebugger::StackSize || Esp > TDebugger::StackBase)
        return;
    // Walking from the base down leaves the innermost frame last. The Slot < StackBase test ends
    // the loop if the subtraction wraps below zero. Entered 0 makes every stamp count as written
    // since entry, so reads in rebuilt frames never warn.
    for (std::uint32_t Slot = TDebugger::StackBase - 4; Slot >= Esp && Slot < TDebugger::StackBase; Slot -= 4)
        if (const int Caller = Machine.CallerOf(Machine.ReadWord(Slot)); Caller >= 0)
            Frames.push_back({Slot, LineOf(Caller), ProcedureLineCalledBy(Caller, Machine.Registers), std::nullopt, 0});
}
