#include "assembler/Encoder.h"

#include "assembler/Addressing.h"
#include "assembler/Matcher.h"
#include "assembler/Operands.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

void ReplaceAll(std::string& Bits, const std::string& Placeholder, const std::string& Value) {
    for (std::size_t At = Bits.find(Placeholder); At != std::string::npos;
         At = Bits.find(Placeholder, At + Value.size())) {
        Bits.replace(At, Placeholder.size(), Value);
    }
}

bool Contains(const std::string& Text, const std::string& Part) {
    return Text.find(Part) != std::string::npos;
}

// The working values of one statement's encoding.
class TEncoder {
public:
    TEncoder(const std::string& Template, TStatementState& State, const TStatementContext& Context)
        : State(State), Context(Context) {
        Result.Bits = Template;
        State.Shift = 0;
    }

    void Encode(const std::vector<TOperand>& Operands) {
        for (std::size_t Index = 0; Index < Operands.size(); ++Index) {
            const TOperand& Operand = Operands[Index];
            if (Index < Sizes.size()) {
                Sizes[Index] = Operand.Size;
            }
            switch (Operand.Class) {
            case 'r':
                Register(Index, Operand);
                break;
            case 'c':
                Constant(Index, Operand);
                break;
            case 'm':
                Memory(Operand);
                break;
            case 's':
            case 'o':
                Symbol(Operand);
                break;
            default:
                break;
            }
        }
        Finish();
    }

    TEncoding Result;

private:
    // The first register goes into the reg field when the template has one;
    // other registers into r/m, except when a memory or symbol operand in
    // first position already holds r/m (mov [ebx], eax).
    void Register(std::size_t Index, const TOperand& Operand) {
        const bool RegField = Index == 0 ? Contains(Result.Bits, "r")
                                         : !Contains(Result.Bits, "mmm") && Contains(Result.Bits, "rrr");
        if (RegField) {
            ReplaceAll(Result.Bits, "rrr", Operand.Register);
        } else if (Contains(Result.Bits, "mmm")) {
            // A register the template implies (shl [ebx], cl) has no field and leaves the mode alone.
            ReplaceAll(Result.Bits, "mmm", Operand.Register);
            Mode = "11";
        }
    }

    void Constant(std::size_t Index, const TOperand& Operand) {
        int Size = Operand.Size;
        if (Index == 1 && !State.KeepImmediateSize) {
            Size = Sizes[0];
        }
        if (Index < State.ImmediateSizes.size() && State.ImmediateSizes[Index] != 0) {
            Size = std::max(State.ImmediateSizes[Index], 0);
        }
        if (Index < Sizes.size()) {
            Sizes[Index] = Size;
        }
        Result.Bits += ToBitText(static_cast<std::uint32_t>(Operand.Value), Size * 8);
    }

    void Memory(const TOperand& Operand) {
        if (Contains(Result.Bits, "mmm")) {
            PlaceAddress(Operand.Address);
        }
    }

    // The address goes into mode and r/m; its SIB byte and displacement stand
    // right behind the byte holding r/m. A symbol's four displacement bytes,
    // holding the constant part, are the field the linker writes the address into.
    void PlaceAddress(const TMemoryAddress& Address) {
        // Only the last pass knows every symbol; an unknown one would leave its field zero.
        if (!Address.Symbol.empty() && !Context.Simulate && !Context.Symbols.Exists(Address.Symbol)) {
            Context.ReportError("Symbol nicht gefunden: " + Address.Symbol);
        }
        const std::size_t RegisterField = Result.Bits.find("mmm");
        const TAddressEncoding Encoding = EncodeAddress(Address);
        ReplaceAll(Result.Bits, "mmm", Encoding.RegisterOrMemory);
        ModRmEnd = (RegisterField + 3 + 7) / 8 * 8;
        Mode = Encoding.Mode;
        AfterModRm = Encoding.AfterModRm;
        if (Encoding.SymbolOffset >= 0) {
            Field = TField{Address.Symbol, Address.Displacement, true, static_cast<std::size_t>(Encoding.SymbolOffset) * 8};
        }
    }

    // A data symbol or an import: a memory operand through r/m, or four bytes
    // at the end of what is written so far (mov eax, x as A1; offset x).
    void DataAddress(const TOperand& Operand) {
        if (Contains(Result.Bits, "mmm")) {
            TMemoryAddress Address;
            Address.Symbol = Operand.Name;
            Address.Displacement = Operand.Value;
            PlaceAddress(Address);
            return;
        }
        Field = TField{Operand.Name, Operand.Value, false, Result.Bits.size()};
        Result.Bits += ToBitText(static_cast<std::uint32_t>(Operand.Value), 32);
    }

