/*
 * Builds the three data pages of the simulation window: the stack as a model filled on demand
 * behind a table view, and the variables and a memory window as table widgets. Each page is fed
 * the same way: Update reads through a reader the window passes in and keeps the previous reading,
 * so that changed values are marked in aqua, while Render or SetBase redraws in the chosen number
 * base without reading again. Values typed into a variable or a memory byte are not written here
 * but sent out as ValueEdited and ByteEdited with their text. The stack model reads a slot only
 * when the view first asks for its row.
 */
#include "ide/DebugViews.h"

#include "ide/Appearance.h"

#include <algorithm>

#include <QHeaderView>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Long arrays show their first elements; the memory view shows them all.
constexpr std::uint32_t MaxElementsShown = 16;

// Builds the value from the highest byte down, so the byte at Offset ends up lowest; bytes beyond
// the end count as zero. Example: 34 12 with Size 2 gives 0x1234.
std::uint32_t LittleEndian(const dByteArray& Bytes, std::size_t Offset, int Size) {
    std::uint32_t Value = 0;
    for (int I = Size - 1; I >= 0; --I)
        Value = Value << 8 | (Offset + I < Bytes.size() ? Bytes[Offset + I] : 0);
    return Value;
}

// Example: {0x48, 0x69} gives "48 69".
QString HexBytes(const dByteArray& Bytes) {
    QStringList Parts;
    for (std::uint8_t Byte : Bytes)
        Parts << QStringLiteral("%1").arg(Byte, 2, 16, QLatin1Char('0')).toUpper();
    return Parts.join(QLatin1Char(' '));
}

// Rows of one line each, without row numbers, selected whole; the last column takes the rest of the width.
void PrepareView(QTableView& Table) {
    // Row height is fixed at the font height plus four pixels, so it never depends on the
    // contents; editing is turned off here, and views that allow it turn it back on after this
    // call.
    Table.verticalHeader()->setVisible(false);
    Table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Table.verticalHeader()->setDefaultSectionSize(Table.fontMetrics().height() + 4);
    Table.setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table.setSelectionBehavior(QAbstractItemView::SelectRows);
    Table.horizontalHeader()->setStretchLastSection(true);
    Table.setFont(FixedFont(12));
}

} // namespace

// Items are selectable but not editable; a caller that wants editing adds Qt::ItemIsEditable
// itself.
QTableWidgetItem* Cell(const QString& Text, bool Marked) {
    auto* Item = new QTableWidgetItem(Text);
    // A long value the column cuts short can still be read whole.
    Item->setToolTip(Text);
    Item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (Marked)
        Item->setBackground(Aqua);
    return Item;
}

void PrepareTable(QTableWidget& Table, const QStringList& Headers) {
    Table.setColumnCount(static_cast<int>(Headers.size()));
    Table.setHorizontalHeaderLabels(Headers);
    PrepareView(Table);
}

// ---- Stack ----

// Whether an update would show the same rows: the top of the stack and every value read are as they
// were, and no row is marked, so the marks would stay as they are. During a run the window is refreshed
// many times a second, most often with the stack unchanged; repainting the page each time would cost the
// run more than the machine's statements.
bool TStackModel::ShowsTheSame(const TStackSource& NewSource) const {
    // The first update has no reader to compare with, and any mark served since the last update
    // forces a redraw so that the mark can be taken away.
    if (!Source.Row || MarksShown || NewSource.Depth != Source.Depth ||
        NewSource.StackPointer != Source.StackPointer || NewSource.BasePointer != Source.BasePointer)
        return false;
    return std::all_of(Shown.begin(), Shown.end(), [&](const auto& Entry) {
        // Each cached row is read again at the row index of its address under the new ESP, which
        // the check above has shown to equal the old one.
        const TStackRow Now = NewSource.Row((Entry.first - NewSource.StackPointer) / 4);
        return Now.Value == Entry.second.Value && Now.Tag == Entry.second.Tag;
    });
}

