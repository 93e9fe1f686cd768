// The PE linker: writes a Win32 GUI executable (PE32, Intel 386) from the
// code, data and import trees of an assembly result. The file is laid out
// twice with the same code: a layout pass that only measures and a writing
// pass that appends every byte in file order, so nothing is ever written at
// an earlier offset although headers hold addresses of what follows them.
#pragma once

#include "linker/Images.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// Field offsets of the published PE/COFF format, counted from the PE signature.
namespace PEField {
constexpr std::size_t NumberOfSections = 6;
constexpr std::size_t SizeOfCode = 28;
constexpr std::size_t SizeOfInitializedData = 32;
constexpr std::size_t SizeOfUninitializedData = 36;
constexpr std::size_t AddressOfEntryPoint = 40;
constexpr std::size_t BaseOfCode = 44;
constexpr std::size_t BaseOfData = 48;
constexpr std::size_t ImageBase = 52;
constexpr std::size_t SectionAlignment = 56;
constexpr std::size_t FileAlignment = 60;
constexpr std::size_t SizeOfImage = 80;
constexpr std::size_t SizeOfHeaders = 84;
constexpr std::size_t DataDirectory = 120;
} // namespace PEField

// Indexes into the data directory (IMAGE_DIRECTORY_ENTRY_*).
constexpr std::size_t ImportDirectory = 1;
constexpr std::size_t BaseRelocationDirectory = 5;
constexpr std::size_t ImportAddressTableDirectory = 12;

// Reads and writes little-endian fields of a fixed-size header block.
template <std::size_t Size> class THeaderBlock {
public:
    std::array<std::uint8_t, Size> Bytes{};

    std::uint32_t Get(std::size_t Offset, std::size_t Width = 4) const {
        std::uint32_t Value = 0;
        for (std::size_t i = Width; i-- > 0;)
            Value = Value << 8 | Bytes.at(Offset + i);
        return Value;
    }
    void Set(std::size_t Offset, std::uint32_t Value, std::size_t Width = 4) {
        for (std::size_t i = 0; i < Width; ++i)
            Bytes.at(Offset + i) = static_cast<std::uint8_t>(Value >> (8 * i));
    }
};

// The MS-DOS header and the DOS program behind it ("stub.hex", copied unchanged).
class TDOSEXE {
public:
    THeaderBlock<64> Header;
    dByteArray Stub;

    TDOSEXE();
    // Reads "stub.hex" (an ELinkerException when it cannot be read).
    void LoadStub();
    // Header and stub; e_cblp, e_cp and e_lfanew describe the current stub.
    dByteArray GetBytes();
};

// The PE signature, the COFF file header and the PE32 optional header.
class TPEEXE {
public:
    THeaderBlock<248> Headers;

    TPEEXE();
    dByteArray GetBytes() const { return {Headers.Bytes.begin(), Headers.Bytes.end()}; }
    void SetDirectory(std::size_t Index, std::uint32_t VirtualAddress, std::uint32_t Size);
    std::uint32_t DirectoryAddress(std::size_t Index) const;
    std::uint32_t DirectorySize(std::size_t Index) const;
};

// One section header (IMAGE_SECTION_HEADER).
struct TSectionHeader {
    std::string Name;
    std::uint32_t VirtualSize = 0;
    std::uint32_t VirtualAddress = 0;
    std::uint32_t SizeOfRawData = 0;
    std::uint32_t PointerToRawData = 0;
    std::uint32_t Characteristics = 0;

    // The 40-byte record; the COFF relocation and line-number fields are 0 in an image.
    dByteArray GetBytes() const;
};
using TSectionTable = std::vector<TSectionHeader>;

struct TImportNameEntry {
    std::string Name;
    // RVA of the function's hint/name entry; fills both the lookup and the address table.
    std::uint32_t Thunk = 0;
};

// One DLL of the import section with its IMAGE_IMPORT_DESCRIPTOR.
struct TImportDLLEntry {
    std::string DLLName;
    std::uint32_t OriginalFirstThunk = 0;
    std::uint32_t TimeDateStamp = 0;
    std::uint32_t ForwarderChain = 0;
    std::uint32_t Name = 0;
    std::uint32_t FirstThunk = 0;
    std::vector<TImportNameEntry> Names;
};
using TImports = std::vector<TImportDLLEntry>;

class TPELinker {
public:
    TDOSEXE DOSEXE;
    TPEEXE PEEXE;
    TSectionTable Sections;

    // Writes ExeName.
    void Link(const std::string& ExeName, const TAssembledProgram& Program);

private:
    std::string FExeName;
    std::ofstream OutFile;
    TImports Imports;
    TFixups Fixups;
    dByteArray CodeImage;
    dByteArray DataImage;
    TSymbolAddresses Symbols;
    std::uint32_t ReservedSize = 0;
    std::uint32_t FilePosition = 0;
    // RVA of the current section's start; the next section's once a section ends.
    std::uint32_t CurrentRVA = 0;
    std::uint32_t SectionStartPosition = 0;
    bool Measuring = true;
    // Positions in Sections, -1 for a section the program does not have.
    int CodeSection = -1;
    int DataSection = -1;
    int BssSection = -1;
    int IdataSection = -1;
    int RelocSection = -1;

    void BuildImports(const std::vector<TImportLibrary>& Libraries);
    void LayoutPass(const TAssembledProgram& Program);
    void WritingPass(const TAssembledProgram& Program);
    void ClearLayoutFields();
    void AddSections();
    int AddSection(const std::string& Name, std::uint32_t Characteristics, bool Present);
    void WriteImage();
    void WriteHeaders();
    void WriteContentSection(int Index, const dByteArray& Image);
    void LayOutBss();
    void WriteImportSection();
    void WriteImportDescriptors();
    void WriteLookupTables(bool AddressTable);
    void WriteHintNameTable();
    void WriteRelocationSection();
    void BeginSection(int Index);
    void EndSection(int Index, std::uint32_t Size);
    std::uint32_t PositionRVA() const;
    void WriteBytes(const dByteArray& Bytes);
    void WriteUInt32(std::uint32_t Value);
    void PadTo(std::uint32_t Target);
    void PadToMultipleOf(std::uint32_t Alignment);
    std::uint32_t FileAlignment() const;
    std::uint32_t SectionAlignment() const;
    std::uint32_t ImageBase() const;
    std::uint32_t SectionRVA(int Index) const;
};
