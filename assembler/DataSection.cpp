#include "assembler/DataSection.h"

#include "assembler/Assembler.h"
#include "assembler/Operands.h"
#include "foundation/TextEncoding.h"
#include "foundation/Util.h"

#include <array>
#include <cstdint>

namespace {

const std::string DataTypes = "db,dw,dd,dq";
const std::array<std::string, 4> TypeWords = {"BYTE", "WORD", "DWORD", "QWORD"};
// Words with a meaning of their own wherever a name could stand.
const std::string LanguageWords = "byte,word,dword,qword,ptr,offset,dup,equ,mod,shl,shr,not,and,or,xor,db,dw,dd,dq";
// The linker's limit for the initialised and for the reserved data.
constexpr std::uint64_t MaxDataBytes = 0x10000000;
const std::array<std::string, 7> Umlauts = {"Ä", "Ö", "Ü", "ß", "ä", "ö", "ü"};

bool IsAsciiNameCharacter(char Character) {
    return (Character >= '0' && Character <= '9') || (Character >= 'A' && Character <= 'Z') ||
           (Character >= 'a' && Character <= 'z') || Character == '_';
}

// Length in bytes of the umlaut starting at Position, or 0.
std::size_t UmlautAt(const std::string& Name, std::size_t Position) {
    for (const std::string& Umlaut : Umlauts) {
        if (Name.compare(Position, Umlaut.size(), Umlaut) == 0) {
            return Umlaut.size();
        }
    }
    return 0;
}

// One element: Value's bytes, least significant first; a negative value is
// widened with ones (dq -1 is eight FF bytes).
void AppendElement(TDataValues& Values, std::int64_t Value, int ElementSize) {
    dByteArray Bytes;
    for (int Index = 0; Index < ElementSize; ++Index) {
        Bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(Value) >> (8 * Index)));
    }
    Values.Hex += BytesToHex(Bytes);
    Values.Size += static_cast<std::uint64_t>(ElementSize);
}

// Text after the first blank, trimmed on the left; the text itself when it has no blank.
std::string WithoutFirstWord(const std::string& Text) {
    const std::size_t Blank = Text.find(' ');
    return Blank == std::string::npos ? Text : TrimLeft(Text.substr(Blank + 1));
}

bool IsNameCharacter(char Character) {
    return IsAsciiNameCharacter(Character) || static_cast<unsigned char>(Character) >= 0x80;
}

// Where the word DUP stands in Item outside quotes and parentheses, followed
// by "(" and with the item ending in ")"; npos when it is no repetition.
std::size_t DupPosition(const std::string& Item) {
    const std::string Lower = LowerCase(Item);
    int Depth = 0;
    char Quote = 0;
    for (std::size_t At = 0; At + 3 <= Lower.size(); ++At) {
        const char Character = Lower[At];
        if (Quote != 0) {
            Quote = Character == Quote ? 0 : Quote;
        } else if (Character == '\'' || Character == '"') {
            Quote = Character;
        } else if (Character == '(' || Character == ')') {
            Depth += Character == '(' ? 1 : -1;
        } else if (Depth == 0 && Lower.compare(At, 3, "dup") == 0 && (At == 0 || !IsNameCharacter(Lower[At - 1]))) {
            const std::string Rest = TrimLeft(std::string_view(Lower).substr(At + 3));
            if (Rest.starts_with('(') && Lower.back() == ')') {
                return At;
            }
        }
    }
    return std::string::npos;
}

// Reads value lists; nested repetitions are written out up to MaxWrittenDataBytes.
class TValueListReader {
public:
    TValueListReader(int ElementSize, const TConstantLookup& Constants, const TMayBeLabel& MayBeLabel)
        : ElementSize(ElementSize), Constants(Constants), MayBeLabel(MayBeLabel) {}

