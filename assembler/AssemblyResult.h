// The result of one assembly run: the assembled program as typed data (what
// the linker, the simulator, ombrixc and the IDE read) and the compiler log,
// kept as a list of lines and written to a file beside the source. The code,
// data, import and error trees are rendered from the program only for those
// who ask for them (ombrixc --trees, tests, fuzzers).
#pragma once

#include "foundation/Trees.h"
#include "foundation/Util.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Raised when the log file cannot be created or written.
class EInOutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Four bytes of a statement that the linker fills with the absolute address
// of Symbol plus Addend (and records a base relocation for). The bytes stand
// in the statement's Bytes at Offset and hold Addend until the linker writes them.
struct TAddressField {
    std::string Symbol;
    std::uint32_t Offset = 0;
    std::int32_t Addend = 0;
};

// A jump or call to a code label. Its displacement is already in the bytes;
// Label is the label's index in the program's symbol table (InOrder), and
// Statement the statement index (see TAssembledProgram) of the statement the
// label stands in front of, as the first pass counted the statements.
struct TJumpTarget {
    std::int32_t Label = -1;
    std::int32_t Statement = -1;
    bool Short = false;
};

// One assembled statement.
struct TCodeEntry {
    int Line = 0;               // source line, counted from 0
    std::uint32_t Position = 0; // offset of its first byte from the start of the code
    dByteArray Bytes;           // the whole statement, an address field included
    std::optional<TAddressField> Address;
    std::optional<TJumpTarget> Jump;

    std::uint32_t Size() const { return static_cast<std::uint32_t>(Bytes.size()); }
    // The bytes with the address field (if any) holding Value + Addend.
    dByteArray WithAddress(std::uint32_t Value) const;
    // Whether the address field ends the statement with nothing added: the
    // code tree then leaves it out, as the linker has always appended it.
    bool AddressBehind() const;
    // The bytes as the code tree shows them: without an address field behind
    // them; a field inside keeps its bytes, which hold the constant added.
    dByteArray WithoutAddressField() const;
};

// One data definition. An initialised item has its bytes, Repeat times in a
// row (n dup(...)); a reserved one (declared with "?") only a size. An item
// that holds code addresses (dd @a, @b) has an address field for each; its
// Offset counts from the item's first byte, and such an item is never repeated.
struct TDataItem {
    std::string Name; // empty for an item without a name
    dByteArray Bytes;
    std::vector<TAddressField> Addresses;
    std::uint32_t Repeat = 1;
    std::uint32_t ElementSize = 1; // as declared: 1 (db), 2 (dw), 4 (dd), 8 (dq)
    bool Reserved = false;
    std::uint32_t ReservedSize = 0;

    std::uint32_t Size() const {
        return Reserved ? ReservedSize : static_cast<std::uint32_t>(Bytes.size()) * Repeat;
    }
};

// The functions imported from one DLL, in order of first appearance.
struct TImportLibrary {
    std::string Dll; // upper case
    std::vector<std::string> Functions;
};

enum class TSymbolKind : std::uint8_t { Label, Data, Import };

// A name the program defines. Position: a label's offset from the start of the
// code, a data item's index in Data, an import's index in Imports. Size: a data
// item's size in bytes, 4 for an import (its address slot), 0 for a label.
// Statement: a label's statement index (what a jump to it continues with).
struct TSymbol {
    std::string Name;
    TSymbolKind Kind = TSymbolKind::Label;
    std::uint32_t Size = 0;
    std::uint32_t Position = 0;
    std::int32_t Statement = -1;
};

// Hashes a name given as std::string or std::string_view alike, so that a
// table keyed by std::string is looked up without building a string.
struct TNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view Name) const { return std::hash<std::string_view>{}(Name); }
};

// Symbols by name in constant time, and in the order they were defined.
class TSymbolTable {
public:
    // False (and nothing changes) when the name is already defined.
    bool Add(TSymbol Symbol);
    const TSymbol* Find(std::string_view Name) const;
    TSymbol* Find(std::string_view Name);
    // The symbol's place in InOrder(), or none.
    std::optional<std::size_t> IndexOf(std::string_view Name) const;
    TSymbol& At(std::size_t Index) { return Symbols[Index]; }
    const std::vector<TSymbol>& InOrder() const { return Symbols; }
    void Clear();

private:
    std::vector<TSymbol> Symbols;
    std::unordered_map<std::string, std::size_t, TNameHash, std::equal_to<>> Index;
};

