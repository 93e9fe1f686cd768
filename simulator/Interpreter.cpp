// TDebugger::Execute: one statement, dispatched on its opcode through two
// tables of opcode ranges. Stack instructions, control transfers and
// segment-register pushes are carried out here on the tagged stack; whatever
// works on registers, flags and memory runs on the emulator; the rest is
// refused with a message.
#include "simulator/AsmDebug.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <span>

namespace {

// The segment overrides, the operand- and address-size prefixes, LOCK and the two REP prefixes.
// Run skips any run of these before the opcode, and a statement that repeats one of them is
// refused as invalid.
constexpr std::array<std::uint8_t, 11> PrefixBytes = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65,
                                                      0x66, 0x67, 0xF0, 0xF2, 0xF3};
constexpr std::uint8_t LockPrefix = 0xF0;
constexpr std::uint8_t OperandSizePrefix = 0x66;

bool IsPrefix(std::uint8_t Byte) {
    return std::find(PrefixBytes.begin(), PrefixBytes.end(), Byte) != PrefixBytes.end();
}

// The reg field, bits 3 to 5. For FF and 8F it picks the sub-operation: ModRM 0x35 is 00 110 101,
// so reg 6, which Group5 handles as PUSH r/m32.
std::uint8_t ModRMReg(std::uint8_t ModRM) {
    return (ModRM >> 3) & 7;
}
// Mod 3 means the operand is the register numbered by the low three bits, not memory.
bool IsRegisterForm(std::uint8_t ModRM) {
    return ModRM >> 6 == 3;
}

// Appends the low byte first and drops bytes beyond Size: 0x12345678 with Size 2 appends 78 56.
void AppendLittleEndian(dByteArray& Bytes, std::uint32_t Value, int Size) {
    for (int i = 0; i < Size; ++i)
        Bytes.push_back(static_cast<std::uint8_t>(Value >> (8 * i)));
}

// Callers pass only faults other than None, so the default case covers ProcessorException.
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

} // namespace

// The state of one Execute call; its handlers are the rows of the opcode tables.
class TStatementRun {
public:
    // Result starts as Index + 1, so a handler that neither jumps nor returns, including one that
    // only shows a refusal, lets the next statement follow. Start is where the statement's bytes
    // begin in Code, and bytes before it are never run or scanned.
    TStatementRun(TDebugger& Machine, std::int32_t Index, const dByteArray& Code, const std::string& Symbol,
                  std::int32_t Target, std::uint8_t Start)
        : M(Machine), Index(Index), Code(Code), Symbol(Symbol), Target(Target), Start(Start),
          Result(Index + 1) {}

    // Returns the index of the statement to execute next.
    std::int32_t Run();

private:
    using THandler = void (TStatementRun::*)();
    // A row of an opcode table: First and Last are both included.
    struct TRange {
        std::uint8_t First, Last;
        THandler Handler;
    };
    using TTable = std::array<THandler, 256>;
    // Later rows overwrite earlier ones for any byte they share. The loop counter is an int so
    // that a row ending at 0xFF stops instead of wrapping around.
    static TTable MakeTable(std::span<const TRange> Ranges, THandler Unlisted);
    // Both tables are built once, on their first call, and shared by every run.
    static const TTable& OneByteTable();
    static const TTable& TwoByteTable();
    // Records Byte in Opcode, so handlers can read the register number or condition code from its
    // low bits.
    void Dispatch(const TTable& Table, std::uint8_t Byte);

    // Reading the statement.
    bool HasByte(std::size_t Position) const { return Position < Code.size(); }
    // The symbol's value when the statement names one. Otherwise up to four bytes after the
    // opcode, little-endian, and a shorter statement leaves the upper bytes zero.
    std::uint32_t ImmediateOperand() const;
    // The prefix bytes, so that a rewritten instruction keeps its segment override and 0x66.
    dByteArray Prefixes() const { return {Code.begin() + Start, Code.begin() + P}; }
    dByteArray WithSymbolAddress(dByteArray Bytes) const;
    void Show(const std::string& Text) { M.FDialogs.ShowMessage(Text); }