    TDataValues Read(const std::string& ValueList) {
        const std::vector<std::string_view> Items = SplitOperands(ValueList);
        TDataValues Values;
        if (Items.size() == 1 && DupPosition(std::string(Items.front())) != std::string::npos) {
            ReadRepetition(std::string(Items.front()), Values, true);
        } else {
            ReadList(Items, Values);
        }
        if (Values.Error.empty() && Reserved > 0 && Reserved == Elements) {
            Values.Reserved = true;
            Values.Hex.clear();
        }
        return Values;
    }

private:
    void ReadList(const std::vector<std::string_view>& Items, TDataValues& Values) {
        for (const std::string_view Piece : Items) {
            const std::string Item(Piece);
            if (!Values.Error.empty()) {
                return;
            }
            if (Item == "?") {
                AppendElement(Values, 0, ElementSize);
                ++Reserved;
                ++Elements;
            } else if (DupPosition(Item) != std::string::npos) {
                ReadRepetition(Item, Values, false);
            } else if (!Item.empty()) {
                ReadValue(Item, Values);
            }
        }
    }

    // "n dup(list)": alone on the line the list is kept once with its count
    // (Whole); inside a list it is written out. A repetition of nothing would
    // only count its repetitions.
    void ReadRepetition(const std::string& Item, TDataValues& Values, bool Whole) {
        if (Depth >= MaxNesting) {
            Values.Error = TooDeepMessage;
            return;
        }
        const std::size_t At = DupPosition(Item);
        const TExpression Count = EvaluateExpression(Item.substr(0, At), Constants);
        if (Count.Status != TExpression::TStatus::Value || Count.Value() < 0) {
            Fail(Values, Count);
            return;
        }
        const std::size_t Open = Item.find('(', At);
        const std::uint64_t ElementsBefore = Elements;
        TDataValues Inner;
        ++Depth;
        ReadList(SplitOperands(Item.substr(Open + 1, Item.size() - Open - 2)), Inner);
        --Depth;
        if (Inner.Error.empty() && Elements == ElementsBefore) {
            Inner.Error = "Ungültiges Daten-Format.";
        }
        if (!Inner.Error.empty()) {
            Values.Error = Inner.Error;
            Values.UnknownName = Inner.UnknownName;
            return;
        }
        const auto Times = static_cast<std::uint64_t>(Count.Value());
        // Each address has a field of its own, so a repetition of addresses is written out.
        if (Whole && Inner.References.empty()) {
            Values.Hex = Inner.Hex;
            Values.Repeat = Times;
            Values.Size = Inner.Size * Times;
            return;
        }
        if (Values.Size + Inner.Size * Times > MaxWrittenDataBytes) {
            Values.Error = "Daten-Definition zu groß.";
            return;
        }
        if (!Inner.Hex.empty()) {
            for (std::uint64_t Time = 0; Time < Times; ++Time) {
                for (const TDataReference& Reference : Inner.References) {
                    Values.References.push_back({Values.Size + Time * Inner.Size + Reference.Offset, Reference.Label});
                }
                Values.Hex += Inner.Hex;
            }
        }
        Values.Size += Inner.Size * Times;
    }

    // A constant expression, or else the plain notation of strings, "#" codes
    // and numbers (with blanks dropped) that value lists always had.
    void ReadValue(const std::string& Item, TDataValues& Values) {
        const TExpression Value = EvaluateExpression(Item, Constants);
        if (Value.Status == TExpression::TStatus::Value) {
            if (!FitsElement(Value.Value(), ElementSize)) {
                Values.Error = "Ungültiges Daten-Format.";
                return;
            }
            AppendElement(Values, Value.Value(), ElementSize);
            ++Elements;
        } else if (Value.Status == TExpression::TStatus::Error) {
            Fail(Values, Value);
        } else if (const std::string Label = LabelIn(Item); !Label.empty()) {
            Values.References.push_back({Values.Size, Label});
            AppendElement(Values, 0, ElementSize);
            ++Elements;
        } else if (!ReadPlainItem(Item, Values) && Values.Error.empty()) {
            Fail(Values, Value);
        }
    }

