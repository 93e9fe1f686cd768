// The simulation window's views of the paused program beyond registers and
// memory: watched expressions, kept per source file, and the chain of active
// procedures, whose rows lead to the line that called each one.
#pragma once

#include "debugger/Inspection.h"
#include "ide/DebugFormat.h"

#include <QStringList>
#include <QTableWidget>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QPushButton;

// The watched expressions of a source file, as the settings keep them.
QStringList LoadWatches(const QString& FileName);
void SaveWatches(const QString& FileName, const QStringList& Expressions);

// Expressions in the operand syntax ([ebp+8], werte[ecx*4], byte ptr [esi], eax+4) with their values in
// the chosen number base; a value that changed since the last update is aqua, a bad expression shows why.
class TWatchView : public QWidget {
    Q_OBJECT
public:
    using TEvaluator = std::function<TWatchValue(const std::string& Expression)>;

    explicit TWatchView(QWidget* Parent);
    QLineEdit* eExpression;
    QPushButton* bAdd;
    QPushButton* bRemove;
    QTableWidget* Table;

    void SetExpressions(const QStringList& List);
    const QStringList& Expressions() const { return FExpressions; }
    void AddExpression(const QString& Text);
    void RemoveExpression(int Row);
    // Reads every value anew; none while Evaluate is not set.
    void Update(const TEvaluator& Evaluate);
    void Render(TNumberBase Base);

signals:
    // An expression was added or removed: the list to keep.
    void ExpressionsChanged(const QStringList& Expressions);

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    QStringList FExpressions;
    std::vector<TWatchValue> Values;
    std::vector<bool> Changed;
    TEvaluator LastEvaluator;
    TNumberBase Base = TNumberBase::Hex;

    void AddEntered();
    void RemoveSelected();
};

// One row per active procedure, the one running now first: its label, the line of the CALL that called it,
// and its parameters once it has set up its frame. Choosing a row names the calling line.
class TCallStackView : public QTableWidget {
    Q_OBJECT
public:
    // A procedure as the view shows it.
    struct TRow {
        QString Procedure;
        int CallLine = -1; // counted from 0
        std::vector<std::uint32_t> Parameters;
    };

    explicit TCallStackView(QWidget* Parent);
    void Update(std::vector<TRow> NewRows);
    void Render(TNumberBase Base);

signals:
    void LineChosen(int Line);

private:
    std::vector<TRow> Rows;
};
