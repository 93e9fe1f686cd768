// The statement driver: one code line per call and pass. It parses the
// operands, finds the table form, encodes it, advances CodePosition, logs every
// step and stores the code entry.
//
// Jump sizing. A jump's displacement depends on label positions, which depend
// on the sizes of the jumps between. The passes agree as follows:
// - Every statement's size in a pass is recorded (Layouts). When a statement's
//   size differs from the previous pass, the labels behind it move by the
//   difference ("VA-Verschiebung"), so a label always counts each statement
//   once: with its size of this pass before the statement being assembled and
//   with its size of the previous pass after it.
// - Pass 1 sizes a jump to a label further down with a near displacement, and
//   a jump back as short only when it reaches. Before pass 2, PlanJumpSizes
//   works out from the whole first pass which jumps can be short together
//   (all start short, those that do not reach grow back, until none changes);
//   pass 2 takes exactly those short forms. No statement of pass 2 is larger
//   than in pass 1.
// - The code pass keeps the sizes of pass 2: the label positions pass 2 left
//   are then the final ones and every displacement counts from the end of its
//   own instruction to the real label. It checks each short reach once more;
//   should a size still change there, the line gets an error instead of
//   silently wrong displacements.
#include "assembler/Assembler.h"

#include "assembler/Encoder.h"
#include "assembler/JumpSizing.h"
#include "assembler/Matcher.h"
#include "assembler/Operands.h"
#include "foundation/Util.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

bool IsPrefixWord(std::string_view Word) {
    return LowerCase(Word.substr(0, 3)) == "rep";
}

// The instructions a repeat prefix repeats. Before any other instruction the
// processor ignores it or reads another instruction (F3 0F BC is TZCNT, not BSF).
bool IsStringInstruction(std::string_view Mnemonic) {
    static const std::array<std::string_view, 7> Stems = {"MOVS", "CMPS", "SCAS", "LODS", "STOS", "INS", "OUTS"};
    const std::string Name = UpperCase(Mnemonic);
    return Name.size() >= 4 && std::string_view("BWD").find(Name.back()) != std::string_view::npos &&
           std::find(Stems.begin(), Stems.end(), std::string_view(Name).substr(0, Name.size() - 1)) != Stems.end();
}

std::string_view FirstWord(std::string_view Text) {
    const std::string_view Trimmed = TrimmedView(Text);
    return Trimmed.substr(0, Trimmed.find(' '));
}

// The text after the first blank, trimmed on the left: the operands of a statement.
std::string_view AfterFirstWord(std::string_view Text) {
    const std::size_t Blank = Text.find(' ');
    return Blank == std::string_view::npos ? std::string_view() : TrimmedLeftView(Text.substr(Blank + 1));
}

// Whether the forms a statement matches can differ between passes: a label's
// distance decides between short and near forms, and whether a name is known
// (or what it names) between a label's, a data symbol's and none.
bool NamesASymbol(TOperands Operands) {
    return std::any_of(Operands.begin(), Operands.end(), [](const TOperand& Operand) {
        return Operand.Kind == TOperandKind::Symbol || Operand.Kind == TOperandKind::Offset ||
               !Operand.Address.Symbol.empty();
    });
}

// The first name among the operands that the program defines nowhere: not as
// data, import or constant, and as no label, not even one further down.
const std::string* UndefinedName(TOperands Operands, const TRunningSymbols& Symbols) {
    for (const TOperand& Operand : Operands) {
        const std::string& Name = Operand.SymbolName();
        if (!Name.empty() && !Symbols.Exists(Operand.SymbolRef()) && !Symbols.IsLabelName(Operand.SymbolRef())) {
            return &Name;
        }
    }
    return nullptr;
}

} // namespace

void TAssembler::AssembleLine(int PassIndex, const std::string& Statement) {
    Pass = PassIndex;

    // The statement's words are read in place: every pass reads every statement.
    std::string_view Text = TrimmedView(Statement);
    if (Text.empty()) {
        return;
    }
    std::string Prefix;
    if (IsPrefixWord(FirstWord(Text))) {
        Prefix = FirstWord(Text);
        Text = AfterFirstWord(Text);
        if (Text.empty() || !IsStringInstruction(FirstWord(Text))) {
            ReportError("Stringbefehl nach Präfix erwartet.");
            return;
        }
    }
    const std::string Mnemonic(FirstWord(Text));
    Result.Log({"Mnemonik ", UpperCase(Prefix.empty() ? Mnemonic : Prefix + " " + Mnemonic),
                " an der Stelle [CodeBase+", std::to_string(CodePosition), "]"});
    const TLineOperands Parsed = OperandsOfLine(AfterFirstWord(Text));
    Result.Indent();
    for (std::size_t Index = 0; Index < Parsed.Operands.size(); ++Index) {
        LogText.clear();
        AppendOperandEntry(LogText, Parsed.Operands[Index], Index + 1);
        Result.Log({std::to_string(Index + 1), ".Parameter: ", Parsed.Texts[Index], " (", LogText, ")"});
    }
    Result.Outdent();
    if (Parsed.Usable) {
        Result.Indent();
        AssembleStatement(Mnemonic, Parsed.Operands, Prefix);
        Result.Outdent();
    }
}

