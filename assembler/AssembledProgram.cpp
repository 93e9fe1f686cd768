/*
 * Keeps the assembled program: code entries, symbol table, data, imports and errors, and renders
 * each as tree text. AddCode gives each entry the sum of the sizes before it as its position, so
 * StatementIndexAt can binary-search by position. An entry may carry a four-byte address field
 * that WithAddress fills. When that field ends the entry and has no addend, the code tree leaves
 * it out and names the symbol instead. Each tree joins its entries with ';'.
 */
#include "assembler/AssemblyResult.h"

#include <algorithm>

dByteArray TCodeEntry::WithAddress(std::uint32_t Value) const {
    dByteArray Result = Bytes;
    // The field is written only when all four bytes lie inside the entry; otherwise the bytes come
    // back unchanged.
    if (Address && Address->Offset + 4 <= Result.size()) {
        // The unsigned sum wraps modulo 2^32 and is stored low byte first.
        const std::uint32_t Written = Value + static_cast<std::uint32_t>(Address->Addend);
        for (int Byte = 0; Byte < 4; ++Byte) {
            Result[Address->Offset + Byte] = static_cast<std::uint8_t>(Written >> (8 * Byte));
        }
    }
    return Result;
}

bool TCodeEntry::AddressBehind() const {
    // Only then can the code tree drop the field and name just the symbol, since nothing but the
    // address itself is lost.
    return Address && Address->Offset + 4 == Bytes.size() && Address->Addend == 0;
}

dByteArray TCodeEntry::WithoutAddressField() const {
    dByteArray Result = Bytes;
    if (AddressBehind()) {
        const auto Field = Result.begin() + Address->Offset;
        Result.erase(Field, Field + 4);
    }
    return Result;
}

// ---- TSymbolTable ----

bool TSymbolTable::Add(TSymbol Symbol) {
    // try_emplace leaves an existing name untouched, so the first symbol of a name keeps its index
    // and a duplicate is neither stored nor reported by anything but false.
    const auto [Where, Added] = Index.try_emplace(Symbol.Name, Symbols.size());
    if (Added) {
        Symbols.push_back(std::move(Symbol));
    }
    return Added;
}

std::optional<std::size_t> TSymbolTable::IndexOf(std::string_view Name) const {
    const auto Found = Index.find(Name);
    return Found == Index.end() ? std::nullopt : std::optional<std::size_t>(Found->second);
}

const TSymbol* TSymbolTable::Find(std::string_view Name) const {
    const std::optional<std::size_t> Found = IndexOf(Name);
    return Found ? &Symbols[*Found] : nullptr;
}

TSymbol* TSymbolTable::Find(std::string_view Name) {
    const std::optional<std::size_t> Found = IndexOf(Name);
    return Found ? &Symbols[*Found] : nullptr;
}

void TSymbolTable::Clear() {
    // Both are cleared together so that no index points past Symbols.
    Symbols.clear();
    Index.clear();
}

// ---- TAssembledProgram ----

void TAssembledProgram::AddCode(TCodeEntry Entry) {
    // Entries of sizes 2, 5, 0 and 3 get positions 0, 2, 7 and 7.
    Entry.Position = CodeEnd;
    CodeEnd += Entry.Size();
    CodeEntries.push_back(std::move(Entry));
}

// A statement without bytes shares its position with the next one, which the
// address names: the last entry at Position.
std::optional<std::size_t> TAssembledProgram::StatementIndexAt(std::uint32_t Position) const {
    // upper_bound relies on the ascending positions AddCode gives. With positions 0, 2, 7, 7 and
    // Position 7, Behind is the end, and the entry before it is index 3.
    const auto Behind = std::upper_bound(CodeEntries.begin(), CodeEntries.end(), Position,
                                         [](std::uint32_t Wanted, const TCodeEntry& Entry) {
                                             return Wanted < Entry.Position;
                                         });
    // A position inside an entry, or before the first one, starts no statement.
    if (Behind == CodeEntries.begin() || std::prev(Behind)->Position != Position) {
        return std::nullopt;
    }
    return StatementIndex(static_cast<std::size_t>(std::prev(Behind) - CodeEntries.begin()));
}

namespace {

// Entries joined as the trees store them: "a;b;c".
void AppendEntry(std::string& Text, const std::string& Entry) {
    if (!Text.empty()) {
        Text += ';';
    }
    Text += Entry;
}

std::string ReferenceText(const TCodeEntry& Entry) {
    if (Entry.Address) {
        // The offset is given only when the field stays among the hex bytes.
        return "[a:" + Entry.Address->Symbol +
               (Entry.AddressBehind() ? "" : ";p:" + std::to_string(Entry.Address->Offset)) + "]";
    }
    if (Entry.Jump) {
        // The simulator of the trees continued behind the entry the index names.
        return "[z:" + std::to_string(Entry.Jump->Statement - 1) + "]";
    }
    return "";
}

} // namespace

std::string TAssembledProgram::CodeTreeText() const {
    // The tree starts with the code section's line, then one "line:hex[reference]" entry per code
    // entry.
    std::string Text = std::to_string(CodeSectionLine);
    for (const TCodeEntry& Entry : CodeEntries) {
        AppendEntry(Text, std::to_string(Entry.Line) + ":" + BytesToHex(Entry.WithoutAddressField()) +
                              ReferenceText(Entry));
    }
    return Text;
}

std::string TAssembledProgram::DataTreeText() const {
    std::string Text;
    for (const TDataItem& Item : Data) {
        // "_" stands for an item without a name.
        const std::string Name = Item.Name.empty() ? "_" : Item.Name;
        const std::string Repeat = Item.Repeat != 1 ? "[" + std::to_string(Item.Repeat) + "]" : "";
        if (Item.Reserved) {
            AppendEntry(Text, Name + "[" + std::to_string(Item.ReservedSize) + "]");
        } else {
            // An item of size 0 shows as "name:" with no bytes and no repeat count.
            AppendEntry(Text, Name + ":" + (Item.Size() == 0 ? "" : BytesToHex(Item.Bytes) + Repeat));
        }
    }
    return Text;
}

std::string TAssembledProgram::ImportTreeText() const {
    std::string Text;
    for (const TImportLibrary& Library : Imports) {
        std::string Functions;
        for (const std::string& Function : Library.Functions) {
            AppendEntry(Functions, Function);
        }
        // Each library becomes "dll[f1;f2]", its functions joined like the entries.
        AppendEntry(Text, Library.Dll + "[" + Functions + "]");
    }
    return Text;
}

// A message may quote source text; brackets in it would turn into child lists
// of the error tree and cut the message short, so the tree shows them as parentheses.
std::string TAssembledProgram::ErrorTreeText() const {
    std::string Text;
    for (const TDiagnostic& Error : Errors) {
        std::string Message = Error.Message;
        std::replace(Message.begin(), Message.end(), '[', '(');
        std::replace(Message.begin(), Message.end(), ']', ')');
        AppendEntry(Text, std::to_string(Error.Line) + ":" + Message);
    }
    return Text;
}