    void Symbol(const TOperand& Operand) {
        const std::string& Name = Operand.Name;
        const std::optional<std::uint32_t> Label = Context.Symbols.LabelPosition(Name);
        if (!Label && Context.Symbols.Exists(Name)) {
            DataAddress(Operand);
            return;
        }
        ReplaceAll(Result.Bits, "mmm", "101");
        if (!Label) {
            if (Context.Simulate) {
                AddressBehind(Name);
            } else {
                Context.ReportError("Symbol nicht gefunden: " + Name);
            }
            return;
        }
        const std::size_t Target = TAssembledProgram::CodeIndex(*Context.Symbols.LabelStatement(Name));
        if (Context.Simulate) {
            if (State.ShortJump) {
                State.Shift = -3;
            }
            AddressBehind(Name);
        } else {
            AppendDisplacement(*Label);
        }
        JumpTo(Name, Target);
    }

    // The address field ends the statement and nothing is added: it stays
    // behind the bits, where the linker has always written addresses.
    // Anywhere else its bytes stay in place with the constant part.
    void PlaceField() {
        const std::size_t Bit = Field->InAfterModRm ? ModRmEnd + Field->Bit
                                                    : Field->Bit + (Field->Bit >= ModRmEnd ? AfterModRm.size() : 0);
        if (Bit + 32 == Result.Bits.size() && Field->Added == 0) {
            Result.Bits.erase(Bit);
            AddressBehind(Field->Symbol);
            return;
        }
        const auto Offset = static_cast<std::int32_t>(Bit / 8 + (State.OperandSizePrefix ? 1 : 0));
        Result.AddressSymbol = Field->Symbol;
        Result.AddressOffset = Offset;
        Result.AddressAddend = static_cast<std::int32_t>(Field->Added);
        Result.Reference = "[a:" + Field->Symbol + ";p:" + std::to_string(Offset) + "]";
    }

    // The reference text lists "a" before "z".
    void AddressBehind(const std::string& Name) {
        Result.AddressSymbol = Name;
        Result.Reference = "[a:" + Name + "]";
    }

    // Target: the index of the code entry behind the label.
    void JumpTo(const std::string& Label, std::size_t Target) {
        Result.JumpLabel = Label;
        Result.JumpIndex = static_cast<std::int32_t>(Target);
        const std::string TargetText = std::to_string(Target);
        Result.Reference = Result.AddressSymbol.empty()
                               ? "[z:" + TargetText + "]"
                               : "[a:" + Result.AddressSymbol + ";z:" + TargetText + "]";
    }

    // IA-32 relative jumps count from the end of their own instruction.
    void AppendDisplacement(std::int64_t Label) {
        const int Bytes = State.ShortJump ? 1 : 4;
        const std::int64_t Prefix = State.OperandSizePrefix ? 1 : 0;
        const std::int64_t End = Context.Start + Prefix +
                                 static_cast<std::int64_t>(Result.Bits.size() + AfterModRm.size()) / 8 +
                                 Bytes;
        Result.Bits += ToBitText(static_cast<std::uint32_t>(Label - End), Bytes * 8);
    }

    void Finish() {
        const int Larger = std::max(Sizes[0], Sizes[1]);
        ReplaceAll(Result.Bits, "w", Larger == 1 ? "0" : "1");
        ReplaceAll(Result.Bits, "oo", Mode);
        // Extra bytes of a memory operand stand right behind the byte holding r/m.
        Result.Bits.insert(std::min(ModRmEnd, Result.Bits.size()), AfterModRm);
        if (Field) {
            PlaceField();
        }
        if (State.OperandSizePrefix) {
            Result.Bits.insert(0, "01100110");
        }
    }

    TStatementState& State;
    const TStatementContext& Context;
    std::array<int, 3> Sizes{};
    std::string Mode = "00";
    std::string AfterModRm; // SIB byte and displacement of a memory operand
    std::size_t ModRmEnd = 0;
    // A data symbol's four address bytes: at Bit of AfterModRm or of the bits
    // before AfterModRm is inserted; Added is the constant they hold.
    struct TField {
        std::string Symbol;
        std::int64_t Added = 0;
        bool InAfterModRm = false;
        std::size_t Bit = 0;
    };
    std::optional<TField> Field;
};

} // namespace

TEncoding EncodeStatement(const std::string& Template, const std::vector<TOperand>& Operands,
                          TStatementState& State, const TStatementContext& Context) {
    TEncoder Encoder(Template, State, Context);
    Encoder.Encode(Operands);
    return Encoder.Result;
}
