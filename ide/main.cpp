// Ombrix, the desktop program: a frame window whose editors take every
// file named on the command line.
#include "ide/Dialogs.h"
#include "ide/MainFrame.h"
#include "ide/ProjectInfo.h"

#include <QApplication>
#include <QCommandLineParser>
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
    QCommandLineParser Parser;
    Parser.setApplicationDescription(QString::fromUtf8(ProductDescription));
    Parser.addHelpOption();
    Parser.addVersionOption();
    Parser.addPositionalArgument(QStringLiteral("dateien"), QStringLiteral("Quelltexte, die geöffnet werden"),
                                 QStringLiteral("[DATEI...]"));
    Parser.process(Application);
    TQtDialogs Dialogs;
    TMainFrame Frame(Dialogs, DesktopPlatform());
    Frame.ShowAtLastPlace();
    Frame.OfferRecovery();
    Frame.OpenFiles(Parser.positionalArguments());
    return QApplication::exec();
}
