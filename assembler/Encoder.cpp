#include "assembler/Encoder.h"

#include "assembler/Addressing.h"
#include "assembler/Matcher.h"
#include "assembler/Operands.h"

#include <algorithm>
#include <array>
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

    // The address goes into mode and r/m; its SIB byte and displacement stand
    // right behind the byte holding r/m. A symbol's four bytes are left to the
    // linker, which writes the address behind the statement.
    void Memory(const TOperand& Operand) {
        if (!Contains(Result.Bits, "mmm")) {
            return;
        }
        const std::size_t RegisterField = Result.Bits.find("mmm");
        const TAddressEncoding Address = EncodeAddress(Operand.Address);
        ReplaceAll(Result.Bits, "mmm", Address.RegisterOrMemory);
        ModRmEnd = (RegisterField + 3 + 7) / 8 * 8;
        Mode = Address.Mode;
        AfterModRm = Address.AfterModRm;
        if (Address.SymbolOffset >= 0) {
            AfterModRm.resize(static_cast<std::size_t>(Address.SymbolOffset) * 8);
            AddressBehind(Operand.Address.Symbol);
        }
    }

    void Symbol(const TOperand& Operand) {
        ReplaceAll(Result.Bits, "mmm", "101");
        const std::string& Name = Operand.Name;
        if (!Context.Symbols.Exists(Name)) {
            if (Context.Simulate) {
                AddressBehind(Name);
            } else {
                Context.ReportError("Symbol nicht gefunden: " + Name);
            }
            return;
        }
        std::int64_t Label = 0;
        if (!SymbolDistance(Context, Name, 0, Label)) {
            AddressBehind(Name);
            return;
        }
        const std::string TargetIndex = Context.LabelIndex.GetValue(Name);
        if (Context.Simulate) {
            if (State.ShortJump) {
                State.Shift = -3;
            }
            if (!TargetIndex.empty()) {
                AddressBehind(Name);
                JumpTo(Name, TargetIndex);
                return;
            }
        }
        AppendDisplacement(Label);
        if (!TargetIndex.empty()) {
            JumpTo(Name, TargetIndex);
        }
    }

    // The reference text lists "a" before "z".
    void AddressBehind(const std::string& Name) {
        Result.AddressSymbol = Name;
        Result.Reference = "[a:" + Name + "]";
    }

    void JumpTo(const std::string& Label, const std::string& TargetIndex) {
        Result.JumpLabel = Label;
        Result.JumpIndex = std::stoi(TargetIndex);
        Result.Reference = Result.AddressSymbol.empty()
                               ? "[z:" + TargetIndex + "]"
                               : "[a:" + Result.AddressSymbol + ";z:" + TargetIndex + "]";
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
};

} // namespace

TEncoding EncodeStatement(const std::string& Template, const std::vector<TOperand>& Operands,
                          TStatementState& State, const TStatementContext& Context) {
    TEncoder Encoder(Template, State, Context);
    Encoder.Encode(Operands);
    return Encoder.Result;
}

void ShiftLabels(TTree& Symbols, std::int64_t Delta, std::uint32_t After) {
    // Without a name held twice nothing collapses: the values change in place,
    // and the index of the table stays valid.
    if (Symbols.IsFlatWithDistinctKeys() && Symbols.Text() != "[]") {
        Symbols.ChangeValues([&](const std::string&, std::string& Value) {
            std::uint32_t Position = 0;
            if (ParseLabelPosition(Value, Position) && Position > After) {
                Value = std::to_string(static_cast<std::uint32_t>(Position + Delta));
            }
        });
        return;
    }
    // The new table is written as one text: SetValue per entry would scan the
    // table for every label. A name seen again moves to the end with its new
    // value, as SetValue does.
    struct TEntry {
        std::string Key;
        std::string Value;
        bool Replaced = false;
    };
    std::vector<TEntry> Entries;
    std::unordered_map<std::string, std::size_t> Where;
    Symbols.Reset();
    for (const std::string& Entry : Symbols.Children()) {
        std::string Value = Symbols.ValueOf(Entry);
        std::uint32_t Position = 0;
        if (ParseLabelPosition(Value, Position) && Position > After) {
            Value = std::to_string(static_cast<std::uint32_t>(Position + Delta));
        }
        const std::string Key = Symbols.KeyOf(Entry);
        if (const auto Found = Where.find(Key); Found != Where.end()) {
            Entries[Found->second].Replaced = true;
        }
        Where[Key] = Entries.size();
        Entries.push_back({Key, Value});
    }
    std::string Contents;
    for (const TEntry& Entry : Entries) {
        if (!Entry.Replaced) {
            Contents += (Contents.empty() ? "" : ";") + Entry.Key + ":" + Entry.Value;
        }
    }
    Symbols = TTree();
    if (!Contents.empty()) {
        Symbols.SetContents(Contents);
    }
}
