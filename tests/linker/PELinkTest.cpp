/*
 * Links small programs with TPELinker into each test's own folder and checks the produced
 * executable byte by byte with FieldAt and, separately, through objdump's report. Programs come
 * either from ProgramOf's notation or from TAssembler, so the last tests run source through
 * assembler and linker together. The checks cover the DOS header around stubs of several sizes,
 * the PE headers and section table, the import tables, the base relocation blocks, how a failed or
 * redirected write leaves the target file, and stub errors. Each test relies on TLinkerFolderTest
 * having made its folder the working directory, where the linker looks for stub.hex.
 */
#include "LinkerTestSupport.h"

#include "assembler/Assembler.h"
#include "linker/PELink.h"
#include "tests/ProgramNotation.h"

#include <gtest/gtest.h>

#include <csignal>
#include <iterator>
#include <map>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

// Code, data and imports in program notation, handed to ProgramOf in that order.
struct TProgram {
    std::string Code;
    std::string Data;
    std::string Imports;
};

class PELinkTest : public TLinkerFolderTest {
protected:
    // Links the program into the test's folder, checks that objdump reads the
    // result without complaint and returns the file's bytes.
    dByteArray LinkProgram(const TProgram& Program, const std::string& Name = "prog.exe") {
        // View is filled as a side effect for the caller's section, import and relocation checks;
        // the checks are EXPECTs, so the bytes are returned even when one fails.
        TPELinker Linker;
        Linker.Link(Name, ProgramOf(Program.Code, Program.Data, Program.Imports));
        View = ObjdumpView(Folder / Name);
        EXPECT_EQ(View.Format, "pei-i386");
        EXPECT_EQ(View.Complaints, "");
        return ReadFile(Folder / Name);
    }

    TObjdumpView View;
};

// A 16-byte code image that starts with a call through ExitProcess's import
// address table slot, 4 data bytes and one import.
const TProgram ExitProgram = {"0;1:FF15[a:ExitProcess];2:90909090909090909090", "x:01020304",
                              "KERNEL32.DLL[ExitProcess]"};

struct TField {
    const char* Name;
    std::size_t Offset;
    int Width;
    std::uint32_t Expected;
};

// The 64-byte DOS header plus the 128-byte stub put the PE signature at 192.
constexpr std::size_t PE = 192; // e_lfanew with a 128-byte stub
// The 4 signature bytes, the 20-byte file header and the 224-byte optional header precede the
// section table, 248 bytes; each section header then takes 40.
constexpr std::size_t SectionTable = PE + 248;
constexpr std::size_t Section(int Index) {
    return SectionTable + 40 * Index;
}

