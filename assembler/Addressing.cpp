#include "assembler/Addressing.h"

namespace {

constexpr int Esp = 4;
constexpr int Ebp = 5;
constexpr int NoBase = 5; // r/m 101 in mode 00, SIB base 101 in mode 00
constexpr int NoIndex = 4;

std::string Bits(int Value, int Count) {
    return ToBitText(static_cast<std::uint32_t>(Value), Count);
}

int ScaleBits(int Scale) {
    return Scale == 8 ? 3 : Scale == 4 ? 2 : Scale == 2 ? 1 : 0;
}

// Bytes of displacement the address takes.
int DisplacementSize(const TMemoryAddress& Address) {
    if (Address.Base < 0 || !Address.Symbol.empty()) {
        return 4;
    }
    if (Address.Displacement == 0 && Address.Base != Ebp) {
        return 0;
    }
    return Address.Displacement >= -128 && Address.Displacement <= 127 ? 1 : 4;
}

} // namespace

TAddressEncoding EncodeAddress(const TMemoryAddress& Address) {
    TAddressEncoding Encoding;
    const int Size = DisplacementSize(Address);
    Encoding.Mode = Address.Base < 0 || Size == 0 ? "00" : (Size == 1 ? "01" : "10");
    const bool NeedsSib = Address.Index >= 0 || Address.Base == Esp;
    if (NeedsSib) {
        Encoding.RegisterOrMemory = Bits(Esp, 3);
        Encoding.AfterModRm = Bits(ScaleBits(Address.Scale), 2) +
                              Bits(Address.Index >= 0 ? Address.Index : NoIndex, 3) +
                              Bits(Address.Base >= 0 ? Address.Base : NoBase, 3);
    } else {
        Encoding.RegisterOrMemory = Bits(Address.Base >= 0 ? Address.Base : NoBase, 3);
    }
    if (!Address.Symbol.empty()) {
        Encoding.SymbolOffset = static_cast<int>(Encoding.AfterModRm.size() / 8);
    }
    Encoding.AfterModRm += ToBitText(static_cast<std::uint32_t>(Address.Displacement), Size * 8);
    return Encoding;
}