void TStackModel::Update(TStackSource NewSource) {
    if (ShowsTheSame(NewSource)) {
        // The new source replaces the old even when nothing is redrawn, so rows the view fetches
        // later are read from the current machine.
        Source = std::move(NewSource);
        return;
    }
    // The values shown so far become the base for the change marks, and the cache is emptied so
    // that every row is read again on demand.
    MarksShown = false;
    const int RowsBefore = rowCount();
    ShownBefore.clear();
    for (const auto& [Address, Slot] : Shown)
        ShownBefore[Address] = Slot.Value;
    Shown.clear();
    // Slots below the previous ESP were pushed since and count as changed; before any source,
    // UINT32_MAX makes every slot count as changed.
    PreviousStackPointer = Source.Row ? Source.StackPointer : UINT32_MAX;
    Source = std::move(NewSource);
    // Pushes and pops change the top of the list, where ESP is; the rows listed stay as many as before
    // while the stack has them.
    const int RowsNow = static_cast<int>(std::min<std::size_t>(Source.Depth, std::max(RowsBefore, Batch)));
    if (RowsNow > RowsBefore) {
        // Rows go in and out at the top, where ESP is, so the rows further down keep their places.
        beginInsertRows({}, 0, RowsNow - RowsBefore - 1);
        Listed = RowsNow;
        endInsertRows();
    } else if (RowsNow < RowsBefore) {
        beginRemoveRows({}, 0, RowsBefore - RowsNow - 1);
        Listed = RowsNow;
        endRemoveRows();
    }
    // Every row's address moves with ESP, so all listed rows are redrawn, not only the ones
    // inserted.
    if (RowsNow > 0)
        emit dataChanged(index(0, 0), index(RowsNow - 1, columnCount() - 1));
}

void TStackModel::SetBase(TNumberBase NewBase) {
    if (NewBase == Base)
        return;
    Base = NewBase;
    // Only the value column depends on the base; addresses are always hex.
    if (rowCount() > 0)
        emit dataChanged(index(0, 1), index(rowCount() - 1, 1));
}

int TStackModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : Listed;
}

bool TStackModel::canFetchMore(const QModelIndex& Parent) const {
    // More rows can be fetched while the listed ones do not reach the depth of the stack.
    return !Parent.isValid() && static_cast<std::size_t>(Listed) < Source.Depth;
}

void TStackModel::fetchMore(const QModelIndex& Parent) {
    if (!canFetchMore(Parent))
        return;
    // At most one Batch at a time, appended at the bottom and never past the depth.
    const int More = static_cast<int>(std::min<std::size_t>(Batch, Source.Depth - Listed));
    beginInsertRows({}, Listed, Listed + More - 1);
    Listed += More;
    endInsertRows();
}

int TStackModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : 3;
}

const TStackRow& TStackModel::RowAt(int Row) const {
    // Row n is the slot at ESP + 4n; it is read from the source once and cached until the next
    // redrawing Update, so ShowsTheSame compares only rows the view has asked for.
    const std::uint32_t Address = Source.StackPointer + 4 * static_cast<std::uint32_t>(Row);
    auto Slot = Shown.find(Address);
    if (Slot == Shown.end())
        Slot = Shown.emplace(Address, Source.Row(static_cast<std::size_t>(Row))).first;
    return Slot->second;
}

bool TStackModel::Changed(const TStackRow& Slot) const {
    // Addresses below the previous top were pushed since the last update.
    if (Slot.Address < PreviousStackPointer)
        return true;
    const auto Before = ShownBefore.find(Slot.Address);
    // A slot that was not shown before and was not newly pushed has nothing to compare with and
    // stays unmarked.
    return Before != ShownBefore.end() && Before->second != Slot.Value;
}

