#include "assembler/Assembler.h"
#include "assembler/InstructionTable.h"

#include "assembler/Matcher.h"
#include "foundation/TextEncoding.h"
#include "foundation/Util.h"

#include <algorithm>

namespace {

// Calls Visit with each item of SplitList(Text, Separator) until it returns false.
template <typename TVisit>
void VisitListItems(std::string_view Text, std::string_view Separator, TVisit Visit) {
    if (Separator.size() == 1 && static_cast<unsigned char>(Separator.front()) > ' ') {
        // One visible character: the items are the trimmed pieces between the separators.
        std::string_view View = TrimmedView(Text);
        for (;;) {
            const std::size_t End = View.find(Separator.front());
            if (!Visit(TrimmedView(View.substr(0, End))) || End == std::string_view::npos) {
                return;
            }
            View.remove_prefix(End + 1);
        }
    }
    // The text is read as if the separator stood once more behind it.
    const std::string Rest = std::string(TrimmedView(Text)).append(Separator);
    std::string_view View = Rest;
    while (!TrimmedView(View).empty()) {
        const std::size_t End = View.find(Separator);
        if (End == std::string_view::npos) {
            // Only a blank separator can vanish in trimming; what is left is the last item.
            Visit(TrimmedView(View));
            return;
        }
        if (!Visit(TrimmedView(View.substr(0, End)))) {
            return;
        }
        View = TrimmedLeftView(View.substr(End + Separator.size()));
    }
}

} // namespace

std::vector<std::string> SplitList(const std::string& Text, const std::string& Separator) {
    std::vector<std::string> Items;
    VisitListItems(Text, Separator, [&](std::string_view Item) {
        Items.emplace_back(Item);
        return true;
    });
    return Items;
}

std::vector<std::string> FirstItems(const std::string& Text, const std::string& Separator, std::size_t Count) {
    std::vector<std::string> Items;
    VisitListItems(Text, Separator, [&](std::string_view Item) {
        Items.emplace_back(Item);
        return Items.size() < Count;
    });
    return Items;
}

std::string BlanksForTabs(std::string Line) {
    char Quote = 0;
    for (char& Character : Line) {
        if (Quote != 0) {
            Quote = Character == Quote ? 0 : Quote;
        } else if (Character == '\'' || Character == '"') {
            Quote = Character;
        } else if (Character == '\t') {
            Character = ' ';
        }
    }
    return Line;
}

std::size_t CommentStart(std::string_view Line) {
    char Quote = 0;
    for (std::size_t At = 0; At < Line.size(); ++At) {
        const char Character = Line[At];
        if (Quote != 0) {
            Quote = Character == Quote ? 0 : Quote;
        } else if (Character == '\'' || Character == '"') {
            Quote = Character;
        } else if (Character == ';' || Line.substr(At, 2) == "//") {
            return At;
        }
    }
    return Line.size();
}

std::string CleanLine(const std::string& Line) {
    return Trim(std::string_view(Line).substr(0, CommentStart(Line)));
}

int IndexOfWord(const std::string& Word, const std::string& ListText, const std::string& Separator) {
    const std::string Wanted = LowerCase(Word);
    int Index = 0;
    int Found = -1;
    VisitListItems(ListText, Separator, [&](std::string_view Item) {
        if (Item == Wanted) {
            Found = Index;
            return false;
        }
        ++Index;
        return true;
    });
    return Found;
}

TAssembler::TAssembler() : InstructionTable(LoadInstructionTable()) {}

void TAssembler::SetCurrentLine(int Line) {
    CurrentLine = Line;
}

void TAssembler::ReportError(const std::string& Message) {
    if (LinesWithError.insert(CurrentLine).second) {
        Result.Program.Errors.push_back({CurrentLine, Message});
    }
}

bool TAssembler::DefineSymbol(TSymbol Symbol) {
    const std::string Name = Symbol.Name;
    if (!Result.Program.Symbols.Add(std::move(Symbol))) {
        ReportError("Symbol bereits definiert: " + Name);
        return false;
    }
    return true;
}

TAssemblyResult TAssembler::Assemble(const std::vector<std::string>& Lines,
                                     const std::string& SourceFileName) {
    Result.Init(SourceFileName, KeepLogLines, LogTarget);
    Symbols.Clear();
    CodeLines.clear();
    CodeLines.reserve(Lines.size()); // most source lines are code lines
    Constants.clear();
    DataBytes = 0;
    ReservedBytes = 0;
    DataPositions.clear();
    DataEnd = {};
    LabelsInData.clear();
    LinesWithError.clear();
    ParsedLines.assign(Lines.size(), {});
    ParsedOperands.clear();
    OperandTexts.clear();
    KeptForms.assign(Lines.size(), {});
    Section = TSection::None;
    try {
        AssembleSections(Lines);
    } catch (...) {
        // What was logged so far stays readable on disk.
        Result.FlushLog();
        throw;
    }
    Result.CloseLog();
    return std::move(Result);
}

