#include "linker/ImageLayout.h"

namespace {

constexpr std::uint32_t ImportDescriptorSize = 20; // IMAGE_IMPORT_DESCRIPTOR
constexpr std::uint32_t ThunkSize = 4;
constexpr std::uint32_t HintSize = 2;

void AppendUInt32(dByteArray& Bytes, std::uint32_t Value) {
    const dByteArray Field = LittleEndian32(Value);
    Bytes.insert(Bytes.end(), Field.begin(), Field.end());
}

void PadToMultipleOf(dByteArray& Bytes, std::uint32_t Alignment) {
    Bytes.resize(AlignUp(static_cast<std::uint32_t>(Bytes.size()), Alignment), 0);
}

// Places Section behind the section that ended at Next and moves Next behind it.
void Place(TImageSection& Section, std::uint32_t Size, std::uint32_t& Next) {
    Section.Present = Size > 0;
    Section.RVA = Next;
    Section.VirtualSize = Size;
    if (Section.Present)
        Next = AlignUp(Next + Size, TImageLayout::SectionAlignment);
}

// Where each part of .idata begins, counted from the section's start: the
// descriptors with a null one behind them, the DLL names, the lookup tables,
// the address tables and the hint/name entries.
struct TImportOffsets {
    std::vector<std::uint32_t> Names;
    std::vector<std::uint32_t> LookupTables;
    std::vector<std::uint32_t> AddressTables;
    std::vector<std::vector<std::uint32_t>> HintNames;
    std::uint32_t AddressTablesStart = 0;
    std::uint32_t AddressTablesEnd = 0;
    std::uint32_t End = 0;
};

TImportOffsets ImportOffsetsOf(const std::vector<TImportLibrary>& Libraries) {
    TImportOffsets Offsets;
    std::uint32_t At = static_cast<std::uint32_t>(Libraries.size() + 1) * ImportDescriptorSize;
    for (const TImportLibrary& Library : Libraries) {
        Offsets.Names.push_back(At);
        At = AlignUp(At + static_cast<std::uint32_t>(Library.Dll.size()) + 1, 4);
    }
    const auto Tables = [&](std::vector<std::uint32_t>& Starts) {
        for (const TImportLibrary& Library : Libraries) {
            Starts.push_back(At);
            At += static_cast<std::uint32_t>(Library.Functions.size() + 1) * ThunkSize;
        }
    };
    Tables(Offsets.LookupTables);
    Offsets.AddressTablesStart = At;
    Tables(Offsets.AddressTables);
    Offsets.AddressTablesEnd = At;
    for (const TImportLibrary& Library : Libraries) {
        Offsets.HintNames.emplace_back();
        for (const std::string& Function : Library.Functions) {
            Offsets.HintNames.back().push_back(At);
            At = AlignUp(At + HintSize + static_cast<std::uint32_t>(Function.size()) + 1, 2);
        }
    }
    Offsets.End = At;
    return Offsets;
}

// Each function's hint/name entry fills both its lookup and its address table slot.
void AppendThunks(dByteArray& Bytes, const std::vector<std::uint32_t>& HintNames, std::uint32_t RVA) {
    for (const std::uint32_t HintName : HintNames)
        AppendUInt32(Bytes, RVA + HintName);
    AppendUInt32(Bytes, 0);
}

// The contents of .idata at RVA, as the loader reads them.
dByteArray ImportSectionBytes(const std::vector<TImportLibrary>& Libraries, const TImportOffsets& Offsets,
                              std::uint32_t RVA) {
    dByteArray Bytes;
    constexpr std::uint32_t NoForwarders = 0xFFFFFFFF;
    for (std::size_t Dll = 0; Dll < Libraries.size(); ++Dll)
        for (const std::uint32_t Field : {RVA + Offsets.LookupTables[Dll], 0u, NoForwarders, RVA + Offsets.Names[Dll],
                                          RVA + Offsets.AddressTables[Dll]})
            AppendUInt32(Bytes, Field);
    Bytes.resize(Bytes.size() + ImportDescriptorSize, 0);
    for (const TImportLibrary& Library : Libraries) {
        const dByteArray Name = StrToByteArray(Library.Dll);
        Bytes.insert(Bytes.end(), Name.begin(), Name.end());
        PadToMultipleOf(Bytes, 4);
    }
    for (int Table = 0; Table < 2; ++Table)
        for (const std::vector<std::uint32_t>& HintNames : Offsets.HintNames)
            AppendThunks(Bytes, HintNames, RVA);
    for (const TImportLibrary& Library : Libraries)
        for (const std::string& Function : Library.Functions) {
            Bytes.resize(Bytes.size() + HintSize, 0); // hint 0: the loader looks the name up
            const dByteArray Name = StrToByteArray(Function);
            Bytes.insert(Bytes.end(), Name.begin(), Name.end());
            PadToMultipleOf(Bytes, 2);
        }
    return Bytes;
}

// One block per 4 KiB page with references, then the terminating block. A
// block with an odd number of entries gets a type-0 entry, which loaders skip,
// so that every block is a multiple of 4 bytes long.
dByteArray RelocationSectionBytes(const TFixups& Fixups) {
    dByteArray Bytes;
    for (const TFixupBlock& Block : Fixups) {
        const bool Odd = Block.Entries.size() % 2 != 0;
        AppendUInt32(Bytes, Block.PageRVA);
        AppendUInt32(Bytes, Block.BlockSize + (Odd ? 2 : 0));
        for (const std::uint16_t Entry : Block.Entries) {
            Bytes.push_back(static_cast<std::uint8_t>(Entry));
            Bytes.push_back(static_cast<std::uint8_t>(Entry >> 8));
        }
        if (Odd)
            Bytes.resize(Bytes.size() + 2, 0);
    }
    AppendUInt32(Bytes, 0);
    AppendUInt32(Bytes, 0);
    return Bytes;
}

} // namespace