QString TStackModel::Text(const TStackRow& Slot, int Column) const {
    if (Column == 1)
        return FormatNumber(Slot.Value, 4, Base);
    if (Column == 2)
        return Slot.Tag;
    // When ESP and EBP point at the same slot both arrows show, as "EBP→ ESP→ …", which is the
    // width the first column is sized for.
    QString Address = FormatNumber(Slot.Address, 4, TNumberBase::Hex);
    if (Slot.Address == Source.StackPointer)
        Address = QStringLiteral("ESP→ ") + Address;
    if (Slot.Address == Source.BasePointer)
        Address = QStringLiteral("EBP→ ") + Address;
    return Address;
}

QVariant TStackModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid() || Index.row() >= rowCount())
        return {};
    const TStackRow& Slot = RowAt(Index.row());
    switch (Role) {
    case Qt::DisplayRole:
    // A long value the column cuts short can still be read whole.
    case Qt::ToolTipRole:
        return Text(Slot, Index.column());
    case Qt::BackgroundRole:
        // The address column is never marked.
        if (Index.column() == 0 || !Changed(Slot))
            return {};
        // Remembered so that the next Update redraws and takes the mark away, even when nothing
        // has changed.
        MarksShown = true;
        return QBrush(Aqua);
    default:
        return {};
    }
}

QVariant TStackModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    static const QString Headers[] = {QStringLiteral("Adresse"), QStringLiteral("Wert"),
                                      QStringLiteral("Bedeutung")};
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole || Section < 0 || Section > 2)
        return {};
    return Headers[Section];
}

TStackView::TStackView(QWidget* Parent) : QTableView(Parent) {
    setModel(&Model);
    PrepareView(*this);
    // Fixed widths: measuring the contents would read every slot of a deep stack.
    const QFontMetrics Metrics(font());
    // Widths of the widest texts each column can hold: both arrows with an address, and the
    // longest signed 32-bit value.
    setColumnWidth(0, Metrics.horizontalAdvance(QStringLiteral("EBP→ ESP→ 0000.0000")) + 12);
    setColumnWidth(1, Metrics.horizontalAdvance(QStringLiteral("-2147483648")) + 12);
    // Shows "leer" until the first Update sets the count.
    setToolTip(CountHint(0));
}

// The German count for the tool tip: "leer", "1 Objekt", otherwise "N Objekte".
QString TStackView::CountHint(int Count) {
    if (Count == 0)
        return QStringLiteral("leer");
    if (Count == 1)
        return QStringLiteral("1 Objekt");
    return QStringLiteral("%1 Objekte").arg(Count);
}

void TStackView::Update(TStackSource Source) {
    Model.Update(std::move(Source));
    // The tool tip gives the depth of the stack, not the number of rows listed.
    setToolTip(CountHint(static_cast<int>(Model.Depth())));
}

void TStackView::Render(TNumberBase Base) {
    Model.SetBase(Base);
}

// ---- Variables ----

TVariablesView::TVariablesView(QWidget* Parent) : QTableWidget(Parent) {
    PrepareTable(*this, {QStringLiteral("Name"), QStringLiteral("Adresse"), QStringLiteral("Typ"),
                         QStringLiteral("Wert")});
    // Editing is turned on, yet only the value cells carry ItemIsEditable, which Render sets on
    // them alone.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* Item) {
        // Edits in other columns are not reported; Render blocks signals, so its own setItem calls
        // never arrive here.
        if (Item->column() == 3)
            emit ValueEdited(Item->row(), Item->text());
    });
}

void TVariablesView::SetVariables(std::vector<TVariable> List) {
    Variables = std::move(List);
    // Values start empty, so the first Update after a new list marks nothing as changed.
    Values.assign(Variables.size(), {});
    Changed.assign(Variables.size(), false);
}