// Worked values: the DOS part is 192 bytes, so e_cblp is 192 in e_cp 1 page; headers end at 440 +
// 4 × 40 = 600, aligned up to 0x200 gives the first raw data at 0x400; sections at 0x1000 to
// 0x4000 give SizeOfImage 0x5000; .data holds 64 signature bytes plus 4, 68; .idata is a
// descriptor and a zero one (40), a 16-byte name, two 8-byte tables and a 14-byte hint/name entry,
// 86; the 12-byte relocation block with one zero padding entry and an 8-byte terminating block
// make 20.
const TField ExitProgramFields[] = {
    {"e_magic", 0, 2, 0x5A4D},
    {"e_cblp", 2, 2, 192},
    {"e_cp", 4, 2, 1},
    {"e_cparhdr", 8, 2, 4},
    {"e_lfarlc", 24, 2, 0x40},
    {"e_lfanew", 60, 4, PE},
    {"Signature", PE, 4, 0x4550},
    {"Machine", PE + 4, 2, 0x014C},
    {"NumberOfSections", PE + 6, 2, 4},
    {"SizeOfOptionalHeader", PE + 20, 2, 224},
    {"Characteristics", PE + 22, 2, 0x0102},
    {"Magic", PE + 24, 2, 0x010B},
    {"SizeOfCode", PE + 28, 4, 16},
    {"SizeOfInitializedData", PE + 32, 4, 68},
    {"SizeOfUninitializedData", PE + 36, 4, 0},
    {"AddressOfEntryPoint", PE + 40, 4, 0x1000},
    {"BaseOfCode", PE + 44, 4, 0x1000},
    {"BaseOfData", PE + 48, 4, 0x2000},
    {"ImageBase", PE + 52, 4, 0x400000},
    {"SectionAlignment", PE + 56, 4, 0x1000},
    {"FileAlignment", PE + 60, 4, 0x200},
    {"SizeOfImage", PE + 80, 4, 0x5000},
    {"SizeOfHeaders", PE + 84, 4, 600},
    {"Subsystem", PE + 92, 2, 2},
    {"NumberOfRvaAndSizes", PE + 116, 4, 16},
    {"import directory RVA", PE + 128, 4, 0x3000},
    {"import directory size", PE + 132, 4, 86},
    {"base relocation directory RVA", PE + 160, 4, 0x4000},
    {"base relocation directory size", PE + 164, 4, 20},
    {"import address table directory RVA", PE + 216, 4, 0x3040},
    {"import address table directory size", PE + 220, 4, 8},
    {".code VirtualSize", Section(0) + 8, 4, 16},
    {".code VirtualAddress", Section(0) + 12, 4, 0x1000},
    {".code SizeOfRawData", Section(0) + 16, 4, 0x200},
    {".code PointerToRawData", Section(0) + 20, 4, 0x400},
    {".code Characteristics", Section(0) + 36, 4, 0x70000020},
    {".data VirtualSize", Section(1) + 8, 4, 68},
    {".data VirtualAddress", Section(1) + 12, 4, 0x2000},
    {".data PointerToRawData", Section(1) + 20, 4, 0x600},
    {".data Characteristics", Section(1) + 36, 4, 0xC0000040},
    {".idata VirtualSize", Section(2) + 8, 4, 86},
    {".idata VirtualAddress", Section(2) + 12, 4, 0x3000},
    {".idata SizeOfRawData", Section(2) + 16, 4, 0x200},
    {".idata PointerToRawData", Section(2) + 20, 4, 0x800},
    {".reloc VirtualSize", Section(3) + 8, 4, 20},
    {".reloc VirtualAddress", Section(3) + 12, 4, 0x4000},
    {".reloc PointerToRawData", Section(3) + 20, 4, 0xA00},
    {".reloc Characteristics", Section(3) + 36, 4, 0x42000040},
    {"call opcode", 0x400, 2, 0x15FF},
    {"call field: ExitProcess's slot", 0x402, 4, 0x403040},
    {"descriptor OriginalFirstThunk", 0x800, 4, 0x3038},
    {"descriptor ForwarderChain", 0x808, 4, 0xFFFFFFFF},
    {"descriptor Name", 0x80C, 4, 0x3028},
    {"descriptor FirstThunk", 0x810, 4, 0x3040},
    {"terminating descriptor", 0x814, 4, 0},
    {"lookup table", 0x838, 4, 0x3048},
    {"lookup table end", 0x83C, 4, 0},
    {"address table", 0x840, 4, 0x3048},
    {"address table end", 0x844, 4, 0},
    {"hint", 0x848, 2, 0},
    {"relocation block page", 0xA00, 4, 0x1000},
    {"relocation block size", 0xA04, 4, 12},
    {"relocation entry", 0xA08, 2, 0x3002},
    {"padding entry", 0xA0A, 2, 0},
    {"terminating block", 0xA0C, 4, 0},
};

TEST_F(PELinkTest, LaysOutTheExitProgramFieldByField) {
    UseStubFile("stub128.hex");
    const dByteArray File = LinkProgram(ExitProgram);

    // The file ends with .reloc's 0x200 raw bytes at 0xA00, so 0xC00 = 3072 bytes.
    EXPECT_EQ(File.size(), 3072u);
    for (const TField& Field : ExitProgramFields) {
        SCOPED_TRACE(Field.Name);
        EXPECT_EQ(FieldAt(File, Field.Offset, Field.Width), Field.Expected);
    }
    EXPECT_EQ(std::string(File.begin() + Section(0), File.begin() + Section(0) + 8),
              std::string(".code\0\0\0", 8));
    // The DLL name is padded with zeros to 16 bytes; .idata's raw data at 0x800 maps RVA 0x3028 to
    // file offset 0x828.
    EXPECT_EQ(std::string(File.begin() + 0x828, File.begin() + 0x838),
              std::string("KERNEL32.DLL\0\0\0\0", 16));
    EXPECT_EQ(std::string(File.begin() + 0x84A, File.begin() + 0x856), std::string("ExitProcess\0", 12));
    EXPECT_EQ(std::string(File.begin() + 0x600, File.begin() + 0x63F), DataSignature);
    // Data follows the signature and its zero byte, so 01 02 03 04 lands at 0x640 and reads back
    // little-endian.
    EXPECT_EQ(FieldAt(File, 0x640, 4), 0x04030201u);

    EXPECT_EQ(View.Sections, (std::vector<std::string>{".code", ".data", ".idata", ".reloc"}));
    EXPECT_EQ(View.Imports, (std::vector<std::string>{"KERNEL32.DLL:ExitProcess"}));
    EXPECT_EQ(View.Relocations, (std::vector<std::uint32_t>{0x1002}));
}

