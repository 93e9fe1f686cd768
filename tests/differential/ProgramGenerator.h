// Random well-formed programs in the source language, for comparing the
// simulation with the linked executable: data arrays of db, dw and dd, memory
// operands of every shape, lea, sized stores, counted loops, forward jumps
// and a stdcall procedure with a stack frame and locals. Every register is set
// at the start and every access stays inside its array, so nothing faults;
// the program ends with ExitProcess of a checksum over the registers and the
// data, folded so that its low byte (all a process exit status keeps) depends
// on every bit. The same choices give the same program.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace Differential {

// What a generated program may contain. The shapes marked "inside" put the
// address field of a symbol somewhere other than at the very end of the
// instruction, or add a constant to it.
enum class TShape : unsigned {
    SymbolOperand,       // [v1], v1 as a dword operand
    IndexedOperand,      // [v1+ecx*4], [edx*2+v1]
    BaseRegister,        // mov esi, offset v1 / lea esi, [v1], then [esi+6]
    FrameOperand,        // [ebp-4], [ebp+8] inside the procedure
    DisplacedSymbol,     // inside: [v1+6]
    DisplacedIndex,      // inside: [v1+ecx*2-2]
    ImmediateBehind,     // inside: mov byte ptr [v1], 7 (the immediate follows the address field)
    OffsetPlusConstant,  // inside: mov esi, offset v1 + 6, push offset v1 + 6
    CountedLoop,
    ForwardJump,
    ProcedureCall,
    Count
};

class TShapes {
public:
    static TShapes All() { return TShapes((1u << static_cast<unsigned>(TShape::Count)) - 1); }
    static TShapes None() { return TShapes(0); }
    // Every shape whose address field ends the instruction with nothing added to it.
    static TShapes AddressFieldsBehind() {
        return All()
            .Without(TShape::DisplacedSymbol)
            .Without(TShape::DisplacedIndex)
            .Without(TShape::ImmediateBehind)
            .Without(TShape::OffsetPlusConstant);
    }

    bool Has(TShape Shape) const { return Bits & Bit(Shape); }
    TShapes With(TShape Shape) const { return TShapes(Bits | Bit(Shape)); }
    TShapes Without(TShape Shape) const { return TShapes(Bits & ~Bit(Shape)); }

private:
    explicit TShapes(unsigned Bits) : Bits(Bits) {}
    static unsigned Bit(TShape Shape) { return 1u << static_cast<unsigned>(Shape); }
    unsigned Bits;
};

// The source of the generator's choices: any 32-bit value each call.
using TChoiceSource = std::function<std::uint32_t()>;

class TProgramGenerator {
public:
    TProgramGenerator(TChoiceSource Choices, TShapes Shapes) : Choices(std::move(Choices)), Shapes(Shapes) {}

    // The program's source text, lines separated by "\n".
    std::string Source() {
        DeclareArrays();
        Emit(".CODE");
        SetRegisters();
        const int Count = 4 + static_cast<int>(Below(28));
        for (int Statement = 0; Statement < Count; ++Statement)
            MainStatement();
        EmitChecksum();
        Emit("        push eax");
        Emit("        call ExitProcess");
        if (ProcedureCalled)
            EmitProcedure();
        std::string Text = ".IMPORT\nkernel32.dll:ExitProcess\n.DATA\n";
        for (const std::string& Line : Lines)
            Text += Line + "\n";
        return Text;
    }

private:
    struct TArray {
        std::string Name;
        std::uint32_t Element = 1; // bytes
        std::uint32_t Count = 1;
        std::uint32_t Bytes() const { return Element * Count; }
    };
    // The values ECX takes while the statement runs (a loop counter's range).
    struct TIndexRange {
        std::uint32_t Low = 0, High = 0;
        bool Fixed = true; // outside a loop: the statement may set ECX itself
    };

    static constexpr const char* ValueRegisters[] = {"eax", "ebx", "edx", "esi", "edi"};
    static constexpr const char* WordRegisters[] = {"ax", "bx", "dx", "si", "di"};
    static constexpr const char* ByteRegisters[] = {"al", "bl", "dl"};

