// Loading the instruction table "mnemos.tr": the assembler refuses a table it
// cannot trust instead of producing wrong code from it, and says which file
// and which line is wrong.
#pragma once

#include "foundation/Trees.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

// The placeholders the encoder replaces in a template; besides them a template
// holds only the bits "0" and "1".
constexpr std::array<std::string_view, 4> TemplatePlaceholders = {"rrr", "mmm", "oo", "w"};

// What is wrong with a form's encoding template, in German; nothing when it
// keeps the table's rules (bits and placeholders, a whole number of bytes,
// shorter than 256 bits).
std::optional<std::string> TemplateFault(std::string_view Template);

// Finds and loads the table. A missing table, one that cannot be read, one
// that is no valid tree and one with a form that breaks the rules are an
// EDataFileError naming the file (and the line).
TFileTree LoadInstructionTable();
