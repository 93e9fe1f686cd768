#include "assembler/Encoder.h"

#include "assembler/Addressing.h"

#include <algorithm>
#include <array>

namespace {

constexpr int RegisterMode = 3;
constexpr int SymbolRm = 5; // r/m 101 in mode 00: a four-byte address follows
constexpr std::uint8_t OperandSizePrefix = 0x66;

// The working values of one statement's encoding.
class TEncoder {
public:
    TEncoder(const TTemplate& Template, TStatementState& State, const TStatementContext& Context)
        : Template(Template), State(State), Context(Context), RrrOpen(Template.Has(TPlaceholder::Rrr)),
          MmmOpen(Template.Has(TPlaceholder::Mmm)) {
        Result.Bytes.Append(Template.Bytes.data(), Template.Bytes.size());
        State.Shift = 0;
    }

    void Encode(TOperands Operands) {
        for (std::size_t Index = 0; Index < Operands.size(); ++Index) {
            const TOperand& Operand = Operands[Index];
            if (Index < Sizes.size()) {
                Sizes[Index] = Operand.Size;
            }
            switch (Operand.Kind) {
            case TOperandKind::Register:
                Register(Index, Operand);
                break;
            case TOperandKind::Constant:
                Constant(Index, Operand);
                break;
            case TOperandKind::Memory:
                Memory(Operand);
                break;
            case TOperandKind::Symbol:
            case TOperandKind::Offset:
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
    // Every place of Placeholder in the template gets Value, most significant bit first.
    void Fill(TPlaceholder Placeholder, int Value) {
        const auto Width = static_cast<int>(TemplatePlaceholders[static_cast<std::size_t>(Placeholder)].size());
        for (const std::uint8_t Place : Template.PlacesOf(Placeholder)) {
            for (int Bit = 0; Bit < Width; ++Bit) {
                const int At = Place + Bit;
                const auto Mask = static_cast<std::uint8_t>(0x80U >> (At % 8));
                std::uint8_t& Byte = Result.Bytes[static_cast<std::size_t>(At / 8)];
                Byte = ((Value >> (Width - 1 - Bit)) & 1) != 0 ? Byte | Mask : Byte & ~Mask;
            }
        }
    }

    void FillRrr(int Value) {
        Fill(TPlaceholder::Rrr, Value);
        RrrOpen = false;
    }
    void FillMmm(int Value) {
        Fill(TPlaceholder::Mmm, Value);
        MmmOpen = false;
    }

    // The first register goes into rrr when the template has it; other
    // registers into mmm, except when a memory or symbol operand in first
    // position already holds r/m (mov [ebx], eax).
    void Register(std::size_t Index, const TOperand& Operand) {
        const int Number = Operand.Register;
        const bool RegField = Index == 0 ? RrrOpen : !MmmOpen && RrrOpen;
        if (RegField) {
            FillRrr(Number);
        } else if (MmmOpen) {
            // A register the template implies (shl [ebx], cl) has no field and leaves the mode alone.
            FillMmm(Number);
            Mode = RegisterMode;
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
        Result.Bytes.Append(static_cast<std::uint64_t>(Operand.Value), static_cast<std::size_t>(Size));
    }

    void Memory(const TOperand& Operand) {
        if (MmmOpen) {
            PlaceAddress(Operand.Address, Operand.SymbolRef());
        }
    }

    // The address goes into mode and r/m; its SIB byte and displacement stand
    // right behind the byte holding r/m. A symbol's four displacement bytes,
    // holding the constant part, are the field the linker writes the address into.
    void PlaceAddress(const TMemoryAddress& Address, TSymbolRef Symbol) {
        // Only the last pass knows every symbol; an unknown one would leave its field zero.
        if (!Address.Symbol.empty() && !Context.Simulate && !Context.Symbols.Exists(Symbol)) {
            Context.ReportError("Symbol nicht gefunden: " + Address.Symbol);
        }
        const int RegisterField = Template.PlacesOf(TPlaceholder::Mmm).front();
        TAddressEncoding Encoding = EncodeAddress(Address);
        FillMmm(Encoding.RegisterOrMemory);
        ModRmEnd = static_cast<std::size_t>((RegisterField + 3 + 7) / 8);
        Mode = Encoding.Mode;
        AfterModRm = Encoding.AfterModRm;
        if (Encoding.SymbolOffset >= 0) {
            Field = TField{Address.Symbol, Address.Displacement, true, static_cast<std::size_t>(Encoding.SymbolOffset)};
        }
    }

    // A data symbol or an import: a memory operand through r/m, or four bytes
    // at the end of what is written so far (mov eax, x as A1; offset x).
    void DataAddress(const TOperand& Operand) {
        if (MmmOpen) {
            TMemoryAddress Address;
            Address.Symbol = Operand.Name;
            Address.Displacement = Operand.Value;
            PlaceAddress(Address, Operand.SymbolRef());
            return;
        }
        Field = TField{Operand.Name, Operand.Value, false, Result.Bytes.Size()};
        Result.Bytes.Append(static_cast<std::uint64_t>(Operand.Value), 4);
    }

    // A jump target is a displacement; every other symbol, and an offset of a label, an address.
    void Symbol(const TOperand& Operand) {
        const std::string& Name = Operand.Name;
        const TSymbolRef Ref = Operand.SymbolRef();
        const std::optional<std::uint32_t> Label = Context.Symbols.LabelPosition(Ref);
        if ((!Label || Operand.Kind == TOperandKind::Offset) && Context.Symbols.Exists(Ref)) {
            DataAddress(Operand);
            return;
        }
        if (MmmOpen) {
            FillMmm(SymbolRm);
        }
        if (!Label) {
            if (Context.Simulate) {
                AddressBehind(Name);
            } else {
                Context.ReportError("Symbol nicht gefunden: " + Name);
            }
            return;
        }
        const std::size_t Target = TAssembledProgram::CodeIndex(*Context.Symbols.LabelStatement(Ref));
        if (Context.Simulate) {
            if (State.ShortJump) {
                State.Shift = -3;
            }
            AddressBehind(Name);
        } else {
            AppendDisplacement(*Label);
        }
        Result.Jump = TJumpFixup{static_cast<std::int32_t>(*Context.Symbols.IndexOf(Ref)),
                                 static_cast<std::int32_t>(Target)};
    }

    // The address field ends the statement and nothing is added: it stays
    // behind the bytes, where the linker has always written addresses.
    // Anywhere else its bytes stay in place with the constant part.
    void PlaceField() {
        const std::size_t Byte = Field->InAfterModRm ? ModRmEnd + Field->Byte
                                                     : Field->Byte + (Field->Byte >= ModRmEnd ? AfterModRm.Size() : 0);
        if (Byte + 4 == Result.Bytes.Size() && Field->Added == 0) {
            Result.Bytes.Truncate(Byte);
            AddressBehind(Field->Symbol);
            return;
        }
        const auto Offset = static_cast<std::int32_t>(Byte + (State.OperandSizePrefix ? 1 : 0));
        Result.Address = TAddressFixup{Field->Symbol, Offset, static_cast<std::int32_t>(Field->Added)};
    }

    void AddressBehind(const std::string& Name) { Result.Address = TAddressFixup{Name, -1, 0}; }

    // IA-32 relative jumps count from the end of their own instruction.
    void AppendDisplacement(std::int64_t Label) {
        const std::size_t Width = State.ShortJump ? 1 : 4;
        const std::int64_t Prefix = State.OperandSizePrefix ? 1 : 0;
        const std::int64_t End = Context.Start + Prefix +
                                 static_cast<std::int64_t>(Result.Bytes.Size() + AfterModRm.Size() + Width);
        Result.Bytes.Append(static_cast<std::uint64_t>(Label - End), Width);
    }

    void Finish() {
        const int Larger = std::max(Sizes[0], Sizes[1]);
        Fill(TPlaceholder::W, Larger == 1 ? 0 : 1);
        Fill(TPlaceholder::Oo, Mode);
        // Extra bytes of a memory operand stand right behind the byte holding r/m.
        Result.Bytes.Insert(std::min(ModRmEnd, Result.Bytes.Size()), AfterModRm);
        if (Field) {
            PlaceField();
        }
        if (State.OperandSizePrefix) {
            Result.Bytes.Insert(0, &OperandSizePrefix, 1);
        }
    }

    const TTemplate& Template;
    TStatementState& State;
    const TStatementContext& Context;
    bool RrrOpen;
    bool MmmOpen;
    std::array<int, 3> Sizes{};
    int Mode = 0;
    TInstructionBytes AfterModRm; // SIB byte and displacement of a memory operand
    std::size_t ModRmEnd = 0;     // bytes up to and with the one holding r/m
    // A data symbol's four address bytes: at Byte of AfterModRm or of the bytes
    // before AfterModRm is inserted; Added is the constant they hold.
    struct TField {
        std::string Symbol;
        std::int64_t Added = 0;
        bool InAfterModRm = false;
        std::size_t Byte = 0;
    };
    std::optional<TField> Field;
};

} // namespace

TTemplate JoinTemplates(const TTemplate& Prefix, const TTemplate& Template) {
    TTemplate Joined = Prefix;
    Joined.Text += Template.Text;
    Joined.Bytes.insert(Joined.Bytes.end(), Template.Bytes.begin(), Template.Bytes.end());
    const auto Shift = static_cast<std::uint8_t>(Prefix.Bytes.size() * 8);
    for (std::size_t Placeholder = 0; Placeholder < Joined.Places.size(); ++Placeholder) {
        for (const std::uint8_t Place : Template.Places[Placeholder]) {
            Joined.Places[Placeholder].push_back(static_cast<std::uint8_t>(Place + Shift));
        }
    }
    return Joined;
}

TEncoding EncodeStatement(const TTemplate& Template, TOperands Operands, TStatementState& State,
                          const TStatementContext& Context) {
    TEncoder Encoder(Template, State, Context);
    Encoder.Encode(Operands);
    return Encoder.Result;
}

void AppendBitText(std::string& Text, const TInstructionBytes& Bytes) {
    for (std::size_t Index = 0; Index < Bytes.Size(); ++Index) {
        for (int Bit = 7; Bit >= 0; --Bit) {
            Text += ((Bytes[Index] >> Bit) & 1) != 0 ? '1' : '0';
        }
    }
}

void AppendReferenceText(std::string& Text, const TEncoding& Encoding) {
    if (Encoding.Address && Encoding.Address->Offset >= 0) {
        Text.append("[a:").append(Encoding.Address->Symbol).append(";p:");
        Text.append(std::to_string(Encoding.Address->Offset)).append("]");
        return;
    }
    if (!Encoding.Address && !Encoding.Jump) {
        return;
    }
    Text += '[';
    if (Encoding.Address) {
        Text.append("a:").append(Encoding.Address->Symbol);
    }
    if (Encoding.Jump) {
        Text.append(Encoding.Address ? ";z:" : "z:").append(std::to_string(Encoding.Jump->Index));
    }
    Text += ']';
}