    TChoiceSource Choices;
    TShapes Shapes;
    std::vector<std::string> Lines;
    std::vector<TArray> Arrays;
    int Labels = 0;
    bool InProcedure = false;
    bool ProcedureCalled = false;

    std::uint32_t Below(std::uint32_t Bound) { return Choices() % Bound; }
    bool OneIn(std::uint32_t Chances) { return Below(Chances) == 0; }
    template <typename T, std::size_t N> T Pick(const T (&Options)[N]) { return Options[Below(N)]; }
    void Emit(const std::string& Line) { Lines.push_back(Line); }
    void Statement(const std::string& Text) { Emit("        " + Text); }
    std::string NewLabel(const char* Kind) { return "@" + std::string(Kind) + std::to_string(Labels++); }
    static std::string Number(std::uint32_t Value) { return std::to_string(Value); }
    static std::string Signed(std::int64_t Value) { return Value < 0 ? "-" + std::to_string(-Value) : "+" + std::to_string(Value); }

    // ---- Data ----

    void DeclareArrays() {
        const std::uint32_t Count = 2 + Below(4);
        for (std::uint32_t Index = 0; Index < Count; ++Index) {
            TArray Array{std::string("v") + Number(Index), 1u << Below(3), 1 + Below(16)};
            Arrays.push_back(Array);
            Emit(Array.Name + " " + Declaration(Array));
        }
    }

    std::string Declaration(const TArray& Array) {
        const std::string Directive = Array.Element == 1 ? "db" : Array.Element == 2 ? "dw" : "dd";
        switch (Below(3)) {
        case 0:
            return Directive + " " + Number(Array.Count) + " dup(?)";
        case 1:
            return Directive + " " + Number(Array.Count) + " dup(" + Number(ElementValue(Array)) + ")";
        default: {
            std::string Values;
            for (std::uint32_t Index = 0; Index < Array.Count; ++Index)
                Values += (Index ? ", " : "") + Number(ElementValue(Array));
            return Directive + " " + Values;
        }
        }
    }

    std::uint32_t ElementValue(const TArray& Array) {
        const std::uint32_t Value = Choices();
        return Array.Element == 4 ? Value : Value & ((1u << (8 * Array.Element)) - 1);
    }

    // ---- Statements ----

    void SetRegisters() {
        for (const char* Register : {"eax", "ebx", "ecx", "edx", "esi", "edi", "ebp"})
            Statement("mov " + std::string(Register) + ", " + Number(Choices()));
    }

    void MainStatement() {
        const std::uint32_t Kind = Below(10);
        if (Kind == 0 && Shapes.Has(TShape::CountedLoop))
            return CountedLoop();
        if (Kind == 1 && Shapes.Has(TShape::ForwardJump))
            return ForwardJump({});
        if (Kind == 2 && Shapes.Has(TShape::ProcedureCall))
            return CallProcedure();
        SimpleStatement({});
    }

    // One statement, or two where a register must be set up for the memory operand.
    void SimpleStatement(const TIndexRange& Index) {
        if (OneIn(3) || !MemoryStatement(Index))
            RegisterStatement();
    }

    void RegisterStatement() {
        const std::string Target = Pick(ValueRegisters);
        switch (Below(6)) {
        case 0:
            return Statement(Pick({"add", "sub", "xor", "and", "or"}) + " " + Target + ", " + Number(Choices()));
        case 1:
            return Statement(Pick({"add", "sub", "xor", "and", "or", "mov"}) + " " + Target + ", " +
                             Pick(ValueRegisters));
        case 2:
            return Statement("imul " + Target + ", " + Pick(ValueRegisters) + ", " + Number(Below(200)));
        case 3:
            return Statement(Pick({"shl", "shr", "sar", "rol", "ror"}) + " " + Target + ", " + Number(1 + Below(31)));
        case 4:
            return Statement(Pick({"inc", "dec", "neg", "not"}) + " " + Target);
        default:
            return Statement(Pick({"add", "xor", "mov"}) + " " + Pick(ByteRegisters) + ", " + Pick(ByteRegisters));
        }
    }

    std::string Pick(std::initializer_list<const char*> Options) {
        return *(Options.begin() + Below(static_cast<std::uint32_t>(Options.size())));
    }

