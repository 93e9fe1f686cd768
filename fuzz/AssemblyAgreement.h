// The typed program of an assembly result against what people see of it: the
// trees read back entry by entry, the last symbol table of the log, the
// program's own arithmetic (positions, jump displacements, symbol kinds), and
// the code bytes as an independent disassembler (Capstone) reads them against
// the mnemonic and operands the log shows for each statement.
// Shared by the fuzz driver and the assembler tests.
#pragma once

#include "assembler/Assembler.h"
#include "assembler/AssemblyResult.h"
#include "foundation/Util.h"

#include <capstone/capstone.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace AssemblyAgreement {

inline std::string Mismatch(const std::string& What, const std::string& Typed, const std::string& Shown) {
    return What + ": typed '" + Typed + "', shown '" + Shown + "'";
}

// The code tree read with the tree operations, entry by entry.
inline std::string CodeDisagreement(const TAssembledProgram& Program, TTree Tree) {
    Tree.Reset();
    const std::vector<std::string> Entries = Tree.Children();
    if (Entries.size() != Program.StatementCount())
        return Mismatch("statements", std::to_string(Program.StatementCount()), std::to_string(Entries.size()));
    if (Tree.KeyOf(Entries[0]) != std::to_string(Program.CodeSectionLine))
        return Mismatch(".CODE line", std::to_string(Program.CodeSectionLine), Entries[0]);
    for (std::size_t Index = 1; Index < Entries.size(); ++Index) {
        const TCodeEntry& Entry = Program.Code()[Index - 1];
        Tree.GoToIndex(static_cast<int>(Index));
        const auto [Line, Hex] = Tree.CurrentEntry();
        const std::string Symbol = Tree.GetValue("a");
        const std::string Target = Tree.GetValue("z");
        Tree.Reset();
        const std::string Typed = std::to_string(Entry.Line) + ":" + BytesToHex(Entry.WithoutAddressField()) +
                                  " a:" + (Entry.Address ? Entry.Address->Symbol : "") +
                                  " z:" + (Entry.Jump ? std::to_string(Entry.Jump->Statement - 1) : "");
        const std::string Shown = Line + ":" + Hex + " a:" + Symbol + " z:" + Target;
        if (Typed != Shown)
            return Mismatch("statement " + std::to_string(Index), Typed, Shown);
    }
    return "";
}

// Positions follow the sizes, an address field lies inside the statement and
// names data or an import (unless the statement's line has an error, such as
// "Symbol nicht gefunden"), and a jump's displacement (its last one or four
// bytes) lands on its label. A program with errors is never linked: a
// statement that failed only in the code pass leaves the labels behind it
// moved after the jumps before it were written.
inline std::string LayoutDisagreement(const TAssembledProgram& Program) {
    std::uint32_t Position = 0;
    for (std::size_t Index = 0; Index < Program.Code().size(); ++Index) {
        const TCodeEntry& Entry = Program.Code()[Index];
        const std::string Where = "statement " + std::to_string(Index + 1);
        if (Entry.Position != Position)
            return Mismatch(Where + " position", std::to_string(Entry.Position), std::to_string(Position));
        Position += Entry.Size();
        if (Entry.Size() > 0 && Program.StatementIndexAt(Entry.Position) != Index + 1)
            return Where + ": not found by its position";
        if (Entry.Address) {
            const TSymbol* Symbol = Program.Symbols.Find(Entry.Address->Symbol);
            const bool LineHasError = std::any_of(Program.Errors.begin(), Program.Errors.end(),
                                                  [&](const TDiagnostic& Error) { return Error.Line == Entry.Line; });
            if (Entry.Address->Offset + 4 > Entry.Size() ||
                (!LineHasError && (!Symbol || Symbol->Kind == TSymbolKind::Label)))
                return Where + ": address field of '" + Entry.Address->Symbol + "'";
        }
        if (!Entry.Jump)
            continue;
        const std::vector<TSymbol>& Symbols = Program.Symbols.InOrder();
        const auto LabelIndex = static_cast<std::size_t>(Entry.Jump->Label);
        const TSymbol* Label = Entry.Jump->Label >= 0 && LabelIndex < Symbols.size() ? &Symbols[LabelIndex] : nullptr;
        if (!Label || Label->Kind != TSymbolKind::Label || Label->Statement != Entry.Jump->Statement)
            return Where + ": jump to symbol " + std::to_string(Entry.Jump->Label);
        if (!Program.Errors.empty())
            continue;
        const std::size_t Width = Entry.Jump->Short ? 1 : 4;
        if (Entry.Size() < Width)
            return Where + ": no room for the displacement";
        std::int64_t Displacement = 0;
        for (std::size_t Byte = 0; Byte < Width; ++Byte)
            Displacement |= std::int64_t{Entry.Bytes[Entry.Size() - Width + Byte]} << (8 * Byte);
        Displacement = Width == 1 ? static_cast<std::int8_t>(Displacement) : static_cast<std::int32_t>(Displacement);
        const std::int64_t Target = std::int64_t{Entry.Position} + Entry.Size() + Displacement;
        if (Target != Label->Position)
            return Mismatch(Where + " jump target", std::to_string(Label->Position), std::to_string(Target));
    }
    return "";
}