// StubSize is the size of the stub written to stub.hex; the other three are the expected DOS
// header fields.
struct TStubCase {
    std::size_t StubSize;
    std::uint32_t e_cblp;
    std::uint32_t e_cp;
    std::uint32_t e_lfanew;
};

class DOSHeaderTest : public TLinkerFolderTest, public ::testing::WithParamInterface<TStubCase> {};

TEST_P(DOSHeaderTest, DescribesTheStubAndPlacesThePESignature) {
    const TStubCase& Case = GetParam();
    UseStubOfSize(Case.StubSize);
    TPELinker Linker;
    Linker.Link("prog.exe", ProgramOf("0;1:C3"));
    const dByteArray File = ReadFile(Folder / "prog.exe");

    EXPECT_EQ(FieldAt(File, 2, 2), Case.e_cblp);
    EXPECT_EQ(FieldAt(File, 4, 2), Case.e_cp);
    EXPECT_EQ(FieldAt(File, 60, 4), Case.e_lfanew);
    EXPECT_EQ(FieldAt(File, Case.e_lfanew, 4), 0x4550u);
    // UseStubOfSize makes the last stub byte its size modulo 256; with no stub this reads the DOS
    // header's last byte, expected 0.
    EXPECT_EQ(File.at(64 + Case.StubSize - 1),
              Case.StubSize == 0 ? 0 : static_cast<std::uint8_t>(Case.StubSize));
    // The gap between the stub's end and the PE signature must be all zeros.
    for (std::size_t Offset = 64 + Case.StubSize; Offset < Case.e_lfanew; ++Offset)
        ASSERT_EQ(File[Offset], 0) << "offset " << Offset;
}

// e_cblp and e_cp describe the 64-byte header plus stub: 64 + 1000 = 1064 bytes is 3 pages with 40
// in the last, and 64 + 448 = 512 fills its page exactly, giving 0; e_lfanew rounds that length up
// to a multiple of 64, so 164 becomes 192 and 1064 becomes 1088.
INSTANTIATE_TEST_SUITE_P(Stubs, DOSHeaderTest,
                         ::testing::Values(TStubCase{64, 128, 1, 128}, TStubCase{0, 64, 1, 64},
                                           TStubCase{448, 0, 1, 512}, TStubCase{100, 164, 1, 192},
                                           TStubCase{1000, 40, 3, 1088}));

TEST_F(PELinkTest, WithoutImportsAndReferencesOnlyCodeAndData) {
    const dByteArray File = LinkProgram({"0;1:6A00;2:C3", "x:01", ""});
    EXPECT_EQ(View.Sections, (std::vector<std::string>{".code", ".data"}));
    const std::size_t PE = FieldAt(File, 60, 4);
    EXPECT_EQ(FieldAt(File, PE + 6, 2), 2u);
    for (const std::size_t Directory :
         {ImportDirectory, BaseRelocationDirectory, ImportAddressTableDirectory}) {
        // The data directories begin 96 bytes into the optional header at PE + 24, so entry i sits
        // at PE + 120 + 8 × i; without imports or references all three stay zero.
        EXPECT_EQ(FieldAt(File, PE + 120 + 8 * Directory, 4), 0u);
        EXPECT_EQ(FieldAt(File, PE + 124 + 8 * Directory, 4), 0u);
    }
    // Without .idata and .reloc only pages 0x1000 and 0x2000 are used, so the image ends at
    // 0x3000.
    EXPECT_EQ(FieldAt(File, PE + 80, 4), 0x3000u); // SizeOfImage
}