// A message about a source line (counted from 0), as written.
struct TDiagnostic {
    int Line = 0;
    std::string Message;
};

// The assembled program: what the stages after the assembler read.
class TAssembledProgram {
public:
    int CodeSectionLine = 0; // the line of the last ".CODE" (0 without one)
    std::vector<TDataItem> Data;
    std::vector<TImportLibrary> Imports;
    TSymbolTable Symbols;
    std::vector<TDiagnostic> Errors; // the first message of each line, in the order found

    // Appends a statement; its Position is set behind the statements so far.
    void AddCode(TCodeEntry Entry);
    // Room for Count statements, when their number is known beforehand.
    void ReserveCode(std::size_t Count) { CodeEntries.reserve(Count); }
    const std::vector<TCodeEntry>& Code() const { return CodeEntries; }
    std::uint32_t CodeSize() const { return CodeEnd; }

    // The simulator counts statements from 1: index 0 stands for the ".CODE"
    // line and has no bytes, index i > 0 is Code()[i - 1].
    std::size_t StatementCount() const { return CodeEntries.size() + 1; }
    static std::size_t StatementIndex(std::size_t CodeIndex) { return CodeIndex + 1; }
    static std::size_t CodeIndex(std::size_t StatementIndex) { return StatementIndex - 1; }
    // The index of the statement whose first byte stands at Position, or none.
    std::optional<std::size_t> StatementIndexAt(std::uint32_t Position) const;

    // The trees as users and the log see them.
    std::string CodeTreeText() const;
    std::string DataTreeText() const;
    std::string ImportTreeText() const;
    std::string ErrorTreeText() const;

private:
    std::vector<TCodeEntry> CodeEntries; // in position order
    std::uint32_t CodeEnd = 0;
};

// The log's lines as the log file holds them, every line but the last followed
// by CR LF. A large program's log has hundreds of thousands of lines: they are
// written one after another into blocks of text that never move, so a line
// costs no allocation of its own and the text is never copied to grow.
class TLogLines {
public:
    class const_iterator {
    public:
        using iterator_concept = std::random_access_iterator_tag;
        using iterator_category = std::input_iterator_tag;
        using value_type = std::string_view;
        using reference = std::string_view;
        using difference_type = std::ptrdiff_t;

        const_iterator() = default;
        const_iterator(const TLogLines* Lines, std::size_t Index) : Lines(Lines), Index(Index) {}
        std::string_view operator*() const { return (*Lines)[Index]; }
        std::string_view operator[](difference_type Offset) const { return *(*this + Offset); }
        const_iterator& operator++() { ++Index; return *this; }
        const_iterator operator++(int) { const const_iterator Before = *this; ++Index; return Before; }
        const_iterator& operator--() { --Index; return *this; }
        const_iterator operator--(int) { const const_iterator Before = *this; --Index; return Before; }
        const_iterator& operator+=(difference_type Offset) { Index += static_cast<std::size_t>(Offset); return *this; }
        const_iterator& operator-=(difference_type Offset) { Index -= static_cast<std::size_t>(Offset); return *this; }
        friend const_iterator operator+(const_iterator It, difference_type Offset) { return It += Offset; }
        friend const_iterator operator+(difference_type Offset, const_iterator It) { return It += Offset; }
        friend const_iterator operator-(const_iterator It, difference_type Offset) { return It -= Offset; }
        friend difference_type operator-(const const_iterator& A, const const_iterator& B) {
            return static_cast<difference_type>(A.Index) - static_cast<difference_type>(B.Index);
        }
        friend bool operator==(const const_iterator& A, const const_iterator& B) { return A.Index == B.Index; }
        friend auto operator<=>(const const_iterator& A, const const_iterator& B) { return A.Index <=> B.Index; }

    private:
        const TLogLines* Lines = nullptr;
        std::size_t Index = 0;
    };

    using TWrite = std::function<void(std::string_view)>;

