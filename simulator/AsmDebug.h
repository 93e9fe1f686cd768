// The simulated machine: registers, flags, a stack of tagged values and the
// program's images in an emulator of their own. Its program counter is the
// statement index of the code tree; Execute carries out one statement.
#pragma once

#include "foundation/Trees.h"
#include "foundation/Util.h"
#include "simulator/AsmExec.h"
#include "simulator/UserDialogs.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A program the simulator cannot take (an image too large).
class ESimulatorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TStackEntry {
    std::int32_t Value = 0;
    // Empty for a plain value; the calling statement's index for a return
    // address; the symbol's name for a value pushed with a symbol.
    std::string Tag;
};

// The stack is not memory: a list of tagged values whose last element is the top.
class TStack {
public:
    static constexpr std::size_t Capacity = 1024;
    static constexpr std::size_t MaxTagLength = 30;

    explicit TStack(IUserDialogs& Dialogs) : Dialogs(Dialogs) {}

    // The push that fills the stack shows "Der Stack ist voll."; later ones are dropped.
    void Push(std::int32_t Value, const std::string& Tag);
    void PushWord(std::uint16_t Value, const std::string& Tag);
    // From the empty stack: "Der Stack ist leer.", 0 and an empty tag.
    std::int32_t Pop(std::string& Tag);
    std::int32_t Pop();
    // The entry Depth places below the top, left where it is; beyond the
    // bottom like Pop from the empty stack.
    std::int32_t Peek(std::size_t Depth, std::string& Tag);

    const std::vector<TStackEntry>& Items() const { return Entries; }
    std::size_t Count() const { return Entries.size(); }
    // Drops Count entries from the top; the caller has checked that they exist.
    void Drop(std::size_t Count);

private:
    IUserDialogs& Dialogs;
    std::vector<TStackEntry> Entries;
};

// CS, DS, ES, SS, FS, GS: only pushed and popped.
struct TSegmentRegisters {
    std::uint16_t CS = 0, DS = 0, ES = 0, SS = 0, FS = 0, GS = 0;
};

// A program laid out as the linker lays it out, at the addresses the
// executable would have: code, initialised data and the reserved part.
struct TProgramImage {
    static constexpr std::uint32_t ImageBase = 0x400000;

    std::uint32_t CodeAddress = 0; // absolute addresses
    std::uint32_t DataAddress = 0;
    std::uint32_t ReservedAddress = 0;
    dByteArray CodeBytes;
    dByteArray DataBytes;
    std::uint32_t ReservedSize = 0;
    // Data symbol name -> absolute address in decimal (imported functions are not here).
    TTree Symbols;
};

// Builds the images from an assembly result's trees with the linker's image
// builders (only the trees' cursors move).
TProgramImage BuildProgramImage(TTree& CodeTree, TTree& DataTree);

// One statement of a code tree, as Execute takes it.
struct TCodeStatement {
    int Line = 0;             // source line, counted from 0
    dByteArray Code;          // empty for entry 0, which marks the code section
    std::string Symbol;       // the "a" child, or empty
    std::int32_t Target = -1; // the "z" child, or -1
};
TCodeStatement StatementAt(TTree& CodeTree, int Index);

class TDebugger {
public:
    // ESP of the empty stack; every entry lowers it by 4.
    static constexpr std::uint32_t StackBase = 0x00130000;

    // All registers 0, Flags 0x200, empty stack, no program.
    explicit TDebugger(IUserDialogs& Dialogs);

    // Maps the images into the machine's address space; EBP := the code
    // address, ESP := the stack's, ESI = EDI = 0, Flags 0x202.
    void Load(TProgramImage Image);
    // BuildProgramImage, then Load.
    void LoadProgram(TTree& CodeTree, TTree& DataTree);

    // Carries out one statement (Index its index in the code tree, Code its
    // bytes without a symbol's address, Symbol and Target its "a" and "z"
    // children) and returns the index of the next one; -1 when the program
    // ended with ExitProcess. Faults of the program are shown as messages.
    std::int32_t Execute(std::int32_t Index, const dByteArray& Code, const std::string& Symbol,
                         std::int32_t Target, std::uint8_t Start = 0);

    // ESP follows the stack's depth: Execute sets it, whatever was written to it.
    TRegisters Registers{};
    TSegmentRegisters Segments;
    std::uint32_t Flags = Flag::IF;
    TStack Stack;

    // The argument of ExitProcess once the program has called it.
    std::optional<std::uint32_t> ExitCode() const { return FExitCode; }
    const TTree& Symbols() const { return Image.Symbols; }
    // A data symbol's address; a name the table lacks counts as address 0
    // behind the image base, as in the linked program.
    std::uint32_t SymbolValue(const std::string& Name) const;
    std::uint32_t CodeAddress() const { return Image.CodeAddress; }
    // The program's memory, or nothing where it is not mapped.
    std::optional<dByteArray> ReadMemory(std::uint32_t Address, std::uint32_t Size) const;
    bool WriteMemory(std::uint32_t Address, const dByteArray& Bytes);
    // ESP as the tagged stack's depth gives it.
    std::uint32_t StackPointer() const;

private:
    friend class TStatementRun;
    void SimulateApiCall(const std::string& Name, std::int32_t& Result);
    std::unique_ptr<TFileTree> ReadApiDescription(const std::string& Name);
    std::string ShowParameter(const std::string& Type, std::uint32_t Value, const std::string& Tag) const;
    void AskForReturnValue();
    void ExitProcess(std::int32_t& Result);

    IUserDialogs& FDialogs;
    std::unique_ptr<TNativeExecutor> Native;
    TProgramImage Image;
    std::optional<std::uint32_t> FExitCode;
};
