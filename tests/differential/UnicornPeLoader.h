// A plain loader for the executables the linker writes, so that a test can
// run the .exe itself where wine cannot: it reads the PE headers, maps the
// headers and every section from the file at ImageBase with the protection
// the section's characteristics ask for, maps a stack, and points every
// import address table slot at a stop of its own. Unicorn then runs the
// program from its entry point until it calls ExitProcess. It shares no code
// with the simulator, so that it can check it.
#pragma once

#include <unicorn/unicorn.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace Differential {

// EAX, ECX, EDX, EBX, ESP, EBP, ESI, EDI: the order of the x86 register numbers.
using TRegisterFile = std::array<std::uint32_t, 8>;
inline constexpr const char* RegisterNames[] = {"EAX", "ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI"};

inline std::string Hex(std::uint32_t Value) {
    char Text[16];
    std::snprintf(Text, sizeof Text, "%08Xh", Value);
    return Text;
}

// A file the loader cannot map, or a failed call of Unicorn.
class ELoaderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TLoadedSection {
    std::string Name;
    std::uint32_t Address = 0; // absolute
    std::uint32_t Size = 0;    // VirtualSize
    std::uint32_t Characteristics = 0;
};

// How the program's run ended.
struct TExecutableEnd {
    bool Exited = false; // it called ExitProcess
    std::uint32_t ExitCode = 0;
    // At the call of an import: ESP points at the return address.
    TRegisterFile Registers{};
    std::uint32_t Flags = 0;
    std::string Failure; // why it stopped when it did not exit
};

class TUnicornPeLoader {
public:
    // Sections may be executable, readable, writable (IMAGE_SCN_MEM_*).
    static constexpr std::uint32_t MemExecute = 0x20000000;
    static constexpr std::uint32_t MemRead = 0x40000000;
    static constexpr std::uint32_t MemWrite = 0x80000000;
    // Where the import stops lie: far from the image and the stack, 16 bytes apart.
    static constexpr std::uint32_t StopBase = 0x70000000;
    static constexpr std::uint32_t StopStride = 16;
    static constexpr std::uint32_t StackSize = 0x100000;

    // Maps File; the stack's first push lands just below StackTop.
    TUnicornPeLoader(const std::vector<std::uint8_t>& File, std::uint32_t StackTop) : File(File) {
        Check(uc_open(UC_ARCH_X86, UC_MODE_32, &Engine), "uc_open");
        ReadHeaders();
        Image.assign(SizeOfImage, 0);
        CopyFromFile(0, 0, SizeOfHeaders);
        // A section without a file position is uninitialised data however large its
        // SizeOfRawData: Windows and wine leave it zero.
        for (const TRawSection& Section : RawSections)
            if (Section.PointerToRawData != 0)
                CopyFromFile(Section.VirtualAddress, Section.PointerToRawData,
                             std::min(Section.SizeOfRawData, Section.VirtualSize));
        BindImports();
        MapImage();
        Map(StopBase, AlignUp(static_cast<std::uint32_t>(Imports.size()) * StopStride + 1), UC_PROT_READ | UC_PROT_EXEC,
            std::vector<std::uint8_t>(Imports.size() * StopStride + 1, 0xC3));
        Map(StackTop - StackSize, StackSize, UC_PROT_READ | UC_PROT_WRITE, {});
        Check(uc_hook_add(Engine, &StopHook, UC_HOOK_CODE, reinterpret_cast<void*>(&TUnicornPeLoader::OnStop), this,
                          StopBase, StopBase + static_cast<std::uint64_t>(Imports.size()) * StopStride),
              "uc_hook_add");
        End.Registers[4] = StackTop;
        End.Flags = 0x202;
    }
    ~TUnicornPeLoader() { uc_close(Engine); }
    TUnicornPeLoader(const TUnicornPeLoader&) = delete;
    TUnicornPeLoader& operator=(const TUnicornPeLoader&) = delete;

    // Runs from the entry point until ExitProcess, a fault or MaxInstructions.
    const TExecutableEnd& Run(std::uint64_t MaxInstructions) {
        WriteRegisters();
        const uc_err Error = uc_emu_start(Engine, ImageBase + EntryPoint, 0, 0, MaxInstructions);
        ReadRegisters();
        if (!End.Exited) {
            std::uint32_t Eip = 0;
            uc_reg_read(Engine, UC_X86_REG_EIP, &Eip);
            End.Failure = Error != UC_ERR_OK ? std::string("Unicorn: ") + uc_strerror(Error)
                          : Called.empty()   ? "no ExitProcess after " + std::to_string(MaxInstructions) + " instructions"
                                             : "call of " + Called;
            End.Failure += " at EIP " + Hex(Eip);
        }
        return End;
    }

