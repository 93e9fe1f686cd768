// The simulation window's views of memory: the stack as a list, the program's
// variables, and a free memory view. Each keeps what it showed last, so that
// after a step the values that changed are marked (aqua, like the registers),
// and a change of the number view only writes the same values anew.
#pragma once

#include "ide/DebugFormat.h"

#include <QTableWidget>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QLineEdit;

// Bytes of the simulated program's memory, or nothing where it is not mapped.
using TMemoryReader = std::function<std::optional<dByteArray>(std::uint32_t Address, std::uint32_t Size)>;

struct TStackRow {
    std::uint32_t Address = 0;
    std::uint32_t Value = 0;
    QString Tag; // "[msg]", a return address's line, or empty
};

// Address, value and tag of each 4-byte slot from ESP up, top first; the
// slots ESP and EBP point at are marked in the first column.
class TStackView : public QTableWidget {
    Q_OBJECT
public:
    explicit TStackView(QWidget* Parent);
    void Update(std::vector<TStackRow> Slots, std::uint32_t StackPointer, std::uint32_t BasePointer);
    void Render(TNumberBase Base);
    // The hint: "leer", "1 Objekt", "N Objekte".
    static QString CountHint(int Count);

private:
    std::vector<TStackRow> Slots;
    std::uint32_t StackPointer = 0, BasePointer = 0;
    std::map<std::uint32_t, std::uint32_t> Previous; // address -> value at the last update
    std::vector<bool> Changed;
};

// One named data item as declared: db, dw or dd with its number of elements.
struct TVariable {
    QString Name;
    std::uint32_t Address = 0;
    int ElementSize = 1;
    std::uint32_t Count = 1;
};

class TVariablesView : public QTableWidget {
    Q_OBJECT
public:
    explicit TVariablesView(QWidget* Parent);
    void SetVariables(std::vector<TVariable> List);
    void Update(const TMemoryReader& Read);
    void Render(TNumberBase Base);
    // The value column of a variable as Base shows it: a byte array as text
    // and its bytes, an element list comma-separated, one value alone.
    static QString ValueText(const TVariable& Variable, const dByteArray& Bytes, TNumberBase Base);
    static QString TypeText(const TVariable& Variable);

private:
    std::vector<TVariable> Variables;
    std::vector<dByteArray> Values;
    std::vector<bool> Changed;
};

// 16 bytes per row with their characters, from an address that the user
// types: a number (hex with or without "h"), a register name, which the view
// then follows, or a variable's name. Bytes the last step changed are aqua.
class TMemoryView : public QWidget {
    Q_OBJECT
public:
    static constexpr int BytesPerRow = 16;
    static constexpr int Rows = 16;

    explicit TMemoryView(QWidget* Parent);
    QLineEdit* eAddress;
    QTableWidget* Table;

    // Resolves a register or symbol name to its current value.
    using TNameResolver = std::function<std::optional<std::uint32_t>(const QString& Name)>;
    void SetResolver(TNameResolver Resolver) { Resolve = std::move(Resolver); }
    void Update(const TMemoryReader& Read);
    std::uint32_t StartAddress() const { return Start; }
    bool ByteChanged(int Row, int Column) const;

private:
    TNameResolver Resolve;
    TMemoryReader LastReader;
    std::uint32_t Start = 0;
    std::vector<std::optional<std::uint8_t>> Shown;
    std::vector<bool> Changed;
    void AddressEntered();
    std::optional<std::uint32_t> ParseAddress(const QString& Text) const;
    void Render();
};