    std::size_t size() const { return Count - Dropped; }
    bool empty() const { return size() == 0; }
    std::string_view operator[](std::size_t Index) const;
    std::string_view back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    std::reverse_iterator<const_iterator> rbegin() const { return std::reverse_iterator(end()); }
    std::reverse_iterator<const_iterator> rend() const { return std::reverse_iterator(begin()); }

    // Empties the lines; with KeepText false, text that was written to the
    // file is dropped from then on (the file is its only reader). With a
    // Sink as well, a full block is handed to it and filled again, so the
    // text not yet written takes one small block that stays in the cache.
    void clear(bool KeepText = true, TWrite Sink = {});
    void DetachSink() { Sink = {}; }
    // Appends Line after Indent blanks; Last ends the log (no CR LF behind it).
    void Add(std::size_t Indent, std::string_view Line, bool Last = false);
    // Appends the line made of Pieces, without building it first.
    void Add(std::size_t Indent, std::initializer_list<std::string_view> Pieces, bool Last = false);
    // Hands the text added since the last call to Write, in order, in one
    // or more parts.
    void WriteNewText(const TWrite& Write);

private:
    struct TBlock {
        std::unique_ptr<char[]> Text;
        std::size_t Capacity = 0;
        std::size_t Used = 0;
        std::size_t FirstLine = 0;         // index of the block's first line in the log
        std::vector<std::uint32_t> Ends; // end of each of its lines' text, before the CR LF
    };
    // The block to append Length more bytes to: the last one, or a new one.
    TBlock& BlockWithRoom(std::size_t Length);

    std::vector<TBlock> Blocks;
    std::size_t Count = 0;   // lines added
    std::size_t Dropped = 0; // of them, lines dropped once written
    bool KeepWrittenText = true;
    TWrite Sink;
    std::size_t WrittenBlock = 0; // where the text not yet written starts
    std::size_t WrittenBytes = 0;
};

// Where an assembly writes its log: beside the source (its name with ".log")
// unless another file is named; nowhere when Written is false.
struct TLogTarget {
    bool Written = true;
    std::string FileName; // empty: beside the source
};

// The trees as people see them, rendered from a program.
struct TProgramTrees {
    TTree CodeTree;   // first entry: line of ".CODE"; then line:hex[a:symbol] or line:hex[z:statement]
    TTree DataTree;   // name:hex, or name[size] for a reserved item; "_" for one without a name
    TTree ImportTree; // DLL[function;...], DLL names in upper case
    TTree ErrorTree;  // line:message, first message of each line only
};
TProgramTrees RenderTrees(const TAssembledProgram& Program);

// Move-only: the program and lines belong to exactly one holder at a
// time. The assembler fills its own result and moves it out to the caller.
class TAssemblyResult {
public:
    TAssembledProgram Program;
    TLogLines LogLines;
    int LogIndent = 0;

    TAssemblyResult() = default;
    TAssemblyResult(TAssemblyResult&&) = default;
    TAssemblyResult& operator=(TAssemblyResult&&) = default;

    // Empties the program and lines, creates the log file (see TLogTarget)
    // and writes its header.
    void Init(const std::string& SourceFileName, bool KeepLogLines = true, const TLogTarget& Target = {});
    TProgramTrees Trees() const { return RenderTrees(Program); }
    void Log(const std::string& Line);
    // The line made of Pieces: a statement logs several lines in every pass.
    void Log(std::initializer_list<std::string_view> Pieces);
    void LogIndented(const std::string& Line, std::uint8_t Extra);
    void Indent();
    void Outdent();
    // Writes the log lines so far to the file: called at the end of each pass
    // and before anything leaves the assembly; a log that keeps no lines in
    // memory also writes its block of text whenever it is full.
    void FlushLog();
    // Ends the log with "EOF" (no line end) and closes the file.
    void CloseLog();

    static std::string LogFileNameFor(const std::string& SourceFileName);

private:
    struct TCloseFile {
        void operator()(std::FILE* File) const { std::fclose(File); }
    };
    // Unbuffered: the log lines are the buffer, and each block of their text
    // goes to the file with one write.
    std::unique_ptr<std::FILE, TCloseFile> LogFile;
    std::string LogFileName;
    bool WritesLog = true;
};
