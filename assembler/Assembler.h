// The assembler driver: splits a source into its .IMPORT, .DATA and .CODE
// sections and runs the three passes over the code lines. See README.md for
// the vocabulary.
#pragma once

#include "assembler/AssemblyResult.h"
#include "assembler/DataSection.h"
#include "assembler/Encoder.h"
#include "assembler/InstructionTable.h"
#include "assembler/JumpSizing.h"
#include "assembler/Operands.h"
#include "assembler/RunningSymbols.h"
#include "assembler/Statement.h"
#include "foundation/Trees.h"

#include <array>
#include <cstdint>
#include <map>
#include <string_view>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Text helpers shared by the assembler's parts.

// Items of Text between Separators, each trimmed, empty items included; a
// blank Text gives one empty item (none when Separator is itself blank).
std::vector<std::string> SplitList(const std::string& Text, const std::string& Separator);
// The first Count items of SplitList(Text, Separator), without reading further.
std::vector<std::string> FirstItems(const std::string& Text, const std::string& Separator, std::size_t Count);
// Tabs separate words as blanks do; inside quotes they stay characters.
std::string BlanksForTabs(std::string Line);
// Where the line's comment starts: the first ";" or "//" outside quotes; the line's length when it has none.
std::size_t CommentStart(std::string_view Line);
// The line without its comment, trimmed.
std::string CleanLine(const std::string& Line);
// 0-based position of Word, lower-cased, among the items of ListText, or -1.
int IndexOfWord(const std::string& Word, const std::string& ListText, const std::string& Separator);

class TAssembler {
public:
    // Loads the instruction table "mnemos.tr"; a missing or faulty table is an
    // EDataFileError (InstructionTable.h).
    TAssembler();

    // Assembles the source lines (UTF-8, without line ends) and hands over the
    // result; SourceFileName names the log. Errors in the source never stop the
    // run; only tree and log file failures escape as exceptions.
    TAssemblyResult Assemble(const std::vector<std::string>& Lines, const std::string& SourceFileName);

    // Whether the result keeps the log's lines (TAssemblyResult::LogLines)
    // besides writing them to the log file. A caller that reads only the file
    // saves the memory: the log is about fifty times the size of the source.
    bool KeepLogLines = true;
    // Where the log file goes (beside the source unless set).
    TLogTarget LogTarget;

    // ---- The running assembly, shared by the sections and the statement driver ----

    TInstructionTable InstructionTable;
    std::uint32_t CodePosition = 0; // offset of the next statement from CodeBase
    int CurrentLine = 0;            // line index (from 0) that errors are recorded against
    TAssemblyResult Result;
    TRunningSymbols Symbols{Result.Program.Symbols}; // labels with their positions so far

    void SetCurrentLine(int Line);
    // Records Message for the current line unless that line already has one.
    void ReportError(const std::string& Message);
    // Enters Symbol into the program's table; reports a name defined before.
    bool DefineSymbol(TSymbol Symbol);

    void ParseImportLine(const std::string& Line);
    void ParseDataLine(const std::string& Line);

    // Named constants (NAME EQU expression, NAME = expression), ConstantDefinitions.cpp.
    std::map<std::string, std::int64_t> Constants;
    std::optional<std::int64_t> ConstantValue(const std::string& Name) const;

    // The statement driver: assembles one code line in pass PassIndex (0, 1 or
    // 2; the last one writes the code) and advances CodePosition. The passes
    // keep views of Statement's operand texts: it must live until the code pass.
    void AssembleLine(int PassIndex, const std::string& Statement);

private:
    enum class TSection : std::uint8_t { None, Import, Data, Code };
    struct TCodeLine {
        int Line = 0;
        std::string Statement;
        bool Label = false; // a label declaration ("name:"), no statement
    };