    // Shared steps.
    bool RunNatively(const dByteArray& Bytes);
    void JumpToTarget();
    void CallTarget();
    void ReturnToCaller();
    // The text explaining why ESP may not move to NewStackPointer, or nothing when the move is
    // allowed.
    std::optional<std::string> StackMoveProblem(std::uint32_t NewStackPointer) const;
    void MoveStackPointer(std::uint32_t NewStackPointer);
    bool MoveStackPointerIfSound(std::uint32_t NewStackPointer);
    // A reference into M.Segments, chosen by the opcode, so the push and pop handlers read and
    // write the same field.
    std::uint16_t& SegmentRegister();

    // Handlers.
    void Native() { RunNatively(WithSymbolAddress({Code.begin() + Start, Code.end()})); }
    // Rows 8C, 8E, C4 and C5 map here, so moves to and from segment registers and LDS and LES
    // leave every register unchanged.
    void NoEffect() {}
    void InvalidInstruction() { Show("Ungültiger Befehl."); }
    void PortInstruction() { Show("Port-Befehle unter Windows nicht möglich."); }
    void InterruptCall() { Show("Interrupt-Aufrufe nicht zulässig."); }
    void Coprocessor() { Show("Koprozessor-Befehle nicht implementiert."); }
    void Privileged() { Show("Privilegierte Befehle unter Windows nicht zulässig."); }
    void UndefinedTwoByte() { Show("Undefiniertes Subkommando. [0F0B]"); }
    void InvalidTwoByte() { Show("Ungültiges Subkommando. [0F]"); }
    void TwoByte();
    void PushSegment() { M.Stack.PushWord(SegmentRegister(), ""); }
    void PopSegment() { SegmentRegister() = static_cast<std::uint16_t>(M.Stack.Pop()); }
    // Opcodes 50 to 57 carry the register number in their low bits: 0x53 pushes EBX. For PUSH ESP
    // the value is the one Execute synchronised before the run.
    void PushRegister() { M.Stack.Push(static_cast<std::int32_t>(M.Registers[Opcode & 7]), ""); }
    void PopRegister() { PopInto(Opcode & 7); }
    void PopInto(int Register);
    void PushAll();
    void PopAll();
    // The entry keeps the symbol's name as its tag, beside its value.
    void PushImmediate() { M.Stack.Push(static_cast<std::int32_t>(ImmediateOperand()), Symbol); }
    void PushSignedByte();
    void PushFlags() { M.Stack.Push(static_cast<std::int32_t>(M.Flags), ""); }
    void PopFlags();
    void PopMemory();
    void JumpIf();
    void Jump() { JumpToTarget(); }
    void Call() { CallTarget(); }
    void Return();
    void Enter();
    void Leave();
    void Loop();
    void JumpIfECXZero();
    void Group5();
    void PushOperand();

    // M, Code and Symbol are references, so the debugger and the statement's bytes must outlive
    // the run.
    TDebugger& M;
    const std::int32_t Index;
    const dByteArray& Code;
    const std::string& Symbol;
    // Target is -1 when the statement's jump or call target lies outside the code.
    const std::int32_t Target;
    const std::size_t Start;
    std::int32_t Result;
    std::size_t P = 0;          // position of the opcode after the prefixes
    std::uint8_t Opcode = 0;    // the byte the current table dispatched on
    bool OperandSize16 = false; // a 0x66 prefix
    bool Locked = false;        // a LOCK prefix
};

// Bytes that no row covers get Unlisted.
TStatementRun::TTable TStatementRun::MakeTable(std::span<const TRange> Ranges, THandler Unlisted) {
    TTable Table;
    Table.fill(Unlisted);
    for (const TRange& Range : Ranges)
        for (int Byte = Range.First; Byte <= Range.Last; ++Byte)
            Table[Byte] = Range.Handler;
    return Table;
}

