/*
 * Keeps watched expressions per source file in the application settings and shows two debugger
 * tables. TWatchView holds three parallel lists: expressions, their last values and a changed
 * flag. Every add, remove and update keeps them at the same length. It remembers the last
 * evaluator, so expressions added later are evaluated at once, and it emits the list whenever the
 * user changes it so the caller can save it. TCallStackView stores rows with Update and draws them
 * with Render, so Render must follow Update.
 */
#include "ide/InspectionViews.h"

#include "ide/DebugViews.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>
#include <QVariantMap>

namespace {

// One settings entry holds a map from source file name to that file's list of expressions; a file
// with no entry reads as an empty list.
const QString WatchesKey = QStringLiteral("Simulation/Ausdrücke");

} // namespace

// ---- Kept watches ----

QStringList LoadWatches(const QString& FileName) {
    return QSettings().value(WatchesKey).toMap().value(FileName).toStringList();
}

void SaveWatches(const QString& FileName, const QStringList& Expressions) {
    QSettings Settings;
    // The whole map is read, changed and written back; dropping a file whose list became empty
    // keeps the map from collecting dead entries.
    QVariantMap Kept = Settings.value(WatchesKey).toMap();
    if (Expressions.isEmpty())
        Kept.remove(FileName);
    else
        Kept.insert(FileName, Expressions);
    Settings.setValue(WatchesKey, Kept);
}

// ---- Watches ----

TWatchView::TWatchView(QWidget* Parent) : QWidget(Parent) {
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(2, 2, 2, 2);
    auto* Entry = new QHBoxLayout;
    eExpression = new QLineEdit(this);
    eExpression->setPlaceholderText(QStringLiteral("Ausdruck, z. B. [ebp+8], werte[ecx*4], byte ptr [esi]"));
    eExpression->setToolTip(QStringLiteral(
        "Ein Operand wie im Quelltext: ein Register, eine Variable oder eine Speicherstelle; "
        "Eingabetaste fügt ihn hinzu"));
    bAdd = new QPushButton(QStringLiteral("Hinzufügen"), this);
    bRemove = new QPushButton(QStringLiteral("Entfernen"), this);
    bRemove->setToolTip(QStringLiteral("Den markierten Ausdruck nicht mehr beobachten (auch Entf)"));
    Entry->addWidget(eExpression, 1);
    Entry->addWidget(bAdd);
    Entry->addWidget(bRemove);
    Layout->addLayout(Entry);
    Table = new QTableWidget(this);
    PrepareTable(*Table, {QStringLiteral("Ausdruck"), QStringLiteral("Wert")});
    Layout->addWidget(Table);
    connect(eExpression, &QLineEdit::returnPressed, this, &TWatchView::AddEntered);
    connect(bAdd, &QPushButton::clicked, this, &TWatchView::AddEntered);
    connect(bRemove, &QPushButton::clicked, this, &TWatchView::RemoveSelected);
}

void TWatchView::SetExpressions(const QStringList& List) {
    FExpressions = List;
    Values.assign(FExpressions.size(), {});
    Changed.assign(FExpressions.size(), false);
    Update(LastEvaluator);
}

void TWatchView::AddExpression(const QString& Text) {
    // simplified trims the text and collapses inner whitespace, so "  [ebp +  8] " is stored as
    // "[ebp + 8]"; blank input adds nothing, while a duplicate is added again.
    const QString Expression = Text.simplified();
    if (Expression.isEmpty())
        return;
    FExpressions.append(Expression);
    Values.emplace_back();
    Changed.push_back(false);
    // Only the new expression is evaluated, and it is not marked as changed, since it has no
    // earlier value.
    if (LastEvaluator)
        Values.back() = LastEvaluator(Expression.toStdString());
    Render(Base);
    emit ExpressionsChanged(FExpressions);
}

void TWatchView::RemoveExpression(int Row) {
    // A row of -1, as currentRow gives when nothing is selected, is ignored, as is any row past
    // the end.
    if (Row < 0 || Row >= FExpressions.size())
        return;
    FExpressions.removeAt(Row);
    // All three lists lose the same row so that their indices stay aligned with the table rows.
    Values.erase(Values.begin() + Row);
    Changed.erase(Changed.begin() + Row);
    Render(Base);
    emit ExpressionsChanged(FExpressions);
}

void TWatchView::AddEntered() {
    AddExpression(eExpression->text());
    eExpression->clear();
}