    // The label Item names ("@a", "start" or "offset @a") where an address fits; else empty.
    std::string LabelIn(const std::string& Item) const {
        const std::vector<std::string> Words = SplitList(Item, " ");
        const bool Offset = Words.size() == 2 && LowerCase(Words[0]) == "offset";
        const std::string& Name = Offset ? Words[1] : Words[0];
        const bool LabelLike = (Name.starts_with('@') && Name.find_first_of("[]:'\"") == std::string::npos) ||
                               IsValidSymbolName(Name);
        return ElementSize == 4 && (Offset || Words.size() == 1) && LabelLike && MayBeLabel(Name) ? Name : "";
    }

    void Fail(TDataValues& Values, const TExpression& Expression) {
        Values.Error = Expression.Status == TExpression::TStatus::Error ? Expression.Message
                                                                         : "Ungültiges Daten-Format.";
        Values.UnknownName = Expression.UnknownName;
    }

    // Strings and "#" codes end the value before them; a "#" code is a single
    // byte and ends with its number, so #13#10, #13,#10 and #13, "text" all
    // read as users expect. Two numbers or names with only blanks between
    // them are a missing comma, never one number.
    bool ReadPlainItem(const std::string& Item, TDataValues& Values) {
        std::string Token;
        bool CodeMark = false;
        bool Gap = false; // blanks stand after Token

        const auto EndToken = [&]() {
            Gap = false;
            if (Token.empty()) {
                return !CodeMark; // a "#" needs its number
            }
            std::uint8_t Size = 0;
            std::uint32_t Value = 0;
            if (!ParseNumber(Token, Size, Value) || Size > (CodeMark ? 1 : ElementSize)) {
                return false;
            }
            AppendElement(Values, Value, ElementSize);
            ++Elements;
            Token.clear();
            CodeMark = false;
            return true;
        };

        for (std::size_t At = 0; At <= Item.size(); ++At) {
            const char Character = At < Item.size() ? Item[At] : ',';
            if (Character == '"' || Character == '\'') {
                if (!EndToken() || !ReadString(Item, At, Values)) {
                    return false;
                }
            } else if (Character == '#' || Character == ',') {
                if (!EndToken()) {
                    return false;
                }
                CodeMark = Character == '#';
            } else if (static_cast<unsigned char>(Character) <= ' ') {
                Gap = !Token.empty();
            } else if (Gap && IsNameCharacter(Character) && IsNameCharacter(Token.back())) {
                Values.Error = "Komma fehlt zwischen " + Abbreviated(Token) + " und " + Abbreviated(WordAt(Item, At)) + "?";
                return false;
            } else {
                Token += Character;
                Gap = false;
            }
        }
        return true;
    }

    // The string whose opening quote stands at At, one element per character;
    // At is left on its closing quote.
    bool ReadString(const std::string& Item, std::size_t& At, TDataValues& Values) {
        const std::optional<TQuotedText> Quoted = ReadQuotedText(Item, At);
        if (!Quoted) {
            return false;
        }
        if (const std::optional<std::string> Problem = Windows1252Problem(Quoted->Text)) {
            Values.Error = *Problem;
            return false;
        }
        const std::string Characters = *Utf8ToWindows1252(Quoted->Text);
        for (const char Character : Characters) {
            AppendElement(Values, static_cast<std::uint8_t>(Character), ElementSize);
            ++Elements;
        }
        At = Quoted->End - 1;
        return true;
    }

    static std::string WordAt(const std::string& Text, std::size_t At) {
        std::size_t End = At;
        while (End < Text.size() && IsNameCharacter(Text[End])) {
            ++End;
        }
        return Text.substr(At, End - At);
    }

    int ElementSize;
    const TConstantLookup& Constants;
    const TMayBeLabel& MayBeLabel;
    std::uint64_t Elements = 0;
    std::uint64_t Reserved = 0;
    int Depth = 0; // repetitions around the list being read
};

} // namespace