const TStatementRun::TTable& TStatementRun::OneByteTable() {
    using R = TStatementRun;
    static constexpr TRange Rows[] = {
        {0x00, 0x05, &R::Native},          {0x06, 0x06, &R::PushSegment},   {0x07, 0x07, &R::PopSegment},
        {0x08, 0x0D, &R::Native},          {0x0E, 0x0E, &R::PushSegment},   {0x0F, 0x0F, &R::TwoByte},
        {0x10, 0x15, &R::Native},          {0x16, 0x16, &R::PushSegment},   {0x17, 0x17, &R::PopSegment},
        {0x18, 0x1D, &R::Native},          {0x1E, 0x1E, &R::PushSegment},   {0x1F, 0x1F, &R::PopSegment},
        {0x20, 0x25, &R::Native},          {0x27, 0x27, &R::Native},        {0x28, 0x2D, &R::Native},
        {0x2F, 0x2F, &R::Native},          {0x30, 0x35, &R::Native},        {0x37, 0x37, &R::Native},
        {0x38, 0x3D, &R::Native},          {0x3F, 0x3F, &R::Native},        {0x40, 0x4F, &R::Native},
        {0x50, 0x57, &R::PushRegister},    {0x58, 0x5F, &R::PopRegister},   {0x60, 0x60, &R::PushAll},
        {0x61, 0x61, &R::PopAll},          {0x68, 0x68, &R::PushImmediate}, {0x69, 0x69, &R::Native},
        {0x6A, 0x6A, &R::PushSignedByte},  {0x6B, 0x6B, &R::Native},        {0x6C, 0x6F, &R::PortInstruction},
        {0x70, 0x7F, &R::JumpIf},          {0x80, 0x81, &R::Native},        {0x83, 0x8B, &R::Native},
        {0x8C, 0x8C, &R::NoEffect},        {0x8D, 0x8D, &R::Native},        {0x8E, 0x8E, &R::NoEffect},
        {0x8F, 0x8F, &R::PopMemory},       {0x90, 0x99, &R::Native},        {0x9A, 0x9A, &R::Call},
        {0x9B, 0x9B, &R::Coprocessor},     {0x9C, 0x9C, &R::PushFlags},     {0x9D, 0x9D, &R::PopFlags},
        {0x9E, 0xC1, &R::Native},          {0xC2, 0xC3, &R::Return},        {0xC4, 0xC5, &R::NoEffect},
        {0xC6, 0xC7, &R::Native},          {0xC8, 0xC8, &R::Enter},         {0xC9, 0xC9, &R::Leave},
        {0xCA, 0xCB, &R::Return},          {0xCC, 0xCF, &R::InterruptCall}, {0xD0, 0xD7, &R::Native},
        {0xD8, 0xDF, &R::Coprocessor},     {0xE0, 0xE2, &R::Loop},          {0xE3, 0xE3, &R::JumpIfECXZero},
        {0xE4, 0xE7, &R::PortInstruction}, {0xE8, 0xE8, &R::Call},          {0xE9, 0xEB, &R::Jump},
        {0xEC, 0xEF, &R::PortInstruction}, {0xF1, 0xF1, &R::InterruptCall}, {0xF4, 0xF4, &R::Privileged},
        {0xF5, 0xF9, &R::Native},          {0xFA, 0xFB, &R::Privileged},    {0xFC, 0xFE, &R::Native},
        {0xFF, 0xFF, &R::Group5},
    };
    // Unlisted: BOUND, ARPL, the alias 82 of 80, and prefixes (reached only when repeated).
    static const TTable Table = MakeTable(Rows, &R::InvalidInstruction);
    return Table;
}