// The operands of the current line's statement. They are parsed in the first
// pass, which also reports what is wrong with them, and read again from here in
// the later passes: constants are all known before the passes start.
TAssembler::TLineOperands TAssembler::OperandsOfLine(std::string_view Text) {
    const auto Line = static_cast<std::size_t>(CurrentLine);
    if (Line >= ParsedLines.size()) {
        ParsedLines.resize(Line + 1);
    }
    TParsedLine& Parsed = ParsedLines[Line];
    if (!Parsed.Parsed) {
        Parsed = ParseOperands(Text);
    }
    return {TOperands(ParsedOperands).subspan(Parsed.First, Parsed.Count),
            std::span<const std::string_view>(OperandTexts).subspan(Parsed.First, Parsed.Count), Parsed.Usable};
}

// Appends the operands of Text to ParsedOperands and their texts to OperandTexts.
TAssembler::TParsedLine TAssembler::ParseOperands(std::string_view Text) {
    TParsedLine Parsed;
    Parsed.Parsed = true;
    Parsed.First = ParsedOperands.size();
    if (!Text.empty()) {
        const TConstantLookup Constants = [this](const std::string& Name) { return ConstantValue(Name); };
        const TDeclaredSize DeclaredSize = [this](const std::string& Name) { return DeclaredSizeOf(Name); };
        const TReportError Report = [this](const std::string& Message) { ReportError(Message); };
        for (const std::string_view Piece : SplitOperands(Text)) {
            TOperand Operand = ParseOperand(std::string(Piece), Report, Constants, DeclaredSize);
            Parsed.Usable = Parsed.Usable && Operand.Kind != TOperandKind::Rejected;
            if (const std::string& Name = Operand.SymbolName(); !Name.empty()) {
                Operand.SymbolNumber = Symbols.NameNumber(Name);
            }
            ParsedOperands.push_back(std::move(Operand));
            OperandTexts.push_back(Piece);
        }
    }
    Parsed.Count = ParsedOperands.size() - Parsed.First;
    return Parsed;
}

// A prefix word (rep, repne, ...) is a table entry of its own whose "np" form
// holds the prefix byte; it goes in front of the string instruction's template.
void TAssembler::AssembleStatement(const std::string& Mnemonic, TOperands Operands,
                                   const std::string& Prefix) {
    const TStatementContext Context = StatementContext();
    TStatementState State;
    const TMatchedForms Matched = MatchForms(Mnemonic, Operands, Prefix, State, Context);
    const TForm* Form = Matched.Form;
    if (Form == nullptr) {
        return;
    }
    State.Combination = Form->Combination == "np" ? "<keine>" : Form->Combination;
    Result.Log({"Parameterkombination: ", State.Combination});
    const std::optional<TTemplate> Prefixed =
        Matched.Prefix == nullptr ? std::nullopt : std::optional(JoinTemplates(Matched.Prefix->Template, Form->Template));
    const TTemplate& Template = Prefixed ? *Prefixed : Form->Template;
    Result.Log({"zugehöriger Binärcode: ", Template.Text});

    const std::uint32_t Start = CodePosition;
    const TEncoding Encoding = EncodeStatement(Template, Operands, State, Context);
    CodePosition += static_cast<std::uint32_t>(Encoding.Bytes.Size());
    LogText.clear();
    AppendBitText(LogText, Encoding.Bytes);
    Result.Log({"generierter Binärcode: ", LogText});
    Result.Log({"Hexcode: ", BytesToHex(Encoding.Bytes.View())});
    LogText.clear();
    AppendReferenceText(LogText, Encoding);
    if (!LogText.empty()) {
        Result.Log({"Parameter: ", LogText});
    }
    // An address, or a displacement a simulation pass counts without writing it.
    if (Encoding.Address && Encoding.Address->Offset < 0) {
        CodePosition += 4 + State.Shift;
    }
    const std::uint32_t Size = CodePosition - Start;
    const TStatementLayout Layout{Start, Size, State.ShortJump, State.ShortJump ? Size : State.ShortSize,
                                  State.ShortLabel};
    StoreCodeEntry(Encoding, Layout, Start);
}