TEST_F(PELinkTest, WithoutCodeTheEntryPointIsTheData) {
    const dByteArray File = LinkProgram({"0", "x:01", ""});
    EXPECT_EQ(View.Sections, (std::vector<std::string>{".data"}));
    const std::size_t PE = FieldAt(File, 60, 4);
    // With no code the entry point and BaseOfData both point at the .data section at 0x1000, and
    // SizeOfCode is 0.
    EXPECT_EQ(FieldAt(File, PE + 40, 4), 0x1000u);
    EXPECT_EQ(FieldAt(File, PE + 48, 4), 0x1000u);
    EXPECT_EQ(FieldAt(File, PE + 28, 4), 0u);
}

// Descriptors, names, lookup tables, address tables and hint/name entries
// each come DLL after DLL; GetStdHandle (even length) gets a padding byte.
TEST_F(PELinkTest, SeveralDLLsInTheOrderOfTheImportTree) {
    UseStubFile("stub128.hex");
    const dByteArray File =
        LinkProgram({"0;1:FF15[a:MessageBoxA];2:FF15[a:GetStdHandle];3:FF15[a:ExitProcess]", "",
                     "KERNEL32.DLL[ExitProcess;GetStdHandle];USER32.DLL[MessageBoxA]"});
    EXPECT_EQ(View.Imports, (std::vector<std::string>{"KERNEL32.DLL:ExitProcess", "KERNEL32.DLL:GetStdHandle",
                                                      "USER32.DLL:MessageBoxA"}));
    // .idata's raw data at 0x800 maps RVA 0x3000 + n to file offset 0x800 + n.
    constexpr std::size_t Idata = 0x800;
    // Three descriptors take 60 bytes, so KERNEL32's name is at 0x303C, padded from 13 to 16
    // bytes, and USER32's at 0x304C, padded from 11 to 12; lookup tables follow at 0x3058, address
    // tables at 0x306C (12 + 8 = 20 bytes), and hint/name entries at 0x3080: ExitProcess takes 2 +
    // 12 = 14, GetStdHandle 2 + 13 + 1 = 16, and MessageBoxA from 0x309E to 0x30AC, the directory
    // size 0xAC.
    const TField Fields[] = {
        {"import directory size", PE + 132, 4, 0xAC},
        {"import address table directory", PE + 216, 4, 0x306C},
        {"import address table size", PE + 220, 4, 20},
        {"KERNEL32 lookup table", Idata, 4, 0x3058},
        {"KERNEL32 name", Idata + 12, 4, 0x303C},
        {"KERNEL32 address table", Idata + 16, 4, 0x306C},
        {"USER32 lookup table", Idata + 20, 4, 0x3064},
        {"USER32 name", Idata + 32, 4, 0x304C},
        {"USER32 address table", Idata + 36, 4, 0x3078},
        {"ExitProcess hint/name", Idata + 0x6C, 4, 0x3080},
        {"GetStdHandle hint/name", Idata + 0x70, 4, 0x308E},
        {"KERNEL32 table end", Idata + 0x74, 4, 0},
        {"MessageBoxA hint/name", Idata + 0x78, 4, 0x309E},
        {"call MessageBoxA", 0x402, 4, 0x403078},
        {"call GetStdHandle", 0x408, 4, 0x403070},
        {"call ExitProcess", 0x40E, 4, 0x40306C},
    };
    for (const TField& Field : Fields) {
        SCOPED_TRACE(Field.Name);
        EXPECT_EQ(FieldAt(File, Field.Offset, Field.Width), Field.Expected);
    }
    EXPECT_EQ(File.at(Idata + 0x8E + 2 + 12), 0); // the name's terminating 0
    EXPECT_EQ(File.at(Idata + 0x8E + 15), 0);     // the padding byte
    // Each call is 6 bytes with its address field at offset 2, so 0x1002, 0x1008 and 0x100E.
    EXPECT_EQ(View.Relocations, (std::vector<std::uint32_t>{0x1002, 0x1008, 0x100E}));
}

