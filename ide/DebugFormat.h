// How the simulation window writes numbers, characters and machine code: the
// three number views of registers, variables and parameters, byte arrays as
// Windows-1252 text, and the disassembly of a statement's bytes.
#pragma once

#include "foundation/Util.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <variant>

// The view chosen with the window's switch.
enum class TNumberBase { Hex, Unsigned, Signed };

// Value, Size bytes wide (1, 2 or 4), in Base: hex as "0000.0005" for four
// bytes (a point between the words, as the registers have always been
// shown), "05" and "0005" for one and two; the decimal views without digits
// of their own.
QString FormatNumber(std::uint32_t Value, int Size, TNumberBase Base);

// A number the user typed for a value of Size bytes (1, 2 or 4), in the forms the views show (hex as
// "0000.0005", unsigned, signed) or the language and the disassembly write (0FFh, 101b, 0xff, -1);
// digits alone count in Base, so that a shown value edited in place keeps its meaning. Otherwise the
// German reason why it is no such value.
std::variant<std::uint32_t, QString> ParseTypedNumber(const QString& Text, int Size, TNumberBase Base);

// Bytes as Windows-1252 text in double quotes; control characters and bytes
// without a character written as escapes (\n, \r, \t, \0, \xNN), a trailing
// zero byte left out as the terminator it is.
QString TextOfBytes(const dByteArray& Bytes);
// The bytes of a text as TextOfBytes writes it: in double quotes, with its escapes, each character one
// Windows-1252 byte; what follows the closing quote is not read. Otherwise why it is no such text.
std::variant<dByteArray, QString> BytesOfText(const QString& Text);
// One byte as the memory view's character column shows it: the character, or a point.
QChar PrintableCharacter(std::uint8_t Byte);

// The instruction(s) in Bytes at Address in Intel syntax ("mov eax, 5"), or
// an empty text when they are no instruction.
QString Disassemble(const dByteArray& Bytes, std::uint32_t Address);

// German explanations shown as tool tips, by register number (EAX, ECX, ...)
// and for the flags by name ("CF").
QString RegisterHint(int Number);
QString FlagHint(const QString& Name);
