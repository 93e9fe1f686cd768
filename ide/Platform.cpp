#include "ide/Platform.h"

#include <QDesktopServices>
#include <QProcess>

TPlatform DesktopPlatform() {
    return {[](const QString& Program, const QStringList& Arguments) {
                return QProcess::startDetached(Program, Arguments);
            },
            [](const QUrl& Document) { return QDesktopServices::openUrl(Document); },
            [] { return ::ProgramHost(); }};
}

QStringList ProgramCommand(const QString& ExeName) {
    QStringList Command;
    for (const std::string& Word : ProgramStartCommand(ExeName.toStdString()))
        Command.append(QString::fromStdString(Word));
    return Command;
}

QString CommandLineText(const QStringList& Command) {
    return Command.join(QLatin1Char(' '));
}
