#include "linker/PELink.h"

#include "foundation/DataFiles.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <unistd.h>

namespace {

// Section characteristics (IMAGE_SCN_*) of the five sections a program may have.
constexpr std::uint32_t CodeCharacteristics = 0x70000020;  // code; shared, execute, read
constexpr std::uint32_t DataCharacteristics = 0xC0000040;  // initialised data; read, write
constexpr std::uint32_t BssCharacteristics = 0xC0000080;   // uninitialised data; read, write
constexpr std::uint32_t RelocCharacteristics = 0x42000040; // initialised data; discardable, read

// A DOS stub only prints a line; anything larger is not a stub. The headers
// must fit in the page in front of the first section, where the image layout puts them.
constexpr std::uintmax_t MaxStubSize = 0x0C00;
constexpr std::uint32_t SectionHeaderSize = 40;

// Offsets in the MS-DOS header.
namespace DOSField {
constexpr std::size_t e_cblp = 2;
constexpr std::size_t e_cp = 4;
constexpr std::size_t e_cparhdr = 8;
constexpr std::size_t e_minalloc = 10;
constexpr std::size_t e_maxalloc = 12;
constexpr std::size_t e_lfarlc = 24;
constexpr std::size_t e_lfanew = 60;
} // namespace DOSField

// The regular file that Name stands for (through a link), or Name itself when
// nothing is there yet; nothing for a device, pipe or folder.
std::optional<std::string> ReplaceableFile(const std::string& Name) {
    std::error_code Error;
    const std::filesystem::file_status Status = std::filesystem::status(Name, Error);
    if (!std::filesystem::exists(Status))
        return Name;
    if (!std::filesystem::is_regular_file(Status))
        return std::nullopt;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(Name, Error))
               ? std::filesystem::canonical(Name, Error).string()
               : Name;
}

// A file beside Target that is removed unless it was moved over Target.
class TTemporaryFile {
public:
    explicit TTemporaryFile(const std::string& Target)
        : Path(Target + ".tmp" + std::to_string(getpid())) {}
    ~TTemporaryFile() {
        std::error_code Ignored;
        std::filesystem::remove(Path, Ignored);
    }
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    bool MoveTo(const std::string& Target) const {
        std::error_code Error;
        std::filesystem::rename(Path, Target, Error);
        return !Error;
    }

    const std::string Path;
};

} // namespace

TDOSEXE::TDOSEXE() {
    Header.Bytes[0] = 'M';
    Header.Bytes[1] = 'Z';
    Header.Set(DOSField::e_cparhdr, 4, 2);
    Header.Set(DOSField::e_minalloc, 0x000F, 2);
    Header.Set(DOSField::e_maxalloc, 0xFFFF, 2);
    Header.Set(DOSField::e_lfarlc, 0x0040, 2);
}

void TDOSEXE::LoadStub() {
    const std::string Path = RequireDataFile("stub.hex", "DOS-Stub");
    std::error_code Error;
    const std::uintmax_t Size = std::filesystem::file_size(Path, Error);
    std::ifstream File(Path, std::ios::binary);
    if (Error || !File)
        throw ELinkerException("Die Datei 'stub.hex' kann nicht gelesen werden.");
    if (Size > MaxStubSize)
        throw ELinkerException("Die Datei 'stub.hex' ist zu groß.");
    Stub.resize(Size);
    File.read(reinterpret_cast<char*>(Stub.data()), static_cast<std::streamsize>(Size));
    if (static_cast<std::uintmax_t>(File.gcount()) != Size)
        throw ELinkerException("Die Datei 'stub.hex' kann nicht gelesen werden.");
}

dByteArray TDOSEXE::GetBytes() {
    const std::uint32_t Length = static_cast<std::uint32_t>(Header.Bytes.size() + Stub.size());
    Header.Set(DOSField::e_cblp, Length % 512, 2);
    Header.Set(DOSField::e_cp, (Length - 1) / 512 + 1, 2);
    Header.Set(DOSField::e_lfanew, AlignUp(Length, 32));
    dByteArray Bytes(Header.Bytes.begin(), Header.Bytes.end());
    Bytes.insert(Bytes.end(), Stub.begin(), Stub.end());
    return Bytes;
}

