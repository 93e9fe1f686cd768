/*
 * Decodes just enough of an x86 instruction's bytes to tell whether it calls, returns or repeats,
 * or must be refused. InstructionFactsOf skips the prefixes, refusing a prefix given twice. It
 * then hands the opcode position to RefusalOf, which checks one-byte opcodes and FF against range
 * tables and passes 0F codes to TwoByteRefusal. TwoByteRefusal gives the privileged and undefined
 * codes their own message and lets through only a fixed set of allowed second bytes.
 * UndecodableOffsets works on its own, scanning a whole image for FF far forms with a register
 * operand.
 */
#include "simulator/StatementCheck.h"

#include <algorithm>
#include <array>
#include <set>

namespace {

// The legacy prefixes: segment overrides, operand and address size, LOCK, REPNE and REP.
constexpr std::array<std::uint8_t, 11> PrefixBytes = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65,
                                                      0x66, 0x67, 0xF0, 0xF2, 0xF3};
// An instruction is at most 15 bytes long, so no more prefixes than that can lead one.
constexpr std::size_t MaxPrefixes = 14;

// The range tables point at these messages, so they need static storage that outlives each lookup.
const std::string Invalid = "Ungültiger Befehl.";
const std::string Ports = "Port-Befehle unter Windows nicht möglich.";
const std::string Interrupts = "Interrupt-Aufrufe nicht zulässig.";
const std::string Coprocessor = "Koprozessor-Befehle nicht implementiert.";
const std::string Privileged = "Privilegierte Befehle unter Windows nicht zulässig.";

bool IsPrefix(std::uint8_t Byte) {
    return std::find(PrefixBytes.begin(), PrefixBytes.end(), Byte) != PrefixBytes.end();
}

struct TRange {
    std::uint8_t First, Last;
    const std::string* Message;
};

// Returns the message of the first range holding Byte, or nullptr, which the callers read as "not
// refused by this table".
const std::string* Lookup(std::initializer_list<TRange> Ranges, std::uint8_t Byte) {
    for (const TRange& Range : Ranges)
        if (Byte >= Range.First && Byte <= Range.Last)
            return Range.Message;
    return nullptr;
}

// FF /3 and FF /5 are far calls and jumps: through memory they load a code
// segment, through a register they do not exist; /7 is undefined.
bool IsFarOrUndefinedGroup5(std::uint8_t ModRM) {
    // The reg field is bits 5..3 of ModRM; for example, 0x1D gives (0x1D >> 3) & 7 = 3, a far
    // call.
    const int Reg = (ModRM >> 3) & 7;
    return Reg == 3 || Reg == 5 || Reg == 7;
}

// The far forms with a register operand are what the emulator's decoder
// cannot take; FF /7 it decodes as an invalid instruction.
bool IsFarWithRegister(std::uint8_t ModRM) {
    const int Reg = (ModRM >> 3) & 7;
    // Mod 11 (ModRM >= 0xC0) means a register operand; 0xD8 has reg 3, so it is a far call through
    // a register.
    return ModRM >= 0xC0 && (Reg == 3 || Reg == 5);
}

std::string TwoByteRefusal(std::uint8_t Second) {
    static const std::string Undefined = "Undefiniertes Subkommando. [0F0B]";
    static const std::string InvalidTwoByte = "Ungültiges Subkommando. [0F]";
    // The privileged and undefined codes are looked up first, so they get their own message
    // instead of the general one for codes outside Runs.
    if (const std::string* Message = Lookup({{0x00, 0x03, &Privileged},
                                             {0x06, 0x06, &Privileged},
                                             {0x08, 0x09, &Privileged},
                                             {0x0B, 0x0B, &Undefined},
                                             {0x20, 0x23, &Privileged},
                                             {0x30, 0x30, &Privileged},
                                             {0x32, 0x33, &Privileged},
                                             {0xAA, 0xAA, &Privileged}},
                                            Second))
        return *Message;
    // The instructions of a user-mode program: everything else (SSE, SYSCALL, SYSENTER, reserved codes) is refused.
    static const std::set<std::uint8_t> Runs = [] {
        std::set<std::uint8_t> Codes;
        const std::initializer_list<std::pair<int, int>> Ranges = {
            {0x31, 0x31}, {0x40, 0x4F}, {0x60, 0x6B}, {0x6E, 0x6F}, {0x71, 0x77}, {0x7E, 0x7F}, {0x80, 0x8F},
            {0x90, 0x9F}, {0xA0, 0xA5}, {0xA8, 0xA9}, {0xAB, 0xAD}, {0xAF, 0xB7}, {0xBA, 0xC1}, {0xC7, 0xCF},
            {0xD1, 0xD3}, {0xD5, 0xD5}, {0xD8, 0xD9}, {0xDB, 0xDD}, {0xDF, 0xDF}, {0xE1, 0xE2}, {0xE5, 0xE5},
            {0xE8, 0xE9}, {0xEB, 0xED}, {0xEF, 0xEF}, {0xF1, 0xF3}, {0xF5, 0xF5}, {0xF8, 0xFA}, {0xFC, 0xFE}};
        for (const auto& [First, Last] : Ranges)
            for (int Code = First; Code <= Last; ++Code)
                Codes.insert(static_cast<std::uint8_t>(Code));
        return Codes;
    }();
    // An empty string means the statement runs.
    return Runs.count(Second) ? "" : InvalidTwoByte;
}

