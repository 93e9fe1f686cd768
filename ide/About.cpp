/*
 * Builds the fixed-size information dialog from a banner picture, a sunken panel with the program
 * icon and product texts, and a row with the eMail and OK buttons. The constructor stacks these
 * parts from top to bottom. createPanel and createButtons fill the public widget pointers. A click
 * on the eMail button is passed to RunCommand together with the dialog's IDialogs, and
 * eMailButtonClick reports through that same IDialogs.
 */
#include "ide/About.h"

#include "ide/Command.h"
#include "ide/Dialogs.h"
#include "ide/Icons.h"
#include "ide/ProjectInfo.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int BoxWidth = 496;
constexpr int BoxHeight = 210;
constexpr int BannerHeight = 56;
} // namespace

TAboutBox::TAboutBox(IDialogs& Dialogs, QWidget* Parent) : QDialog(Parent), Dialogs(Dialogs) {
    setWindowTitle(QStringLiteral("Info"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(BoxWidth, BoxHeight);
    auto* Banner = new QLabel(this);
    Banner->setPixmap(BannerPicture(BoxWidth, BannerHeight));
    auto* Layout = new QVBoxLayout(this);
    // The left, right and top margins are zero, so the banner, drawn as wide as the box, reaches
    // both edges; only the bottom keeps 8 pixels.
    Layout->setContentsMargins(0, 0, 0, 8);
    Layout->addWidget(Banner);
    Layout->addWidget(createPanel());
    Layout->addLayout(createButtons());
    // OKButton is only set once createButtons has run, so this call must come after the layout is
    // built.
    OKButton->setFocus();
}

QWidget* TAboutBox::createPanel() {
    auto* Panel = new QFrame(this);
    Panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* Icon = new QLabel(Panel);
    Icon->setPixmap(ProgramIcon().pixmap(32, 32));
    ProductName =
        new QLabel(QStringLiteral("%1 – %2").arg(ProductTitle, QString::fromUtf8(ProductDescription)), Panel);
    Version = new QLabel(QString::fromUtf8(ProductVersion), Panel);
    Credits = new QLabel(QString::fromUtf8(ProductCredits), Panel);
    Credits->setWordWrap(true);
    auto* Texts = new QVBoxLayout;
    Texts->addWidget(ProductName);
    Texts->addWidget(Version);
    Texts->addWidget(Credits);
    auto* Row = new QHBoxLayout(Panel);
    Row->addWidget(Icon, 0, Qt::AlignTop);
    Row->addLayout(Texts, 1);
    // The panel is wrapped in a widget with 8-pixel side margins, the same as the button row, so
    // that both line up under the full-width banner.
    auto* Margin = new QWidget(this);
    auto* MarginLayout = new QVBoxLayout(Margin);
    MarginLayout->setContentsMargins(8, 0, 8, 0);
    MarginLayout->addWidget(Panel);
    return Margin;
}

QLayout* TAboutBox::createButtons() {
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    eMailButton = new QPushButton(QStringLiteral("eMail"), this);
    // As the default button, OK is triggered by Enter.
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(eMailButton, &QPushButton::clicked, this,
            [this] { RunCommand(Dialogs, [this] { eMailButtonClick(); }); });
    auto* Row = new QHBoxLayout;
    Row->setContentsMargins(8, 0, 8, 0);
    Row->addWidget(eMailButton);
    Row->addStretch();
    Row->addWidget(OKButton);
    return Row;
}

void TAboutBox::eMailButtonClick() {
    const QString Address = QString::fromUtf8(ContactAddress);
    QApplication::clipboard()->setText(Address);
    Dialogs.ShowMessage(QStringLiteral("Die Adresse %1 wurde in die Zwischenablage kopiert.").arg(Address));
}
