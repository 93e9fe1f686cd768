// The instruction table "mnemos.tr", compiled when it is loaded: each form's
// combination becomes one typed keyword per operand and its template the
// opcode bytes with the bit positions of its placeholders, and the mnemonics
// index their forms. The assembler refuses a table it cannot trust instead of
// producing wrong code from it, and says which file and which line is wrong.
#pragma once

#include "foundation/Trees.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// What a keyword of a combination asks of its operand.
enum class TKeywordKind : std::uint8_t {
    Register,        // reg (any size), reg8, reg16, reg32
    NamedRegister,   // al, cl, ax, eax, ...: exactly that register
    Accumulator,     // acc: al, ax or eax
    Immediate,       // imm (any size), imm8, imm16, imm32
    SignedByte,      // simm8: -128..127, sign-extended by the processor
    ImpliedConstant, // a number (shl eax, 1): exactly that constant, which the template implies
    Memory,          // mem (any size), mem8, mem16, mem32
    Pointer32,       // ptr32: a double word that needs no dword ptr
    Short,           // a code label with an 8-bit displacement
    Near,            // a code label with a 32-bit displacement
    MemNear,         // a register or a data symbol (indirect jumps and calls)
    Far,             // a data symbol whose address follows the opcode
};

struct TKeyword {
    TKeywordKind Kind = TKeywordKind::Register;
    int Size = 0;               // bytes for reg/imm/mem; 0 for the keyword without a size
    int Register = -1;          // NamedRegister: its index as RegisterIndex gives it
    std::int64_t Constant = 0;  // ImpliedConstant
};

// The placeholders the encoder fills in a template; besides them a template
// holds only the bits "0" and "1".
enum class TPlaceholder : std::uint8_t { Rrr, Mmm, Oo, W };
constexpr std::array<std::string_view, 4> TemplatePlaceholders = {"rrr", "mmm", "oo", "w"};

// A form's template: the fixed bits as bytes (placeholders zero) and where
// each placeholder stands, counted in bits from the first byte's most
// significant bit; the text as the table writes it is what the log shows.
struct TTemplate {
    std::string Text;
    std::vector<std::uint8_t> Bytes;
    std::array<std::vector<std::uint8_t>, TemplatePlaceholders.size()> Places;

    bool Has(TPlaceholder Placeholder) const { return !PlacesOf(Placeholder).empty(); }
    const std::vector<std::uint8_t>& PlacesOf(TPlaceholder Placeholder) const {
        return Places[static_cast<std::size_t>(Placeholder)];
    }
};

struct TForm {
    std::string Combination;        // as the table writes it, for the log
    std::vector<TKeyword> Keywords; // one per operand; none for "np"
    TTemplate Template;
};

class TInstructionTable {
public:
    // The forms of a mnemonic (upper case) in table order, or none. Only the
    // first entry of a name counts.
    const std::vector<TForm>* FormsOf(const std::string& Mnemonic) const;
    void Add(const std::string& Mnemonic, std::vector<TForm> Forms);

private:
    std::unordered_map<std::string, std::vector<TForm>> Forms;
};

// What is wrong with a form's encoding template, in German; nothing when it
// keeps the table's rules (bits and placeholders, a whole number of bytes,
// shorter than 256 bits).
std::optional<std::string> TemplateFault(std::string_view Template);
// The template of a form that keeps the rules.
TTemplate CompileTemplate(std::string_view Template);

// The keywords of a combination ("reg,imm8", "np", "AX"; any case, blanks
// around keywords ignored), or in Fault what is wrong with it, in German.
std::optional<std::vector<TKeyword>> CompileCombination(std::string_view Combination, std::string& Fault);

// Finds, loads and compiles the table. A missing table, one that cannot be
// read, one that is no valid tree and one with a form that breaks the rules
// are an EDataFileError naming the file (and the line).
TInstructionTable LoadInstructionTable();
