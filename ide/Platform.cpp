#include "ide/Platform.h"

#include <QProcess>

TPlatform DesktopPlatform() {
    return {[](const QString& Program, const QStringList& Arguments, const TProgramFinished& Finished) {
                // Without a parent: a program still running when the IDE ends keeps running.
                auto* Process = new QProcess;
                Process->setProcessChannelMode(QProcess::ForwardedChannels);
                QObject::connect(Process, &QProcess::finished, Process, [Process, Finished](int ExitCode) {
                    Finished(ExitCode);
                    Process->deleteLater();
                });
                Process->start(Program, Arguments);
                if (Process->waitForStarted())
                    return true;
                delete Process;
                return false;
            },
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