const TStatementRun::TTable& TStatementRun::TwoByteTable() {
    using R = TStatementRun;
    static constexpr TRange Rows[] = {
        {0x00, 0x03, &R::Privileged},       {0x06, 0x06, &R::Privileged}, {0x08, 0x09, &R::Privileged},
        {0x0B, 0x0B, &R::UndefinedTwoByte}, {0x20, 0x23, &R::Privileged}, {0x30, 0x30, &R::Privileged},
        {0x31, 0x31, &R::Native},           {0x32, 0x33, &R::Privileged}, {0x40, 0x4F, &R::Native},
        {0x60, 0x6B, &R::Native},           {0x6E, 0x6F, &R::Native},     {0x71, 0x77, &R::Native},
        {0x7E, 0x7F, &R::Native},           {0x80, 0x8F, &R::JumpIf},     {0x90, 0x9F, &R::Native},
        {0xA0, 0xA0, &R::PushSegment},      {0xA1, 0xA1, &R::PopSegment}, {0xA2, 0xA5, &R::Native},
        {0xA8, 0xA8, &R::PushSegment},      {0xA9, 0xA9, &R::PopSegment}, {0xAA, 0xAA, &R::Privileged},
        {0xAB, 0xAD, &R::Native},           {0xAF, 0xB7, &R::Native},     {0xBA, 0xC1, &R::Native},
        {0xC7, 0xCF, &R::Native},           {0xD1, 0xD3, &R::Native},     {0xD5, 0xD5, &R::Native},
        {0xD8, 0xD9, &R::Native},           {0xDB, 0xDD, &R::Native},     {0xDF, 0xDF, &R::Native},
        {0xE1, 0xE2, &R::Native},           {0xE5, 0xE5, &R::Native},     {0xE8, 0xE9, &R::Native},
        {0xEB, 0xED, &R::Native},           {0xEF, 0xEF, &R::Native},     {0xF1, 0xF3, &R::Native},
        {0xF5, 0xF5, &R::Native},           {0xF8, 0xFA, &R::Native},     {0xFC, 0xFE, &R::Native},
    };
    // Unlisted: SSE, SYSCALL, SYSENTER, hints and reserved codes.
    static const TTable Table = MakeTable(Rows, &R::InvalidTwoByte);
    return Table;
}

// Seen holds each prefix once. F3 F3 A4 repeats F3 and is refused before any dispatch. P ends on
// the first byte that is not a prefix.
std::int32_t TStatementRun::Run() {
    std::set<std::uint8_t> Seen;
    for (P = Start; HasByte(P) && IsPrefix(Code[P]); ++P) {
        if (!Seen.insert(Code[P]).second) {
            InvalidInstruction();
            return Result;
        }
    }
    // The prefixes are found in any order, so both flags come from the set, not from a fixed
    // position.
    OperandSize16 = Seen.count(OperandSizePrefix) > 0;
    Locked = Seen.count(LockPrefix) > 0;
    // A statement made only of prefixes has no opcode to dispatch.
    if (!HasByte(P)) {
        InvalidInstruction();
        return Result;
    }
    Dispatch(OneByteTable(), Code[P]);
    return Result;
}

void TStatementRun::Dispatch(const TTable& Table, std::uint8_t Byte) {
    Opcode = Byte;
    // A handler other than Native or TwoByte under LOCK is refused. TwoByte dispatches again, so
    // the check also applies to the second byte's handler.
    const THandler Handler = Table[Byte];
    // LOCK is only allowed in front of a read-modify-write of memory, which the emulator checks.
    if (Locked && Handler != &TStatementRun::Native && Handler != &TStatementRun::TwoByte)
        InvalidInstruction();
    else
        (this->*Handler)();
}

// P stays on the 0F byte, and the handlers of the second table read their operands from P + 2 on.
// Opcode becomes the second byte.
void TStatementRun::TwoByte() {
    if (!HasByte(P + 1))
        Show("Fehlendes Subkommando. [0F]");
    else
        Dispatch(TwoByteTable(), Code[P + 1]);
}

// ---- Reading the statement ----