    // ---- Memory operands ----

    // Where an access of Width bytes goes: the operand text and the statements
    // that prepare its registers, which run right before it.
    struct TOperand {
        std::string Text;
        std::vector<std::string> Setup;
    };

    enum class TForm { Symbol, Indexed, Base, Frame, DisplacedSymbol, DisplacedIndex, OffsetPlusConstant };

    std::vector<TForm> Forms() const {
        std::vector<TForm> Result;
        const auto Offer = [&](TShape Shape, TForm Form) {
            if (Shapes.Has(Shape))
                Result.push_back(Form);
        };
        Offer(TShape::SymbolOperand, TForm::Symbol);
        Offer(TShape::IndexedOperand, TForm::Indexed);
        Offer(TShape::BaseRegister, TForm::Base);
        if (InProcedure)
            Offer(TShape::FrameOperand, TForm::Frame);
        Offer(TShape::DisplacedSymbol, TForm::DisplacedSymbol);
        Offer(TShape::DisplacedIndex, TForm::DisplacedIndex);
        Offer(TShape::OffsetPlusConstant, TForm::OffsetPlusConstant);
        return Result;
    }

    // An operand for Width bytes in one of the allowed forms, or nothing when
    // the form finds no array that suits it.
    std::optional<TOperand> Operand(TForm Form, std::uint32_t Width, const TIndexRange& Index) {
        const TArray& Array = Arrays[Below(static_cast<std::uint32_t>(Arrays.size()))];
        if (Array.Bytes() < Width)
            return std::nullopt;
        const std::uint32_t Room = Array.Bytes() - Width; // the last offset the access may start at
        const std::uint32_t Offset = Below(Room + 1);
        // A symbol alone has the size of its declared type: a register of another size would not fit it.
        if ((Form == TForm::Symbol || Form == TForm::DisplacedSymbol) && Width != Array.Element)
            return std::nullopt;
        switch (Form) {
        case TForm::Symbol:
            // A dword array's bare name is a dword operand too.
            return TOperand{Array.Element == 4 && Width == 4 && OneIn(2) ? Array.Name : "[" + Array.Name + "]", {}};
        case TForm::DisplacedSymbol:
            return Offset == 0 ? std::nullopt : std::optional<TOperand>({"[" + Array.Name + "+" + Number(Offset) + "]", {}});
        case TForm::Base:
        case TForm::OffsetPlusConstant: {
            const std::string Base = Pick({"esi", "edi", "ebx"});
            const std::uint32_t Inside = Form == TForm::Base ? 0 : Below(Offset + 1);
            const std::string Address = Array.Name + (Inside ? " + " + Number(Inside) : "");
            std::vector<std::string> Setup;
            if (Form == TForm::OffsetPlusConstant && OneIn(2))
                Setup = {"push offset " + Address, "pop " + Base};
            else if (OneIn(2))
                Setup = {"mov " + Base + ", offset " + Address};
            else
                Setup = {"lea " + Base + ", [" + Array.Name + (Inside ? "+" + Number(Inside) : "") + "]"};
            const std::uint32_t Rest = Offset - Inside;
            return TOperand{"[" + Base + (Rest ? "+" + Number(Rest) : "") + "]", Setup};
        }
        case TForm::Frame:
            return Width == 4 ? std::optional<TOperand>({Pick({"[ebp-4]", "[ebp-8]", "[ebp+8]", "[ebp+12]"}), {}})
                              : std::nullopt;
        case TForm::Indexed:
        case TForm::DisplacedIndex:
            return IndexedOperand(Array, Width, Index, Form == TForm::DisplacedIndex);
        }
        return std::nullopt;
    }

