/*
 * Builds the section images of an assembled program: the data image and its symbol RVAs, the code
 * image, and the base relocations for every absolute 4-byte address written into either.
 * BuildDataImage must run first, since it fills the symbol table that BuildCodeImage and
 * FillDataAddresses read when they patch addresses. Fixups are grouped by AddFixup into one block
 * per 4 KiB page. A new address joins the last block only when it lies in that block's page; an
 * address in any other page opens another block.
 */
#include "linker/Images.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr std::string_view SignatureText = "Ombrix PE-Linker: erzeugt von der Ombrix-Lernumgebung (x86-Asm)";
// The text plus its terminating 0 byte must fill exactly the 64-byte signature block that
// FillDataAddresses skips.
static_assert(SignatureText.size() + 1 == DataSignatureSize);

constexpr std::uint16_t RelocationTypeHighLow = 0x3000; // IMAGE_REL_BASED_HIGHLOW << 12
constexpr std::uint32_t PageSize = 0x1000;
constexpr std::uint32_t BlockHeaderSize = 8;
// Far below what a PE32 image can address, far above what a learner's program
// needs; it keeps a hand-made program with a huge item from exhausting memory.
constexpr std::int64_t MaxDataSize = 0x10000000;

void CheckDataSize(std::int64_t Size) {
    // Size is the running total including the item being added, so the check runs before any byte
    // is appended.
    if (Size > MaxDataSize)
        throw ELinkerException("Der Datenbereich ist zu groß.");
}

// A name the table lacks is RVA 0: the layout pass runs with an empty table,
// and the simulator's table never holds the imported functions.
std::uint32_t LookupSymbol(const TSymbolAddresses& Symbols, const std::string& Name) {
    const auto Found = Symbols.find(Name);
    return Found == Symbols.end() ? 0 : Found->second;
}

} // namespace

const char* const DataSignature = SignatureText.data();

dByteArray LittleEndian32(std::uint32_t Value) {
    return {static_cast<std::uint8_t>(Value), static_cast<std::uint8_t>(Value >> 8),
            static_cast<std::uint8_t>(Value >> 16), static_cast<std::uint8_t>(Value >> 24)};
}

dByteArray StrToByteArray(const std::string& Text) {
    dByteArray Bytes(Text.begin(), Text.end());
    Bytes.push_back(0);
    return Bytes;
}

void AppendBytes(const dByteArray& Bytes, dByteArray& Image, std::uint32_t& Counter) {
    Image.insert(Image.end(), Bytes.begin(), Bytes.end());
    Counter += static_cast<std::uint32_t>(Bytes.size());
}

std::string RepeatText(const std::string& Text, std::int32_t Count) {
    std::string Result;
    for (std::int32_t i = 0; i < Count; ++i)
        Result += Text;
    return Result;
}

std::uint32_t AlignUp(std::uint32_t Value, std::uint32_t Alignment) {
    // For example, 0x1234 aligned to 0x1000 gives 0x2233 / 0x1000 = 2, times 0x1000 = 0x2000; a
    // value already aligned stays unchanged.
    return (Value + Alignment - 1) / Alignment * Alignment;
}

void BuildDataImage(const std::vector<TDataItem>& Data, TSymbolAddresses& Symbols, dByteArray& Image,
                    std::uint32_t DataAddress, std::uint32_t ReservedAddress, std::uint32_t& ReservedSize) {
    ReservedSize = 0;
    // The signature comes first, so DataAddress has advanced by 64 before the first initialised
    // item receives its address.
    AppendBytes(StrToByteArray(std::string(SignatureText)), Image, DataAddress);
    for (const TDataItem& Item : Data) {
        if (Item.Reserved) {
            // The sum is formed in 64 bits, so a huge item cannot wrap the 32-bit ReservedSize
            // before the check.
            CheckDataSize(std::int64_t{ReservedSize} + Item.ReservedSize);
            if (!Item.Name.empty())
                Symbols.try_emplace(Item.Name, ReservedAddress);
            ReservedAddress += Item.ReservedSize;
            ReservedSize += Item.ReservedSize;
        } else {
            if (!Item.Name.empty())
                Symbols.try_emplace(Item.Name, DataAddress);
            CheckDataSize(static_cast<std::int64_t>(Image.size()) +
                          static_cast<std::int64_t>(Item.Bytes.size()) * Item.Repeat);
            for (std::uint32_t Copy = 0; Copy < Item.Repeat; ++Copy)
                AppendBytes(Item.Bytes, Image, DataAddress);
        }
    }
}

void BuildCodeImage(const std::vector<TCodeEntry>& Code, const TSymbolAddresses& Symbols, dByteArray& Image,
                    std::uint32_t CodeAddress, std::uint32_t ImageBase, TFixups& Fixups) {
    Image.clear();
    for (const TCodeEntry& Entry : Code) {
        if (!Entry.Address) {
            AppendBytes(Entry.Bytes, Image, CodeAddress);
            continue;
        }
        // The field's address is the entry's start plus the field's offset, taken before
        // AppendBytes advances CodeAddress past the entry.
        AddFixup(Fixups, CodeAddress + Entry.Address->Offset);
        AppendBytes(Entry.WithAddress(ImageBase + LookupSymbol(Symbols, Entry.Address->Symbol)), Image,
                    CodeAddress);
    }
}

void FillDataAddresses(const std::vector<TDataItem>& Data, const TSymbolAddresses& Symbols, dByteArray& Image,
                       std::uint32_t DataAddress, std::uint32_t ImageBase, TFixups& Fixups) {
    // Starts behind the signature; reserved items are skipped because they occupy no bytes in the
    // image.
    std::uint32_t ItemStart = DataSignatureSize;
    for (const TDataItem& Item : Data) {
        if (Item.Reserved) {
            continue;
        }
        for (const TAddressField& Field : Item.Addresses) {
            const std::uint32_t At = ItemStart + Field.Offset;
            const dByteArray Address = LittleEndian32(ImageBase + LookupSymbol(Symbols, Field.Symbol) + Field.Addend);
            std::copy(Address.begin(), Address.end(), Image.begin() + At);
            AddFixup(Fixups, DataAddress + At);
        }
        // This must match the bytes BuildDataImage appended for the item, or later fields would be
        // patched at the wrong place.
        ItemStart += Item.Size();
    }
}

void AddFixup(TFixups& Fixups, std::uint32_t Address) {
    // For example, address 0x2345 lies in page 0x2000 and gives the entry 0x3000 + 0x345 = 0x3345.
    const std::uint32_t Page = Address & ~(PageSize - 1);
    if (Fixups.empty() || Fixups.back().PageRVA != Page)
        Fixups.push_back({Page, BlockHeaderSize, {}});
    TFixupBlock& Block = Fixups.back();
    Block.Entries.push_back(static_cast<std::uint16_t>(RelocationTypeHighLow + (Address - Page)));
    Block.BlockSize += 2;
}
