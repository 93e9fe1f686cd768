// The typed program of an assembly result against what people see of it: the
// trees read back entry by entry, the last symbol table of the log, and the
// program's own arithmetic (positions, jump displacements, symbol kinds).
// Shared by the fuzz driver and the assembler tests.
#pragma once

#include "assembler/AssemblyResult.h"

#include <algorithm>
#include <string>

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
        const TSymbol* Label = Program.Symbols.Find(Entry.Jump->Label);
        if (!Label || Label->Kind != TSymbolKind::Label || Label->Statement != Entry.Jump->Statement)
            return Where + ": jump to '" + Entry.Jump->Label + "'";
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
    if (Program.DataTreeText() != Result.DataTree.GetContents() ||
        Program.ImportTreeText() != Result.ImportTree.GetContents() ||
        Program.ErrorTreeText() != Result.ErrorTree.GetContents())
        return "data, import or error tree differs from its rendering";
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

} // namespace AssemblyAgreement

// The first disagreement between the typed program and the trees and log of
// the result, or "" when they agree.
inline std::string TypedResultDisagreement(const TAssemblyResult& Result) {
    using namespace AssemblyAgreement;
    for (const std::string& Found : {CodeDisagreement(Result.Program, Result.CodeTree),
                                     LayoutDisagreement(Result.Program), DataAndImportDisagreement(Result),
                                     SymbolDisagreement(Result)})
        if (!Found.empty())
            return Found;
    return "";
}
