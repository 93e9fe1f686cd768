#include "assembler/Matcher.h"

#include "assembler/Assembler.h"
#include "assembler/Operands.h"
#include "foundation/Util.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <vector>

namespace {

// Position of each operand's keyword in its class's keyword list; -1 when the
// keyword was accepted outside the list ("acc") or not yet looked at.
using TPositions = std::array<int, 3>;

// A register name as keyword (cl, eax) fits exactly that register: the shift
// count in cl and the accumulator forms of one size need it.
bool NamesRegister(const TKeyword& Keyword, const TOperand& Operand) {
    return Keyword.Kind == TKeywordKind::NamedRegister && Keyword.Size == Operand.Size &&
           Keyword.Register % 8 == Operand.Register;
}

// A keyword of Kind with or without a size: 0 for the one without ("reg"), 1
// for the one of Size ("reg32"), -1 for any other.
int SizedPosition(const TKeyword& Keyword, TKeywordKind Kind, int Size) {
    if (Keyword.Kind != Kind) {
        return -1;
    }
    if (Keyword.Size == 0) {
        return 0;
    }
    return Keyword.Size == Size ? 1 : -1;
}

bool FitsRegister(const TKeyword& Keyword, const TOperand& Operand, int& Position, TStatementState& State) {
    Position = Keyword.Kind == TKeywordKind::MemNear ? 2 : SizedPosition(Keyword, TKeywordKind::Register, Operand.Size);
    if (Position < 0) {
        return (Keyword.Kind == TKeywordKind::Accumulator && Operand.Register == 0) ||
               NamesRegister(Keyword, Operand);
    }
    if (Position == 0 && Operand.Size == 2) {
        State.OperandSizePrefix = true;
    }
    return true;
}

// The processor sign-extends the byte of a simm8 form, so only -128..127 keep their value.
bool IsSignedByte(const TOperand& Constant) {
    return Constant.Value >= -128 && Constant.Value <= 127;
}

// imm16 and imm32 take every constant that is not larger and emit it in their
// own size; imm8, simm8 and the sized keyword of the constant's own size keep it.
int SizedImmediate(const TKeyword& Keyword, const TOperand& Constant, int& EmittedSize) {
    if (Keyword.Kind == TKeywordKind::Immediate && Keyword.Size == 2 && Constant.Size <= 2) {
        EmittedSize = 2;
        return 1;
    }
    if (Keyword.Kind == TKeywordKind::Immediate && Keyword.Size == 4) {
        EmittedSize = 4;
        return 1;
    }
    if (Keyword.Kind == TKeywordKind::SignedByte) {
        return IsSignedByte(Constant) ? 1 : -1;
    }
    return SizedPosition(Keyword, TKeywordKind::Immediate, Constant.Size);
}

bool FitsConstant(const TKeyword& Keyword, std::size_t Index, TOperands Operands,
                  TPositions& Positions, TStatementState& State, const TStatementContext& Context) {
    const TOperand& Constant = Operands[Index];
    // A number as keyword (shl eax, 1) fits exactly that constant, which the
    // template implies: nothing is written for it.
    if (Keyword.Kind == TKeywordKind::ImpliedConstant) {
        State.ImmediateSizes[Index] = -1;
        return Constant.Value == Keyword.Constant;
    }
    if (Index == 1 && Constant.Size > Operands[0].Size) {
        Context.ReportError(Operands[0].Size == 0 ? "Größe des 1. Parameters unbekannt."
                                                  : "Konstante zu groß.");
        return false;
    }
    Positions[Index] = SizedImmediate(Keyword, Constant, State.ImmediateSizes[Index]);
    // Widening to the first operand's size means its operand size; a constant
    // in first position (enter 8, 0) has none.
    const bool FirstSetsNoSize = Positions[0] == 0 || Operands[0].Kind == TOperandKind::Constant;
    // The processor reads exactly one byte behind a simm8 form, whatever the operand size.
    if (Index == 1 && Positions[1] == 1 && (FirstSetsNoSize || Keyword.Kind == TKeywordKind::SignedByte)) {
        State.KeepImmediateSize = true;
    }
    return Positions[Index] >= 0;
}

std::string SizeName(int Size) {
    return std::to_string(Size) + " Byte";
}

bool IsMemoryOfSize(const TKeyword& Keyword, int Size) {
    return Keyword.Kind == TKeywordKind::Memory && Keyword.Size == Size;
}

bool IsUnsizedMemory(const TOperand& Operand) {
    return Operand.Kind == TOperandKind::Memory && !Operand.SizeGiven;
}

std::string SizeMismatch(TOperands Operands) {
    return "Parameter-Größen stimmen nicht überein: 1. Parameter " + SizeName(Operands[0].Size) + ", 2. Parameter " +
           SizeName(Operands[1].Size) + ".";
}

void ReportSizeMismatch(TOperands Operands, const TStatementContext& Context) {
    Context.ReportError(SizeMismatch(Operands));
}

// A register stored through a memory operand (mov [ebx], al) must have its
// size: the w bit follows the larger. A memory operand without a size keyword
// takes the register's.
bool RegisterAgreesWithMemory(std::size_t Index, TOperands Operands,
                              const TStatementContext& Context) {
    if (Index != 1 || Operands[0].Kind != TOperandKind::Memory || IsUnsizedMemory(Operands[0]) ||
        Operands[0].Size == Operands[1].Size) {
        return true;
    }
    ReportSizeMismatch(Operands, Context);
    return false;
}

// The size of the first register beside operand Index that the form takes as
// a register of any size or of a size (not one it names, such as the count
// in cl); 0 when there is none.
int SizingRegister(TOperands Operands, const std::vector<TKeyword>& Keywords,
                   std::size_t Index) {
    for (std::size_t Other = 0; Other < Operands.size(); ++Other) {
        if (Other != Index && Operands[Other].Kind == TOperandKind::Register && Keywords[Other].Kind != TKeywordKind::NamedRegister) {
            return Operands[Other].Size;
        }
    }
    return 0;
}

// A memory operand without a size keyword has the size of a register beside
// it (mov al, [esi]); without one it fits only where its size does not matter
// ("mem": lea, setcc) or where it is a double word by nature ("ptr32": push,
// pop, jmp, call). Anything else would take a size the user never gave.
bool FitsMemory(const TKeyword& Keyword, std::size_t Index, TOperands Operands,
                const std::vector<TKeyword>& Keywords, int& Position, const TStatementContext& Context) {
    const TOperand& Memory = Operands[Index];
    if (Keyword.Kind == TKeywordKind::Pointer32) {
        return !Memory.SizeGiven || Memory.Size == 4;
    }
    const int Beside = SizingRegister(Operands, Keywords, Index);
    const int Size = Memory.SizeGiven ? Memory.Size : Beside;
    Position = SizedPosition(Keyword, TKeywordKind::Memory, Size);
    if (Position == 0 && Memory.SizeGiven && Beside != 0 && Beside != Memory.Size) {
        ReportSizeMismatch(Operands, Context);
        return false;
    }
    if (Position == 0 || (Position > 0 && Size > 0)) {
        return true;
    }
    // A form that wants the memory operand in the size of the register beside it.
    if (Memory.SizeGiven && Beside != 0 && IsMemoryOfSize(Keyword, Beside)) {
        ReportSizeMismatch(Operands, Context);
    }
    return false;
}

// Position among the keywords a symbol fits as a symbol: short, near, memnear, far.
int SymbolPosition(const TKeyword& Keyword) {
    switch (Keyword.Kind) {
    case TKeywordKind::Short:
        return 0;
    case TKeywordKind::Near:
        return 1;
    case TKeywordKind::MemNear:
        return 2;
    case TKeywordKind::Far:
        return 3;
    default:
        return -1;
    }
}

// Position among the keywords an offset fits: imm, imm32.
int OffsetPosition(const TKeyword& Keyword) {
    return SizedPosition(Keyword, TKeywordKind::Immediate, 4);
}

enum class TReach { Unknown, InReach, OutOfReach };

std::uint32_t ShortSize(const TStatementState& State) {
    return State.TemplateBytes + (State.OperandSizePrefix ? 1 : 0) + 1;
}

// Whether a short jump of the form being tried reaches Label: its displacement
// counts from the end of the short instruction to the label. Before the code
// pass a label further down may still move, so only labels behind count.
TReach ShortReach(TSymbolRef Label, const TStatementState& State, const TStatementContext& Context) {
    const std::optional<std::uint32_t> Known = Context.Symbols.LabelPosition(Label);
    if (!Known) {
        return TReach::Unknown;
    }
    const std::int64_t Position = *Known;
    if (Context.Simulate && Position > Context.Start) {
        return TReach::Unknown;
    }
    const std::int64_t Displacement = Position - (Context.Start + ShortSize(State));
    return Displacement >= -128 && Displacement <= 127 ? TReach::InReach : TReach::OutOfReach;
}

// A short form is taken only where its displacement provably fits. Pass 2
// follows the plan made from the whole first pass (PlanJumpSizes); the code
// pass keeps the sizes of pass 2, so the label positions it works with are
// final, and checks the reach once more.
bool FitsShort(TSymbolRef Label, TStatementState& State, const TStatementContext& Context) {
    const TReach Reach = ShortReach(Label, State, Context);
    bool Fits = Reach == TReach::InReach;
    if (Context.Previous != nullptr && Context.Symbols.Exists(Label)) {
        Fits = Context.Previous->ShortJump && (Context.Simulate || Fits);
    } else if (Reach == TReach::Unknown) {
        if (Context.Simulate) {
            return State.AcceptUnknownShort; // counted as a near displacement until the label is known
        }
        Fits = true; // a label nobody defined: the encoder reports it
    }
    if (!Fits) {
        State.ShortOutOfReach = Label.Name;
        return false;
    }
    State.ShortJump = true;
    return true;
}

// The size of the register beside a symbol in a form that takes the symbol's
// content in that register's size: a register of any size or of a size, or
// the accumulator a form names (mov eax, x). 0 when there is none.
int RegisterBesideSymbol(TOperands Operands, const std::vector<TKeyword>& Keywords,
                         std::size_t Index) {
    if (const int Size = SizingRegister(Operands, Keywords, Index); Size != 0) {
        return Size;
    }
    for (std::size_t Other = 0; Other < Operands.size(); ++Other) {
        if (Other != Index && Operands[Other].Kind == TOperandKind::Register && Keywords[Other].Kind == TKeywordKind::NamedRegister &&
            Keywords[Other].Register % 8 == 0) {
            return Operands[Other].Size;
        }
    }
    return 0;
}

// A symbol sized by ptr or by its declared type, in a form that wants it in
// the size of the register beside it: "far" (mov eax, x as A1) or memory of
// the register's size (reg32,mem32, not movzx's reg32,mem8). Another size is
// no fit, and the reason the statement gets when no form fits.
bool SymbolAgreesWithRegister(const TKeyword& Keyword, std::size_t Index, TOperands Operands,
                              const std::vector<TKeyword>& Keywords, TStatementState& State) {
    const TOperand& Symbol = Operands[Index];
    const int Beside = Symbol.SizeGiven ? RegisterBesideSymbol(Operands, Keywords, Index) : 0;
    const bool WantsRegisterSize =
        Keyword.Kind == TKeywordKind::Far || (Beside != 0 && IsMemoryOfSize(Keyword, Beside));
    if (Beside == 0 || !WantsRegisterSize || Beside == Symbol.Size) {
        return true;
    }
    State.SizeMismatch = SizeMismatch(Operands);
    return false;
}

bool FitsSymbol(const TKeyword& Keyword, const TOperand& Symbol, TStatementState& State,
                const TStatementContext& Context) {
    int Position = SymbolPosition(Keyword);
    // A data symbol or import is also a memory operand of its size (byte ptr x fits mem8).
    if (Position < 0 && (SizedPosition(Keyword, TKeywordKind::Memory, Symbol.Size) >= 0 ||
                         (Keyword.Kind == TKeywordKind::Pointer32 && Symbol.Size == 4))) {
        Position = 2;
    }
    if (Position < 0) {
        return false;
    }
    const TSymbolRef Name = Symbol.SymbolRef();
    const std::int32_t LabelNumber = Context.Symbols.LabelNumber(Name);
    const bool IsLabel = Symbol.Name.starts_with('@') || LabelNumber >= 0;
    // A jump goes to a label itself: a distance added to it would be dropped.
    if (IsLabel && Symbol.Value != 0) {
        return false;
    }
    if (Position == 0 && LabelNumber >= 0 && State.ShortLabel < 0) {
        State.ShortLabel = LabelNumber;
        State.ShortSize = ShortSize(State);
    }
    // In a simulation pass a label further down is not known yet; it fits any
    // symbol keyword, except that its short form waits for a known distance.
    const bool Known = Context.Symbols.Exists(Name);
    if (Context.Simulate && !Known && Position != 0) {
        return true;
    }
    if (Position >= 2) {
        std::int64_t Unused = 0;
        if (!IsLabel) {
            SymbolDistance(Context, Name, 0, Unused);
        }
        return !IsLabel;
    }
    if (!IsLabel) {
        return Context.Simulate && !Known && State.AcceptUnknownShort;
    }
    return Position == 1 || FitsShort(Name, State, Context);
}

bool FitsOffset(const TKeyword& Keyword, std::size_t Index, TOperands Operands,
                const TStatementContext& Context) {
    // The linker writes a 4-byte address; a smaller destination cannot hold it.
    if (Index == 1 && Operands[0].Size < 4) {
        Context.ReportError("Konstante zu groß.");
        return false;
    }
    // An offset, of a label too, is an absolute address and an immediate, never a
    // relative displacement: near and short forms would write it where a displacement belongs.
    return OffsetPosition(Keyword) >= 0;
}

} // namespace