const TPlacedSymbol* TImageLayout::FindSymbol(std::string_view Name) const {
    const auto Found = SymbolIndex.find(std::string(Name));
    return Found == SymbolIndex.end() ? nullptr : &Symbols[Found->second];
}

// The first definition of a name wins, as in the image builders.
void TImageLayout::AddSymbol(TPlacedSymbol Symbol) {
    if (SymbolIndex.try_emplace(Symbol.Name, Symbols.size()).second)
        Symbols.push_back(std::move(Symbol));
}

TImageLayout LayOutImage(const TAssembledProgram& Program) {
    TImageLayout Layout;
    std::uint32_t Next = TImageLayout::FirstSectionRVA;
    Place(Layout.Code, Program.CodeSize(), Next);

    // The data's size decides where .bss begins, and the reserved items' addresses with it.
    std::uint32_t ReservedSize = 0;
    {
        TSymbolAddresses Scratch;
        BuildDataImage(Program.Data, Scratch, Layout.Data.Bytes, 0, 0, ReservedSize);
    }
    Place(Layout.Data, static_cast<std::uint32_t>(Layout.Data.Bytes.size()), Next);
    const std::uint32_t DataEnd = Layout.Data.RVA + Layout.Data.VirtualSize;
    Place(Layout.Reserved, ReservedSize, Next);
    if (!Layout.Reserved.Present)
        Layout.Reserved.RVA = DataEnd;
    TSymbolAddresses RVAs;
    Layout.Data.Bytes.clear();
    BuildDataImage(Program.Data, RVAs, Layout.Data.Bytes, Layout.Data.RVA, Layout.Reserved.RVA, ReservedSize);

    const TImportOffsets Offsets = ImportOffsetsOf(Program.Imports);
    Place(Layout.Imports, Program.Imports.empty() ? 0 : Offsets.End, Next);
    if (Layout.Imports.Present) {
        const std::uint32_t RVA = Layout.Imports.RVA;
        Layout.Imports.Bytes = ImportSectionBytes(Program.Imports, Offsets, RVA);
        Layout.ImportDirectory = {RVA, Offsets.End};
        Layout.ImportAddressTable = {RVA + Offsets.AddressTablesStart,
                                     Offsets.AddressTablesEnd - Offsets.AddressTablesStart};
        for (std::size_t Dll = 0; Dll < Program.Imports.size(); ++Dll) {
            const TImportLibrary& Library = Program.Imports[Dll];
            for (std::size_t Function = 0; Function < Library.Functions.size(); ++Function) {
                const std::uint32_t Slot =
                    RVA + Offsets.AddressTables[Dll] + static_cast<std::uint32_t>(Function) * ThunkSize;
                Layout.ImportSlots.push_back({Library.Dll, Library.Functions[Function], TImageLayout::ImageBase + Slot});
            }
        }
    }
    // A call names an imported function: its slot wins over a data item of the same name.
    for (const TImportSlot& Slot : Layout.ImportSlots)
        Layout.AddSymbol({Slot.Function, TSymbolKind::Import, Slot.Address});
    for (const TDataItem& Item : Program.Data)
        if (!Item.Name.empty())
            Layout.AddSymbol({Item.Name, TSymbolKind::Data, TImageLayout::ImageBase + RVAs.at(Item.Name)});
    const std::uint32_t CodeAddress = Layout.CodeAddress();
    for (const TSymbol& Symbol : Program.Symbols.InOrder())
        if (Symbol.Kind == TSymbolKind::Label)
            Layout.AddSymbol({Symbol.Name, TSymbolKind::Label, CodeAddress + Symbol.Position});
    // Address fields in code and data resolve against every symbol, labels included (offset @a, dd @a).
    for (const TPlacedSymbol& Symbol : Layout.Symbols)
        RVAs.insert_or_assign(Symbol.Name, Symbol.Address - TImageLayout::ImageBase);

    // The code's fixups come first: the relocation blocks go in page order.
    TFixups Fixups;
    BuildCodeImage(Program.Code(), RVAs, Layout.Code.Bytes, Layout.Code.RVA, TImageLayout::ImageBase, Fixups);
    FillDataAddresses(Program.Data, RVAs, Layout.Data.Bytes, Layout.Data.RVA, TImageLayout::ImageBase, Fixups);
    if (!Fixups.empty())
        Layout.Relocations.Bytes = RelocationSectionBytes(Fixups);
    Place(Layout.Relocations, static_cast<std::uint32_t>(Layout.Relocations.Bytes.size()), Next);
    if (Layout.Relocations.Present)
        Layout.BaseRelocationTable = {Layout.Relocations.RVA, Layout.Relocations.VirtualSize};
    Layout.SizeOfImage = Next;
    Layout.EntryPointRVA = Layout.Code.Present ? Layout.Code.RVA : Layout.Data.RVA;

    Layout.Statements.reserve(Program.StatementCount());
    Layout.Statements.push_back({Program.CodeSectionLine, CodeAddress, 0});
    for (const TCodeEntry& Entry : Program.Code())
        Layout.Statements.push_back({Entry.Line, CodeAddress + Entry.Position, Entry.Size()});
    return Layout;
}
