#include "linker/Images.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <string_view>

namespace {

constexpr std::string_view SignatureText = "Ombrix PE-Linker: erzeugt von der Ombrix-Lernumgebung (x86-Asm)";
static_assert(SignatureText.size() + 1 == DataSignatureSize);

constexpr std::uint16_t RelocationTypeHighLow = 0x3000; // IMAGE_REL_BASED_HIGHLOW << 12
constexpr std::uint32_t PageSize = 0x1000;
constexpr std::uint32_t BlockHeaderSize = 8;
// Far below what a PE32 image can address, far above what a learner's program
// needs; it keeps a hand-made tree with a huge count from exhausting memory.
constexpr std::int64_t MaxDataSize = 0x10000000;

// A decimal integer as the trees store addresses and counts: an optional sign
// and digits, within 32 bits.
std::int64_t ParseDecimal(const std::string& Text) {
    std::int64_t Value = 0;
    const char* First = Text.data();
    const char* Last = First + Text.size();
    const auto [End, Error] = std::from_chars(First, Last, Value);
    if (Text.empty() || Error != std::errc() || End != Last || Value < INT32_MIN || Value > UINT32_MAX)
        throw ELinkerException("'" + Text + "' ist kein gültiger Integerwert.");
    return Value;
}

// The number of top-level entries as the index operations count them: an
// empty segment (as in [;x]) is an entry too, although Children leaves it out.
int TopLevelEntryCount(const TTree& Tree) {
    const std::string& Text = Tree.Text();
    if (Tree.GetContents().empty())
        return 0;
    int Count = 1;
    int Depth = 0;
    for (const char c : Text) {
        if (c == '[')
            ++Depth;
        else if (c == ']')
            --Depth;
        else if (c == ';' && Depth == 1)
            ++Count;
    }
    return Count;
}

// The first child of the entry the cursor last entered, "" for a leaf.
std::string FirstChild(const TTree& Tree) {
    const std::vector<std::string> Children = Tree.Children();
    return Children.empty() ? std::string() : Children.front();
}

// A repeat count or a reserved size; negative values make no bytes.
std::int64_t CountOf(const std::string& FirstChildText) {
    if (FirstChildText.empty())
        return 0;
    return ParseDecimal(FirstChildText);
}

void CheckDataSize(std::int64_t Size) {
    if (Size > MaxDataSize)
        throw ELinkerException("Der Datenbereich ist zu groß.");
}

// A name the table lacks is RVA 0: the layout pass runs with an empty table,
// and the simulator's table never holds the imported functions.
std::uint32_t LookupSymbol(TTree& Symbols, const std::string& Name) {
    Symbols.Reset();
    const std::string Address = Symbols.GetValue(Name);
    if (Address.empty())
        return 0;
    try {
        return static_cast<std::uint32_t>(ParseDecimal(Address));
    } catch (const std::exception&) {
        throw ELinkerException("Symbol wurde nicht gefunden: " + Name);
    }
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
    return (Value + Alignment - 1) / Alignment * Alignment;
}

void BuildDataImage(TTree& DataTree, TTree& Symbols, dByteArray& Image, std::uint32_t DataAddress,
                    std::uint32_t ReservedAddress, std::uint32_t& ReservedSize) {
    ReservedSize = 0;
    DataTree.Reset();
    AppendBytes(StrToByteArray(std::string(SignatureText)), Image, DataAddress);
    Symbols.Reset();
    const int EntryCount = TopLevelEntryCount(DataTree);
    for (int i = 0; i < EntryCount; ++i) {
        DataTree.GoToIndex(i);
        const auto [Name, Value] = DataTree.CurrentEntry();
        const std::int64_t Count = CountOf(FirstChild(DataTree));
        const bool Named = Name != "_" && !Name.empty();
        if (Value.empty()) {
            const std::uint32_t Size = Count > 0 ? static_cast<std::uint32_t>(Count) : 0;
            CheckDataSize(std::int64_t{ReservedSize} + Size);
            if (Named)
                Symbols.AddPair(Name, std::to_string(ReservedAddress));
            ReservedAddress += Size;
            ReservedSize += Size;
        } else {
            if (Named)
                Symbols.AddPair(Name, std::to_string(DataAddress));
            CheckDataSize(static_cast<std::int64_t>(Image.size()) +
                          std::max<std::int64_t>(Count, 1) * static_cast<std::int64_t>(Value.size() / 2));
            AppendBytes(HexToBytes(Count == 0 ? Value : RepeatText(Value, static_cast<std::int32_t>(Count))),
                        Image, DataAddress);
        }
    }
    DataTree.Reset();
}

void BuildCodeImage(TTree& CodeTree, TTree& Symbols, dByteArray& Image, std::uint32_t CodeAddress,
                    std::uint32_t ImageBase, TFixups& Fixups) {
    CodeTree.Reset();
    Image.clear();
    const int EntryCount = TopLevelEntryCount(CodeTree);
    for (int i = 0; i < EntryCount; ++i) {
        CodeTree.GoToIndex(i);
        const std::string Value = CodeTree.CurrentEntry().second;
        if (Value.empty())
            continue;
        AppendBytes(HexToBytes(Value), Image, CodeAddress);
        const std::string Reference = FirstChild(CodeTree);
        if (!CodeTree.KeyOf(Reference).starts_with("a"))
            continue;
        AddFixup(Fixups, CodeAddress);
        AppendBytes(LittleEndian32(ImageBase + LookupSymbol(Symbols, CodeTree.GetValue("a"))), Image,
                    CodeAddress);
    }
    CodeTree.Reset();
}

void AddFixup(TFixups& Fixups, std::uint32_t Address) {
    const std::uint32_t Page = Address & ~(PageSize - 1);
    if (Fixups.empty() || Fixups.back().PageRVA != Page)
        Fixups.push_back({Page, BlockHeaderSize, {}});
    TFixupBlock& Block = Fixups.back();
    Block.Entries.push_back(static_cast<std::uint16_t>(RelocationTypeHighLow + (Address - Page)));
    Block.BlockSize += 2;
}
