/*
 * Turns a memory operand into the ModRM mode and r/m fields plus the bytes after ModRM.
 * DisplacementSize picks zero, one or four displacement bytes, and EncodeAddress derives the mode
 * from that size, adds a SIB byte where needed, then appends the displacement.
 */
#include "assembler/Addressing.h"

namespace {

constexpr int Esp = 4;
constexpr int Ebp = 5;
constexpr int NoBase = 5; // r/m 101 in mode 00, SIB base 101 in mode 00
constexpr int NoIndex = 4;

int ScaleBits(int Scale) {
    return Scale == 8 ? 3 : Scale == 4 ? 2 : Scale == 2 ? 1 : 0;
}

// Bytes of displacement the address takes.
int DisplacementSize(const TMemoryAddress& Address) {
    if (Address.Base < 0 || !Address.Symbol.empty()) {
        return 4;
    }
    // With mode 00, base 101 means no base, so [ebp] takes a zero one-byte displacement and mode
    // 01.
    if (Address.Displacement == 0 && Address.Base != Ebp) {
        return 0;
    }
    return Address.Displacement >= -128 && Address.Displacement <= 127 ? 1 : 4;
}

} // namespace

TAddressEncoding EncodeAddress(const TMemoryAddress& Address) {
    TAddressEncoding Encoding;
    const int Size = DisplacementSize(Address);
    Encoding.Mode = Address.Base < 0 || Size == 0 ? 0 : (Size == 1 ? 1 : 2);
    const bool NeedsSib = Address.Index >= 0 || Address.Base == Esp;
    if (NeedsSib) {
        Encoding.RegisterOrMemory = Esp;
        const int Index = Address.Index >= 0 ? Address.Index : NoIndex;
        const int Base = Address.Base >= 0 ? Address.Base : NoBase;
        // Scale 4, index 1, base 3 gives 2<<6 | 1<<3 | 3 = 0x8B.
        Encoding.AfterModRm.Append(static_cast<std::uint32_t>(ScaleBits(Address.Scale) << 6 | Index << 3 | Base), 1);
    } else {
        Encoding.RegisterOrMemory = Address.Base >= 0 ? Address.Base : NoBase;
    }
    if (!Address.Symbol.empty()) {
        // Taken before the displacement is appended, so it marks the displacement's first byte.
        Encoding.SymbolOffset = static_cast<int>(Encoding.AfterModRm.Size());
    }
    Encoding.AfterModRm.Append(static_cast<std::uint64_t>(Address.Displacement), static_cast<std::size_t>(Size));
    return Encoding;
}