// Reserved definitions get the .bss section, which occupies no file space.
TEST_F(PELinkTest, ReservedDataLivesInTheBssSection) {
    // buf and w are reserved, 16 + 4 = 20 bytes of .bss at 0x3000, while x stays initialised in
    // .data at 0x2000 + 64.
    const dByteArray File = LinkProgram({"0;1:A1[a:buf];2:A1[a:x]", "buf[16];x:05;w[4]", ""});
    EXPECT_EQ(View.Sections, (std::vector<std::string>{".code", ".data", ".bss", ".reloc"}));
    const std::size_t PE = FieldAt(File, 60, 4);
    EXPECT_EQ(FieldAt(File, PE + 36, 4), 20u);     // SizeOfUninitializedData
    EXPECT_EQ(FieldAt(File, PE + 48, 4), 0x3000u); // BaseOfData: the .bss section
    // .bss is the third section header, after .code and .data.
    const std::size_t Bss = PE + 248 + 2 * 40;
    EXPECT_EQ(FieldAt(File, Bss + 8, 4), 20u);      // VirtualSize
    EXPECT_EQ(FieldAt(File, Bss + 12, 4), 0x3000u); // VirtualAddress
    EXPECT_EQ(FieldAt(File, Bss + 20, 4), 0u);      // PointerToRawData
    // The first field refers to buf, 0x400000 + 0x3000; the second to x, 0x400000 + 0x2040.
    EXPECT_EQ(FieldAt(File, 0x400 + 1, 4), 0x403000u);
    EXPECT_EQ(FieldAt(File, 0x400 + 6, 4), 0x402040u);
    // .reloc follows .bss at 0x4000, so the image ends at 0x5000.
    EXPECT_EQ(FieldAt(File, PE + 80, 4), 0x5000u);
}

// References in two 4 KiB pages give two relocation blocks.
TEST_F(PELinkTest, ReferencesInTwoPagesGiveTwoRelocationBlocks) {
    const std::string Filler = RepeatText("90", 4096);
    const dByteArray File = LinkProgram({"0;1:A1[a:x];2:" + Filler + ";3:A1[a:x];4:A3[a:x]", "x:01", ""});
    // The first A1 sits at 0x1000 with its field at 0x1001; the 4096 filler bytes run to 0x2004,
    // so the next fields are at 0x2006 and 0x200B.
    EXPECT_EQ(View.Relocations, (std::vector<std::uint32_t>{0x1001, 0x2006, 0x200B}));
    const std::size_t PE = FieldAt(File, 60, 4);
    // Without imports or .bss, .reloc is the third section header; offset 20 in it is
    // PointerToRawData.
    const std::uint32_t Reloc = FieldAt(File, PE + 248 + 2 * 40 + 20, 4);
    // Two 12-byte blocks, the first padded with a zero entry, plus the 8-byte terminating block.
    EXPECT_EQ(FieldAt(File, PE + 164, 4), 12u + 12u + 8u);
    EXPECT_EQ(FieldAt(File, Reloc, 4), 0x1000u);
    EXPECT_EQ(FieldAt(File, Reloc + 4, 4), 12u);
    EXPECT_EQ(FieldAt(File, Reloc + 12, 4), 0x2000u);
    EXPECT_EQ(FieldAt(File, Reloc + 16, 4), 12u);
    EXPECT_EQ(FieldAt(File, Reloc + 20, 2), 0x3006u);
    EXPECT_EQ(FieldAt(File, Reloc + 22, 2), 0x300Bu);
}

TEST_F(PELinkTest, AnImportedFunctionWinsOverADataSymbolOfTheSameName) {
    const dByteArray File =
        LinkProgram({"0;1:FF15[a:ExitProcess]", "ExitProcess:01", "KERNEL32.DLL[ExitProcess]"});
    // The field holds ExitProcess's address-table slot 0x403040, not the data item's address.
    EXPECT_EQ(FieldAt(File, 0x402, 4), 0x403040u);
}

TEST_F(PELinkTest, LinkingTheSameProgramTwiceGivesIdenticalFiles) {
    const TProgram Program = {"0;1:FF15[a:ExitProcess];2:A1[a:x]", "x:01;b[4]", "KERNEL32.DLL[ExitProcess]"};
    // Both links must yield the same bytes, so the linker may write nothing that varies between
    // runs.
    EXPECT_EQ(LinkProgram(Program, "first.exe"), LinkProgram(Program, "second.exe"));
}

// Links a one-statement program and returns the linker's message, "" when it succeeds.
std::string LinkErrorOf(const std::string& ExeName) {
    TPELinker Linker;
    try {
        Linker.Link(ExeName, ProgramOf("0;1:C3"));
    } catch (const ELinkerException& Error) {
        return Error.what();
    }
    return "";
}