// The forms of the statement, found in the first pass and kept for the later
// ones unless its operands name a symbol.
TAssembler::TMatchedForms TAssembler::MatchForms(const std::string& Mnemonic, TOperands Operands,
                                                 const std::string& Prefix, TStatementState& State,
                                                 const TStatementContext& Context) {
    const auto Line = static_cast<std::size_t>(CurrentLine);
    if (Pass > 0 && Line < KeptForms.size() && KeptForms[Line].Form != nullptr) {
        const TMatchedForms& Kept = KeptForms[Line];
        State.ImmediateSizes = Kept.ImmediateSizes;
        State.KeepImmediateSize = Kept.KeepImmediateSize;
        State.OperandSizePrefix = Kept.OperandSizePrefix;
        return Kept;
    }
    TMatchedForms Found;
    if (!Prefix.empty()) {
        Found.Prefix = FindForm(Prefix, {}, State, Context, 0);
        if (Found.Prefix == nullptr) {
            return {};
        }
    }
    Found.Form = FindForm(Mnemonic, Operands, State, Context,
                          Found.Prefix == nullptr ? 0 : Found.Prefix->Template.Bytes.size());
    Found.ImmediateSizes = State.ImmediateSizes;
    Found.KeepImmediateSize = State.KeepImmediateSize;
    Found.OperandSizePrefix = State.OperandSizePrefix;
    if (Found.Form != nullptr && Pass == 0 && Line < KeptForms.size() && !NamesASymbol(Operands)) {
        KeptForms[Line] = Found;
    }
    return Found;
}

// The first form of the mnemonic that fits. A label further down fits a short
// form only when no other form fits (LOOP): its size is then counted as a near
// displacement until the label is known.
const TForm* TAssembler::FindForm(const std::string& Mnemonic, TOperands Operands,
                                  TStatementState& State, const TStatementContext& Context,
                                  std::size_t PrefixBytes) {
    const std::vector<TForm>* Forms = InstructionTable.FormsOf(UpperCase(Mnemonic));
    if (Forms == nullptr) {
        ReportError("Unbekannter Befehl: " + Mnemonic);
        return nullptr;
    }
    if (Operands.size() > MostOperands(*Forms)) {
        ReportError("Zu viele Parameter.");
        return nullptr;
    }
    for (const bool AcceptUnknownShort : {false, true}) {
        State.AcceptUnknownShort = AcceptUnknownShort;
        for (const TForm& Form : *Forms) {
            State.TemplateBytes = static_cast<std::uint32_t>(PrefixBytes + Form.Template.Bytes.size());
            if (MatchKeywords(Form.Keywords, Operands, State, Context)) {
                return &Form;
            }
        }
    }
    if (!State.ShortOutOfReach.empty()) {
        ReportError("Sprungziel für einen kurzen Sprung zu weit entfernt: " + State.ShortOutOfReach);
    } else if (!State.SizeMismatch.empty()) {
        ReportError(State.SizeMismatch);
    } else if (const std::string* Name = UndefinedName(Operands, Context.Symbols)) {
        ReportError("Symbol unbekannt: " + *Name);
    } else if (const std::optional<std::size_t> Unsized = OperandMissingSize(*Forms, Operands, Context)) {
        ReportError("Größe von '" + std::string(OperandText(*Unsized)) +
                    "' unbekannt: byte ptr, word ptr oder dword ptr angeben.");
    } else {
        ReportError("Keine entsprechende Parameter-Kombination gefunden.");
        LogForms(*Forms);
    }
    return nullptr;
}

std::size_t TAssembler::MostOperands(const std::vector<TForm>& Forms) {
    std::size_t Most = 0;
    for (const TForm& Form : Forms) {
        Most = std::max(Most, Form.Keywords.size());
    }
    return Most;
}