TPEEXE::TPEEXE() {
    Headers.Set(0, 0x00004550); // "PE" 0 0
    Headers.Set(4, 0x014C, 2);  // Machine: Intel 386
    Headers.Set(20, 0x00E0, 2); // SizeOfOptionalHeader
    Headers.Set(22, 0x0102, 2); // Characteristics: executable image, 32-bit machine
    Headers.Set(24, 0x010B, 2); // Magic: PE32
    Headers.Set(27, 99, 1);     // MinorLinkerVersion
    Headers.Set(PEField::ImageBase, TImageLayout::ImageBase);
    Headers.Set(PEField::SectionAlignment, TImageLayout::SectionAlignment);
    Headers.Set(PEField::FileAlignment, 0x200);
    Headers.Set(64, 4, 2);        // MajorOperatingSystemVersion
    Headers.Set(72, 4, 2);        // MajorSubsystemVersion
    Headers.Set(92, 2, 2);        // Subsystem: Windows GUI
    Headers.Set(96, 0x00100000);  // SizeOfStackReserve
    Headers.Set(100, 0x1000);     // SizeOfStackCommit
    Headers.Set(104, 0x00100000); // SizeOfHeapReserve
    Headers.Set(108, 0x1000);     // SizeOfHeapCommit
    Headers.Set(116, 16);         // NumberOfRvaAndSizes
}

void TPEEXE::SetDirectory(std::size_t Index, std::uint32_t VirtualAddress, std::uint32_t Size) {
    Headers.Set(PEField::DataDirectory + 8 * Index, VirtualAddress);
    Headers.Set(PEField::DataDirectory + 8 * Index + 4, Size);
}

dByteArray TSectionHeader::GetBytes() const {
    THeaderBlock<40> Record;
    std::copy_n(Name.begin(), std::min<std::size_t>(Name.size(), 8), Record.Bytes.begin());
    Record.Set(8, VirtualSize);
    Record.Set(12, VirtualAddress);
    Record.Set(16, SizeOfRawData);
    Record.Set(20, PointerToRawData);
    Record.Set(36, Characteristics);
    return {Record.Bytes.begin(), Record.Bytes.end()};
}

void TPELinker::Link(const std::string& ExeName, const TAssembledProgram& Program) {
    FExeName = ExeName;
    DOSEXE.LoadStub();
    const TImageLayout Layout = LayOutImage(Program);
    AddSections(Layout);
    PlaceRawData();
    FillHeaders(Layout);

    // Written beside the old executable under a name of its own and moved over
    // it only when complete: a full disk leaves the previous program intact.
    // A device or pipe as the target is written into, never replaced.
    const std::optional<std::string> Destination = ReplaceableFile(FExeName);
    const TTemporaryFile Temporary(Destination.value_or(FExeName));
    OutFile.open(Destination ? Temporary.Path : FExeName, std::ios::binary | std::ios::trunc);
    if (!OutFile)
        throw ELinkerException("Die Datei '" + FExeName + "' kann nicht erstellt werden.");
    WriteFile();
    OutFile.close();
    if (!OutFile || (Destination && !Temporary.MoveTo(*Destination)))
        throw ELinkerException("Die Datei '" + FExeName + "' kann nicht geschrieben werden.");
}

void TPELinker::AddSections(const TImageLayout& Layout) {
    Sections.clear();
    SectionBytes.clear();
    AddSection(".code", CodeCharacteristics, Layout.Code);
    AddSection(".data", DataCharacteristics, Layout.Data);
    AddSection(".bss", BssCharacteristics, Layout.Reserved, false);
    AddSection(".idata", DataCharacteristics, Layout.Imports);
    AddSection(".reloc", RelocCharacteristics, Layout.Relocations);
    PEEXE.Headers.Set(PEField::NumberOfSections, static_cast<std::uint32_t>(Sections.size()), 2);
}

void TPELinker::AddSection(const std::string& Name, std::uint32_t Characteristics, const TImageSection& Section,
                           bool HasRawData) {
    if (!Section.Present)
        return;
    TSectionHeader Header;
    Header.Name = Name;
    Header.Characteristics = Characteristics;
    Header.VirtualAddress = Section.RVA;
    Header.VirtualSize = Section.VirtualSize;
    Header.SizeOfRawData = AlignUp(Section.VirtualSize, FileAlignment());
    Sections.push_back(Header);
    SectionBytes.push_back(HasRawData ? &Section.Bytes : nullptr);
}

