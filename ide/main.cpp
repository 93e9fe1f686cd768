// Ombrix, the desktop program: a frame window whose editors take every
// command-line argument as the name of a source file.
#include "ide/Main.h"
#include "ide/Dialogs.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char* argv[]) {
    QApplication Application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ombrix"));
    QApplication::setOrganizationName(QStringLiteral("Ombrix"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ombrix"));
    QApplication::setApplicationVersion(QStringLiteral(OMBRIX_VERSION));
    // The interface is German, whatever the desktop's language: Qt's own dialogs too.
    QTranslator QtTexts;
    if (QtTexts.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&QtTexts);
    TQtDialogs Dialogs;
    TMainForm MainForm(Dialogs, DesktopPlatform());
    MainForm.ShowAtLastPlace();
    MainForm.OpenFiles(QApplication::arguments().mid(1));
    return QApplication::exec();
}