inline std::string DataAndImportDisagreement(const TAssemblyResult& Result) {
    const TAssembledProgram& Program = Result.Program;
    for (std::size_t Index = 0; Index < Program.Data.size(); ++Index) {
        const TDataItem& Item = Program.Data[Index];
        const TSymbol* Symbol = Program.Symbols.Find(Item.Name);
        if (!Item.Name.empty() && (!Symbol || Symbol->Kind != TSymbolKind::Data || Symbol->Position != Index ||
                                   Symbol->Size != Item.Size()))
            return "data item '" + Item.Name + "' and its symbol";
    }
    for (std::size_t Index = 0; Index < Program.Imports.size(); ++Index) {
        for (const std::string& Function : Program.Imports[Index].Functions) {
            const TSymbol* Symbol = Program.Symbols.Find(Function);
            if (!Symbol || Symbol->Kind != TSymbolKind::Import || Symbol->Position != Index)
                return "import '" + Function + "' and its symbol";
        }
    }
    return "";
}

// The log's last symbol table lists every symbol, labels with their final positions.
inline std::string SymbolDisagreement(const TAssemblyResult& Result) {
    const std::string Heading = "Symboltabelle: ";
    const auto Last = std::find_if(Result.LogLines.rbegin(), Result.LogLines.rend(), [&](std::string_view Line) {
        return Line.find(Heading) != std::string_view::npos;
    });
    if (Last == Result.LogLines.rend())
        return "no symbol table in the log";
    TTree Shown;
    const std::string Contents((*Last).substr((*Last).find(Heading) + Heading.size()));
    if (!Contents.empty())
        Shown.SetContents(Contents);
    Shown.Reset();
    if (Shown.Children().size() != Result.Program.Symbols.InOrder().size())
        return Mismatch("symbol count", std::to_string(Result.Program.Symbols.InOrder().size()),
                        std::to_string(Shown.Children().size()));
    for (const TSymbol& Symbol : Result.Program.Symbols.InOrder()) {
        const std::string Value =
            Symbol.Kind == TSymbolKind::Label ? std::to_string(Symbol.Position) : std::string("a");
        if (!Shown.ExistsPair(Symbol.Name, Value))
            return Mismatch("symbol " + Symbol.Name, Value, Shown.GetValue(Symbol.Name));
    }
    return "";
}


// ---- The code bytes as Capstone decodes them against the log ----

// A statement of the code pass as its log lines show it: mnemonic (with a
// prefix word), each operand's text and entry, and the hex code.
struct TLoggedStatement {
    std::string Mnemonic;
    std::vector<std::pair<std::string, std::string>> Operands; // text, entry
    std::string Hex;
};

