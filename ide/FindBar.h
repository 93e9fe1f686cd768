// The bar below a source text for finding and replacing: Ctrl+F shows it with
// the search field, Ctrl+H with the replacement field too, Escape hides it.
// Below the compiler log it only finds.
#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class TLogView;

class TFindBar : public QWidget {
    Q_OBJECT
public:
    TFindBar(QPlainTextEdit& Edit, QWidget* Parent = nullptr);
    TFindBar(TLogView& Log, QWidget* Parent = nullptr);

    QLineEdit* eFind;
    QLineEdit* eReplace;
    QCheckBox* cbCase;
    QLabel* lStatus;

    // Shows the bar with the selected text (or the last search) in the search field.
    void Open(bool WithReplace);
    // Selects the next (or previous) place of the search text, going round the text's end; false when there
    // is none.
    bool FindNext(bool Backward = false);
    // Replaces the selected place when it is one, then selects the next.
    void ReplaceOne();
    // Replaces every place in one undoable step; returns how many.
    int ReplaceAll();

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // Exactly one of them is what the bar searches in.
    QPlainTextEdit* Edit = nullptr;
    TLogView* Log = nullptr;
    QWidget* ReplaceRow;
    // The last thing done from the bar was a replacement: Strg+Z in its fields takes it back.
    bool Replaced = false;

    explicit TFindBar(QWidget* Parent);
    QWidget& Target() const;
    bool FindInText(const QString& Text, bool Backward);
    bool SelectionMatches() const;
    void Close();
};
