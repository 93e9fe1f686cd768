// How the simulation window writes numbers, characters and machine code: the
// three number views of registers, variables and parameters, byte arrays as
// Windows-1252 text, and the disassembly of a statement's bytes.
#pragma once

#include "foundation/Util.h"

#include <QString>
#include <cstdint>

// The view chosen with the window's switch.
enum class TNumberBase { Hex, Unsigned, Signed };

// Value, Size bytes wide (1, 2 or 4), in Base: hex as "0000.0005" for four
// bytes (a point between the words, as the registers have always been
// shown), "05" and "0005" for one and two; the decimal views without digits
// of their own.
QString FormatNumber(std::uint32_t Value, int Size, TNumberBase Base);

// Bytes as Windows-1252 text in double quotes; control characters and bytes
// without a character written as escapes (\n, \r, \t, \0, \xNN), a trailing
// zero byte left out as the terminator it is.
QString TextOfBytes(const dByteArray& Bytes);
// One byte as the memory view's character column shows it: the character, or a point.
QChar PrintableCharacter(std::uint8_t Byte);

// The instruction(s) in Bytes at Address in Intel syntax ("mov eax, 5"), or
// an empty text when they are no instruction.
QString Disassemble(const dByteArray& Bytes, std::uint32_t Address);

// German explanations shown as tool tips, by register number (EAX, ECX, ...)
// and for the flags by name ("CF").
QString RegisterHint(int Number);
QString FlagHint(const QString& Name);
