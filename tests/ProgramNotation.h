// Test programs written the short way the code, data and import trees show
// them ("0;1:A1[a:x];2:EB00[z:1]", "x:01;buf[4]", "KERNEL32.DLL[ExitProcess]"),
// turned into the assembled program that the linker and the simulator read.
// A code entry's "a" child becomes an address field behind its bytes, its
// "z:n" child a jump to statement n + 1, as the assembler renders them.
#pragma once

#include "assembler/AssemblyResult.h"

#include <string>
#include <utility>
#include <vector>

namespace ProgramNotation {

// The entries of a list at its outermost level; brackets keep theirs together.
inline std::vector<std::string> Entries(const std::string& Text) {
    std::vector<std::string> Result;
    std::string Entry;
    int Depth = 0;
    for (const char Character : Text) {
        Depth += Character == '[' ? 1 : Character == ']' ? -1 : 0;
        if (Character == ';' && Depth == 0) {
            Result.push_back(Entry);
            Entry.clear();
        } else {
            Entry += Character;
        }
    }
    if (!Entry.empty())
        Result.push_back(Entry);
    return Result;
}

// "head[children]" -> head and the children's text ("" without a list).
inline std::pair<std::string, std::string> SplitChildren(const std::string& Entry) {
    const std::size_t Open = Entry.find('[');
    if (Open == std::string::npos)
        return {Entry, ""};
    return {Entry.substr(0, Open), Entry.substr(Open + 1, Entry.size() - Open - 2)};
}

inline std::pair<std::string, std::string> SplitPair(const std::string& Entry) {
    const std::size_t Colon = Entry.find(':');
    if (Colon == std::string::npos)
        return {Entry, ""};
    return {Entry.substr(0, Colon), Entry.substr(Colon + 1)};
}

inline TCodeEntry CodeEntry(const std::string& Entry) {
    const auto [Head, Children] = SplitChildren(Entry);
    const auto [Line, Hex] = SplitPair(Head);
    TCodeEntry Code;
    Code.Line = std::stoi(Line);
    Code.Bytes = HexToBytes(Hex);
    for (const std::string& Child : Entries(Children)) {
        const auto [Key, Value] = SplitPair(Child);
        if (Key == "a") {
            Code.Address = TAddressField{Value, Code.Size(), 0};
            Code.Bytes.resize(Code.Bytes.size() + 4, 0);
        } else if (Key == "z") {
            Code.Jump = TJumpTarget{-1, std::stoi(Value) + 1, false};
        }
    }
    return Code;
}

// "name[size]" is reserved, "name:hex[n]" the bytes n times.
inline TDataItem DataItem(const std::string& Entry) {
    const auto [Head, Count] = SplitChildren(Entry);
    const auto [Name, Hex] = SplitPair(Head);
    TDataItem Item;
    Item.Name = Name == "_" ? "" : Name;
    Item.Reserved = !Count.empty() && Head.find(':') == std::string::npos;
    Item.Bytes = HexToBytes(Hex);
    if (Item.Reserved)
        Item.ReservedSize = static_cast<std::uint32_t>(std::stoul(Count));
    else if (!Count.empty())
        Item.Repeat = static_cast<std::uint32_t>(std::stoul(Count));
    return Item;
}

} // namespace ProgramNotation

inline TAssembledProgram ProgramOf(const std::string& Code, const std::string& Data = "",
                                   const std::string& Imports = "") {
    using namespace ProgramNotation;
    TAssembledProgram Program;
    const std::vector<std::string> CodeEntries = Entries(Code);
    for (std::size_t Index = 0; Index < CodeEntries.size(); ++Index) {
        if (Index == 0)
            Program.CodeSectionLine = std::stoi(CodeEntries[0]);
        else
            Program.AddCode(CodeEntry(CodeEntries[Index]));
    }
    for (const std::string& Entry : Entries(Data))
        Program.Data.push_back(DataItem(Entry));
    for (const std::string& Entry : Entries(Imports)) {
        const auto [Dll, Functions] = SplitChildren(Entry);
        Program.Imports.push_back({Dll, Entries(Functions)});
    }
    return Program;
}