void TVariablesView::Update(const TMemoryReader& Read) {
    for (std::size_t I = 0; I < Variables.size(); ++I) {
        const TVariable& Variable = Variables[I];
        // Byte arrays read up to 4 × 16 = 64 bytes and the others up to 16 elements; e.g. dd[100]
        // reads 64 bytes and dw[5] reads 10.
        const std::uint32_t Shown =
            std::min(Variable.Count, MaxElementsShown * (Variable.ElementSize == 1 ? 4 : 1));
        dByteArray Bytes = Read(Variable.Address, Shown * Variable.ElementSize).value_or(dByteArray());
        // A failed read leaves the bytes empty, shown as not readable; the reading after a failed
        // one is never marked, since a mark needs a previous reading.
        Changed[I] = !Values[I].empty() && Bytes != Values[I];
        Values[I] = std::move(Bytes);
    }
}

QString TVariablesView::TypeText(const TVariable& Variable) {
    const QString Word = Variable.ElementSize == 1   ? QStringLiteral("db")
                         : Variable.ElementSize == 2 ? QStringLiteral("dw")
                                                     : QStringLiteral("dd");
    // Example: "db" for one byte, "dw[10]" for an array of ten words.
    return Variable.Count == 1 ? Word : QStringLiteral("%1[%2]").arg(Word).arg(Variable.Count);
}

QString TVariablesView::ValueText(const TVariable& Variable, const dByteArray& Bytes, TNumberBase Base) {
    if (Bytes.empty())
        return QStringLiteral("(nicht lesbar)");
    // Byte arrays show as text and as hex bytes, each followed by " …" when only the start of the
    // array was read; a single db is shown as a number like the other sizes.
    if (Variable.ElementSize == 1 && Variable.Count > 1) {
        const QString More = Bytes.size() < Variable.Count ? QStringLiteral(" …") : QString();
        return TextOfBytes(Bytes) + More + QStringLiteral("  ") + HexBytes(Bytes) + More;
    }
    QStringList Elements;
    // Only whole elements are shown; a partial element at the end is left out.
    const std::size_t Count = Bytes.size() / Variable.ElementSize;
    for (std::size_t I = 0; I < Count; ++I)
        Elements << FormatNumber(LittleEndian(Bytes, I * Variable.ElementSize, Variable.ElementSize),
                                 Variable.ElementSize, Base);
    if (Count < Variable.Count)
        Elements << QStringLiteral("…");
    return Elements.join(QStringLiteral(", "));
}

std::variant<dByteArray, QString> TVariablesView::BytesOfValue(const TVariable& Variable, const QString& Text,
                                                              TNumberBase Base) {
    // A byte array given as quoted text takes its bytes; a shorter text gets one zero byte as
    // terminator, while a text that fills the array exactly gets none.
    if (Variable.ElementSize == 1 && Variable.Count > 1 && Text.trimmed().startsWith(QLatin1Char('"'))) {
        auto Bytes = BytesOfText(Text);
        if (auto* Characters = std::get_if<dByteArray>(&Bytes)) {
            if (Characters->size() > Variable.Count)
                return QStringLiteral("Der Text ist länger als %1 (%2 Bytes).").arg(Variable.Name).arg(Variable.Count);
            if (Characters->size() < Variable.Count)
                Characters->push_back(0);
        }
        return Bytes;
    }
    QStringList Elements = Text.split(QLatin1Char(','));
    // A long array's list ends in "…" for the elements not shown, which stay as they are.
    if (Elements.size() > 1 && Elements.back().trimmed() == QStringLiteral("…"))
        Elements.removeLast();
    // Fewer elements than the array holds are allowed; the bytes returned then cover only its
    // start.
    if (static_cast<std::uint32_t>(Elements.size()) > Variable.Count)
        return QStringLiteral("%1 hat nur %2 Elemente.").arg(Variable.Name).arg(Variable.Count);
    dByteArray Bytes;
    for (const QString& Element : Elements) {
        // Each element is checked against its own size in the shown base and stored little-endian:
        // 0x1234 for a dw gives 34 12.
        const auto Value = ParseTypedNumber(Element, Variable.ElementSize, Base);
        if (const auto* Reason = std::get_if<QString>(&Value))
            return *Reason;
        for (int Byte = 0; Byte < Variable.ElementSize; ++Byte)
            Bytes.push_back(static_cast<std::uint8_t>(std::get<std::uint32_t>(Value) >> (8 * Byte)));
    }
    return Bytes;
}

