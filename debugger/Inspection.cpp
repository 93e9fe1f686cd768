/*
 * Reads two things from a paused machine and its assembled program: the chain of active
 * procedures, and the value of a watch expression. CallStackOf scans the stack from ESP up to
 * StackBase for words that CallerOf maps to a CALL. It then walks the saved-EBP chain to attach
 * parameters to the frames that have set up EBP. EvaluateWatch parses the text with the
 * assembler's operand parser, using the sizes the program declares. It then takes a register, a
 * constant or a symbol's address, or reads memory through the helpers here. Failures come back in
 * TWatchValue::Error.
 */
#include "debugger/Inspection.h"

#include "assembler/Operands.h"

namespace {

// Parameters beyond these are not shown: learners' procedures take a few.
constexpr std::size_t MaxParameters = 8;

// The label that names a code address, or empty.
std::string LabelAt(std::uint32_t Address, const TDebugger& Machine, const TAssembledProgram& Program) {
    // Symbols are searched in order, so the first label whose statement lies at Address wins; a
    // Statement index outside the machine's statements is skipped rather than indexed.
    for (const TSymbol& Symbol : Program.Symbols.InOrder())
        if (Symbol.Kind == TSymbolKind::Label && Symbol.Statement >= 0 &&
            static_cast<std::size_t>(Symbol.Statement) < Machine.Statements().size() &&
            Machine.Statements()[Symbol.Statement].Address == Address)
            return Symbol.Name;
    return "";
}

// The size the parser gives a bare name: 0 for unknown names and labels (no implied size), 4 for
// imports, and otherwise the element size of the data entry the symbol points to.
int DeclaredSizeIn(const TAssembledProgram& Program, const std::string& Name) {
    const TSymbol* Symbol = Program.Symbols.Find(Name);
    if (!Symbol || Symbol->Kind == TSymbolKind::Label)
        return 0;
    if (Symbol->Kind == TSymbolKind::Import)
        return 4;
    return static_cast<int>(Program.Data[Symbol->Position].ElementSize);
}

// An unknown name gives 0, so a watch on it reads from its offset alone.
std::uint32_t SymbolAddress(const std::string& Name, const TDebugger& Machine) {
    const TPlacedSymbol* Symbol = Machine.Layout().FindSymbol(Name);
    return Symbol ? Symbol->Address : 0;
}

// A register by its operand: 8-bit numbers 4 to 7 are the high bytes of the first four registers.
std::uint32_t RegisterValue(const TOperand& Operand, const TDebugger& Machine) {
    const int Number = Operand.Register;
    // Number 4 with Size 1 gives bits 8 to 15 of register 0.
    if (Operand.Size == 1 && Number >= 4)
        return (Machine.Registers[Number - 4] >> 8) & 0xFF;
    const std::uint32_t Value = Machine.Registers[Number];
    // Size 2 masks with FFFFh and size 1 with FFh; size 4 is taken whole, as 1u << 32 would be
    // undefined.
    return Operand.Size == 4 ? Value : Value & ((1u << (8 * Operand.Size)) - 1);
}

std::uint32_t AddressOf(const TMemoryAddress& Address, const TDebugger& Machine) {
    // All terms add up in unsigned 32-bit arithmetic, so a negative displacement wraps: [EBP-4]
    // with EBP at 1000h gives 0FFCh.
    std::uint32_t Result = static_cast<std::uint32_t>(Address.Displacement);
    if (Address.Base >= 0)
        Result += Machine.Registers[Address.Base];
    if (Address.Index >= 0)
        Result += Machine.Registers[Address.Index] * static_cast<std::uint32_t>(Address.Scale);
    if (!Address.Symbol.empty())
        Result += SymbolAddress(Address.Symbol, Machine);
    return Result;
}

TWatchValue ReadAt(std::uint32_t Address, int Size, const TDebugger& Machine) {
    TWatchValue Watch;
    Watch.Size = Size;
    Watch.Address = Address;
    // Address is set even when the read fails, but Value then stays 0.
    const auto Bytes = Machine.ReadMemory(Address, static_cast<std::uint32_t>(Size));
    if (!Bytes) {
        Watch.Error = "Bei " + HexDigits(Address, 8) + "h liegt kein Speicher.";
        return Watch;
    }
    // Little-endian: walking from the highest byte down, bytes 78 56 34 12 give 12345678h.
    for (int Byte = Size - 1; Byte >= 0; --Byte)
        Watch.Value = Watch.Value << 8 | (*Bytes)[Byte];
    return Watch;
}

std::optional<TOperand> Parse(const std::string& Text, const TAssembledProgram& Program, std::string& Error) {
    // Parse errors arrive through the callback, and the last message given is the one kept in
    // Error.
    const TOperand Operand = ParseOperand(
        Text, [&Error](const std::string& Message) { Error = Message; }, NoConstant,
        [&Program](const std::string& Name) { return DeclaredSizeIn(Program, Name); });
    if (Operand.Kind == TOperandKind::Rejected)
        return std::nullopt;
    return Operand;
}

} // namespace