    void AssembleSections(const std::vector<std::string>& Lines);
    void SplitIntoSections(const std::vector<std::string>& Lines);
    void SplitLine(const std::string& Line, bool& SeenDirective);
    void AddCodeLine(const std::string& Line);
    void AddStatement(const std::string& Statement);
    std::string CurrentLineNumber() const;
    // Constants: names defined anywhere in the source, so that a use before the
    // definition can say so; true when Line defines one (and is done).
    void FindConstantNames(const std::vector<std::string>& Lines);
    bool DefineConstant(const std::string& Line);
    std::set<std::string> ConstantNames;
    // A name of data, a constant or a label must follow the name rule and must
    // not read as anything else: a number, a register, a mnemonic or a word of
    // the language. Reports why not.
    bool IsUsableSymbolName(const std::string& Name);
    // What Name reads as instead of a symbol ("ist ein Registername."), or empty.
    std::string ReservedNameReason(const std::string& Name);
    // Why an import line cannot be imported as written, or empty.
    std::string ImportProblem(const std::string& Dll, const std::string& Function);
    // Data: a name must be usable and free; values may use constants.
    bool IsFreeDataName(const std::string& Name);
    void RecordDataItem(const std::string& Name, int TypeIndex, const TDataValues& Values);
    std::optional<std::int64_t> DefinedConstant(const std::string& Name);
    std::uint64_t DataBytes = 0;     // initialised data so far
    std::uint64_t ReservedBytes = 0; // reserved data so far
    // Data positions, for "$" and the distance of two data names (len equ $ - msg):
    // each named item's offset within its part of the data, as the linker lays
    // the parts out (the initialised items and the reserved ones, each packed in
    // source order). Only distances within one part are numbers: a name is
    // looked up at two made-up bases of each part (Moved), and a result that
    // differs between them depends on an address.
    struct TDataPosition {
        bool Reserved = false;
        std::uint64_t Offset = 0;
    };
    struct TPositionProbe {
        std::optional<TDataPosition> Here; // what "$" stands for, if anything
        bool Moved = false;
        bool Used = false; // a position was read
    };
    std::optional<std::int64_t> ValueOrPosition(const std::string& Name, TPositionProbe& Probe) const;
    std::unordered_map<std::string, TDataPosition> DataPositions;
    TDataPosition DataEnd; // behind the last data item, in its part
    // Names that data lines hold as code addresses (dd @a): labels are placed
    // only in the first pass, so whether each names one is checked after the passes.
    struct TLabelInData {
        int Line = 0;
        std::string Label;
    };
    std::vector<TLabelInData> LabelsInData;
    void CheckLabelsInData();
    void HandleDirective(const std::string& Directive, int LineIndex);
    void RunPass(int PassIndex);
    void DeclareLabel(const std::string& Declaration);
    void LogSymbolTable();

    TSection Section = TSection::None;
    int CodeStartLine = 0;
    std::vector<TCodeLine> CodeLines;
    std::unordered_set<int> LinesWithError;

    // ---- Statement driver (StatementDriver.cpp) ----
    // The operands of all statements, parsed in the first pass and read again
    // by the later ones, kept in one vector (and their texts as written, views
    // into the code lines, in another): a statement on its own would ask the
    // heap for them. A line's operands are Count of them from First; they are
    // not usable when one was rejected: such a statement produces no code.
    struct TParsedLine {
        std::size_t First = 0;
        std::size_t Count = 0;
        bool Parsed = false;
        bool Usable = true;
    };
    struct TLineOperands {
        TOperands Operands;
        std::span<const std::string_view> Texts;
        bool Usable = true;
    };
    // Valid until the next line's operands are parsed.
    TLineOperands OperandsOfLine(std::string_view Text);
    TParsedLine ParseOperands(std::string_view Text);
    std::vector<TParsedLine> ParsedLines; // by source line
    std::vector<TOperand> ParsedOperands;
    std::vector<std::string_view> OperandTexts;
    std::string LogText; // a log line's rendered part, its room kept from statement to statement
    // The forms a statement matched (its prefix word's and its own) and what
    // the match decided for the encoder; no Form when none fits.
    struct TMatchedForms {
        const TForm* Prefix = nullptr;
        const TForm* Form = nullptr;
        std::array<int, 3> ImmediateSizes{};
        bool KeepImmediateSize = false;
        bool OperandSizePrefix = false;
    };
    TMatchedForms MatchForms(const std::string& Mnemonic, TOperands Operands,
                             const std::string& Prefix, TStatementState& State, const TStatementContext& Context);
    std::vector<TMatchedForms> KeptForms; // by source line: what the first pass matched, where it cannot change
    // The form found lives in InstructionTable; none when no form fits.
    const TForm* FindForm(const std::string& Mnemonic, TOperands Operands,
                          TStatementState& State, const TStatementContext& Context, std::size_t PrefixBytes);
    static std::size_t MostOperands(const std::vector<TForm>& Forms);
    static std::optional<std::size_t> OperandMissingSize(const std::vector<TForm>& Forms,
                                                         TOperands Operands,
                                                         const TStatementContext& Context);
    std::string_view OperandText(std::size_t Index) const;
    void LogForms(const std::vector<TForm>& Forms);
    void AssembleStatement(const std::string& Mnemonic, TOperands Operands,
                           const std::string& Prefix);
    void StoreCodeEntry(const TEncoding& Encoding, const TStatementLayout& Layout, std::uint32_t Start);
    void AddToProgram(const TEncoding& Encoding, bool ShortJump);
    TStatementContext StatementContext();
    int DeclaredSizeOf(const std::string& Name) const;

    // Size and jump form of every line in each pass; a pass sizes its
    // statements against the pass before (see StatementDriver.cpp).
    std::array<TLineLayouts, 3> Layouts;
    TLineLayouts JumpPlan; // pass 2's sizes, planned from pass 1
    int Pass = 0; // 0, 1, 2 for the three passes, while a statement is assembled
    // The first two passes only simulate: they size the statements and write no code.
    bool Simulating() const { return Pass < 2; }
    std::size_t StatementsStored = 0; // statements of the pass so far that produced code
};
