// Fuzz driver for the value readers: number literals, hexadecimal texts and
// the value lists of data definitions. The first byte picks the reader and
// the element size; the rest is the text.
#pragma once

#include "assembler/DataSection.h"
#include "foundation/Util.h"
#include "fuzz/FuzzInput.h"

// Only a text that parses is checked; its size must be the smallest of 1, 2 or 4 bytes that holds
// the value, e.g. 0xFF needs 1, 0x100 needs 2 and 0x10000 needs 4.
inline void FuzzNumberLiteral(const std::string& Text) {
    std::uint8_t Size = 0;
    std::uint32_t Value = 0;
    if (!ParseNumber(Text, Size, Value))
        return;
    const std::uint8_t Needed = Value < 0x100 ? 1 : Value < 0x10000 ? 2 : 4;
    Expect(Size == Needed, "ParseNumber gave a size that does not fit its value");
}

inline void FuzzHexText(const std::string& Text) {
    // A text that is not hex raises EIllegalHexValue and is skipped, but the binary check below
    // runs either way.
    try {
        const dByteArray Bytes = HexToBytes(Text);
        // An odd last character is dropped: a 5-character text must give 2 bytes, and converting
        // back must reproduce its first 4 characters.
        Expect(Bytes.size() == Text.size() / 2, "HexToBytes gave the wrong number of bytes");
        Expect(BytesToHex(Bytes) == Text.substr(0, 2 * Bytes.size()), "HexToBytes and BytesToHex disagree");
    } catch (const EIllegalHexValue&) {
    }
    // Four binary digits make one hex digit, so 9 characters must give 2 digits.
    Expect(BinaryToHex(Text).size() == Text.size() / 4, "BinaryToHex gave the wrong number of digits");
}

inline void FuzzDataValues(const std::string& Text, int ElementSize) {
    const TDataValues Values = ConvertDataValues(Text, ElementSize);
    // A rejected text has nothing to check, and a reserved area only has to be empty.
    if (!Values.Error.empty())
        return;
    if (Values.Reserved) {
        Expect(Values.Hex.empty(), "ConvertDataValues wrote bytes for a reserved area");
        return;
    }
    // Hex holds a single repetition: 4 hex characters repeated 3 times must give Size 6.
    Expect(Values.Hex.size() / 2 * Values.Repeat == Values.Size,
           "ConvertDataValues: hex text, repetition and size disagree");
    Expect(Values.Hex.size() % (2 * static_cast<std::size_t>(ElementSize)) == 0,
           "ConvertDataValues wrote a part of an element");
    Expect(Values.Hex.find_first_not_of("0123456789ABCDEF") == std::string::npos,
           "ConvertDataValues gave a character that is no hex digit");
}

inline void FuzzValues(const std::uint8_t* Data, std::size_t Size) {
    TFuzzInput Input(Data, Size);
    const std::uint8_t Choice = Input.Byte();
    const std::string Text = Input.Rest();
    switch (Choice % 3) {
    case 0:
        FuzzNumberLiteral(Text);
        break;
    case 1:
        FuzzHexText(Text);
        break;
    default:
        // Choices 2, 5, 8 and 11 give element sizes 1, 2, 4 and 8, and the pattern repeats every
        // 12 values.
        FuzzDataValues(Text, 1 << (Choice / 3 % 4));
        break;
    }
}
