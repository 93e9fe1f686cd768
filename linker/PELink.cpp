#include "linker/PELink.h"

#include "foundation/DataFiles.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <unistd.h>

namespace {

constexpr std::uint32_t ImageBaseAddress = 0x00400000;

// Section characteristics (IMAGE_SCN_*) of the five sections a program may have.
constexpr std::uint32_t CodeCharacteristics = 0x70000020;  // code; shared, execute, read
constexpr std::uint32_t DataCharacteristics = 0xC0000040;  // initialised data; read, write
constexpr std::uint32_t BssCharacteristics = 0xC0000080;   // uninitialised data; read, write
constexpr std::uint32_t RelocCharacteristics = 0x42000040; // initialised data; discardable, read

// A DOS stub only prints a line; anything larger is not a stub.
constexpr std::uintmax_t MaxStubSize = 0x10000;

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
    Headers.Set(PEField::ImageBase, ImageBaseAddress);
    Headers.Set(PEField::SectionAlignment, 0x1000);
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

std::uint32_t TPEEXE::DirectoryAddress(std::size_t Index) const {
    return Headers.Get(PEField::DataDirectory + 8 * Index);
}

std::uint32_t TPEEXE::DirectorySize(std::size_t Index) const {
    return Headers.Get(PEField::DataDirectory + 8 * Index + 4);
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
    BuildImports(Program.Imports);
    DOSEXE.LoadStub();
    LayoutPass(Program);
    WritingPass(Program);
}

void TPELinker::BuildImports(const std::vector<TImportLibrary>& Libraries) {
    Imports.clear();
    for (const TImportLibrary& Library : Libraries) {
        TImportDLLEntry DLL;
        DLL.DLLName = Library.Dll;
        DLL.ForwarderChain = 0xFFFFFFFF;
        for (const std::string& Function : Library.Functions)
            DLL.Names.push_back({Function, 0});
        DLL.Names.push_back({});
        Imports.push_back(DLL);
    }
    Imports.push_back({});
}

// Every reference resolves to 0 here: only the sizes matter. Laying the file
// out enters the imported functions into Symbols for the writing pass.
void TPELinker::LayoutPass(const TAssembledProgram& Program) {
    CodeImage.clear();
    DataImage.clear();
    Fixups.clear();
    Symbols.clear();
    Measuring = true;
    FilePosition = 0;
    CurrentRVA = 0;
    BuildDataImage(Program.Data, Symbols, DataImage, 0, 0, ReservedSize);
    Symbols.clear();
    BuildCodeImage(Program.Code(), Symbols, CodeImage, 0, ImageBase(), Fixups);
    Symbols.clear();
    ClearLayoutFields();
    Fixups.push_back({});
    AddSections();
    WriteImage();
}

void TPELinker::WritingPass(const TAssembledProgram& Program) {
    CodeImage.clear();
    DataImage.clear();
    Fixups.clear();
    Measuring = false;
    FilePosition = 0;
    CurrentRVA = 0;
    PEEXE.Headers.Set(PEField::AddressOfEntryPoint, Sections.front().VirtualAddress);
    // Reserved definitions of size 0 need no .bss; they sit right behind the data.
    const TSectionHeader& Data = Sections.at(DataSection);
    const std::uint32_t ReservedRVA =
        BssSection >= 0 ? SectionRVA(BssSection) : Data.VirtualAddress + Data.VirtualSize;
    BuildDataImage(Program.Data, Symbols, DataImage, Data.VirtualAddress, ReservedRVA, ReservedSize);
    BuildCodeImage(Program.Code(), Symbols, CodeImage, SectionRVA(CodeSection), ImageBase(), Fixups);
    Fixups.push_back({});

    // Written beside the old executable under a name of its own and moved over
    // it only when complete: a full disk leaves the previous program intact.
    // A device or pipe as the target is written into, never replaced.
    const std::optional<std::string> Destination = ReplaceableFile(FExeName);
    const TTemporaryFile Temporary(Destination.value_or(FExeName));
    OutFile.open(Destination ? Temporary.Path : FExeName, std::ios::binary | std::ios::trunc);
    if (!OutFile)
        throw ELinkerException("Die Datei '" + FExeName + "' kann nicht erstellt werden.");
    WriteImage();
    OutFile.close();
    if (!OutFile || (Destination && !Temporary.MoveTo(*Destination)))
        throw ELinkerException("Die Datei '" + FExeName + "' kann nicht geschrieben werden.");
}

void TPELinker::ClearLayoutFields() {
    for (const std::size_t Field :
         {PEField::SizeOfCode, PEField::SizeOfInitializedData, PEField::SizeOfUninitializedData,
          PEField::AddressOfEntryPoint, PEField::BaseOfCode, PEField::BaseOfData, PEField::SizeOfImage,
          PEField::SizeOfHeaders})
        PEEXE.Headers.Set(Field, 0);
    PEEXE.SetDirectory(ImportDirectory, 0, 0);
    PEEXE.SetDirectory(ImportAddressTableDirectory, 0, 0);
    PEEXE.SetDirectory(BaseRelocationDirectory, 0, 0);
}

void TPELinker::AddSections() {
    Sections.clear();
    CodeSection = AddSection(".code", CodeCharacteristics, !CodeImage.empty());
    DataSection = AddSection(".data", DataCharacteristics, !DataImage.empty());
    BssSection = AddSection(".bss", BssCharacteristics, ReservedSize > 0);
    IdataSection = AddSection(".idata", DataCharacteristics, Imports.size() > 1);
    RelocSection = AddSection(".reloc", RelocCharacteristics, Fixups.size() > 1);
    PEEXE.Headers.Set(PEField::NumberOfSections, static_cast<std::uint32_t>(Sections.size()), 2);
}

int TPELinker::AddSection(const std::string& Name, std::uint32_t Characteristics, bool Present) {
    if (!Present)
        return -1;
    TSectionHeader Header;
    Header.Name = Name;
    Header.Characteristics = Characteristics;
    Sections.push_back(Header);
    return static_cast<int>(Sections.size()) - 1;
}

void TPELinker::WriteImage() {
    WriteHeaders();
    if (CodeSection >= 0) {
        WriteContentSection(CodeSection, CodeImage);
        PEEXE.Headers.Set(PEField::SizeOfCode, Sections[CodeSection].VirtualSize);
        PEEXE.Headers.Set(PEField::BaseOfCode, Sections[CodeSection].VirtualAddress);
    }
    if (DataSection >= 0) {
        WriteContentSection(DataSection, DataImage);
        PEEXE.Headers.Set(PEField::SizeOfInitializedData, Sections[DataSection].VirtualSize);
        PEEXE.Headers.Set(PEField::BaseOfData, Sections[DataSection].VirtualAddress);
    }
    if (BssSection >= 0)
        LayOutBss();
    if (IdataSection >= 0)
        WriteImportSection();
    if (RelocSection >= 0)
        WriteRelocationSection();
    PadTo(AlignUp(FilePosition, FileAlignment()));
    PEEXE.Headers.Set(PEField::SizeOfImage, CurrentRVA);
}

void TPELinker::WriteHeaders() {
    WriteBytes(DOSEXE.GetBytes());
    PadTo(AlignUp(FilePosition, 32));
    WriteBytes(PEEXE.GetBytes());
    for (const TSectionHeader& Header : Sections)
        WriteBytes(Header.GetBytes());
    PEEXE.Headers.Set(PEField::SizeOfHeaders, FilePosition);
    CurrentRVA = AlignUp(FilePosition, SectionAlignment());
}

// Starts a section's raw data at the next file-aligned offset and at CurrentRVA.
void TPELinker::BeginSection(int Index) {
    PadTo(AlignUp(FilePosition, FileAlignment()));
    Sections[Index].VirtualAddress = CurrentRVA;
    Sections[Index].PointerToRawData = FilePosition;
    SectionStartPosition = FilePosition;
}

// The RVA of the next byte emitted into the current section.
std::uint32_t TPELinker::PositionRVA() const {
    return CurrentRVA + (FilePosition - SectionStartPosition);
}

void TPELinker::EndSection(int Index, std::uint32_t Size) {
    Sections[Index].VirtualSize = Size;
    Sections[Index].SizeOfRawData = AlignUp(Size, FileAlignment());
    CurrentRVA = AlignUp(CurrentRVA + Size, SectionAlignment());
}

void TPELinker::WriteContentSection(int Index, const dByteArray& Image) {
    BeginSection(Index);
    WriteBytes(Image);
    EndSection(Index, static_cast<std::uint32_t>(Image.size()));
}

void TPELinker::LayOutBss() {
    BeginSection(BssSection);
    Sections[BssSection].PointerToRawData = 0;
    EndSection(BssSection, ReservedSize);
    PEEXE.Headers.Set(PEField::SizeOfUninitializedData, ReservedSize);
    PEEXE.Headers.Set(PEField::BaseOfData, Sections[BssSection].VirtualAddress);
}

// Descriptors, DLL names, lookup tables, address tables and hint/name entries,
// each DLL after DLL. The descriptors and tables are emitted before the names
// they point to; in the writing pass they carry the layout pass's values.
void TPELinker::WriteImportSection() {
    BeginSection(IdataSection);
    WriteImportDescriptors();
    PadToMultipleOf(4);
    for (TImportDLLEntry& DLL : Imports) {
        if (DLL.DLLName.empty())
            continue;
        DLL.Name = PositionRVA();
        WriteBytes(StrToByteArray(DLL.DLLName));
        PadToMultipleOf(4);
    }
    WriteLookupTables(false);
    WriteLookupTables(true);
    PadToMultipleOf(4);
    WriteHintNameTable();
    const std::uint32_t Size = PositionRVA() - CurrentRVA;
    PEEXE.SetDirectory(ImportDirectory, CurrentRVA, Size);
    EndSection(IdataSection, Size);
}

void TPELinker::WriteImportDescriptors() {
    for (const TImportDLLEntry& DLL : Imports) {
        for (const std::uint32_t Field :
             {DLL.OriginalFirstThunk, DLL.TimeDateStamp, DLL.ForwarderChain, DLL.Name, DLL.FirstThunk})
            WriteUInt32(Field);
    }
}

// The import lookup tables or, with AddressTable, the import address tables
// that the loader overwrites with the functions' addresses. Calls go through
// the address table slots, so the layout pass enters them as the functions' symbols.
void TPELinker::WriteLookupTables(bool AddressTable) {
    const std::uint32_t TablesStart = PositionRVA();
    for (TImportDLLEntry& DLL : Imports) {
        if (DLL.DLLName.empty())
            continue;
        (AddressTable ? DLL.FirstThunk : DLL.OriginalFirstThunk) = PositionRVA();
        for (const TImportNameEntry& Function : DLL.Names) {
            if (AddressTable && Measuring && !Function.Name.empty())
                Symbols.try_emplace(Function.Name, PositionRVA());
            WriteUInt32(Function.Thunk);
        }
    }
    if (AddressTable)
        PEEXE.SetDirectory(ImportAddressTableDirectory, TablesStart, PositionRVA() - TablesStart);
}

void TPELinker::WriteHintNameTable() {
    for (TImportDLLEntry& DLL : Imports) {
        for (TImportNameEntry& Function : DLL.Names) {
            if (Function.Name.empty()) {
                Function.Thunk = 0;
                continue;
            }
            Function.Thunk = PositionRVA();
            WriteBytes({0, 0}); // hint: the loader looks the name up
            WriteBytes(StrToByteArray(Function.Name));
            PadToMultipleOf(2);
        }
    }
}

// One block per 4 KiB page with references, then the terminating block. A
// block with an odd number of entries gets a type-0 entry, which loaders skip,
// so that every block is a multiple of 4 bytes long.
void TPELinker::WriteRelocationSection() {
    BeginSection(RelocSection);
    for (const TFixupBlock& Block : Fixups) {
        const bool Odd = Block.Entries.size() % 2 != 0;
        WriteUInt32(Block.PageRVA);
        WriteUInt32(Block.BlockSize + (Odd ? 2 : 0));
        for (const std::uint16_t Entry : Block.Entries)
            WriteBytes({static_cast<std::uint8_t>(Entry), static_cast<std::uint8_t>(Entry >> 8)});
        if (Odd)
            WriteBytes({0, 0});
    }
    const std::uint32_t Size = PositionRVA() - CurrentRVA;
    PEEXE.SetDirectory(BaseRelocationDirectory, CurrentRVA, Size);
    EndSection(RelocSection, Size);
}

void TPELinker::WriteBytes(const dByteArray& Bytes) {
    const std::uint32_t Count = static_cast<std::uint32_t>(Bytes.size());
    FilePosition += Count;
    if (Measuring)
        return;
    OutFile.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Count));
    if (!OutFile)
        throw ELinkerException("Die Datei '" + FExeName + "' kann nicht geschrieben werden.");
    const std::streamoff Actual = OutFile.tellp();
    if (Actual != static_cast<std::streamoff>(FilePosition))
        throw ELinkerException("Die Position in der Datei '" + FExeName + "' (" + std::to_string(Actual) +
                               ") weicht von der berechneten (" + std::to_string(FilePosition) + ") ab.");
}

void TPELinker::WriteUInt32(std::uint32_t Value) {
    WriteBytes(LittleEndian32(Value));
}

void TPELinker::PadTo(std::uint32_t Target) {
    if (FilePosition < Target)
        WriteBytes(dByteArray(Target - FilePosition, 0));
}

void TPELinker::PadToMultipleOf(std::uint32_t Alignment) {
    PadTo(AlignUp(FilePosition, Alignment));
}

std::uint32_t TPELinker::FileAlignment() const {
    return PEEXE.Headers.Get(PEField::FileAlignment);
}

std::uint32_t TPELinker::SectionAlignment() const {
    return PEEXE.Headers.Get(PEField::SectionAlignment);
}

std::uint32_t TPELinker::ImageBase() const {
    return PEEXE.Headers.Get(PEField::ImageBase);
}

std::uint32_t TPELinker::SectionRVA(int Index) const {
    return Index >= 0 ? Sections[Index].VirtualAddress : 0;
}
