// The PE linker: writes a Win32 GUI executable (PE32, Intel 386) from an
// assembled program. The image is laid out once (ImageLayout.h); the writer
// only places the sections' raw data in the file, fills the headers in from
// the layout and appends every byte in file order.
#pragma once

#include "linker/ImageLayout.h"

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

class TPELinker {
public:
    TDOSEXE DOSEXE;
    TPEEXE PEEXE;
    TSectionTable Sections;

    // Lays the image of Program out and writes it to ExeName.
    void Link(const std::string& ExeName, const TAssembledProgram& Program);

private:
    std::string FExeName;
    std::ofstream OutFile;
    std::uint32_t FilePosition = 0;
    // The contents of each entry of Sections, none for .bss.
    std::vector<const dByteArray*> SectionBytes;

    void AddSections(const TImageLayout& Layout);
    void AddSection(const std::string& Name, std::uint32_t Characteristics, const TImageSection& Section,
                    bool HasRawData = true);
    std::uint32_t HeadersSize() const;
    void PlaceRawData();
    void FillHeaders(const TImageLayout& Layout);
    void WriteFile();
    void WriteBytes(const dByteArray& Bytes);
    void PadTo(std::uint32_t Target);
    std::uint32_t FileAlignment() const;
};
