#include "simulator/AsmDebug.h"

#include "linker/Images.h"

#include <algorithm>
#include <charconv>

namespace {

// Sections lie on 4 KiB boundaries from RVA 0x1000 on, as the linker lays them out.
constexpr std::uint32_t SectionAlignment = 0x1000;
constexpr std::uint32_t FirstSectionRVA = 0x1000;
// Far more than a learner's program needs, and far below the gaps between sections.
constexpr std::uint32_t MaxImageSize = 16u << 20;

std::uint32_t ParseDecimal(const std::string& Text, std::uint32_t Fallback) {
    std::uint32_t Value = 0;
    const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    return Error == std::errc() && End == Text.data() + Text.size() && !Text.empty() ? Value : Fallback;
}

void CheckImageSize(std::size_t Size) {
    if (Size > MaxImageSize)
        throw ESimulatorError("Das Programm ist für die Simulation zu groß.");
}

} // namespace

// ---- TStack ----

void TStack::Push(std::int32_t Value, const std::string& Tag) {
    if (Entries.size() >= Capacity)
        return;
    Entries.push_back({Value, Tag.substr(0, MaxTagLength)});
    if (Entries.size() == Capacity)
        Dialogs.ShowMessage("Der Stack ist voll.");
}

void TStack::PushWord(std::uint16_t Value, const std::string& Tag) {
    Push(Value, Tag);
}

std::int32_t TStack::Pop(std::string& Tag) {
    if (Entries.empty()) {
        Tag.clear();
        Dialogs.ShowMessage("Der Stack ist leer.");
        return 0;
    }
    const TStackEntry Top = Entries.back();
    Entries.pop_back();
    Tag = Top.Tag;
    return Top.Value;
}

std::int32_t TStack::Pop() {
    std::string Tag;
    return Pop(Tag);
}

std::int32_t TStack::Peek(std::size_t Depth, std::string& Tag) {
    if (Depth >= Entries.size()) {
        Tag.clear();
        Dialogs.ShowMessage("Der Stack ist leer.");
        return 0;
    }
    const TStackEntry& Entry = Entries[Entries.size() - 1 - Depth];
    Tag = Entry.Tag;
    return Entry.Value;
}

void TStack::Drop(std::size_t Count) {
    Entries.resize(Entries.size() - std::min(Count, Entries.size()));
}

// ---- Loading ----

TProgramImage BuildProgramImage(TTree& CodeTree, TTree& DataTree) {
    TProgramImage Image;
    TFixups Fixups;
    {
        // The sizes first: they decide where the sections after the code begin.
        TTree Scratch;
        BuildCodeImage(CodeTree, Scratch, Image.CodeBytes, 0, TProgramImage::ImageBase, Fixups);
        BuildDataImage(DataTree, Scratch, Image.DataBytes, 0, 0, Image.ReservedSize);
    }
    CheckImageSize(Image.CodeBytes.size());
    CheckImageSize(Image.DataBytes.size());
    CheckImageSize(Image.ReservedSize);
    const std::uint32_t CodeRVA = FirstSectionRVA;
    const std::uint32_t DataRVA =
        Image.CodeBytes.empty()
            ? CodeRVA
            : AlignUp(CodeRVA + static_cast<std::uint32_t>(Image.CodeBytes.size()), SectionAlignment);
    const std::uint32_t ReservedRVA =
        AlignUp(DataRVA + static_cast<std::uint32_t>(Image.DataBytes.size()), SectionAlignment);

    TTree RVAs;
    Image.DataBytes.clear();
    Fixups.clear();
    BuildDataImage(DataTree, RVAs, Image.DataBytes, DataRVA, ReservedRVA, Image.ReservedSize);
    BuildCodeImage(CodeTree, RVAs, Image.CodeBytes, CodeRVA, TProgramImage::ImageBase, Fixups);

    Image.CodeAddress = TProgramImage::ImageBase + CodeRVA;
    Image.DataAddress = TProgramImage::ImageBase + DataRVA;
    Image.ReservedAddress = TProgramImage::ImageBase + ReservedRVA;
    RVAs.Reset();
    for (const std::string& Entry : RVAs.Children()) {
        const std::uint32_t RVA = ParseDecimal(RVAs.ValueOf(Entry), 0);
        Image.Symbols.AddPair(RVAs.KeyOf(Entry), std::to_string(TProgramImage::ImageBase + RVA));
    }
    Image.Symbols.Reset();
    return Image;
}

TCodeStatement StatementAt(TTree& CodeTree, int Index) {
    CodeTree.GoToIndex(Index);
    const auto [Key, Value] = CodeTree.CurrentEntry();
    TCodeStatement Statement;
    Statement.Line = static_cast<int>(ParseDecimal(Key, 0));
    Statement.Code = HexToBytes(Value);
    Statement.Symbol = CodeTree.GetValue("a");
    const std::string Target = CodeTree.GetValue("z");
    Statement.Target = Target.empty() ? -1 : static_cast<std::int32_t>(ParseDecimal(Target, 0xFFFFFFFF));
    CodeTree.Reset();
    return Statement;
}

// ---- TDebugger ----

TDebugger::TDebugger(IUserDialogs& Dialogs)
    : Stack(Dialogs), FDialogs(Dialogs), Native(std::make_unique<TNativeExecutor>()) {}

void TDebugger::Load(TProgramImage Program) {
    Native = std::make_unique<TNativeExecutor>();
    Image = std::move(Program);
    Native->MapRegion(Image.CodeAddress, static_cast<std::uint32_t>(Image.CodeBytes.size()), Image.CodeBytes,
                      false);
    Native->MapRegion(Image.DataAddress, static_cast<std::uint32_t>(Image.DataBytes.size()), Image.DataBytes,
                      true);
    Native->MapRegion(Image.ReservedAddress, Image.ReservedSize, {}, true);
    Registers[Reg::ESP] = StackPointer();
    Registers[Reg::EBP] = Image.CodeAddress;
    Registers[Reg::ESI] = 0;
    Registers[Reg::EDI] = 0;
    Flags |= Flag::Reserved;
}

void TDebugger::LoadProgram(TTree& CodeTree, TTree& DataTree) {
    Load(BuildProgramImage(CodeTree, DataTree));
}

std::uint32_t TDebugger::SymbolValue(const std::string& Name) const {
    return ParseDecimal(Image.Symbols.GetValue(Name), TProgramImage::ImageBase);
}

std::optional<dByteArray> TDebugger::ReadMemory(std::uint32_t Address, std::uint32_t Size) const {
    return Native->ReadMemory(Address, Size);
}

bool TDebugger::WriteMemory(std::uint32_t Address, const dByteArray& Bytes) {
    return Native->WriteMemory(Address, Bytes);
}

std::uint32_t TDebugger::StackPointer() const {
    return StackBase - 4 * static_cast<std::uint32_t>(Stack.Count());
}
