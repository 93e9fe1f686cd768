// The modal information box with product name, version, credits and the
// button that copies the contact address.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class IDialogs;

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    // Dialogs confirms what the eMail button did.
    TAboutBox(IDialogs& Dialogs, QWidget* Parent);

    QLabel* ProductName;
    QLabel* Version;
    QLabel* Credits;
    QPushButton* OKButton;
    QPushButton* eMailButton;

    // Puts the contact address on the clipboard and confirms it.
    void eMailButtonClick();

private:
    IDialogs& Dialogs;
    QWidget* createPanel();
    QLayout* createButtons();
};