// The memory operand without a size keyword with which a form would fit if it
// had one: then its size is what is missing, not a form.
std::optional<std::size_t> TAssembler::OperandMissingSize(const std::vector<TForm>& Forms,
                                                          TOperands Operands,
                                                          const TStatementContext& Context) {
    const auto Unsized = std::find_if(Operands.begin(), Operands.end(),
                                      [](const TOperand& Operand) {
                                          return Operand.Kind == TOperandKind::Memory && !Operand.SizeGiven;
                                      });
    if (Unsized == Operands.end()) {
        return std::nullopt;
    }
    const auto Index = static_cast<std::size_t>(Unsized - Operands.begin());
    const TStatementContext Quiet{Context.Simulate, Context.Symbols, Context.Start,
                                  Context.Previous, [](const std::string&) {}};
    std::vector<TOperand> Sized(Operands.begin(), Operands.end());
    TOperand& Memory = Sized[Index];
    Memory.SizeGiven = true;
    for (const int Size : {1, 2, 4}) {
        Memory.Size = Size;
        for (const TForm& Form : Forms) {
            TStatementState State;
            State.AcceptUnknownShort = true;
            if (MatchKeywords(Form.Keywords, Sized, State, Quiet)) {
                return Index;
            }
        }
    }
    return std::nullopt;
}

// The current statement's operand Index as written.
std::string_view TAssembler::OperandText(std::size_t Index) const {
    return OperandTexts[ParsedLines[static_cast<std::size_t>(CurrentLine)].First + Index];
}

// What the table holds for a mnemonic whose operands fit none of its forms.
void TAssembler::LogForms(const std::vector<TForm>& Forms) {
    std::string Combinations;
    for (const TForm& Form : Forms) {
        Combinations += (Combinations.empty() ? "" : " | ") + Form.Combination;
    }
    Result.Log("Mögliche Parameterkombinationen: " + Combinations);
}

// A data symbol's element size as declared; an import's address is a double word.
int TAssembler::DeclaredSizeOf(const std::string& Name) const {
    const TSymbol* Symbol = Result.Program.Symbols.Find(Name);
    if (Symbol == nullptr || Symbol->Kind == TSymbolKind::Label) {
        return 0;
    }
    return Symbol->Kind == TSymbolKind::Data ? static_cast<int>(Result.Program.Data[Symbol->Position].ElementSize) : 4;
}

TStatementContext TAssembler::StatementContext() {
    const TStatementLayout* Previous = nullptr;
    if (Pass > 0) {
        Previous = (Pass == 1 ? JumpPlan : Layouts[Pass - 1]).Find(CurrentLine);
    }
    return {Simulating(), Symbols, CodePosition, Previous,
            [this](const std::string& Message) { ReportError(Message); }};
}

// Compares the statement's size with the previous pass and moves the labels
// behind it by the difference; the code pass then stores the code entry.
void TAssembler::StoreCodeEntry(const TEncoding& Encoding, const TStatementLayout& Layout, std::uint32_t Start) {
    if (Pass > 0) {
        const TStatementLayout* Before = Layouts[Pass - 1].Find(CurrentLine);
        const std::int64_t OldSize = Before == nullptr ? 0 : Before->Size;
        const std::int64_t Change = static_cast<std::int64_t>(Layout.Size) - OldSize;
        if (Change != 0) {
            Result.Log("VA-Verschiebung um " + std::to_string(Change) + " Byte(s) in Zeile " + CurrentLineNumber());
            Symbols.MoveLabelsBehind(Start, Change);
            if (!Simulating()) {
                ReportError("Befehlslänge weicht vom vorigen Durchlauf ab.");
            }
        }
    }
    Layouts[Pass].Set(CurrentLine, Layout);
    ++StatementsStored;
    if (!Simulating()) {
        AddToProgram(Encoding, Layout.ShortJump);
    }
}

// The code pass writes every displacement; only a data or import address is
// left to the linker, in four bytes behind the statement's own.
void TAssembler::AddToProgram(const TEncoding& Encoding, bool ShortJump) {
    TCodeEntry Entry;
    Entry.Line = CurrentLine;
    Entry.Bytes = Encoding.Bytes.ToVector();
    if (Encoding.Address) {
        const TAddressFixup& Address = *Encoding.Address;
        if (Address.Offset >= 0) {
            Entry.Address = TAddressField{Address.Symbol, static_cast<std::uint32_t>(Address.Offset), Address.Addend};
        } else {
            Entry.Address = TAddressField{Address.Symbol, Entry.Size(), 0};
            Entry.Bytes.resize(Entry.Bytes.size() + 4, 0);
        }
    }
    if (Encoding.Jump) {
        Entry.Jump = TJumpTarget{Encoding.Jump->Label,
                                 static_cast<std::int32_t>(TAssembledProgram::StatementIndex(Encoding.Jump->Index)),
                                 ShortJump};
    }
    Result.Program.AddCode(std::move(Entry));
}
