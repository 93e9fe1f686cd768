// The fuzzer's bytes read as a sequence of small values, and the one way a
// driver reports a fault the code under test let through silently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A broken promise of the code under test (a corrupted tree, an inconsistent
// result). Never caught by the drivers: libFuzzer reports it as a crash, the
// regression tests as a failure.
class EFuzzFinding : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

inline void Expect(bool Condition, const std::string& What) {
    if (!Condition)
        throw EFuzzFinding(What);
}

// Reads the input front to back; past its end every value is 0 or empty, so
// that any input is a complete script.
class TFuzzInput {
public:
    TFuzzInput(const std::uint8_t* Data, std::size_t Size)
        : Bytes(reinterpret_cast<const char*>(Data), Size) {}

    bool Empty() const { return Bytes.empty(); }

    std::uint8_t Byte() {
        if (Bytes.empty())
            return 0;
        const auto Value = static_cast<std::uint8_t>(Bytes.front());
        Bytes.remove_prefix(1);
        return Value;
    }

    std::uint32_t Word() {
        std::uint32_t Value = 0;
        for (int Shift = 0; Shift < 32; Shift += 8)
            Value |= static_cast<std::uint32_t>(Byte()) << Shift;
        return Value;
    }

    // A text of at most 255 bytes, preceded by its length.
    std::string Text() { return Take(Byte()); }

    std::string Take(std::size_t Count) {
        const std::string_view Piece = Bytes.substr(0, Count);
        Bytes.remove_prefix(Piece.size());
        return std::string(Piece);
    }

    std::string Rest() { return Take(Bytes.size()); }

private:
    std::string_view Bytes;
};

// Lines split at "\n", a "\r" before it dropped, as the file readers do.
inline std::vector<std::string> SplitFuzzLines(std::string_view Text) {
    std::vector<std::string> Lines;
    for (std::size_t Start = 0; Start <= Text.size();) {
        std::size_t End = Text.find('\n', Start);
        if (End == std::string_view::npos)
            End = Text.size();
        std::string_view Line = Text.substr(Start, End - Start);
        if (!Line.empty() && Line.back() == '\r')
            Line.remove_suffix(1);
        Lines.emplace_back(Line);
        Start = End + 1;
    }
    return Lines;
}
