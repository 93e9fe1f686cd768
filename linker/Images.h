// The image builders: they turn the data items and the code entries of an
// assembled program into the bytes of the data and code sections, give every symbol its
// RVA and collect the base relocations that absolute references need. They know
// nothing of the file format; the PE linker and the simulator both use them.
#pragma once

#include "assembler/AssemblyResult.h"
#include "foundation/Util.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

// The linker's own error, with a German message.
class ELinkerException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One block of the base relocation table (IMAGE_BASE_RELOCATION): the 4 KiB
// page it covers and one 16-bit entry per reference in that page.
struct TFixupBlock {
    std::uint32_t PageRVA = 0;
    // 8 for the two header words plus 2 per entry; the writer adds the padding entry.
    std::uint32_t BlockSize = 0;
    // Each 0x3000 (IMAGE_REL_BASED_HIGHLOW) + offset within the page.
    std::vector<std::uint16_t> Entries;
};
using TFixups = std::vector<TFixupBlock>;

// Every data image starts with this text and one 0 byte (64 bytes in all).
extern const char* const DataSignature;
constexpr std::uint32_t DataSignatureSize = 64;

// The four bytes of Value, least significant first, as the x86 and the PE format store it.
dByteArray LittleEndian32(std::uint32_t Value);
// The characters of Text followed by one 0 byte.
dByteArray StrToByteArray(const std::string& Text);
// Appends Bytes to Image and advances the caller's running address by their number.
void AppendBytes(const dByteArray& Bytes, dByteArray& Image, std::uint32_t& Counter);
// Text repeated Count times; "" when Count <= 0.
std::string RepeatText(const std::string& Text, std::int32_t Count);
// Value rounded up to a multiple of Alignment.
std::uint32_t AlignUp(std::uint32_t Value, std::uint32_t Alignment);

// Symbol name -> RVA (or absolute address), as the image builders assign them.
using TSymbolAddresses = std::unordered_map<std::string, std::uint32_t>;

// Appends the signature block and every initialised item of Data to Image
// (pass an empty one) and enters each named item into Symbols: initialised
// ones from DataAddress + 64 on, reserved ones from ReservedAddress on.
// ReservedSize receives the total size of the reserved items.
void BuildDataImage(const std::vector<TDataItem>& Data, TSymbolAddresses& Symbols, dByteArray& Image,
                    std::uint32_t DataAddress, std::uint32_t ReservedAddress, std::uint32_t& ReservedSize);

// Replaces Image with the bytes of every code entry, placed from CodeAddress
// on; an entry's address field receives ImageBase + RVA of its symbol (an
// unknown symbol counts as RVA 0) plus its addend, and a base relocation for
// that field is recorded in Fixups (extended, not emptied).
void BuildCodeImage(const std::vector<TCodeEntry>& Code, const TSymbolAddresses& Symbols, dByteArray& Image,
                    std::uint32_t CodeAddress, std::uint32_t ImageBase, TFixups& Fixups);

// Writes into Image, the data image that BuildDataImage placed at DataAddress,
// the address of each data item's address fields (ImageBase + RVA of its
// symbol + addend) and records a base relocation for each in Fixups.
void FillDataAddresses(const std::vector<TDataItem>& Data, const TSymbolAddresses& Symbols, dByteArray& Image,
                       std::uint32_t DataAddress, std::uint32_t ImageBase, TFixups& Fixups);

// Records a base relocation for the 4-byte field at Address, in the block of its 4 KiB page.
void AddFixup(TFixups& Fixups, std::uint32_t Address);