std::uint32_t TStatementRun::ImmediateOperand() const {
    if (!Symbol.empty())
        return M.SymbolValue(Symbol);
    std::uint32_t Value = 0;
    // Walks down from the last available immediate byte to P + 1: the bytes 68 78 56 34 12 give
    // 0x12345678.
    for (std::size_t i = std::min(Code.size(), P + 5); i-- > P + 1;)
        Value = Value << 8 | Code[i];
    return Value;
}

// The linker puts a symbol's address behind the statement's bytes; the
// emulator runs the statement as the linked program holds it.
dByteArray TStatementRun::WithSymbolAddress(dByteArray Bytes) const {
    // The address goes last, as four bytes, after any displacement or immediate already in Bytes.
    if (!Symbol.empty())
        AppendLittleEndian(Bytes, M.SymbolValue(Symbol), 4);
    return Bytes;
}

// ---- Shared steps ----

bool TStatementRun::RunNatively(const dByteArray& Bytes) {
    // The emulator works on copies, so a fault or a refused stack move leaves M's registers and
    // flags as they were.
    TRegisters Registers = M.Registers;
    std::uint32_t Flags = M.Flags;
    if (const TFault Fault = M.Native->ExecuteInstruction(Bytes, Registers, Flags); Fault != TFault::None) {
        Show(FaultMessage(Fault));
        return false;
    }
    // ESP is the tagged stack's depth: a change of it moves the stack, or is refused as a whole.
    if (Registers[Reg::ESP] != M.Registers[Reg::ESP]) {
        // The emulator has already carried out the instruction, so any memory it wrote is restored
        // before the refusal is shown.
        if (const auto Problem = StackMoveProblem(Registers[Reg::ESP])) {
            M.Native->UndoLastWrites();
            Show(*Problem);
            return false;
        }
        MoveStackPointer(Registers[Reg::ESP]);
    }
    // Registers and flags are taken over only once the instruction ran and its ESP change was
    // accepted.
    M.Registers = Registers;
    M.Flags = Flags;
    return true;
}

// On success the run continues at Target + 1. With no target the message is shown, and Result
// keeps the next statement.
void TStatementRun::JumpToTarget() {
    if (Target == -1)
        Show("Sprungziel außerhalb des Code-Bereiches!");
    else
        Result = Target + 1;
}

// With no target the call is simulated as an API call, which may set Result itself, and nothing is
// pushed.
void TStatementRun::CallTarget() {
    if (Target == -1) {
        M.SimulateApiCall(Symbol, Result);
        return;
    }
    // The return address is kept as the caller's index in the entry's tag, with value 0, and
    // ReturnToCaller parses it back.
    M.Stack.PushWord(0, std::to_string(Index));
    JumpToTarget();
}

// An entry without a tag was not pushed by a call within the code, so no return target can be
// found.
void TStatementRun::ReturnToCaller() {
    std::string Tag;
    M.Stack.Pop(Tag);
    std::uint8_t Size = 0;
    std::uint32_t Caller = 0;
    if (Tag.empty())
        Show("Rücksprungziel außerhalb des Code-Bereiches!");
    else if (!ParseNumber(Tag, Size, Caller))
        Show("Ungültiges Rücksprungziel.");
    else
        Result = static_cast<std::int32_t>(Caller) + 1;
}

// 64-bit arithmetic keeps both differences from wrapping around. With the pointer at StackBase -
// 8, a move to StackBase - 20 changes it by 12, a multiple of 4, and leaves 5 entries.
std::optional<std::string> TStatementRun::StackMoveProblem(std::uint32_t NewStackPointer) const {
    const std::int64_t Distance = std::int64_t{TDebugger::StackBase} - NewStackPointer;
    if ((std::int64_t{M.StackPointer()} - NewStackPointer) % 4 != 0)
        return "ESP kann nur um Vielfache von 4 verändert werden.";
    // A negative Distance lies above the stack's base, and a quotient above Capacity lies below
    // its end.
    if (Distance < 0 || Distance / 4 > static_cast<std::int64_t>(TStack::Capacity))
        return "ESP zeigt außerhalb des Stacks.";
    return std::nullopt;
}

