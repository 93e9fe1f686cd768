/*
 * Gives sizes and fonts that follow the screen resolution, and reads and sets edit backgrounds. A
 * size given for 96 dpi is scaled by the primary screen's logical vertical dpi, and both font
 * helpers set their pixel size through that scaling.
 */
#include "ide/Appearance.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

int Scaled(int PixelsAt96Dpi) {
    const QScreen* Screen = QGuiApplication::primaryScreen();
    // Without a primary screen the factor is 1. At 144 dpi, 12 pixels become 18.
    const double Dpi = Screen ? Screen->logicalDotsPerInchY() : 96.0;
    return qRound(PixelsAt96Dpi * Dpi / 96.0);
}

QFont FixedFont(int PixelHeightAt96Dpi, bool Bold) {
    const QString Preferred = QStringLiteral("Courier New");
    QFont Font = QFontDatabase::hasFamily(Preferred) ? QFont(Preferred)
                                                     : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    Font.setPixelSize(Scaled(PixelHeightAt96Dpi));
    Font.setBold(Bold);
    return Font;
}

QFont LabelFont(int PixelHeightAt96Dpi) {
    QFont Font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    Font.setPixelSize(Scaled(PixelHeightAt96Dpi));
    return Font;
}

void SetEditColours(QWidget& Edit, const QColor& Background) {
    QPalette Palette = Edit.palette();
    // Only the Base role changes, which is the background of the text area; EditBackground reads
    // the same role.
    Palette.setColor(QPalette::Base, Background);
    Edit.setPalette(Palette);
}

QColor EditBackground(const QWidget& Edit) {
    return Edit.palette().color(QPalette::Base);
}