void TAssembler::AssembleSections(const std::vector<std::string>& Lines) {
    // A file that is not text holds no program: one message at its first bad
    // line says why, instead of a message, or silence, for every line.
    const std::optional<TNonTextLine> NonText = FindNonTextLine(Lines);
    if (NonText) {
        SetCurrentLine(NonText->Line);
        ReportError(NonText->Message);
    }
    SplitIntoSections(NonText ? std::vector<std::string>() : Lines);

    Result.Indent();
    Result.Log("1.Durchlauf der Code-Liste (Simulationslauf: Label berechnen)");
    Result.Indent();
    RunPass(0);
    LogSymbolTable();
    Result.FlushLog();
    Result.Outdent();
    Result.Log("");
    Result.Log("2.Durchlauf der Code-Liste (Simulationslauf: Sprünge berechnen)");
    Result.Indent();
    RunPass(1);
    LogSymbolTable();
    Result.FlushLog();
    Result.Outdent();
    Result.Log("");
    Result.Log("3.Durchlauf der Code-Liste (Code erzeugen)");
    Result.Indent();
    RunPass(2);
    // No pass reads the operands after the code pass.
    ParsedLines = {};
    ParsedOperands = {};
    OperandTexts = {};
    LogSymbolTable();
    Result.Outdent();
    Result.Outdent();
    CheckLabelsInData();

    // The sections and each pass find their own errors; people read them by line.
    std::vector<TDiagnostic>& Errors = Result.Program.Errors;
    std::stable_sort(Errors.begin(), Errors.end(),
                     [](const TDiagnostic& Left, const TDiagnostic& Right) { return Left.Line < Right.Line; });
    Result.Program.CodeSectionLine = CodeStartLine;
}

void TAssembler::SplitIntoSections(const std::vector<std::string>& Lines) {
    FindConstantNames(Lines);
    bool SeenDirective = false;
    for (std::size_t Index = 0; Index < Lines.size(); ++Index) {
        SetCurrentLine(static_cast<int>(Index));
        SplitLine(BlanksForTabs(CleanLine(Lines[Index])), SeenDirective);
    }
    Result.FlushLog();
}

void TAssembler::SplitLine(const std::string& Line, bool& SeenDirective) {
    if (Line.empty()) {
        return;
    }
    if (Line.front() == '.') {
        HandleDirective(UpperCase(Line), CurrentLine);
        SeenDirective = true;
        return;
    }
    if (DefineConstant(Line)) {
        return;
    }
    switch (Section) {
    case TSection::Import:
        ParseImportLine(Line);
        break;
    case TSection::Data:
        ParseDataLine(Line);
        break;
    case TSection::Code:
        AddCodeLine(Line);
        break;
    case TSection::None:
        if (!SeenDirective) {
            ReportError("Anweisung außerhalb einer Sektion.");
        }
        break;
    }
}

// A label is a name with "@" in front or a symbol name, followed by ":". It
// may stand before a statement on the same line (@loop: dec ecx, again: dec
// ecx): the label is declared at the statement's address, and both keep the
// line. A line beginning with "@" is always a label declaration, whose form
// DeclareLabel checks.
void TAssembler::AddCodeLine(const std::string& Line) {
    const std::size_t Colon = Line.find(':');
    const std::string Name = Colon == std::string::npos ? std::string() : Trim(Line.substr(0, Colon));
    const bool AtLabel = Line.front() == '@';
    if (!AtLabel && !IsValidSymbolName(Name)) {
        AddStatement(Line);
        return;
    }
    if (AtLabel && (Colon == std::string::npos || Line.back() == ':')) {
        CodeLines.push_back({CurrentLine, Line, true});
        if (Colon != std::string::npos) {
            Symbols.NoteLabelName(Name);
        }
        return;
    }
    if (!AtLabel && !IsUsableSymbolName(Name)) {
        return;
    }
    Symbols.NoteLabelName(Name);
    CodeLines.push_back({CurrentLine, Name + ":", true});
    if (const std::string Statement = Trim(Line.substr(Colon + 1)); !Statement.empty()) {
        AddStatement(Statement);
    }
}