TEST_F(PELinkTest, AFileThatCannotBeCreatedOrWrittenIsALinkerError) {
    // A name in a missing folder fails at creation, while /dev/full opens but fails each write for
    // lack of space.
    EXPECT_EQ(LinkErrorOf("missing/prog.exe"), "Die Datei 'missing/prog.exe' kann nicht erstellt werden.");
    EXPECT_EQ(LinkErrorOf("/dev/full"), "Die Datei '/dev/full' kann nicht geschrieben werden.");
}

// A disk that fills up while the executable is written, as a file size limit
// (writes beyond it fail instead of raising SIGXFSZ) for the time of one call.
template <typename TCall> void WithFileSizeLimit(rlim_t Bytes, TCall Call) {
    rlimit Previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &Previous), 0);
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the test
    // process.
    const auto PreviousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit Limited = Previous;
    // Only the soft limit is lowered, so restoring the previous limits afterwards is permitted.
    Limited.rlim_cur = Bytes;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Limited), 0);
    Call();
    // The limit and the signal handler are both restored, so later tests write normally.
    setrlimit(RLIMIT_FSIZE, &Previous);
    std::signal(SIGXFSZ, PreviousHandler);
}

TEST_F(PELinkTest, AFailedLinkKeepsThePreviousExecutable) {
    ASSERT_EQ(LinkErrorOf("prog.exe"), "");
    const dByteArray Previous = ReadFile(Folder / "prog.exe");
    // The first executable must exceed 1024 bytes so the limited second link is sure to hit the
    // limit.
    ASSERT_GT(Previous.size(), 1024u);
    WithFileSizeLimit(1024, [] {
        EXPECT_EQ(LinkErrorOf("prog.exe"), "Die Datei 'prog.exe' kann nicht geschrieben werden.");
    });
    EXPECT_EQ(ReadFile(Folder / "prog.exe"), Previous);
    // A count of 1 means the folder holds only prog.exe after the failed write.
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder), fs::directory_iterator()), 1)
        << "a temporary file was left behind";
}

TEST_F(PELinkTest, ALinkedNameIsWrittenThroughTheLink) {
    ASSERT_EQ(LinkErrorOf("real.exe"), "");
    fs::create_symlink("real.exe", "prog.exe");
    // Shrinking the target to 10 bytes lets the size check below show that the next link rewrote
    // it.
    fs::resize_file("real.exe", 10);
    ASSERT_EQ(LinkErrorOf("prog.exe"), "");
    // The name stays a link and its target grew back, so the linker wrote through the link instead
    // of replacing it.
    EXPECT_TRUE(fs::is_symlink("prog.exe"));
    EXPECT_GT(fs::file_size("real.exe"), 1024u);
}

TEST_F(PELinkTest, OneLinkerLinksTwoProgramsAlike) {
    const TAssembledProgram Program = ProgramOf("0;1:FF15[a:ExitProcess]", "", "KERNEL32.DLL[ExitProcess]");
    TPELinker Linker;
    Linker.Link("first.exe", Program);
    // Reusing one TPELinker must carry no state from the first link into the second.
    Linker.Link("second.exe", Program);
    EXPECT_EQ(ReadFile(Folder / "first.exe"), ReadFile(Folder / "second.exe"));
}

TEST_F(PELinkTest, AnUnreadableStubEndsTheLinkBeforeTheFileIsCreated) {
    // A folder named stub.hex exists but cannot be read as a file.
    fs::create_directory("stub.hex");
    EXPECT_EQ(LinkErrorOf("prog.exe"), "Die Datei 'stub.hex' kann nicht gelesen werden.");
    EXPECT_FALSE(fs::exists("prog.exe"));
}

TEST_F(PELinkTest, AnOversizedStubIsRefused) {
    // A stub of 0x10001 bytes gets the size message.
    UseStubOfSize(0x10001);
    EXPECT_EQ(LinkErrorOf("prog.exe"), "Die Datei 'stub.hex' ist zu groß.");
}

} // namespace