// Moving ESP down reserves entries (plain zeros), moving it up releases them.
void TStatementRun::MoveStackPointer(std::uint32_t NewStackPointer) {
    // The number of entries at the new pointer: StackBase - 12 gives 3. Extra entries are dropped,
    // and missing ones are pushed as zeros without tags.
    const std::size_t Depth = (TDebugger::StackBase - NewStackPointer) / 4;
    if (Depth < M.Stack.Count())
        M.Stack.Drop(M.Stack.Count() - Depth);
    while (M.Stack.Count() < Depth)
        M.Stack.Push(0, "");
    // ESP is set from the stack again rather than copied, so it always matches the depth.
    M.Registers[Reg::ESP] = M.StackPointer();
}

// Returns whether ESP moved. A refused move shows its reason and changes nothing.
bool TStatementRun::MoveStackPointerIfSound(std::uint32_t NewStackPointer) {
    if (const auto Problem = StackMoveProblem(NewStackPointer)) {
        Show(*Problem);
        return false;
    }
    MoveStackPointer(NewStackPointer);
    return true;
}

std::uint16_t& TStatementRun::SegmentRegister() {
    // The sreg number sits in bits 3-4 (ES, CS, SS, DS) or, after 0F, bit 3 (FS, GS).
    const bool TwoByteOpcode = Code[P] == 0x0F;
    // 0x1E is 000 11 110, so number 3, DS, and 0x17 gives 2, SS. After 0F, 0xA0 gives 4, FS, and
    // 0xA8 gives 5, GS.
    const int Number = TwoByteOpcode ? 4 + ((Opcode >> 3) & 1) : (Opcode >> 3) & 3;
    TSegmentRegisters& S = M.Segments;
    std::array<std::uint16_t*, 6> Registers = {&S.ES, &S.CS, &S.SS, &S.DS, &S.FS, &S.GS};
    return *Registers[Number];
}

// ---- Stack instructions ----

void TStatementRun::PopInto(int Register) {
    // The value is popped before it is stored, as the processor does.
    std::string Tag;
    const auto Value = static_cast<std::uint32_t>(M.Stack.Pop(Tag));
    if (Register != Reg::ESP) {
        M.Registers[Register] = Value;
        return;
    }
    // POP ESP: ESP first takes the depth after the pop, then moves to the popped value. If that
    // move is refused, the value is pushed back with its tag, so the stack is unchanged.
    M.Registers[Reg::ESP] = M.StackPointer();
    if (!MoveStackPointerIfSound(Value))
        M.Stack.Push(static_cast<std::int32_t>(Value), Tag);
}

// Pushes from the copy, EAX first and EDI last, so the saved ESP is the value from before the
// first push, as PUSHA has it.
void TStatementRun::PushAll() {
    TRegisters Before = M.Registers;
    for (std::uint32_t Value : Before)
        M.Stack.Push(static_cast<std::int32_t>(Value), "");
}

// Pops in the reverse of PushAll's order, so every register gets back its own entry.
void TStatementRun::PopAll() {
    // The saved ESP is skipped, as the processor does.
    for (int Register : {Reg::EDI, Reg::ESI, Reg::EBP, Reg::ESP, Reg::EBX, Reg::EDX, Reg::ECX, Reg::EAX}) {
        const auto Value = static_cast<std::uint32_t>(M.Stack.Pop());
        if (Register != Reg::ESP)
            M.Registers[Register] = Value;
    }
}

// PUSH imm8 sign-extends its byte, as the processor does.
void TStatementRun::PushSignedByte() {
    // A missing byte pushes 0. Byte 0xFF is pushed as -1.
    const std::int8_t Byte = HasByte(P + 1) ? static_cast<std::int8_t>(Code[P + 1]) : 0;
    M.Stack.Push(Byte, "");
}