// "$" in a statement is the statement's own address (jmp $): a label of its
// own, named after the line ("$12"), stands in front of it and in place of "$".
void TAssembler::AddStatement(const std::string& Statement) {
    std::string Text;
    const std::string Here = "$" + CurrentLineNumber();
    char Quote = 0;
    for (const char Character : Statement) {
        if (Quote != 0) {
            Quote = Character == Quote ? 0 : Quote;
        } else if (Character == '\'' || Character == '"') {
            Quote = Character;
        } else if (Character == '$') {
            Text += Here;
            continue;
        }
        Text += Character;
    }
    if (Text.size() != Statement.size()) {
        Symbols.NoteLabelName(Here);
        CodeLines.push_back({CurrentLine, Here + ":", true});
    }
    CodeLines.push_back({CurrentLine, Text, false});
}

// People count lines from 1; the trees' keys stay 0-based.
std::string TAssembler::CurrentLineNumber() const {
    return std::to_string(CurrentLine + 1);
}

void TAssembler::HandleDirective(const std::string& Directive, int LineIndex) {
    if (Directive == ".IMPORT") {
        Result.Log("\r\nImport-Sektion beginnt in Zeile " + CurrentLineNumber());
        Section = TSection::Import;
    } else if (Directive == ".DATA") {
        Result.Log("\r\nData-Sektion beginnt in Zeile " + CurrentLineNumber());
        Section = TSection::Data;
    } else if (Directive == ".CODE") {
        Result.Log("\r\nCode-Sektion beginnt in Zeile " + CurrentLineNumber());
        CodeStartLine = LineIndex;
        Section = TSection::Code;
    } else {
        ReportError("Ungültige Direktive.");
        Section = TSection::None;
    }
}

void TAssembler::RunPass(int PassIndex) {
    const bool PlacesLabels = PassIndex == 0;
    CodePosition = 0;
    const std::size_t StatementsBefore = StatementsStored;
    StatementsStored = 0;
    // Each pass records the layouts of exactly its own statements.
    Layouts[PassIndex].clear();
    Layouts[PassIndex].Reserve(CodeLines.empty() ? 0 : static_cast<std::size_t>(CodeLines.back().Line) + 1);
    if (PlacesLabels) {
        // Room for two operands a statement (most have one or two) spares the copies of a growing vector.
        ParsedOperands.reserve(2 * CodeLines.size());
        OperandTexts.reserve(2 * CodeLines.size());
    } else if (PassIndex == 1) {
        JumpPlan = PlanJumpSizes(Layouts[0], Symbols);
    } else if (PassIndex == 2) {
        // The code pass compares with pass 2 only, and writes as many statements as it stored.
        Layouts[0] = {};
        JumpPlan = {};
        Result.Program.ReserveCode(StatementsBefore);
    }
    if (!PlacesLabels) {
        Symbols.BeginMoves();
    }
    for (const TCodeLine& CodeLine : CodeLines) {
        SetCurrentLine(CodeLine.Line);
        if (!CodeLine.Label) {
            AssembleLine(PassIndex, CodeLine.Statement);
        } else if (PlacesLabels) {
            DeclareLabel(CodeLine.Statement);
        }
    }
    Symbols.FinishMoves();
}

// Only the first pass places labels; statements that fail store no entry, so
// the entries counted so far are exactly the statements before the label.
void TAssembler::DeclareLabel(const std::string& Declaration) {
    const std::string Name = Declaration.substr(0, Declaration.size() - 1);
    // Brackets or ":" in a name would break the symbol table's tree text.
    if (Declaration.back() != ':' || Name.find_first_of("[]:") != std::string::npos) {
        ReportError("Fehlerhafte Label-Deklaration.");
        return;
    }
    // Labels, data, imports and constants share one namespace.
    if (Constants.contains(Name)) {
        ReportError("Symbol bereits definiert: " + Name);
        return;
    }
    const auto Statement = static_cast<std::int32_t>(TAssembledProgram::StatementIndex(StatementsStored));
    if (!DefineSymbol({Name, TSymbolKind::Label, 0, CodePosition, Statement})) {
        return;
    }
    Result.Log("Label '" + Name + "' an der Stelle [CodeBase+" + std::to_string(CodePosition) + "]");
}

void TAssembler::CheckLabelsInData() {
    for (const TLabelInData& Use : LabelsInData) {
        const TSymbol* Symbol = Result.Program.Symbols.Find(Use.Label);
        if (Symbol == nullptr || Symbol->Kind != TSymbolKind::Label) {
            SetCurrentLine(Use.Line);
            ReportError(Symbol == nullptr ? "Symbol unbekannt: " + Use.Label : "Ungültiges Daten-Format.");
        }
    }
}

void TAssembler::LogSymbolTable() {
    Result.Log({"Symboltabelle: ", Symbols.Text()});
}