bool IsValidSymbolName(const std::string& Name) {
    if (Name.empty() || Name == "_" || (Name.front() >= '0' && Name.front() <= '9')) {
        return false;
    }
    for (std::size_t Position = 0; Position < Name.size();) {
        if (IsAsciiNameCharacter(Name[Position])) {
            ++Position;
        } else if (const std::size_t Length = UmlautAt(Name, Position)) {
            Position += Length;
        } else {
            return false;
        }
    }
    return true;
}

std::string AddressIsNoNumber(const std::string& Expression) {
    return "Eine Adresse ist keine Zahl, nur der Abstand zweier Adressen: " + Abbreviated(Trim(Expression));
}

bool NoLabel(const std::string&) {
    return false;
}

TDataValues ConvertDataValues(const std::string& ValueList, int ElementSize, const TConstantLookup& Constants,
                              const TMayBeLabel& MayBeLabel) {
    return TValueListReader(ElementSize, Constants, MayBeLabel).Read(ValueList);
}

void TAssembler::ParseDataLine(const std::string& Line) {
    const std::vector<std::string> Words = SplitList(Line, " ");
    if (Words.size() < 2) {
        ReportError("Zu wenige Parameter bei der Daten-Definition: " + Line);
        return;
    }
    int TypeIndex = IndexOfWord(Words[0], DataTypes, ",");
    const bool Named = TypeIndex < 0;
    const std::string Name = Named ? Words[0] : "_";
    if (Named) {
        TypeIndex = IndexOfWord(Words[1], DataTypes, ",");
        if (TypeIndex < 0) {
            ReportError("Keine Typbestimmung in Daten-Definition.");
            return;
        }
        if (!IsFreeDataName(Name)) {
            return;
        }
    }
    const int ElementSize = 1 << TypeIndex;
    const std::string ValueList = Named ? WithoutFirstWord(WithoutFirstWord(Line)) : WithoutFirstWord(Line);
    // A list that holds "$" is initialised data: "$" is where it begins there.
    TPositionProbe Probe{TDataPosition{false, DataBytes}};
    const TConstantLookup Lookup = [&](const std::string& Name) { return ValueOrPosition(Name, Probe); };
    // A constant defined further down is not yet defined, and says so; a register or a word
    // of the language is never a label.
    const TMayBeLabel MayBeLabel = [&](const std::string& Name) {
        return !ConstantNames.contains(Name) && (Name.starts_with('@') || ReservedNameReason(Name).empty());
    };
    const TDataValues Values = ConvertDataValues(ValueList, ElementSize, Lookup, MayBeLabel);
    if (Values.Error.empty() && Probe.Used) {
        Probe.Moved = true;
        const TDataValues Moved = ConvertDataValues(ValueList, ElementSize, Lookup, MayBeLabel);
        if (!Moved.Error.empty() || Moved.Hex != Values.Hex) {
            ReportError(AddressIsNoNumber(ValueList));
            return;
        }
    }
    if (!Values.Error.empty()) {
        ReportError(ConstantNames.contains(Values.UnknownName)
                        ? "Konstante noch nicht definiert: " + Values.UnknownName
                        : Values.Error);
        return;
    }
    std::uint64_t& SectionBytes = Values.Reserved ? ReservedBytes : DataBytes;
    if (SectionBytes + Values.Size > MaxDataBytes) {
        ReportError("Datenbereich zu groß: höchstens " + std::to_string(MaxDataBytes) + " Bytes.");
        return;
    }
    const TDataPosition Position{Values.Reserved, SectionBytes};
    SectionBytes += Values.Size;
    RecordDataItem(Name, TypeIndex, Values);
    if (Named) {
        DataPositions.try_emplace(Name, Position);
    }
    DataEnd = {Values.Reserved, SectionBytes};
}