// The DOS header and stub, the PE headers and the section table.
std::uint32_t TPELinker::HeadersSize() const {
    const std::uint32_t DOSSize = static_cast<std::uint32_t>(DOSEXE.Header.Bytes.size() + DOSEXE.Stub.size());
    return AlignUp(DOSSize, 32) + static_cast<std::uint32_t>(PEEXE.Headers.Bytes.size()) +
           static_cast<std::uint32_t>(Sections.size()) * SectionHeaderSize;
}

// Each section's raw data starts at the next file-aligned offset behind the one before.
void TPELinker::PlaceRawData() {
    std::uint32_t Position = HeadersSize();
    for (std::size_t Index = 0; Index < Sections.size(); ++Index) {
        if (!SectionBytes[Index])
            continue;
        Position = AlignUp(Position, FileAlignment());
        Sections[Index].PointerToRawData = Position;
        Position += static_cast<std::uint32_t>(SectionBytes[Index]->size());
    }
}

void TPELinker::FillHeaders(const TImageLayout& Layout) {
    THeaderBlock<248>& Headers = PEEXE.Headers;
    Headers.Set(PEField::SizeOfCode, Layout.Code.VirtualSize);
    Headers.Set(PEField::BaseOfCode, Layout.Code.Present ? Layout.Code.RVA : 0);
    Headers.Set(PEField::SizeOfInitializedData, Layout.Data.VirtualSize);
    // The loader only reads BaseOfData as a hint; it names the last data section.
    Headers.Set(PEField::BaseOfData, Layout.Reserved.Present ? Layout.Reserved.RVA : Layout.Data.RVA);
    Headers.Set(PEField::SizeOfUninitializedData, Layout.Reserved.Present ? Layout.Reserved.VirtualSize : 0);
    Headers.Set(PEField::AddressOfEntryPoint, Layout.EntryPointRVA);
    Headers.Set(PEField::SizeOfImage, Layout.SizeOfImage);
    Headers.Set(PEField::SizeOfHeaders, HeadersSize());
    PEEXE.SetDirectory(ImportDirectory, Layout.ImportDirectory.RVA, Layout.ImportDirectory.Size);
    PEEXE.SetDirectory(ImportAddressTableDirectory, Layout.ImportAddressTable.RVA, Layout.ImportAddressTable.Size);
    PEEXE.SetDirectory(BaseRelocationDirectory, Layout.BaseRelocationTable.RVA, Layout.BaseRelocationTable.Size);
}

void TPELinker::WriteFile() {
    FilePosition = 0;
    WriteBytes(DOSEXE.GetBytes());
    PadTo(AlignUp(FilePosition, 32));
    WriteBytes(PEEXE.GetBytes());
    for (const TSectionHeader& Header : Sections)
        WriteBytes(Header.GetBytes());
    for (std::size_t Index = 0; Index < Sections.size(); ++Index) {
        if (!SectionBytes[Index])
            continue;
        PadTo(Sections[Index].PointerToRawData);
        WriteBytes(*SectionBytes[Index]);
    }
    PadTo(AlignUp(FilePosition, FileAlignment()));
}

void TPELinker::WriteBytes(const dByteArray& Bytes) {
    const std::uint32_t Count = static_cast<std::uint32_t>(Bytes.size());
    FilePosition += Count;
    OutFile.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Count));
    if (!OutFile)
        throw ELinkerException("Die Datei '" + FExeName + "' kann nicht geschrieben werden.");
    const std::streamoff Actual = OutFile.tellp();
    if (Actual != static_cast<std::streamoff>(FilePosition))
        throw ELinkerException("Die Position in der Datei '" + FExeName + "' (" + std::to_string(Actual) +
                               ") weicht von der berechneten (" + std::to_string(FilePosition) + ") ab.");
}

void TPELinker::PadTo(std::uint32_t Target) {
    if (FilePosition < Target)
        WriteBytes(dByteArray(Target - FilePosition, 0));
}

std::uint32_t TPELinker::FileAlignment() const {
    return PEEXE.Headers.Get(PEField::FileAlignment);
}