// A frame is set up when the EBP chain reaches it: its saved EBP lies right below its return address.
std::vector<TCallFrame> CallStackOf(const TDebugger& Machine, const TAssembledProgram& Program) {
    std::vector<TCallFrame> Frames;
    const std::uint32_t Esp = Machine.Registers[Reg::ESP];
    // An ESP outside the stack region yields no frames rather than reading beyond it.
    if (Esp < TDebugger::StackBase - TDebugger::StackSize || Esp > TDebugger::StackBase)
        return Frames;
    // Any word whose value CallerOf maps to a CALL statement counts, whether or not that CALL
    // pushed it. Scanning upward puts the innermost frame first.
    for (std::uint32_t Slot = Esp; Slot + 4 <= TDebugger::StackBase; Slot += 4) {
        const int Caller = Machine.CallerOf(Machine.ReadWord(Slot));
        if (Caller < 0)
            continue;
        TCallFrame Frame;
        Frame.CallStatement = Caller;
        Frame.ReturnSlot = Slot;
        // Without a known target, Procedure stays empty and ProcedureLine stays -1.
        if (const auto Target = Machine.CallTarget(Caller)) {
            Frame.Procedure = LabelAt(*Target, Machine, Program);
            const int First = Machine.StatementIndexAt(*Target);
            Frame.ProcedureLine = First >= 0 ? Machine.Statements()[First].Line : -1;
        }
        Frames.push_back(Frame);
    }
    // A frame gets parameters only when the current frame pointer sits right below its return
    // slot. The saved EBP at [FramePointer] then becomes the pointer for the next outer frame. A
    // frame that has not pushed EBP yet is skipped and keeps the pointer unchanged.
    std::uint32_t FramePointer = Machine.Registers[Reg::EBP];
    for (std::size_t Index = 0; Index < Frames.size(); ++Index) {
        TCallFrame& Frame = Frames[Index];
        if (FramePointer + 4 != Frame.ReturnSlot)
            continue;
        const std::uint32_t CallerFrame = Machine.ReadWord(FramePointer);
        const std::uint32_t Outer = Index + 1 < Frames.size() ? Frames[Index + 1].ReturnSlot : TDebugger::StackBase;
        // Parameters stop at the next outer return slot, or earlier at the caller's saved EBP when
        // that lies above this slot. Example: slot 0FF0h, saved EBP 1000h, next slot 1010h: the
        // words at 0FF4h, 0FF8h and 0FFCh are read.
        const std::uint32_t Limit = CallerFrame > Frame.ReturnSlot ? std::min(CallerFrame, Outer) : Outer;
        for (std::uint32_t At = Frame.ReturnSlot + 4; At + 4 <= Limit && Frame.Parameters.size() < MaxParameters;
             At += 4)
            Frame.Parameters.push_back(Machine.ReadWord(At));
        FramePointer = CallerFrame;
    }
    return Frames;
}

TWatchValue EvaluateWatch(const std::string& Expression, const TDebugger& Machine, const TAssembledProgram& Program) {
    std::string Error;
    const std::string Text = Trim(Expression);
    if (const auto Operand = Parse(Text, Program, Error)) {
        // Register and constant values carry no Address. Offset gives the symbol's address plus
        // displacement without reading. Symbol and Memory read memory, 4 bytes when the operand
        // names no size.
        switch (Operand->Kind) {
        case TOperandKind::Register:
            return {RegisterValue(*Operand, Machine), Operand->Size, std::nullopt, ""};
        case TOperandKind::Constant:
            return {static_cast<std::uint32_t>(Operand->Value), 4, std::nullopt, ""};
        case TOperandKind::Offset:
            return {SymbolAddress(Operand->Name, Machine) + static_cast<std::uint32_t>(Operand->Value), 4,
                    std::nullopt, ""};
        case TOperandKind::Symbol:
            return ReadAt(SymbolAddress(Operand->Name, Machine) + static_cast<std::uint32_t>(Operand->Value),
                          Operand->Size > 0 ? Operand->Size : 4, Machine);
        case TOperandKind::Memory:
            return ReadAt(AddressOf(Operand->Address, Machine), Operand->Size > 0 ? Operand->Size : 4, Machine);
        default:
            break;
        }
    }
    TWatchValue Invalid;
    // The generic message covers a rejection without a message and an operand kind no case here
    // shows.
    Invalid.Error = Error.empty() ? "Ungültiger Ausdruck." : Error;
    return Invalid;
}
