#include "ide/Platform.h"

#include <QDesktopServices>
#include <QProcess>

TPlatform DesktopPlatform() {
    return {[](const QString& Program, const QStringList& Arguments) {
                return QProcess::startDetached(Program, Arguments);
            },
            [](const QUrl& Document) { return QDesktopServices::openUrl(Document); }};
}

QStringList ProgramCommand(const QString& ExeName) {
#ifdef Q_OS_WIN
    return {ExeName};
#else
    return {QStringLiteral("wine"), ExeName};
#endif
}

QString CommandLineText(const QStringList& Command) {
    return Command.join(QLatin1Char(' '));
}