    // [v+ecx*Scale+Displacement] in bounds for every value ECX takes.
    std::optional<TOperand> IndexedOperand(const TArray& Array, std::uint32_t Width, const TIndexRange& Index,
                                           bool Displaced) {
        const std::uint32_t Scale = 1u << Below(3);
        const std::uint32_t Room = Array.Bytes() - Width;
        TIndexRange Range = Index;
        if (Index.Fixed)
            Range.Low = Range.High = Below(Room / Scale + 1) + (Displaced ? Below(4) : 0);
        // Displacement D keeps Low*Scale + D >= 0 and High*Scale + D <= Room.
        const std::int64_t Lowest = -static_cast<std::int64_t>(Range.Low) * Scale;
        const std::int64_t Highest = static_cast<std::int64_t>(Room) - static_cast<std::int64_t>(Range.High) * Scale;
        if (Highest < Lowest || (!Displaced && (Lowest > 0 || Highest < 0)))
            return std::nullopt;
        std::int64_t Displacement = 0;
        if (Displaced) {
            Displacement = Lowest + Below(static_cast<std::uint32_t>(Highest - Lowest) + 1);
            if (Displacement == 0)
                return std::nullopt;
        }
        // Outside a loop any register but ESP and EBP may index; in a loop the counter does.
        const std::string Register = Index.Fixed ? Pick({"ecx", "edx", "ebx", "esi", "edi"}) : "ecx";
        const std::string Term = Scale == 1 && OneIn(2) ? Register : Register + "*" + Number(Scale);
        const std::string Sum = OneIn(2) ? Array.Name + "+" + Term : Term + "+" + Array.Name;
        TOperand Result{"[" + Sum + (Displaced ? Signed(Displacement) : "") + "]", {}};
        if (Index.Fixed)
            Result.Setup.push_back("mov " + Register + ", " + Number(Range.Low));
        return Result;
    }

    // A load, store, read-modify-write or lea through a memory operand; false
    // when no allowed form gives one.
    bool MemoryStatement(const TIndexRange& Index) {
        const std::vector<TForm> Allowed = Forms();
        if (Allowed.empty())
            return false;
        const TForm Form = Allowed[Below(static_cast<std::uint32_t>(Allowed.size()))];
        const std::uint32_t Width = 1u << Below(3);
        const std::optional<TOperand> Place = Operand(Form, Width, Index);
        if (!Place)
            return false;
        // A stack address differs from one process to the next: it must not reach the checksum.
        const std::string Access = AccessThrough(Place->Text, Width, Form != TForm::Frame);
        if (Access.empty())
            return false;
        for (const std::string& Setup : Place->Setup)
            Statement(Setup);
        Statement(Access);
        return true;
    }

    std::string SizeName(std::uint32_t Width) const {
        return Width == 1 ? "byte ptr " : Width == 2 ? "word ptr " : "dword ptr ";
    }

    std::string RegisterOf(std::uint32_t Width) {
        return Width == 1 ? Pick(ByteRegisters) : Width == 2 ? Pick(WordRegisters) : Pick(ValueRegisters);
    }

    // The statement's text; empty when the choice needs a shape that is off.
    // It writes no register but EAX, EBX, EDX, ESI and EDI (ECX may be a loop's counter).
    std::string AccessThrough(const std::string& Place, std::uint32_t Width, bool MayTakeAddress) {
        // A bare name carries its size (mov v1, 5); brackets need one said.
        const std::string Sized = Place.front() == '[' ? SizeName(Width) + Place : Place;
        switch (Below(7)) {
        case 0:
            return "mov " + RegisterOf(Width) + ", " + Place;
        case 1:
            return "mov " + Place + ", " + RegisterOf(Width);
        case 2:
            return Pick({"add", "sub", "xor", "and", "or"}) + " " + Place + ", " + RegisterOf(Width);
        case 3:
            return Pick({"add", "sub", "xor", "or", "cmp"}) + " " + RegisterOf(Width) + ", " + Place;
        case 4:
            if (Width < 4)
                return Pick({"movzx", "movsx"}) + " " + Pick(ValueRegisters) + ", " + Sized;
            return (MayTakeAddress ? "lea " : "mov ") + std::string(Pick(ValueRegisters)) + ", " + Place;
        case 5:
            return Pick({"inc", "dec", "not", "neg"}) + " " + Sized;
        default:
            if (!Shapes.Has(TShape::ImmediateBehind))
                return "";
            return Pick({"mov", "add", "sub", "xor", "or"}) + " " + Sized + ", " + Number(Below(1u << (8 * std::min(Width, 2u))));
        }
    }

