/*
 * Turns the text a user types as a simulated call's return value into a 32-bit number, or into a
 * German reason why it is none, and writes a number back as the language's hex literal. The entry
 * is trimmed, and one leading minus is split off. A 0x form is rewritten into the h-suffix form
 * before ReadNumberLiteral reads it, and the result is checked against the range and negated in
 * unsigned arithmetic.
 */
#include "simulator/ReturnValue.h"

#include "foundation/Util.h"

#include <cctype>
#include <cstdio>

namespace {

bool IsDigit(char Character) {
    return Character >= '0' && Character <= '9';
}

// The entry as a literal of the language: 0xff becomes 0ffh, a suffix is
// taken in either case (0FFH). Empty when the prefix form has no digits.
std::string AsLanguageLiteral(std::string_view Text) {
    if (Text.size() >= 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X'))
        return Text.size() > 2 ? "0" + std::string(Text.substr(2)) + "h" : std::string();
    std::string Literal(Text);
    // Lower-cases only the last character, so an upper-case suffix (0FFH) reads as 0ffh while a
    // decimal entry ending in a digit is unchanged; Text is never empty here because
    // ParseReturnValue checks that first.
    Literal.back() = static_cast<char>(std::tolower(static_cast<unsigned char>(Literal.back())));
    return Literal;
}

} // namespace

std::variant<std::uint32_t, std::string> ParseReturnValue(std::string_view Entry) {
    const std::string Quoted = std::string(1, '\'').append(Entry).append(1, '\'');
    std::string_view Text = TrimmedView(Entry);
    const bool Negative = Text.starts_with('-');
    if (Negative)
        Text = TrimmedView(Text.substr(1));
    if (Text.empty() || !IsDigit(Text.front()))
        return Quoted + " ist keine Zahl. Eine Zahl beginnt mit einer Ziffer (hexadezimal z. B. 0FFh).";
    const std::string Literal = AsLanguageLiteral(Text);
    const std::optional<TNumberLiteral> Number = Literal.empty() ? std::nullopt : ReadNumberLiteral(Literal);
    if (!Number)
        return Quoted + " ist keine Zahl.";
    // A negative entry may go down to 0x80000000, so -2147483648 is the smallest; -1 gives 0u - 1
    // = 0xFFFFFFFF.
    if (!Number->FitsInto32Bits || (Negative && Number->Value > 0x80000000u))
        return Quoted + " passt nicht in 32 Bit.";
    return Negative ? 0u - Number->Value : Number->Value;
}

std::string ReturnValueLiteral(std::uint32_t Value) {
    char Literal[16];
    // The leading 0 makes the literal start with a digit: 0xFFFFFFFF becomes "0FFFFFFFFh", 10
    // characters plus the terminator, well within 16.
    std::snprintf(Literal, sizeof Literal, "0%08Xh", Value);
    return Literal;
}