namespace {

// A program of 20,000 statements assembled from source: every address field
// the assembler left is listed by objdump as a relocation, and the file holds
// the symbol's address there.
TEST_F(PELinkTest, EveryAddressFieldOfALongProgramIsRelocatedAndFilledIn) {
    std::vector<std::string> Lines = {".DATA", "x dd 1", "y dd 2", ".CODE"};
    const std::vector<std::string> Cycle = {"mov eax, x", "inc esi", "mov ebx, y", "add ecx, 5"};
    // Cycle alternates statements with and without an address field, so 10,000 of the 20,000 carry
    // one.
    for (int Index = 0; Index < 20000; ++Index)
        Lines.push_back(Cycle[Index % Cycle.size()]);
    TAssembler Assembler;
    const TAssemblyResult Result = Assembler.Assemble(Lines, (Folder / "long.omb").string());
    ASSERT_TRUE(Result.Program.Errors.empty());
    TPELinker().Link((Folder / "long.exe").string(), Result.Program);
    const TObjdumpView Long = ObjdumpView(Folder / "long.exe");
    EXPECT_EQ(Long.Complaints, "");

    const dByteArray File = ReadFile(Folder / "long.exe");
    const std::size_t PE = FieldAt(File, 60, 4);
    // CodeRaw is the first section's PointerToRawData and DataRVA the second's VirtualAddress; x
    // and y sit at 64 and 68 behind the data signature.
    const std::uint32_t CodeRaw = FieldAt(File, PE + 248 + 20, 4);
    const std::uint32_t DataRVA = FieldAt(File, PE + 248 + 40 + 12, 4);
    const std::map<std::string, std::uint32_t> Addresses = {{"x", 0x400000 + DataRVA + 64},
                                                            {"y", 0x400000 + DataRVA + 68}};
    std::vector<std::uint32_t> Expected;
    for (const TCodeEntry& Entry : Result.Program.Code()) {
        if (!Entry.Address)
            continue;
        // Position plus the field's Offset is relative to the code, which starts at RVA 0x1000.
        Expected.push_back(0x1000 + Entry.Position + Entry.Address->Offset);
        EXPECT_EQ(FieldAt(File, CodeRaw + Entry.Position + Entry.Address->Offset, 4),
                  Addresses.at(Entry.Address->Symbol))
            << "line " << Entry.Line;
    }
    EXPECT_EQ(Expected.size(), 10000u);
    EXPECT_GT(Expected.back() - Expected.front(), 18u * 0x1000); // relocations in 19 pages
    // objdump must list exactly these RVAs in code order, none missing or extra.
    EXPECT_EQ(Long.Relocations, Expected);
}

// Code labels as values: "offset @b" in the code and "dd @a, @b" in the data
// hold the labels' addresses, and both fields are relocated, the code's first.
TEST_F(PELinkTest, CodeLabelsInCodeAndDataAreAddressesWithRelocations) {
    TAssembler Assembler;
    const TAssemblyResult Result = Assembler.Assemble(
        {".DATA", "n db 1", "tab dd @a, @b", ".CODE", "@a: mov eax, offset @b", "@b: jmp [tab+4]"},
        (Folder / "labels.omb").string());
    ASSERT_TRUE(Result.Program.Errors.empty()) << Result.Program.ErrorTreeText();
    TPELinker().Link((Folder / "labels.exe").string(), Result.Program);
    const TObjdumpView Labels = ObjdumpView(Folder / "labels.exe");
    EXPECT_EQ(Labels.Complaints, "");
    // "offset @b" is a 5-byte mov whose field is at 0x1001, so @b is at 0x1005 and jmp's field at
    // 0x1007; in the data, n takes byte 64, so tab's two entries are at 0x2041 and 0x2045.
    EXPECT_EQ(Labels.Relocations, (std::vector<std::uint32_t>{0x1001, 0x1007, 0x2041, 0x2045}));

    const dByteArray File = ReadFile(Folder / "labels.exe");
    const std::size_t PE = FieldAt(File, 60, 4);
    const std::uint32_t CodeRaw = FieldAt(File, PE + 248 + 20, 4);
    const std::uint32_t DataRaw = FieldAt(File, PE + 248 + 40 + 20, 4);
    EXPECT_EQ(FieldAt(File, CodeRaw + 1, 4), 0x401005u);
    // @a is the code's first byte, 0x401000, and tab starts at data byte 65, holding @a then @b.
    EXPECT_EQ(FieldAt(File, DataRaw + 65, 4), 0x401000u);
    EXPECT_EQ(FieldAt(File, DataRaw + 69, 4), 0x401005u);
}

} // namespace
