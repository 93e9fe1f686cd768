/*
 * Draws every picture the program shows with QPainter at run time: letter icons on a rounded
 * square, faded copies of style icons for the disabled state, and a gradient banner. ActionIcon
 * looks an action's object name up in a fixed table. It hands the action either to the letter
 * painter or to the style-icon wrapper, which adds three sizes, each with a normal and a faded
 * disabled pixmap. Nothing is cached; each call paints anew.
 */
#include "ide/Icons.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QStyle>
#include <cstring>

namespace {

const QColor IconInk{0, 96, 128};

// A 16x16 picture of one or two letters, for actions without a standard picture.
QIcon LetterIcon(const QString& Letters, const QColor& Ink) {
    // The rounded frame sits 2 pixels inside each edge of the 32-pixel picture and is drawn with a
    // 2-pixel pen, so the antialiased outline is not clipped.
    QPixmap Picture(32, 32);
    Picture.fill(Qt::transparent);
    QPainter Painter(&Picture);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setPen(QPen(Ink, 2));
    Painter.setBrush(QColor(235, 250, 250));
    Painter.drawRoundedRect(QRectF(2, 2, 28, 28), 5, 5);
    QFont Font = Painter.font();
    Font.setBold(true);
    // Letters.size() counts UTF-16 units, so "||" and "Ox" get the 14-pixel font, while a single
    // letter or an arrow such as "↷" gets 20 pixels.
    Font.setPixelSize(Letters.size() > 1 ? 14 : 20);
    Painter.setFont(Font);
    Painter.drawText(Picture.rect(), Qt::AlignCenter, Letters);
    return QIcon(Picture);
}

// The result is filled with transparent first because a new QPixmap holds undefined pixels and the
// picture is laid over it at 30 % opacity.
QPixmap Faded(const QPixmap& Picture) {
    QPixmap Result(Picture.size());
    // Copying the device pixel ratio keeps a high-density pixmap at its logical size instead of
    // showing it twice as large.
    Result.setDevicePixelRatio(Picture.devicePixelRatio());
    Result.fill(Qt::transparent);
    QPainter Painter(&Result);
    Painter.setOpacity(0.3);
    Painter.drawPixmap(0, 0, Picture);
    return Result;
}

// The style's own disabled form of its black media symbols is hardly lighter than the enabled one,
// so a tool button that waits (Ausführen while a program is assembled) would look ready; a faded copy
// shows the state.
QIcon StandardIcon(QStyle::StandardPixmap Kind) {
    const QIcon Standard = QApplication::style()->standardIcon(Kind);
    QIcon Icon;
    // Each size gets its own normal and disabled pair, so QIcon can pick a matching one at 16, 24
    // or 32 pixels rather than scale.
    for (const int Size : {16, 24, 32}) {
        const QPixmap Picture = Standard.pixmap(Size);
        Icon.addPixmap(Picture, QIcon::Normal);
        Icon.addPixmap(Faded(Picture), QIcon::Disabled);
    }
    return Icon;
}

} // namespace

QIcon ProgramIcon() {
    return LetterIcon(QStringLiteral("Ox"), IconInk);
}

QIcon ActionIcon(const char* ActionName) {
    struct TPicture {
        const char* Action;
        QStyle::StandardPixmap Standard;
        const char* Letters;
    };
    // Actions with a standard picture use it; the others get letters.
    static const TPicture Pictures[] = {
        {"FileNew", QStyle::SP_FileIcon, nullptr},
        {"FileOpen", QStyle::SP_DialogOpenButton, nullptr},
        {"FileClose", QStyle::SP_DialogCloseButton, nullptr},
        {"FileSave", QStyle::SP_DialogSaveButton, nullptr},
        {"FileExit", QStyle::SP_TitleBarCloseButton, nullptr},
        {"EditCut", QStyle::SP_CustomBase, "X"},
        {"EditCopy", QStyle::SP_CustomBase, "K"},
        {"EditPaste", QStyle::SP_CustomBase, "E"},
        {"Compile", QStyle::SP_CustomBase, "C"},
        {"Run", QStyle::SP_MediaPlay, nullptr},
        {"Step", QStyle::SP_MediaSkipForward, nullptr},
        {"ExitDebugMode", QStyle::SP_MediaStop, nullptr},
        {"RunToCaret", QStyle::SP_CustomBase, "B"},
        {"Continue", QStyle::SP_MediaSeekForward, nullptr},
        {"Pause", QStyle::SP_MediaPause, nullptr},
        {"StepOver", QStyle::SP_CustomBase, "↷"},
        {"StepOut", QStyle::SP_CustomBase, "↰"},
        {"StepBack", QStyle::SP_MediaSkipBackward, nullptr},
        {"WindowCascade", QStyle::SP_CustomBase, "Ü"},
        {"WindowTileHorizontal", QStyle::SP_CustomBase, "="},
        {"WindowTileVertical", QStyle::SP_CustomBase, "||"},
        {"HelpAbout", QStyle::SP_MessageBoxInformation, nullptr},
        {"HelpContents", QStyle::SP_DialogHelpButton, nullptr},
    };
    // A linear search by strcmp, so ActionName must not be null. An entry with Letters set never
    // reaches the style, and its SP_CustomBase is only a placeholder.
    for (const TPicture& Picture : Pictures) {
        if (std::strcmp(Picture.Action, ActionName) != 0)
            continue;
        return Picture.Letters ? LetterIcon(QString::fromUtf8(Picture.Letters), IconInk)
                               : StandardIcon(Picture.Standard);
    }
    // A name not in the table, such as "Undo" or "Settings", gets an empty icon, and its menu
    // entry shows text only.
    return {};
}

QPixmap BannerPicture(int Width, int Height) {
    QPixmap Picture(Width, Height);
    QPainter Painter(&Picture);
    // The gradient runs left to right and covers every pixel, so the pixmap needs no fill first.
    QLinearGradient Sky(0, 0, Width, 0);
    Sky.setColorAt(0, QColor(0, 40, 60));
    Sky.setColorAt(1, QColor(0, 170, 190));
    Painter.fillRect(Picture.rect(), Sky);
    Painter.setPen(QColor(0, 255, 255));
    QFont Font = Painter.font();
    Font.setBold(true);
    Font.setPixelSize(Height * 3 / 5);
    Painter.setFont(Font);
    Painter.drawText(Picture.rect().adjusted(16, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("Ombrix"));
    Font.setPixelSize(Height / 4);
    Font.setBold(false);
    Painter.setFont(Font);
    Painter.setPen(Qt::white);
    Painter.drawText(Picture.rect().adjusted(0, 0, -16, 0), Qt::AlignVCenter | Qt::AlignRight,
                     QStringLiteral("mov eax, 1  ;  push eax  ;  call ExitProcess"));
    return Picture;
}