void TVariablesView::Render(TNumberBase Base) {
    // Blocked so that the cells set here do not fire itemChanged and come back as edits.
    const QSignalBlocker Quiet(this);
    setRowCount(static_cast<int>(Variables.size()));
    for (int Row = 0; Row < rowCount(); ++Row) {
        const TVariable& Variable = Variables[Row];
        setItem(Row, 0, Cell(Variable.Name, false));
        setItem(Row, 1, Cell(FormatNumber(Variable.Address, 4, TNumberBase::Hex), false));
        setItem(Row, 2, Cell(TypeText(Variable), false));
        QTableWidgetItem* Value = Cell(ValueText(Variable, Values[Row], Base), Changed[Row]);
        Value->setFlags(Value->flags() | Qt::ItemIsEditable);
        setItem(Row, 3, Value);
    }
    // The value column is left out; as the last section it stretches over the remaining width.
    for (int Column = 0; Column < 3; ++Column)
        resizeColumnToContents(Column);
}

// ---- Memory ----

TMemoryView::TMemoryView(QWidget* Parent) : QWidget(Parent) {
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(2, 2, 2, 2);
    eAddress = new QLineEdit(this);
    eAddress->setPlaceholderText(QStringLiteral("Adresse, Register oder Variable, z. B. 403000h, ESP, msg"));
    eAddress->setToolTip(QStringLiteral(
        "Anfangsadresse der Anzeige: eine Zahl (hexadezimal), ein Register, dem die Anzeige folgt, "
        "oder der Name einer Variablen"));
    Layout->addWidget(eAddress);
    // Column 0 holds the row's address, columns 1 to BytesPerRow its bytes, and the last column
    // their characters.
    Table = new QTableWidget(Rows, BytesPerRow + 2, this);
    QStringList Headers{QStringLiteral("Adresse")};
    // Each byte column is headed by its offset within the row in hex.
    for (int Column = 0; Column < BytesPerRow; ++Column)
        Headers << QStringLiteral("%1").arg(Column, 0, 16).toUpper();
    Headers << QStringLiteral("Zeichen");
    PrepareTable(*Table, Headers);
    Table->setSelectionBehavior(QAbstractItemView::SelectItems);
    FitColumns();
    Table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    Layout->addWidget(Table);
    connect(Table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* Item) {
        // Column c of row r is the byte at Start + r × BytesPerRow + (c − 1); edits in the address
        // and character columns are not reported.
        if (Item->column() >= 1 && Item->column() <= BytesPerRow)
            emit ByteEdited(Start + Item->row() * BytesPerRow + Item->column() - 1, Item->text());
    });
    // A new address takes effect when the entry is finished, by reading again through the last
    // reader.
    connect(eAddress, &QLineEdit::editingFinished, this, &TMemoryView::AddressEntered);
}

// Fixed widths that fit what the columns can hold, so that the table asks for
// the width of a whole row and does not change it from step to step.
void TMemoryView::FitColumns() {
    const QFontMetrics Metrics(Table->font());
    const int Padding = Scaled(8);
    Table->horizontalHeader()->setMinimumSectionSize(1);
    Table->setColumnWidth(0, Metrics.horizontalAdvance(QStringLiteral("0000.0000")) + Padding);
    for (int Column = 1; Column <= BytesPerRow; ++Column)
        Table->setColumnWidth(Column, Metrics.horizontalAdvance(QStringLiteral("00")) + Padding);
    // The character column fits BytesPerRow wide letters, so any row of characters fits.
    Table->setColumnWidth(BytesPerRow + 1, Metrics.horizontalAdvance(QString(BytesPerRow, QLatin1Char('W'))) + Padding);
    Table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
}