// The statements of the code pass that logged their code, in order.
inline std::vector<TLoggedStatement> LoggedStatements(const TLogLines& Lines) {
    std::vector<TLoggedStatement> Statements;
    TLoggedStatement Current;
    bool CodePass = false;
    for (const std::string_view Line : Lines) {
        const std::string_view Text = TrimmedView(Line);
        if (Text.starts_with("3.Durchlauf der Code-Liste")) {
            CodePass = true;
        } else if (!CodePass) {
        } else if (Text.starts_with("Mnemonik ")) {
            Current = {std::string(Text.substr(9, Text.find(" an der Stelle") - 9)), {}, {}};
        } else if (!Text.empty() && Text.front() >= '1' && Text.front() <= '9' &&
                   Text.find(".Parameter: ") != std::string_view::npos) {
            const std::size_t Start = Text.find(".Parameter: ") + 12;
            const std::size_t Open = Text.rfind(" (");
            if (Open != std::string_view::npos && Open >= Start && Text.back() == ')')
                Current.Operands.emplace_back(Text.substr(Start, Open - Start),
                                              Text.substr(Open + 2, Text.size() - Open - 3));
        } else if (Text.starts_with("Hexcode: ")) {
            Current.Hex = Text.substr(9);
            Statements.push_back(Current);
        }
    }
    return Statements;
}

// One name per instruction, so that the learner's synonyms and Capstone's
// names compare equal: JZ and JE, SAL and SHL, REPZ and REP, ...
inline std::string CanonicalMnemonic(std::string_view Written) {
    static const std::map<std::string, std::string, std::less<>> Names = {
        {"rep", "rep"}, {"repe", "rep"}, {"repz", "rep"}, {"repnz", "repne"}, {"sal", "shl"}, {"xlat", "xlatb"},
        {"loopz", "loope"}, {"loopnz", "loopne"}, {"pushad", "pushal"}, {"popad", "popal"}};
    static const std::map<std::string, std::string, std::less<>> Conditions = {
        {"z", "e"},   {"nz", "ne"}, {"c", "b"},  {"nae", "b"}, {"nb", "ae"}, {"nc", "ae"},  {"na", "be"},
        {"nbe", "a"}, {"pe", "p"},  {"po", "np"}, {"nge", "l"}, {"nl", "ge"}, {"ng", "le"}, {"nle", "g"}};
    std::string Canonical;
    for (std::string Word : SplitList(LowerCase(Written), " ")) {
        if (const auto Name = Names.find(Word); Name != Names.end())
            Word = Name->second;
        for (const std::string_view Stem : {"j", "set", "cmov"}) {
            if (!Word.starts_with(Stem))
                continue;
            if (const auto Condition = Conditions.find(Word.substr(Stem.size())); Condition != Conditions.end())
                Word = std::string(Stem) + Condition->second;
        }
        Canonical += (Canonical.empty() ? "" : " ") + Word;
    }
    return Canonical;
}

// The fields of an operand entry such as m[b:4;r:011;i:001;f:4;d:8].
inline std::map<std::string, std::string> EntryFields(const std::string& Entry) {
    std::map<std::string, std::string> Fields;
    const std::size_t Open = Entry.find('[');
    if (Open == std::string::npos || Entry.back() != ']')
        return Fields;
    Fields["class"] = Entry.substr(0, 1);
    for (const std::string& Field : SplitList(Entry.substr(Open + 1, Entry.size() - Open - 2), ";")) {
        const std::size_t Colon = Field.find(':');
        if (Colon != std::string::npos)
            Fields[Field.substr(0, Colon)] = Field.substr(Colon + 1);
    }
    return Fields;
}

// A bit text of the log: groups of eight, least significant group first, each
// group most significant bit first.
inline std::uint64_t BitTextValue(const std::string& Bits) {
    std::uint64_t Value = 0;
    for (std::size_t Group = 0; Group * 8 < Bits.size(); ++Group)
        Value |= std::stoull(Bits.substr(Group * 8, 8), nullptr, 2) << (8 * Group);
    return Value;
}