void TStatementRun::PopFlags() {
    const auto Value = static_cast<std::uint32_t>(M.Stack.Pop());
    // Only the bits of UserMask come from the stack, and bit 1 is always set. Popping 0 keeps IF
    // as it was and clears CF, ZF and the other status flags.
    M.Flags = (M.Flags & ~Flag::UserMask) | (Value & Flag::UserMask) | Flag::Reserved;
}

// POP r/m32: the top value is written by the matching MOV r/m32, imm32 (C7 /0,
// which has the same ModRM bytes), so a write outside the images pops nothing.
void TStatementRun::PopMemory() {
    // 8F defines only the reg field 0, and every other one is refused.
    if (!HasByte(P + 1) || ModRMReg(Code[P + 1]) != 0) {
        InvalidInstruction();
        return;
    }
    // POP r32 through ModRM takes the same path as opcodes 58 to 5F.
    if (IsRegisterForm(Code[P + 1])) {
        PopInto(Code[P + 1] & 7);
        return;
    }
    // The top entry is only read here. It is popped after the write succeeds, so a faulting or
    // refused write leaves the stack whole. An empty stack writes 0.
    const std::uint32_t Value =
        M.Stack.Count() > 0 ? static_cast<std::uint32_t>(M.Stack.Items().back().Value) : 0;
    // The bytes are the prefixes, C7, the statement's ModRM and displacement, the symbol address,
    // and the value as a two-byte immediate under 0x66 or four bytes otherwise.
    dByteArray Bytes = Prefixes();
    Bytes.push_back(0xC7);
    Bytes.insert(Bytes.end(), Code.begin() + P + 1, Code.end());
    Bytes = WithSymbolAddress(Bytes);
    AppendLittleEndian(Bytes, Value, OperandSize16 ? 2 : 4);
    if (RunNatively(Bytes))
        M.Stack.Pop();
}

// PUSH r/m32 (FF /6): the value is read by the matching MOV EAX, r/m32 (8B /0)
// on a copy of the registers.
void TStatementRun::PushOperand() {
    // Group5 has already checked that this byte exists.
    const std::uint8_t ModRM = Code[P + 1];
    if (IsRegisterForm(ModRM)) {
        M.Stack.Push(static_cast<std::int32_t>(M.Registers[ModRM & 7]), "");
        return;
    }
    dByteArray Bytes = Prefixes();
    Bytes.push_back(0x8B);
    // Clearing the reg field makes EAX the destination and keeps mod and r/m: ModRM 0x35 becomes
    // 0x05, a load from a 32-bit address.
    Bytes.push_back(ModRM & 0xC7);
    Bytes.insert(Bytes.end(), Code.begin() + P + 2, Code.end());
    // Only EAX of the copies is used. Nothing the read changes reaches M.
    TRegisters Registers = M.Registers;
    std::uint32_t Flags = M.Flags;
    if (const TFault Fault = M.Native->ExecuteInstruction(WithSymbolAddress(Bytes), Registers, Flags);
        Fault != TFault::None)
        Show(FaultMessage(Fault));
    else
        M.Stack.Push(static_cast<std::int32_t>(Registers[Reg::EAX]), "");
}

