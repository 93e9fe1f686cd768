// The simulated machine after creation and loading: where the images lie.
#include "FakeDialogs.h"
#include "simulator/AsmDebug.h"
#include "tests/ProgramNotation.h"

#include <gtest/gtest.h>

namespace {

// Lays the program out without a machine, so the layout tests need no dialogs.
TImageLayout ImageOf(const std::string& CodeContents, const std::string& DataContents) {
    return LayOutImage(ProgramOf(CodeContents, DataContents));
}

// Gives 0 for a name the layout lacks, so a missing symbol fails the comparison instead of
// dereferencing a null pointer.
std::uint32_t AddressOf(const TImageLayout& Layout, const std::string& Name) {
    const TPlacedSymbol* Symbol = Layout.FindSymbol(Name);
    return Symbol ? Symbol->Address : 0;
}

TEST(Machine, CreatedMachineIsEmpty) {
    TFakeDialogs Dialogs;
    TDebugger Machine(Dialogs);
    EXPECT_EQ(Machine.Registers, TRegisters{});
    // A fresh machine has only bit 9 (0x200) set in its flags, and its stack view is empty.
    EXPECT_EQ(Machine.Flags, 0x200u);
    EXPECT_TRUE(Machine.StackView().empty());
}

TEST(Machine, LoadingSetsEbpEspAndTheReservedFlagBit) {
    TFakeDialogs Dialogs;
    TDebugger Machine(Dialogs);
    const TAssembledProgram Code = ProgramOf("0;1:90");
    Machine.LoadProgram(Code);
    // Loading sets only the fifth and sixth registers, to StackBase and the code address 0x401000,
    // and adds bit 1 to the flags, giving 0x202.
    EXPECT_EQ(Machine.Registers, (TRegisters{0, 0, 0, 0, TDebugger::StackBase, 0x401000, 0, 0}));
    EXPECT_EQ(Machine.Flags, 0x202u);
    EXPECT_EQ(Machine.CodeAddress(), 0x401000u);
    EXPECT_EQ(Machine.Eip, 0x401000u);
    EXPECT_EQ(Machine.CurrentStatement(), 1);
}

// The sections lie where the linker puts them: code at RVA 1000h, data on the
// next page boundary, the reserved part on the page after the data.
TEST(Machine, ImagesLieAtTheLinkedAddresses) {
    const TImageLayout Image = ImageOf("0;1:A1[a:y];2:6A00", "x:010203;y:FF;_:55;z[4];w[2]");
    EXPECT_EQ(Image.CodeAddress(), 0x401000u);
    EXPECT_EQ(TImageLayout::AddressOf(Image.Data), 0x402000u);
    EXPECT_EQ(TImageLayout::AddressOf(Image.Reserved), 0x403000u);
    // After A1 come the bytes of y's placed address 0x402043 in little-endian order, so the
    // reference to y is resolved during layout.
    EXPECT_EQ(Image.Code.Bytes, HexToBytes("A1432040006A00"));
    // Data starts 64 bytes into its page (x at 0x402040), followed by the 3 + 1 + 1 bytes of x, y
    // and _.
    EXPECT_EQ(Image.Data.Bytes.size(), 64u + 5u);
    // z[4] and w[2] add no file bytes, only 6 bytes of virtual size; _ gets no entry in the symbol
    // list.
    EXPECT_EQ(Image.Reserved.VirtualSize, 6u);
    std::vector<std::pair<std::string, std::uint32_t>> Symbols;
    for (const TPlacedSymbol& Symbol : Image.Symbols)
        Symbols.emplace_back(Symbol.Name, Symbol.Address);
    EXPECT_EQ(Symbols, (std::vector<std::pair<std::string, std::uint32_t>>{
                           {"x", 0x402040}, {"y", 0x402043}, {"z", 0x403000}, {"w", 0x403004}}));
}

TEST(Machine, ProgramWithoutCodePutsDataFirst) {
    const TImageLayout Image = ImageOf("0", "msg:41");
    // Without code, the data section takes the first page, and msg again lies 0x40 bytes in.
    EXPECT_EQ(TImageLayout::AddressOf(Image.Data), 0x401000u);
    EXPECT_EQ(AddressOf(Image, "msg"), 0x401040u);
}

TEST(Machine, LongCodeMovesTheDataBehindIt) {
    std::string Code = "0";
    for (int Line = 1; Line <= 1100; ++Line)
        Code += ";" + std::to_string(Line) + ":B801000000"; // 5500 bytes
    const TImageLayout Image = ImageOf(Code, "msg:41");
    // 1100 statements of 5 bytes make 5500 bytes, which run up to 0x40257B, so the code spans two
    // pages and the data moves to 0x403000.
    EXPECT_EQ(TImageLayout::AddressOf(Image.Data), 0x403000u);
}

TEST(Machine, LoadedImagesAreReadableAndNothingElse) {
    TFakeDialogs Dialogs;
    TDebugger Machine(Dialogs);
    Machine.LoadProgram(ProgramOf("0;1:90", "msg:48616C6C6F00;buf[4]"));
    EXPECT_EQ(Machine.ReadMemory(0x401000, 1), HexToBytes("90"));
    EXPECT_EQ(Machine.ReadMemory(Machine.SymbolValue("msg"), 6), HexToBytes("48616C6C6F00"));
    // The reserved area reads as zeros.
    EXPECT_EQ(Machine.ReadMemory(Machine.SymbolValue("buf"), 4), dByteArray(4, 0));
    // The page below the code is not readable.
    EXPECT_FALSE(Machine.ReadMemory(0x400000, 1));
    EXPECT_EQ(Machine.ReadMemory(TDebugger::StackBase - TDebugger::StackSize, 4), dByteArray(4, 0));
    EXPECT_EQ(Machine.ReadMemory(TDebugger::StackBase - 4, 4), dByteArray(4, 0));
    // The stack covers StackBase - StackSize up to, but not including, StackBase; one byte past
    // either end reads nothing.
    EXPECT_FALSE(Machine.ReadMemory(TDebugger::StackBase, 1));
    EXPECT_FALSE(Machine.ReadMemory(TDebugger::StackBase - TDebugger::StackSize - 1, 1));
}

TEST(Machine, HugeReservedAreaIsRefusedWithAMessage) {
    try {
        TFakeDialogs Dialogs;
        // The 100000000-byte reserved area is refused while loading, with exactly this message;
        // reaching FAIL means nothing was thrown.
        TDebugger(Dialogs).LoadProgram(ProgramOf("0;1:90", "big[100000000]"));
        FAIL() << "no exception";
    } catch (const ESimulatorError& Error) {
        EXPECT_STREQ(Error.what(), "Das Programm ist für die Simulation zu groß.");
    }
}

} // namespace