    // ---- Control flow ----

    // mov ecx, n / body / dec ecx / jns, or mov ecx, n / body / loop: ECX counts n down to 0 or 1.
    void CountedLoop() {
        const std::uint32_t Count = 1 + Below(12);
        const bool LoopInstruction = OneIn(2);
        const std::string Label = NewLabel("L");
        Statement("mov ecx, " + Number(LoopInstruction ? Count : Count - 1));
        Emit(Label + ":");
        const TIndexRange Counter{LoopInstruction ? 1u : 0u, LoopInstruction ? Count : Count - 1, false};
        for (std::uint32_t Statements = 1 + Below(4); Statements > 0; --Statements) {
            if (OneIn(5) && Shapes.Has(TShape::ForwardJump))
                ForwardJump(Counter);
            else
                SimpleStatement(Counter);
        }
        if (LoopInstruction) {
            Statement("loop " + Label);
        } else {
            Statement("dec ecx");
            Statement("jns " + Label);
        }
    }

    // A jump over one to three statements: always taken, or after a comparison.
    void ForwardJump(const TIndexRange& Index) {
        const std::string Label = NewLabel("F");
        switch (Below(3)) {
        case 0:
            Statement("jmp " + Label);
            break;
        case 1:
            Statement("cmp " + std::string(Pick(ValueRegisters)) + ", " + Number(Choices()));
            Statement(Pick({"je", "jne", "jb", "jae", "jl", "jge", "jbe", "ja"}) + " " + Label);
            break;
        default:
            Statement("test " + std::string(Pick(ValueRegisters)) + ", " + Number(1u << Below(32)));
            Statement(Pick({"jz", "jnz", "js", "jns"}) + " " + Label);
            break;
        }
        for (std::uint32_t Statements = 1 + Below(3); Statements > 0; --Statements)
            SimpleStatement(Index);
        Emit(Label + ":");
    }

    // The stdcall procedure takes two parameters and leaves its result in EAX.
    void CallProcedure() {
        Statement("push " + std::string(Pick(ValueRegisters)));
        Statement("push " + std::string(Pick(ValueRegisters)));
        Statement("call @proc");
        ProcedureCalled = true;
    }

    void EmitProcedure() {
        InProcedure = true;
        Emit("@proc:");
        Statement("push ebp");
        Statement("mov ebp, esp");
        Statement("sub esp, 8");
        Statement("mov eax, [ebp+8]");
        Statement("mov [ebp-4], eax");
        Statement("mov edx, [ebp+12]");
        Statement("mov [ebp-8], edx");
        for (std::uint32_t Statements = 2 + Below(8); Statements > 0; --Statements) {
            if (OneIn(6) && Shapes.Has(TShape::CountedLoop))
                CountedLoop();
            else if (OneIn(5) && Shapes.Has(TShape::ForwardJump))
                ForwardJump({});
            else
                SimpleStatement({});
        }
        Statement("add eax, [ebp-4]");
        Statement("xor eax, [ebp-8]");
        Statement("mov esp, ebp");
        Statement("pop ebp");
        Statement("ret 8");
        InProcedure = false;
    }

    // Every register and every byte of data enters EAX, then the halves and
    // the bytes are folded onto the low byte.
    void EmitChecksum() {
        for (const char* Register : {"ebx", "ecx", "edx", "esi", "edi", "ebp"}) {
            Statement("rol eax, 5");
            Statement("xor eax, " + std::string(Register));
        }
        for (const TArray& Array : Arrays) {
            const std::string Label = NewLabel("C");
            Statement("mov esi, offset " + Array.Name);
            Statement("mov ecx, " + Number(Array.Bytes()));
            Emit(Label + ":");
            Statement("movzx edx, byte ptr [esi]");
            Statement("add eax, edx");
            Statement("rol eax, 3");
            Statement("inc esi");
            Statement("dec ecx");
            Statement("jnz " + Label);
        }
        for (const char* Shift : {"16", "8"}) {
            Statement("mov edx, eax");
            Statement("shr edx, " + std::string(Shift));
            Statement("xor eax, edx");
        }
    }
};

} // namespace Differential