// ENTER Size, 0 = PUSH EBP; MOV EBP, ESP; SUB ESP, Size. Nested frames copy
// frame pointers through memory, which the tagged stack does not have.
void TStatementRun::Enter() {
    // ENTER needs its two size bytes and its nesting byte after the opcode.
    if (!HasByte(P + 3)) {
        InvalidInstruction();
        return;
    }
    // Only the low five bits of the nesting byte count, so 0x20 behaves as 0.
    if ((Code[P + 3] & 0x1F) != 0) {
        Show("ENTER mit Schachtelungstiefe nicht implementiert.");
        return;
    }
    // The frame size is a little-endian 16-bit value: C8 10 00 00 reserves 16 bytes.
    const std::uint32_t Size = Code[P + 1] | Code[P + 2] << 8;
    // The pointer after EBP is pushed, which EBP will hold as the frame base.
    const std::uint32_t Frame = M.StackPointer() - 4;
    // The whole move is checked before the push, so a refusal changes nothing.
    if (const auto Problem = StackMoveProblem(Frame - Size)) {
        Show(*Problem);
        return;
    }
    M.Stack.Push(static_cast<std::int32_t>(M.Registers[Reg::EBP]), "");
    M.Registers[Reg::EBP] = Frame;
    MoveStackPointer(Frame - Size);
}

// LEAVE = MOV ESP, EBP; POP EBP.
void TStatementRun::Leave() {
    // EBP is popped only when ESP could move to it.
    if (MoveStackPointerIfSound(M.Registers[Reg::EBP]))
        M.Registers[Reg::EBP] = static_cast<std::uint32_t>(M.Stack.Pop());
}

// ---- Control transfers ----

void TStatementRun::JumpIf() {
    // Both 70 to 7F and 0F 80 to 8F carry the condition in their low four bits. After 0F, Opcode
    // is the second byte.
    if (ConditionHolds(Opcode & 0x0F, M.Flags))
        JumpToTarget();
}

// RET imm16 releases imm16 bytes of parameters after returning.
void TStatementRun::Return() {
    // The return entry is popped before the parameters are released. RET 8 then drops two more
    // entries.
    ReturnToCaller();
    const bool HasSize = (Opcode == 0xC2 || Opcode == 0xCA) && HasByte(P + 2);
    if (const std::uint32_t Size = HasSize ? Code[P + 1] | Code[P + 2] << 8 : 0; Size > 0)
        MoveStackPointerIfSound(M.StackPointer() + Size);
}

void TStatementRun::Loop() {
    // ECX wraps from 0 to 0xFFFFFFFF, so a loop entered with ECX 0 jumps, and no flags change.
    std::uint32_t& Count = M.Registers[Reg::ECX];
    Count -= 1;
    const bool Zero = M.Flags & Flag::ZF;
    // E0 jumps while ZF is clear, E1 while ZF is set, and E2 on the count alone.
    const bool Condition = Opcode == 0xE0 ? !Zero : Opcode == 0xE1 ? Zero : true;
    if (Count != 0 && Condition)
        JumpToTarget();
}

void TStatementRun::JumpIfECXZero() {
    // ECX is only read, and no flags are touched.
    if (M.Registers[Reg::ECX] == 0)
        JumpToTarget();
}

// The reg field of the ModRM byte selects the operation. Cases 2 and 4 use the statement's
// resolved Target, not the operand's value.
void TStatementRun::Group5() {
    if (!HasByte(P + 1)) {
        Show("Fehlendes Subkommando. [FF]");
        return;
    }
    switch (ModRMReg(Code[P + 1])) {
    case 0: // INC r/m32
    case 1: // DEC r/m32
        Native();
        break;
    case 2: // CALL r/m32: through the import table, or to a label
        CallTarget();
        break;
    case 4: // JMP r/m32
        JumpToTarget();
        break;
    case 6:
        PushOperand();
        break;
    default: // far CALL and JMP through memory, and the undefined /7
        InvalidInstruction();
    }
}

// ---- TDebugger ----

std::int32_t TDebugger::Execute(std::int32_t Index, const dByteArray& Code, const std::string& Symbol,
                                std::int32_t Target, std::uint8_t Start) {
    // ESP is set from the tagged stack before and after, so handlers and the emulator both see it
    // matching the stack's depth.
    Registers[Reg::ESP] = StackPointer();
    const std::int32_t Next = TStatementRun(*this, Index, Code, Symbol, Target, Start).Run();
    Registers[Reg::ESP] = StackPointer();
    return Next;
}
