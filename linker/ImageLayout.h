// The image of a program as the loader maps it, laid out once: every
// section's address, size and contents, every symbol's address, the import
// slots and every statement's address. The PE writer puts it into a file;
// the simulator maps it into its emulator. Neither computes an address again.
#pragma once

#include "linker/Images.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct TImageSection {
    bool Present = false; // whether the image has this section (and a header for it)
    std::uint32_t RVA = 0;
    std::uint32_t VirtualSize = 0;
    dByteArray Bytes; // the contents in the file; none for .bss
};

// A range of the image that a data directory entry points at.
struct TDirectoryRange {
    std::uint32_t RVA = 0;
    std::uint32_t Size = 0;
};

// The import address table entry (IAT slot) of one imported function: the
// loader writes the function's address there, and a call goes through it.
struct TImportSlot {
    std::string Dll;
    std::string Function;
    std::uint32_t Address = 0; // absolute
};

struct TPlacedSymbol {
    std::string Name;
    TSymbolKind Kind = TSymbolKind::Data;
    std::uint32_t Address = 0; // absolute; an import's is its slot's
};

// A statement by statement index (see TAssembledProgram); statement 0, the
// ".CODE" line, lies at the start of the code and has no bytes.
struct TPlacedStatement {
    int Line = 0; // source line, counted from 0
    std::uint32_t Address = 0;
    std::uint32_t Size = 0;
    std::uint32_t End() const { return Address + Size; }
};

class TImageLayout {
public:
    static constexpr std::uint32_t ImageBase = 0x00400000;
    static constexpr std::uint32_t SectionAlignment = 0x1000;
    // The headers take the first page; the sections follow from there.
    static constexpr std::uint32_t FirstSectionRVA = 0x1000;

    TImageSection Code;
    TImageSection Data;     // the signature block, then the initialised items
    TImageSection Reserved; // .bss; without it reserved items of size 0 lie right behind the data
    TImageSection Imports;
    TImageSection Relocations;
    TDirectoryRange ImportDirectory;
    TDirectoryRange ImportAddressTable;
    TDirectoryRange BaseRelocationTable;
    std::uint32_t EntryPointRVA = 0;
    std::uint32_t SizeOfImage = 0;

    std::vector<TImportSlot> ImportSlots; // in the order of the import address tables
    std::vector<TPlacedSymbol> Symbols;   // the imports in slot order, then the data items, then the code labels
    std::vector<TPlacedStatement> Statements;

    static std::uint32_t AddressOf(const TImageSection& Section) { return ImageBase + Section.RVA; }
    std::uint32_t CodeAddress() const { return AddressOf(Code); }
    std::uint32_t CodeEnd() const { return CodeAddress() + Code.VirtualSize; }
    const TPlacedSymbol* FindSymbol(std::string_view Name) const;

private:
    friend TImageLayout LayOutImage(const TAssembledProgram& Program);
    void AddSymbol(TPlacedSymbol Symbol);
    std::unordered_map<std::string, std::size_t> SymbolIndex;
};

// Lays out the image of Program: .code, .data, .bss, .idata and .reloc, each
// where the one before ends, rounded up to the section alignment, and fills
// in every address field. An ELinkerException when the data is too large.
TImageLayout LayOutImage(const TAssembledProgram& Program);