inline bool SameModulo(std::int64_t A, std::int64_t B, int Bytes) {
    const std::uint64_t Mask = Bytes >= 8 ? ~0ull : (1ull << (8 * Bytes)) - 1;
    return (static_cast<std::uint64_t>(A) & Mask) == (static_cast<std::uint64_t>(B) & Mask);
}

inline std::string Register32(const std::string& Bits) {
    static const std::array<const char*, 8> Names = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
    return Bits.empty() ? "" : Names[std::stoul(Bits, nullptr, 2) & 7];
}

inline std::string RegisterName(csh Handle, unsigned Register) {
    const char* Name = Register == X86_REG_INVALID ? nullptr : cs_reg_name(Handle, Register);
    return Name == nullptr ? "" : Name;
}

// Whether Capstone's operand is the operand the log shows: the same register,
// constant, address parts, label target or absolute address.
inline bool OperandAgrees(csh Handle, const cs_x86_op& Decoded, const std::string& Text, const std::string& Entry,
                          const TAssembledProgram& Program) {
    std::map<std::string, std::string> Fields = EntryFields(Entry);
    const std::string Class = Fields["class"];
    const std::int64_t Added = Fields["d"].empty() ? 0 : std::stoll(Fields["d"]);
    if (Class == "r")
        return Decoded.type == X86_OP_REG && RegisterName(Handle, Decoded.reg) == LowerCase(Trim(Text));
    if (Class == "c") {
        const std::int64_t Value = Fields["v"].empty() ? static_cast<std::int64_t>(BitTextValue(Fields["c"]))
                                                       : std::stoll(Fields["v"]);
        return Decoded.type == X86_OP_IMM && SameModulo(Decoded.imm, Value, Decoded.size);
    }
    if (Class == "m")
        return Decoded.type == X86_OP_MEM && RegisterName(Handle, Decoded.mem.base) == Register32(Fields["r"]) &&
               RegisterName(Handle, Decoded.mem.index) == Register32(Fields["i"]) &&
               Decoded.mem.scale == (Fields["f"].empty() ? 1 : std::stoi(Fields["f"])) &&
               SameModulo(Decoded.mem.disp, Added, 4);
    if (Class == "o")
        return Decoded.type == X86_OP_IMM && SameModulo(Decoded.imm, Added, 4);
    const TSymbol* Symbol = Program.Symbols.Find(Fields["a"]);
    if (Class != "s" || Symbol == nullptr)
        return false;
    // Labels have their final positions only in a program without errors (see LayoutDisagreement).
    if (Symbol->Kind == TSymbolKind::Label)
        return Decoded.type == X86_OP_IMM && (!Program.Errors.empty() || Decoded.imm == Symbol->Position);
    // The address field holds the constant added until the linker writes the address.
    return Decoded.type == X86_OP_MEM && Decoded.mem.base == X86_REG_INVALID &&
           Decoded.mem.index == X86_REG_INVALID && SameModulo(Decoded.mem.disp, Added, 4);
}