void TWatchView::RemoveSelected() {
    RemoveExpression(Table->currentRow());
}

void TWatchView::keyPressEvent(QKeyEvent* Event) {
    // Delete removes a watch only while the table has focus, so in the entry line it still deletes
    // text.
    if (Event->key() == Qt::Key_Delete && Table->hasFocus())
        RemoveSelected();
    else
        QWidget::keyPressEvent(Event);
}

void TWatchView::Update(const TEvaluator& Evaluate) {
    // The evaluator is kept even when empty: an empty one makes Render show blank values and
    // AddExpression skip evaluation.
    LastEvaluator = Evaluate;
    if (!Evaluate) {
        Render(Base);
        return;
    }
    for (qsizetype I = 0; I < FExpressions.size(); ++I) {
        TWatchValue Value = Evaluate(FExpressions[I].toStdString());
        const TWatchValue& Before = Values[I];
        // A value is marked only when both readings succeeded and differ: eax going from 5 to 7 is
        // marked, while 5 to an error, or an error to 7, is not.
        Changed[I] = Before.Error.empty() && Value.Error.empty() && Before.Value != Value.Value;
        Values[I] = std::move(Value);
    }
    Render(Base);
}

void TWatchView::Render(TNumberBase NewBase) {
    Base = NewBase;
    Table->setRowCount(static_cast<int>(FExpressions.size()));
    for (int Row = 0; Row < Table->rowCount(); ++Row) {
        const TWatchValue& Value = Values[Row];
        Table->setItem(Row, 0, Cell(FExpressions[Row], false));
        const QString Text = !LastEvaluator        ? QString()
                             : Value.Error.empty() ? FormatNumber(Value.Value, Value.Size, Base)
                                                   : QString::fromStdString(Value.Error);
        QTableWidgetItem* Shown = Cell(Text, Changed[Row]);
        if (Value.Address)
            Shown->setToolTip(QStringLiteral("%1 an Adresse %2")
                                  .arg(Text, FormatNumber(*Value.Address, 4, TNumberBase::Hex)));
        Table->setItem(Row, 1, Shown);
    }
    Table->resizeColumnToContents(0);
}

// ---- Call stack ----

TCallStackView::TCallStackView(QWidget* Parent) : QTableWidget(Parent) {
    PrepareTable(*this, {QStringLiteral("Prozedur"), QStringLiteral("Aufruf in Zeile"),
                         QStringLiteral("Parameter")});
    setToolTip(QStringLiteral("Die aufgerufenen Prozeduren, die noch nicht zurückgekehrt sind, die laufende "
                              "zuoberst; ein Klick zeigt die aufrufende Zeile"));
    // Rows outside the stored list, or without a known call line (-1), emit nothing.
    const auto Choose = [this](int Row) {
        if (Row >= 0 && Row < static_cast<int>(Rows.size()) && Rows[Row].CallLine >= 0)
            emit LineChosen(Rows[Row].CallLine);
    };
    connect(this, &QTableWidget::cellClicked, this, [Choose](int Row, int) { Choose(Row); });
    connect(this, &QTableWidget::cellActivated, this, [Choose](int Row, int) { Choose(Row); });
}

void TCallStackView::Update(std::vector<TRow> NewRows) {
    // Only stores the rows; they appear at the next Render.
    Rows = std::move(NewRows);
}

void TCallStackView::Render(TNumberBase Base) {
    setRowCount(static_cast<int>(Rows.size()));
    for (int Row = 0; Row < rowCount(); ++Row) {
        const TRow& Call = Rows[Row];
        QStringList Parameters;
        for (std::uint32_t Parameter : Call.Parameters)
            Parameters << FormatNumber(Parameter, 4, Base);
        const QString Procedure = Call.Procedure.isEmpty() ? QStringLiteral("?") : Call.Procedure;
        setItem(Row, 0, Cell(Procedure, false));
        // CallLine counts from 0 and the table from 1, so a CALL at index 11 shows as 12; an
        // unknown line shows empty. Parameters appear as 4-byte values in the chosen base.
        setItem(Row, 1, Cell(Call.CallLine >= 0 ? QString::number(Call.CallLine + 1) : QString(), false));
        setItem(Row, 2, Cell(Parameters.join(QStringLiteral(", ")), false));
    }
    resizeColumnToContents(0);
    resizeColumnToContents(1);
}