// The refusal of the instruction whose opcode stands at P, behind its prefixes.
std::string RefusalOf(std::span<const std::uint8_t> Code, std::size_t P) {
    // The code is empty or holds only prefixes, so there is no opcode to run.
    if (P >= Code.size())
        return Invalid;
    const std::uint8_t Opcode = Code[P];
    const bool HasNext = P + 1 < Code.size();
    if (Opcode == 0x0F)
        return HasNext ? TwoByteRefusal(Code[P + 1]) : "Fehlendes Subkommando. [0F]";
    if (Opcode == 0xFF) {
        if (!HasNext)
            return "Fehlendes Subkommando. [FF]";
        // Every other FF form (INC, DEC, near CALL and JMP, PUSH) runs.
        return IsFarOrUndefinedGroup5(Code[P + 1]) ? Invalid : "";
    }
    const std::string* Message = Lookup({{0x62, 0x63, &Invalid},
                                         {0x6C, 0x6F, &Ports},
                                         {0x82, 0x82, &Invalid},
                                         {0x9A, 0x9A, &Invalid},
                                         {0x9B, 0x9B, &Coprocessor},
                                         {0xCC, 0xCF, &Interrupts},
                                         {0xD8, 0xDF, &Coprocessor},
                                         {0xE4, 0xE7, &Ports},
                                         {0xEA, 0xEA, &Invalid},
                                         {0xEC, 0xEF, &Ports},
                                         {0xF1, 0xF1, &Interrupts},
                                         {0xF4, 0xF4, &Privileged},
                                         {0xFA, 0xFB, &Privileged}},
                                        Opcode);
    // Opcodes in none of the ranges run.
    return Message ? *Message : "";
}

} // namespace

TInstructionFacts InstructionFactsOf(std::span<const std::uint8_t> Code) {
    TInstructionFacts Facts;
    std::set<std::uint8_t> Prefixes;
    std::size_t P = 0;
    // On a duplicate prefix the function returns at once, so Call, Return and Repeated stay false.
    for (; P < Code.size() && IsPrefix(Code[P]); ++P)
        if (!Prefixes.insert(Code[P]).second) {
            Facts.Refusal = Invalid;
            return Facts;
        }
    Facts.Refusal = RefusalOf(Code, P);
    // Nothing follows the prefixes; RefusalOf has already set Invalid.
    if (P >= Code.size())
        return Facts;
    const std::uint8_t Opcode = Code[P];
    // The value is -1 unless the opcode is FF and a ModRM byte follows, so Group5 == 2 matches
    // only FF /2, the near indirect call.
    const int Group5 = Opcode == 0xFF && P + 1 < Code.size() ? (Code[P + 1] >> 3) & 7 : -1;
    Facts.Call = Opcode == 0xE8 || Group5 == 2;
    Facts.Return = Opcode == 0xC2 || Opcode == 0xC3 || Opcode == 0xCA || Opcode == 0xCB;
    // Taken from the prefixes alone, whatever the opcode is.
    Facts.Repeated = Prefixes.contains(0xF3) || Prefixes.contains(0xF2);
    return Facts;
}

std::vector<std::uint32_t> UndecodableOffsets(const dByteArray& Image) {
    std::vector<std::uint32_t> Offsets;
    // Every byte pair is checked, not only instruction starts, because decoding may begin at any
    // offset; At + 1 < size guarantees a ModRM byte.
    for (std::size_t At = 0; At + 1 < Image.size(); ++At) {
        const std::uint8_t ModRM = Image[At + 1];
        if (Image[At] != 0xFF || !IsFarWithRegister(ModRM))
            continue;
        Offsets.push_back(static_cast<std::uint32_t>(At));
        // Any prefix directly in front reaches the same FF when decoding starts there; for 66 F3
        // FF D8 at offset 0, the offsets are 2, 1 and 0, with at most MaxPrefixes steps back.
        for (std::size_t Back = 1; Back <= std::min(At, MaxPrefixes) && IsPrefix(Image[At - Back]); ++Back)
            Offsets.push_back(static_cast<std::uint32_t>(At - Back));
    }
    return Offsets;
}
