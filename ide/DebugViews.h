// The simulation window's views of memory: the stack as a list, the program's
// variables, and a free memory view. Each keeps what it showed last, so that
// after a step the values that changed are marked (aqua, like the registers),
// and a change of the number view only writes the same values anew.
#pragma once

#include "ide/DebugFormat.h"

#include <QAbstractTableModel>
#include <QTableView>
#include <QTableWidget>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

class QLineEdit;

// Bytes of the simulated program's memory, or nothing where it is not mapped.
using TMemoryReader = std::function<std::optional<dByteArray>(std::uint32_t Address, std::uint32_t Size)>;

// A read-only cell of the views' tables, aqua when Marked; its tool tip is its whole text.
QTableWidgetItem* Cell(const QString& Text, bool Marked);
// Rows of one line each, without row numbers, selected whole, in the fixed font; the last column takes
// the rest of the width.
void PrepareTable(QTableWidget& Table, const QStringList& Headers);

struct TStackRow {
    std::uint32_t Address = 0;
    std::uint32_t Value = 0;
    QString Tag; // "[msg]", a return address's line, or empty
};

// The stack as the machine holds it now: how many 4-byte slots lie from ESP
// up, and each slot on request (0: the one ESP points at), so that a view
// reads only the rows it shows however deep the stack is.
struct TStackSource {
    std::size_t Depth = 0;
    std::uint32_t StackPointer = 0;
    std::uint32_t BasePointer = 0;
    std::function<TStackRow(std::size_t Index)> Row;
};

// Address, value and tag of each slot, top first. The list holds the top
// slots and grows in batches as it is scrolled down (fetchMore), so that a
// push or a pop on a deep stack changes a few hundred rows, not all. A slot is
// marked as changed when it was pushed since the last update or its value
// differs from the one shown then; slots that were not in view keep no old
// value and stay unmarked.
class TStackModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    static constexpr int Batch = 256;

    void Update(TStackSource NewSource);
    void SetBase(TNumberBase NewBase);
    // All slots on the stack, listed or not.
    std::size_t Depth() const { return Source.Depth; }
    // How many slots were read from the machine since the last update.
    std::size_t RowsRead() const { return Shown.size(); }

    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& Parent) const override;
    void fetchMore(const QModelIndex& Parent) override;

private:
    TStackSource Source;
    int Listed = 0;
    TNumberBase Base = TNumberBase::Hex;
    // The slots read since the last update, by address, and the values shown before it.
    mutable std::unordered_map<std::uint32_t, TStackRow> Shown;
    std::unordered_map<std::uint32_t, std::uint32_t> ShownBefore;
    // Slots below it were pushed since the last update; at first every slot is new.
    std::uint32_t PreviousStackPointer = UINT32_MAX;
    // Whether a row was shown marked since the last update.
    mutable bool MarksShown = false;

    bool ShowsTheSame(const TStackSource& NewSource) const;
    const TStackRow& RowAt(int Row) const;
    bool Changed(const TStackRow& Slot) const;
    QString Text(const TStackRow& Slot, int Column) const;
};

// The stack page: the slots from ESP up in a list that reads only the rows in view.
class TStackView : public QTableView {
    Q_OBJECT
public:
    explicit TStackView(QWidget* Parent);
    void Update(TStackSource Source);
    void Render(TNumberBase Base);
    TStackModel& Slots() { return Model; }
    // The hint: "leer", "1 Objekt", "N Objekte".
    static QString CountHint(int Count);

private:
    TStackModel Model;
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
    const TVariable& VariableAt(int Row) const { return Variables[Row]; }
    // The bytes a value typed into the value column puts into Variable from its start: a list of numbers
    // separated by commas, in the forms ParseTypedNumber reads; a byte array also takes a text in double
    // quotes as ValueText shows it, with a closing zero byte where the text is shorter than the array.
    // Otherwise why the value is refused.
    static std::variant<dByteArray, QString> BytesOfValue(const TVariable& Variable, const QString& Text,
                                                         TNumberBase Base);

signals:
    // The user typed Text into the value of the variable in Row.
    void ValueEdited(int Row, const QString& Text);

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
    // Shows the bytes read last again, after a refused change.
    void Render();

signals:
    // The user typed Text into the byte at Address.
    void ByteEdited(std::uint32_t Address, const QString& Text);

private:
    TNameResolver Resolve;
    TMemoryReader LastReader;
    std::uint32_t Start = 0;
    std::vector<std::optional<std::uint8_t>> Shown;
    std::vector<bool> Changed;
    void FitColumns();
    void AddressEntered();
    std::optional<std::uint32_t> ParseAddress(const QString& Text) const;
};