// Capstone's view of one statement against the log's, or "" when they agree.
// Operands the learner does not write (a string instruction's, the first
// operand of a two-operand IMUL) are those Capstone lists in front.
inline std::string StatementDisagreement(csh Handle, const TCodeEntry& Entry, const TLoggedStatement& Logged,
                                         const TAssembledProgram& Program) {
    cs_insn* Decoded = nullptr;
    const std::size_t Count = cs_disasm(Handle, Entry.Bytes.data(), Entry.Bytes.size(), Entry.Position, 0, &Decoded);
    std::string Found;
    if (Count != 1 || Decoded[0].size != Entry.Size()) {
        Found = "not one instruction of " + std::to_string(Entry.Size()) + " bytes";
    } else if (CanonicalMnemonic(Decoded[0].mnemonic) != CanonicalMnemonic(Logged.Mnemonic)) {
        Found = Mismatch("mnemonic", Logged.Mnemonic, Decoded[0].mnemonic);
    } else if (!Logged.Operands.empty()) {
        const cs_x86& Detail = Decoded[0].detail->x86;
        const std::size_t Written = Logged.Operands.size();
        if (Detail.op_count < Written)
            Found = Mismatch("operand count", std::to_string(Written), std::to_string(Detail.op_count));
        // TEST and XCHG read the same either way round; the processor's form may swap them.
        const std::string Mnemonic = CanonicalMnemonic(Logged.Mnemonic);
        const bool Swappable = Written == 2 && (Mnemonic == "test" || Mnemonic == "xchg");
        const auto Agrees = [&](std::size_t Index, std::size_t DecodedIndex) {
            const auto& [Text, OperandEntry] = Logged.Operands[Index];
            return OperandAgrees(Handle, Detail.operands[Detail.op_count - Written + DecodedIndex], Text,
                                 OperandEntry, Program);
        };
        const bool Swapped = Swappable && Detail.op_count == 2 && Agrees(0, 1) && Agrees(1, 0);
        for (std::size_t Index = 0; Found.empty() && !Swapped && Index < Written; ++Index) {
            if (!Agrees(Index, Index))
                Found = Mismatch("operand " + std::to_string(Index + 1),
                                 Logged.Operands[Index].first + " " + Logged.Operands[Index].second,
                                 Decoded[0].op_str);
        }
    }
    if (Count > 0)
        cs_free(Decoded, Count);
    return Found;
}

inline std::string DecodedDisagreement(const TAssembledProgram& Program, const TLogLines& Log) {
    struct TCapstone {
        csh Handle = 0;
        bool Open = cs_open(CS_ARCH_X86, CS_MODE_32, &Handle) == CS_ERR_OK &&
                    cs_option(Handle, CS_OPT_DETAIL, CS_OPT_ON) == CS_ERR_OK;
        ~TCapstone() { cs_close(&Handle); }
    };
    static TCapstone Capstone;
    if (!Capstone.Open)
        return "Capstone cannot be opened";
    const std::vector<TLoggedStatement> Logged = LoggedStatements(Log);
    const std::vector<TCodeEntry>& Code = Program.Code();
    if (Logged.size() != Code.size())
        return Mismatch("statements with code in the log", std::to_string(Code.size()), std::to_string(Logged.size()));
    for (std::size_t Index = 0; Index < Code.size(); ++Index) {
        const std::string Where = "statement " + std::to_string(Index + 1) + " (" + Logged[Index].Mnemonic + ")";
        if (Logged[Index].Hex != BytesToHex(Code[Index].WithoutAddressField()))
            return Mismatch(Where + " hex code", BytesToHex(Code[Index].WithoutAddressField()), Logged[Index].Hex);
        // A statement whose line has an error may hold only part of its bytes.
        if (std::any_of(Program.Errors.begin(), Program.Errors.end(),
                        [&](const TDiagnostic& Error) { return Error.Line == Code[Index].Line; }))
            continue;
        if (const std::string Found = StatementDisagreement(Capstone.Handle, Code[Index], Logged[Index], Program);
            !Found.empty())
            return Where + ": " + Found;
    }
    return "";
}

} // namespace AssemblyAgreement

// The first disagreement between the typed program and the trees and log of
// the result, or "" when they agree.
inline std::string TypedResultDisagreement(const TAssemblyResult& Result) {
    using namespace AssemblyAgreement;
    for (const std::string& Found : {CodeDisagreement(Result.Program, Result.Trees().CodeTree),
                                     LayoutDisagreement(Result.Program), DataAndImportDisagreement(Result),
                                     SymbolDisagreement(Result), DecodedDisagreement(Result.Program, Result.LogLines)})
        if (!Found.empty())
            return Found;
    return "";
}