    const std::vector<TLoadedSection>& Sections() const { return Loaded; }
    // The writable sections but the one holding the import table: the program's data.
    std::vector<TLoadedSection> DataSections() const {
        std::vector<TLoadedSection> Data;
        for (const TLoadedSection& Section : Loaded)
            if ((Section.Characteristics & MemWrite) &&
                !(ImportDirectory >= Section.Address - ImageBase && ImportDirectory < Section.Address - ImageBase + Section.Size))
                Data.push_back(Section);
        return Data;
    }
    std::vector<std::uint8_t> Read(std::uint32_t Address, std::uint32_t Size) const {
        std::vector<std::uint8_t> Bytes(Size);
        Check(uc_mem_read(Engine, Address, Bytes.data(), Size), "uc_mem_read");
        return Bytes;
    }

private:
    struct TRawSection {
        std::string Name;
        std::uint32_t VirtualSize, VirtualAddress, SizeOfRawData, PointerToRawData, Characteristics;
    };

    static constexpr std::uint32_t PageSize = 0x1000;

    const std::vector<std::uint8_t>& File;
    uc_engine* Engine = nullptr;
    uc_hook StopHook{};
    std::uint32_t ImageBase = 0, EntryPoint = 0, SizeOfImage = 0, SizeOfHeaders = 0, ImportDirectory = 0;
    std::vector<TRawSection> RawSections;
    std::vector<TLoadedSection> Loaded;
    std::vector<std::uint8_t> Image; // by RVA, as mapped
    std::vector<std::string> Imports; // "DLL!Function", one per stop
    std::string Called;               // the import that stopped the run
    TExecutableEnd End;

    static std::uint32_t AlignUp(std::uint32_t Value) { return (Value + PageSize - 1) / PageSize * PageSize; }
    void Check(uc_err Error, const char* What) const {
        if (Error != UC_ERR_OK)
            throw ELoaderError(std::string(What) + ": " + uc_strerror(Error));
    }

    static std::uint32_t Field(const std::vector<std::uint8_t>& Bytes, std::size_t Offset, int Width = 4) {
        if (Offset + Width > Bytes.size())
            throw ELoaderError("field at " + std::to_string(Offset) + " lies behind the end");
        std::uint32_t Value = 0;
        for (int Byte = Width - 1; Byte >= 0; --Byte)
            Value = Value << 8 | Bytes[Offset + Byte];
        return Value;
    }
    std::string TextAt(std::uint32_t RVA) const {
        std::string Text;
        for (std::uint32_t At = RVA; At < Image.size() && Image[At] != 0; ++At)
            Text += static_cast<char>(Image[At]);
        return Text;
    }

    // The fields of the COFF header, the PE32 optional header and the section table.
    void ReadHeaders() {
        const std::uint32_t PE = Field(File, 0x3C);
        if (Field(File, 0, 2) != 0x5A4D || Field(File, PE) != 0x4550)
            throw ELoaderError("not a PE file");
        const std::uint32_t Sections = Field(File, PE + 6, 2);
        const std::uint32_t OptionalSize = Field(File, PE + 20, 2);
        const std::uint32_t Optional = PE + 24;
        if (Field(File, Optional, 2) != 0x10B)
            throw ELoaderError("not a PE32 image");
        EntryPoint = Field(File, Optional + 16);
        ImageBase = Field(File, Optional + 28);
        SizeOfImage = Field(File, Optional + 56);
        SizeOfHeaders = Field(File, Optional + 60);
        ImportDirectory = Field(File, Optional + 96 + 8);
        for (std::uint32_t Index = 0; Index < Sections; ++Index) {
            const std::uint32_t Header = Optional + OptionalSize + 40 * Index;
            std::string Name;
            for (std::uint32_t Char = 0; Char < 8 && File.at(Header + Char) != 0; ++Char)
                Name += static_cast<char>(File[Header + Char]);
            RawSections.push_back({Name, Field(File, Header + 8), Field(File, Header + 12), Field(File, Header + 16),
                                   Field(File, Header + 20), Field(File, Header + 36)});
        }
    }

    void CopyFromFile(std::uint32_t RVA, std::uint32_t Offset, std::uint32_t Size) {
        if (Offset + static_cast<std::uint64_t>(Size) > File.size() || RVA + static_cast<std::uint64_t>(Size) > Image.size())
            throw ELoaderError("section outside the file or the image");
        std::copy_n(File.begin() + Offset, Size, Image.begin() + RVA);
    }

