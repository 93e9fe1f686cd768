#include "assembler/DataSection.h"

#include "assembler/Assembler.h"
#include "foundation/TextEncoding.h"
#include "foundation/Util.h"

#include <array>
#include <cstdint>

namespace {

const std::string DataTypes = "db,dw,dd,dq";
const std::array<std::string, 4> TypeWords = {"BYTE", "WORD", "DWORD", "QWORD"};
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

// One element: Value's bytes, least significant first, zero beyond 32 bits.
void AppendElement(TDataValues& Values, std::uint32_t Value, int ElementSize) {
    dByteArray Bytes;
    for (int Index = 0; Index < ElementSize; ++Index) {
        Bytes.push_back(Index < 4 ? static_cast<std::uint8_t>(Value >> (8 * Index)) : 0);
    }
    Values.Hex += BytesToHex(Bytes);
    ++Values.Count;
}

// Text after the first blank, trimmed on the left; the text itself when it has no blank.
std::string WithoutFirstWord(const std::string& Text) {
    const std::size_t Blank = Text.find(' ');
    return Blank == std::string::npos ? Text : TrimLeft(Text.substr(Blank + 1));
}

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

// Outside strings, values are separated by ",", and a string or a "#" code
// also ends the value before it; a "#" code is a single byte and ends with its
// number, so #13#10, #13,#10 and #13, "text" all read as users expect.
std::optional<TDataValues> ConvertDataValues(const std::string& ValueList, int ElementSize) {
    TDataValues Values;
    std::string Token;
    std::string StringText;
    bool InString = false;
    bool CodeMark = false;

    const auto EndToken = [&]() {
        if (Token.empty()) {
            return !CodeMark; // a "#" needs its number
        }
        std::uint8_t Size = 0;
        std::uint32_t Value = 0;
        if (!ParseNumber(Token, Size, Value) || Size > (CodeMark ? 1 : ElementSize)) {
            return false;
        }
        AppendElement(Values, Value, ElementSize);
        Token.clear();
        CodeMark = false;
        return true;
    };
    const auto EndString = [&]() {
        const std::optional<std::string> Characters = Utf8ToWindows1252(StringText);
        if (!Characters) {
            return false;
        }
        for (const char Character : *Characters) {
            AppendElement(Values, static_cast<std::uint8_t>(Character), ElementSize);
        }
        StringText.clear();
        return true;
    };

    for (const char Character : ValueList + ",") {
        if (InString) {
            if (Character != '"') {
                StringText += Character;
            } else if (!EndString()) {
                return std::nullopt;
            } else {
                InString = false;
            }
        } else if (Character == '"' || Character == '#' || Character == ',') {
            if (!EndToken()) {
                return std::nullopt;
            }
            InString = Character == '"';
            CodeMark = Character == '#';
        } else if (static_cast<unsigned char>(Character) > ' ') {
            Token += Character;
        }
    }
    if (InString) {
        return std::nullopt;
    }
    return Values;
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
        if (!IsValidSymbolName(Name)) {
            ReportError("Ungültiger Symbolname.");
            return;
        }
    }
    const int ElementSize = 1 << TypeIndex;
    const std::string& TypeWord = TypeWords[TypeIndex];
    const std::string ValueList = Named ? WithoutFirstWord(WithoutFirstWord(Line)) : WithoutFirstWord(Line);
    const std::string AsName = Named ? " wird als '" + Name + "' vermerkt." : " wird vermerkt.";

    Result.DataTree.Reset();
    if (ValueList == "?") {
        Result.DataTree.Append(Name + "[" + std::to_string(ElementSize) + "]");
        Result.LogIndented("Ein uninialisierter " + TypeWord + "-Wert" + AsName, 1);
    } else {
        const std::optional<TDataValues> Values = ConvertDataValues(ValueList, ElementSize);
        if (!Values) {
            ReportError("Ungültiges Daten-Format.");
            return;
        }
        Result.DataTree.AddPair(Name, Values->Hex);
        Result.LogIndented("Ein inialisiertes " + TypeWord + "-Feld der Länge " +
                               std::to_string(ElementSize * Values->Count) + AsName,
                           1);
    }
    if (Named) {
        Symbols.Reset();
        Symbols.AddPair(Name, "a");
    }
}