std::optional<std::uint32_t> TMemoryView::ParseAddress(const QString& Text) const {
    const QString Trimmed = Text.trimmed();
    if (Trimmed.isEmpty())
        return std::nullopt;
    // Resolve, when set, is asked first, so a text it knows wins over reading the same text as hex
    // digits.
    if (Resolve)
        if (const auto Value = Resolve(Trimmed))
            return Value;
    // Otherwise hex in the forms the window writes: "403000h", "0x403000" and "0040.3000" all give
    // 0x403000.
    QString Digits = Trimmed;
    if (Digits.endsWith(QLatin1Char('h'), Qt::CaseInsensitive))
        Digits.chop(1);
    if (Digits.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        Digits = Digits.mid(2);
    Digits.remove(QLatin1Char('.'));
    bool Ok = false;
    const std::uint32_t Value = Digits.toUInt(&Ok, 16);
    return Ok ? std::optional(Value) : std::nullopt;
}

void TMemoryView::AddressEntered() {
    // Before the first Update there is no reader, and the new address waits for that Update.
    if (LastReader)
        Update(LastReader);
}

bool TMemoryView::ByteChanged(int Row, int Column) const {
    const std::size_t Index = static_cast<std::size_t>(Row * BytesPerRow + Column);
    // Positions outside the last reading are unmarked.
    return Index < Changed.size() && Changed[Index];
}

void TMemoryView::Update(const TMemoryReader& Read) {
    LastReader = Read;
    // An empty or unreadable entry keeps the last start; the entry is parsed again on every
    // Update, so a register name is looked up afresh each time.
    const std::uint32_t NewStart = ParseAddress(eAddress->text()).value_or(Start);
    // Changes are marked only against the same start, so after a move or on the first reading
    // nothing is marked.
    const bool SameRange = NewStart == Start && !Shown.empty();
    Start = NewStart;
    constexpr int Size = Rows * BytesPerRow;
    std::vector<std::optional<std::uint8_t>> Bytes(Size);
    // Byte by byte where a block is partly unmapped, so that the mapped part still shows.
    if (const auto Block = Read(Start, Size)) {
        for (int I = 0; I < Size; ++I)
            Bytes[I] = (*Block)[I];
    } else {
        // Bytes that cannot be read one by one stay empty.
        for (int I = 0; I < Size; ++I)
            if (const auto Byte = Read(Start + I, 1))
                Bytes[I] = (*Byte)[0];
    }
    Changed.assign(Size, false);
    if (SameRange)
        for (int I = 0; I < Size; ++I)
            Changed[I] = Bytes[I] != Shown[I];
    Shown = std::move(Bytes);
    Render();
}

void TMemoryView::Render() {
    // Blocks itemChanged so that redrawing is not taken for an edit.
    const QSignalBlocker Quiet(Table);
    for (int Row = 0; Row < Rows; ++Row) {
        Table->setItem(Row, 0, Cell(FormatNumber(Start + Row * BytesPerRow, 4, TNumberBase::Hex), false));
        QString Characters;
        for (int Column = 0; Column < BytesPerRow; ++Column) {
            const auto& Byte = Shown[Row * BytesPerRow + Column];
            const QString Text = Byte ? FormatNumber(*Byte, 1, TNumberBase::Hex) : QStringLiteral("??");
            QTableWidgetItem* Item = Cell(Text, ByteChanged(Row, Column));
            if (Byte)
                Item->setFlags(Item->flags() | Qt::ItemIsEditable);
            Table->setItem(Row, Column + 1, Item);
            Characters += Byte ? PrintableCharacter(*Byte) : QLatin1Char(' ');
        }
        Table->setItem(Row, BytesPerRow + 1, Cell(Characters, false));
    }
}
