// Ombrix, the desktop program: a frame window whose editors take every
// command-line argument as the name of a source file.
#include "ide/Main.h"
#include "ide/Dialogs.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication Application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ombrix"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ombrix"));
    QApplication::setApplicationVersion(QStringLiteral(OMBRIX_VERSION));
    TQtDialogs Dialogs;
    TMainForm MainForm(Dialogs, DesktopPlatform());
    MainForm.showMaximized();
    MainForm.OpenFiles(QApplication::arguments().mid(1));
    return QApplication::exec();
}