std::optional<std::int64_t> TAssembler::ValueOrPosition(const std::string& Name, TPositionProbe& Probe) const {
    if (const std::optional<std::int64_t> Value = ConstantValue(Name)) {
        return Value;
    }
    std::optional<TDataPosition> Position = Name == "$" ? Probe.Here : std::nullopt;
    if (const auto Found = DataPositions.find(Name); Found != DataPositions.end()) {
        Position = Found->second;
    }
    if (!Position) {
        return std::nullopt;
    }
    Probe.Used = true;
    // Parts lie 2^28 bytes apart at the first bases and 2^28 * 2 at the second;
    // each part holds less than 2^28 bytes (MaxDataBytes).
    constexpr std::array<std::int64_t, 2> Initialised = {0, 0x40000000};
    constexpr std::array<std::int64_t, 2> Reserved = {0x10000000, 0x60000000};
    return (Position->Reserved ? Reserved : Initialised)[Probe.Moved ? 1 : 0] + static_cast<std::int64_t>(Position->Offset);
}

void TAssembler::RecordDataItem(const std::string& Name, int TypeIndex, const TDataValues& Values) {
    const std::string& TypeWord = TypeWords[TypeIndex];
    const std::string AsName = Name != "_" ? " wird als '" + Name + "' vermerkt." : " wird vermerkt.";
    const std::string Length = std::to_string(Values.Size);
    TDataItem Item;
    Item.Name = Name != "_" ? Name : "";
    Item.ElementSize = 1u << TypeIndex;
    Item.Reserved = Values.Reserved;
    if (Values.Reserved) {
        Item.ReservedSize = static_cast<std::uint32_t>(Values.Size);
    } else {
        Item.Bytes = HexToBytes(Values.Hex);
        Item.Repeat = static_cast<std::uint32_t>(Values.Repeat);
    }
    for (const TDataReference& Reference : Values.References) {
        Item.Addresses.push_back({Reference.Label, static_cast<std::uint32_t>(Reference.Offset), 0});
        LabelsInData.push_back({CurrentLine, Reference.Label});
    }
    if (!Item.Name.empty() && !DefineSymbol({Name, TSymbolKind::Data, Item.Size(),
                                             static_cast<std::uint32_t>(Result.Program.Data.size()), -1})) {
        return;
    }
    Result.Program.Data.push_back(std::move(Item));
    if (Values.Reserved) {
        Result.LogIndented(Values.Size == (1u << TypeIndex)
                               ? "Ein uninitialisierter " + TypeWord + "-Wert" + AsName
                               : "Ein uninitialisiertes " + TypeWord + "-Feld der Länge " + Length + AsName,
                           1);
    } else {
        Result.LogIndented("Ein initialisiertes " + TypeWord + "-Feld der Länge " + Length + AsName, 1);
    }
}

// In operands a name that reads as a number is one (abh is 0ABh), a register
// name is the register, and a mnemonic or a word of the language would make
// the statement mean something else.
std::string TAssembler::ReservedNameReason(const std::string& Name) {
    if (ReadNumberLiteral(Name)) {
        return "ist eine Zahl.";
    }
    if (RegisterIndex(Name) >= 0) {
        return "ist ein Registername.";
    }
    if (InstructionTable.FormsOf(UpperCase(Name)) != nullptr) {
        return "ist ein Befehl.";
    }
    if (IndexOfWord(Name, LanguageWords, ",") >= 0) {
        return "ist ein reserviertes Wort.";
    }
    return "";
}

bool TAssembler::IsUsableSymbolName(const std::string& Name) {
    if (!IsValidSymbolName(Name)) {
        ReportError("Ungültiger Symbolname.");
        return false;
    }
    if (const std::string Reason = ReservedNameReason(Name); !Reason.empty()) {
        ReportError("Ungültiger Symbolname: " + Quoted(Name) + " " + Reason);
        return false;
    }
    return true;
}

bool TAssembler::IsFreeDataName(const std::string& Name) {
    if (!IsUsableSymbolName(Name)) {
        return false;
    }
    if (Constants.contains(Name)) {
        ReportError("Symbol bereits definiert: " + Name);
        return false;
    }
    return true;
}
