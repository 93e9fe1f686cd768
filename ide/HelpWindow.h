// The help page in a window of the program: its table of contents on the
// left, the page in Qt's text browser on the right.
#pragma once

#include <QWidget>

class QTextBrowser;
class QTreeWidget;

class THelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit THelpWindow(QWidget* Parent = nullptr);

    QTreeWidget* Contents;
    QTextBrowser* Browser;

    // Loads the page; false when it cannot be read.
    bool Load(const QString& Page);
    // Shows the section with this anchor (the page's start for an empty one).
    void ShowSection(const QString& Anchor);
    // The section that explains a word of a source text (mnemonic, register, directive), or an empty text.
    static QString AnchorFor(const QString& Word);
    // The word of a source line around Position: a name, or a directive with its dot.
    static QString WordAt(const QString& Line, int Position);
    // The anchor of the section shown last; empty for the page's start.
    QString CurrentAnchor() const { return FCurrentAnchor; }

private:
    QString FCurrentAnchor;
};