bool SymbolDistance(const TStatementContext& Context, TSymbolRef Name, std::int64_t From,
                    std::int64_t& Distance) {
    Distance = 0;
    if (!Context.Symbols.Exists(Name)) {
        Context.ReportError("Symbol unbekannt: " + std::string(Name.Name));
        return false;
    }
    const std::optional<std::uint32_t> Position = Context.Symbols.LabelPosition(Name);
    if (!Position) {
        return false;
    }
    Distance = static_cast<std::int64_t>(*Position) - From;
    return true;
}

bool MatchKeywords(const std::vector<TKeyword>& Keywords, TOperands Operands,
                   TStatementState& State, const TStatementContext& Context) {
    State.OperandSizePrefix = false;
    State.KeepImmediateSize = false;
    // Cleared per try: a short form that failed on another operand must not
    // make a later near form write a one-byte displacement.
    State.ShortJump = false;
    State.ImmediateSizes = {};
    if (Operands.empty()) {
        return Keywords.empty();
    }
    if (Keywords.size() != Operands.size()) {
        return false;
    }
    if (Operands.size() > 3) {
        Context.ReportError("Maximal drei Parameter möglich.");
        return false;
    }
    TPositions Positions = {-1, -1, -1};
    for (std::size_t Index = 0; Index < Operands.size(); ++Index) {
        const TKeyword& Keyword = Keywords[Index];
        const TOperand& Operand = Operands[Index];
        bool Fits = true;
        switch (Operand.Kind) {
        case TOperandKind::Register:
            // A register named by the keyword (shl [ebx], cl) has its own size.
            Fits = (Keyword.Kind == TKeywordKind::NamedRegister || RegisterAgreesWithMemory(Index, Operands, Context)) &&
                   FitsRegister(Keyword, Operand, Positions[Index], State);
            break;
        case TOperandKind::Constant:
            Fits = FitsConstant(Keyword, Index, Operands, Positions, State, Context);
            break;
        case TOperandKind::Memory:
            Fits = FitsMemory(Keyword, Index, Operands, Keywords, Positions[Index], Context);
            break;
        case TOperandKind::Symbol:
            Positions[Index] = SymbolPosition(Keyword);
            Fits = SymbolAgreesWithRegister(Keyword, Index, Operands, Keywords, State) &&
                   FitsSymbol(Keyword, Operand, State, Context);
            break;
        case TOperandKind::Offset:
            Positions[Index] = OffsetPosition(Keyword);
            Fits = FitsOffset(Keyword, Index, Operands, Context);
            break;
        default:
            break;
        }
        if (!Fits) {
            return false;
        }
    }
    return true;
}