    // Every import slot gets the address of a stop of its own.
    void BindImports() {
        for (std::uint32_t Descriptor = ImportDirectory; ImportDirectory != 0; Descriptor += 20) {
            const std::uint32_t Lookup = Field(Image, Descriptor), DllName = Field(Image, Descriptor + 12);
            const std::uint32_t AddressTable = Field(Image, Descriptor + 16);
            if (DllName == 0)
                break;
            for (std::uint32_t Slot = 0;; Slot += 4) {
                const std::uint32_t Thunk = Field(Image, (Lookup ? Lookup : AddressTable) + Slot);
                if (Thunk == 0)
                    break;
                const std::string Function =
                    Thunk & 0x80000000 ? std::string("#") + std::to_string(Thunk & 0xFFFF) : TextAt(Thunk + 2);
                const std::uint32_t Stop = StopBase + StopStride * static_cast<std::uint32_t>(Imports.size());
                for (int Byte = 0; Byte < 4; ++Byte)
                    Image.at(AddressTable + Slot + Byte) = static_cast<std::uint8_t>(Stop >> (8 * Byte));
                Imports.push_back(TextAt(DllName) + "!" + Function);
            }
        }
    }

    void MapImage() {
        Map(ImageBase, AlignUp(SizeOfHeaders), UC_PROT_READ, {Image.begin(), Image.begin() + SizeOfHeaders});
        for (const TRawSection& Section : RawSections) {
            const std::uint32_t Size = Section.VirtualSize ? Section.VirtualSize : Section.SizeOfRawData;
            if (Section.VirtualAddress % PageSize != 0 || Section.VirtualAddress >= SizeOfImage)
                throw ELoaderError("section " + Section.Name + " outside the image");
            const std::uint32_t Protection = (Section.Characteristics & MemRead ? UC_PROT_READ : 0) |
                                             (Section.Characteristics & MemWrite ? UC_PROT_WRITE : 0) |
                                             (Section.Characteristics & MemExecute ? UC_PROT_EXEC : 0);
            const std::uint32_t Mapped = std::min(AlignUp(Size), SizeOfImage - Section.VirtualAddress);
            Map(ImageBase + Section.VirtualAddress, Mapped, Protection,
                {Image.begin() + Section.VirtualAddress, Image.begin() + Section.VirtualAddress + Mapped});
            Loaded.push_back({Section.Name, ImageBase + Section.VirtualAddress, Size, Section.Characteristics});
        }
    }

    void Map(std::uint32_t Address, std::uint32_t Size, std::uint32_t Protection, const std::vector<std::uint8_t>& Bytes) {
        Check(uc_mem_map(Engine, Address, AlignUp(Size), Protection), "uc_mem_map");
        if (!Bytes.empty())
            Check(uc_mem_write(Engine, Address, Bytes.data(), Bytes.size()), "uc_mem_write");
    }

    static constexpr uc_x86_reg RegisterIds[] = {UC_X86_REG_EAX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_EBX,
                                                 UC_X86_REG_ESP, UC_X86_REG_EBP, UC_X86_REG_ESI, UC_X86_REG_EDI};
    void WriteRegisters() {
        for (std::size_t Index = 0; Index < End.Registers.size(); ++Index)
            Check(uc_reg_write(Engine, RegisterIds[Index], &End.Registers[Index]), "uc_reg_write");
        Check(uc_reg_write(Engine, UC_X86_REG_EFLAGS, &End.Flags), "uc_reg_write");
    }
    void ReadRegisters() {
        for (std::size_t Index = 0; Index < End.Registers.size(); ++Index)
            Check(uc_reg_read(Engine, RegisterIds[Index], &End.Registers[Index]), "uc_reg_read");
        Check(uc_reg_read(Engine, UC_X86_REG_EFLAGS, &End.Flags), "uc_reg_read");
    }

    // A call reached an import's stop: ExitProcess ends the run with its
    // argument, any other import is more than this loader offers.
    static void OnStop(uc_engine* Engine, std::uint64_t Address, std::uint32_t, void* Context) {
        auto& Loader = *static_cast<TUnicornPeLoader*>(Context);
        Loader.Called = Loader.Imports.at((Address - StopBase) / StopStride);
        // Nothing may throw through Unicorn's frames: a failed read leaves the run without an exit.
        std::uint32_t Argument = 0;
        if (Loader.Called.ends_with("!ExitProcess") && uc_reg_read(Engine, UC_X86_REG_ESP, &Argument) == UC_ERR_OK &&
            uc_mem_read(Engine, Argument + 4, &Argument, 4) == UC_ERR_OK) {
            Loader.End.ExitCode = Argument;
            Loader.End.Exited = true;
        }
        uc_emu_stop(Engine);
    }
};

} // namespace Differential
