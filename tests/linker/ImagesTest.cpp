/*
 * Checks how the linker turns an assembled program into its data and code images. Programs are
 * written in the compact notation read by ProgramOf. BuildDataImage places initialised items
 * behind a signature and reserved items from a separate base, filling the symbol table and the
 * reserved size; BuildCodeImage copies the code, writes each resolved address field and records a
 * fixup for it through AddFixup, which groups fixups into one block per 4 KiB page. The last test
 * pins the helpers for repetition, alignment and zero-terminated strings.
 */
#include "LinkerTestSupport.h"

#include "linker/Images.h"

#include <gtest/gtest.h>

#include "tests/ProgramNotation.h"

#include <cstring>
#include <map>

namespace {

// Data is the data part in program notation; Symbols maps each named item to its expected address,
// and ReservedSize is the expected total of reserved bytes.
struct TDataCase {
    const char* Data;
    const char* ImageAfterSignature; // hex
    std::map<std::string, std::uint32_t> Symbols;
    std::uint32_t ReservedSize;
};

// Initialised items are placed from DataAddress + 64, reserved ones from 0x3000.
const TDataCase DataCases[] = {
    {"", "", {}, 0},
    {"x:01020304;y:FF", "01020304FF", {{"x", 64}, {"y", 68}}, 0},
    {"z:0A0B[3]", "0A0B0A0B0A0B", {{"z", 64}}, 0},
    {"_:55;v:66", "5566", {{"v", 65}}, 0},
    {"buf[16];w[4];_[2];after:77", "77", {{"buf", 12288}, {"w", 12304}, {"after", 64}}, 22},
    {"r[1];empty:", "", {{"r", 12288}, {"empty", 64}}, 1},
};

// Worked cases: y follows x's four bytes at 68; "[3]" repeats 0A0B three times; an item named "_"
// takes its byte but gets no symbol, so v lands at 65; reserved buf, w and "_" stack up from
// 0x3000 as 16 + 4 + 2 = 22 bytes while "after" still starts at 64; an item with no bytes still
// gets address 64.
class DataImageTest : public ::testing::TestWithParam<TDataCase> {};

TEST_P(DataImageTest, PlacesDefinitionsBehindTheSignature) {
    const TDataCase& Case = GetParam();
    TSymbolAddresses Symbols;
    dByteArray Image;
    // Starting from 99 shows the output is assigned, not added to: cases without reserved items
    // expect 0.
    std::uint32_t ReservedSize = 99;
    BuildDataImage(ProgramOf("0", Case.Data).Data, Symbols, Image, 0, 0x3000, ReservedSize);

    ASSERT_GE(Image.size(), DataSignatureSize);
    EXPECT_EQ(BytesToHex(dByteArray(Image.begin() + DataSignatureSize, Image.end())),
              Case.ImageAfterSignature);
    // Copying into a std::map makes the comparison independent of the order in which
    // TSymbolAddresses iterates.
    const std::map<std::string, std::uint32_t> Sorted(Symbols.begin(), Symbols.end());
    EXPECT_EQ(Sorted, Case.Symbols);
    EXPECT_EQ(ReservedSize, Case.ReservedSize);
}

INSTANTIATE_TEST_SUITE_P(Cases, DataImageTest, ::testing::ValuesIn(DataCases));

TEST(DataImage, StartsWithTheSignatureTextAndOneZeroByte) {
    TSymbolAddresses Symbols;
    dByteArray Image;
    std::uint32_t ReservedSize = 0;
    BuildDataImage(ProgramOf("0", "x:01").Data, Symbols, Image, 0x2000, 0, ReservedSize);

    // The 63-character signature plus its zero byte fill 64 bytes, which is why initialised items
    // start at DataAddress + 64.
    ASSERT_EQ(std::strlen(DataSignature), 63u);
    EXPECT_EQ(std::string(Image.begin(), Image.begin() + 63), DataSignature);
    EXPECT_EQ(Image[63], 0);
    EXPECT_EQ(Symbols.at("x"), 0x2000u + 64);
}

TEST(DataImage, AHugeReservedItemIsRefused) {
    TSymbolAddresses Symbols;
    dByteArray Image;
    std::uint32_t ReservedSize = 0;
    try {
        BuildDataImage(ProgramOf("0", "x[2000000000]").Data, Symbols, Image, 0, 0, ReservedSize);
        // Reached only if BuildDataImage returns instead of throwing.
        FAIL() << "no exception";
    } catch (const ELinkerException& Error) {
        EXPECT_STREQ(Error.what(), "Der Datenbereich ist zu groß.");
    }
}

// Fixups lists the expected relocation blocks: page RVA, block size and the 16-bit entries, each
// the offset within the page with 3 in its top four bits.
struct TCodeCase {
    const char* Code;
    const char* Image; // hex
    std::vector<TFixupBlock> Fixups;
};

// Symbols: x at RVA 0x2040; code placed at 0x1000, image base 0x400000.
const TCodeCase CodeCases[] = {
    {"0", "", {}},
    {"0;1:A1[a:x]", "A140204000", {{0x1000, 10, {0x3001}}}},
    {"0;1:A1[a:missing]", "A100004000", {{0x1000, 10, {0x3001}}}},
    {"0;1:EB00[z:1];2:90", "EB0090", {}},
    {"0;1:6A00;2:FF15[a:x];3:C3", "6A00FF1540204000C3", {{0x1000, 10, {0x3004}}}},
    {"0;1:A1[a:x];2:A3[a:x]", "A140204000A340204000", {{0x1000, 12, {0x3001, 0x3006}}}},
};

// Worked case: A1 with x gets 0x400000 + 0x2040 = 0x402040, written little-endian as 40204000,
// plus one block for page 0x1000 of 8 + 2 = 10 bytes with entry 0x3001; a missing symbol leaves
// only the image base in its field but still gets a fixup; the "z:" reference changes no field and
// gets no fixup; two fields give entries 0x3001 and 0x3006 in a 12-byte block.
class CodeImageTest : public ::testing::TestWithParam<TCodeCase> {};

TEST_P(CodeImageTest, WritesResolvedAddressFields) {
    const TCodeCase& Case = GetParam();
    const TSymbolAddresses Symbols = {{"x", 0x2040}};
    // The non-empty start shows BuildCodeImage discards earlier content; the empty program expects
    // "".
    dByteArray Image = {0xCC}; // emptied first
    TFixups Fixups;
    BuildCodeImage(ProgramOf(Case.Code).Code(), Symbols, Image, 0x1000, 0x400000, Fixups);

    EXPECT_EQ(BytesToHex(Image), Case.Image);
    ASSERT_EQ(Fixups.size(), Case.Fixups.size());
    for (std::size_t i = 0; i < Fixups.size(); ++i) {
        EXPECT_EQ(Fixups[i].PageRVA, Case.Fixups[i].PageRVA);
        EXPECT_EQ(Fixups[i].BlockSize, Case.Fixups[i].BlockSize);
        EXPECT_EQ(Fixups[i].Entries, Case.Fixups[i].Entries);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CodeImageTest, ::testing::ValuesIn(CodeCases));

// mov dword [x+4], 7: the address field stands between the ModR/M byte and
// the immediate, and the addend is added to the symbol's address.
TEST(CodeImage, AnAddressFieldInsideTheStatementGetsItsAddend) {
    TAssembledProgram Program;
    TCodeEntry Entry;
    Entry.Bytes = HexToBytes("C7050000000007000000");
    Entry.Address = TAddressField{"x", 2, 4};
    Program.AddCode(Entry);
    dByteArray Image;
    TFixups Fixups;
    BuildCodeImage(Program.Code(), {{"x", 0x2040}}, Image, 0x1000, 0x400000, Fixups);
    // The field at offset 2 gets 0x400000 + 0x2040 + 4 = 0x402044, and its fixup entry is 0x3002.
    EXPECT_EQ(BytesToHex(Image), "C7054420400007000000");
    ASSERT_EQ(Fixups.size(), 1u);
    EXPECT_EQ(Fixups[0].Entries, (std::vector<std::uint16_t>{0x3002}));
}

// References in another 4 KiB page open a block of their own instead of
// ending the program.
TEST(Fixups, OneBlockPerPageWithReferences) {
    // 0x10F4 and 0x1FFC share page 0x1000 in a block of 8 + 2 × 2 = 12 bytes, 0x2000 opens page
    // 0x2000 with 10 bytes, and 0x5010 opens page 0x5000; the empty pages between get no block.
    TFixups Fixups;
    for (const std::uint32_t Address : {0x10F4u, 0x1FFCu, 0x2000u, 0x5010u})
        AddFixup(Fixups, Address);
    ASSERT_EQ(Fixups.size(), 3u);
    EXPECT_EQ(Fixups[0].PageRVA, 0x1000u);
    EXPECT_EQ(Fixups[0].Entries, (std::vector<std::uint16_t>{0x30F4, 0x3FFC}));
    EXPECT_EQ(Fixups[0].BlockSize, 12u);
    EXPECT_EQ(Fixups[1].PageRVA, 0x2000u);
    EXPECT_EQ(Fixups[1].Entries, (std::vector<std::uint16_t>{0x3000}));
    EXPECT_EQ(Fixups[1].BlockSize, 10u);
    EXPECT_EQ(Fixups[2].PageRVA, 0x5000u);
    EXPECT_EQ(Fixups[2].Entries, (std::vector<std::uint16_t>{0x3010}));
}

TEST(Helpers, RepeatTextAlignUpAndStrToByteArray) {
    EXPECT_EQ(RepeatText("ab", 3), "ababab");
    EXPECT_EQ(RepeatText("ab", 0), "");
    // A negative count gives an empty text, as zero does; AlignUp keeps 0 and exact multiples, and
    // StrToByteArray appends one zero byte even to an empty string.
    EXPECT_EQ(RepeatText("ab", -1), "");
    EXPECT_EQ(AlignUp(0, 0x200), 0u);
    EXPECT_EQ(AlignUp(1, 0x200), 0x200u);
    EXPECT_EQ(AlignUp(0x200, 0x200), 0x200u);
    EXPECT_EQ(AlignUp(600, 0x1000), 0x1000u);
    EXPECT_EQ(StrToByteArray("AB"), (dByteArray{'A', 'B', 0}));
    EXPECT_EQ(StrToByteArray(""), (dByteArray{0}));
}

} // namespace
