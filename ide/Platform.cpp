#include "ide/Platform.h"

#include <QProcess>

TPlatform DesktopPlatform() {
    return {[](const QString& Program, const QStringList& Arguments, const TProgramEvents& Events) {
                // Without a parent: a program still running when the IDE ends keeps running.
                auto* Process = new QProcess;
                // One channel keeps standard output and standard error in the order they were written.
                Process->setProcessChannelMode(QProcess::MergedChannels);
                QObject::connect(Process, &QProcess::readyReadStandardOutput, Process,
                                 [Process, Events] { Events.Printed(Process->readAllStandardOutput()); });
                QObject::connect(Process, &QProcess::finished, Process, [Process, Events](int ExitCode) {
                    if (const QByteArray Rest = Process->readAllStandardOutput(); !Rest.isEmpty())
                        Events.Printed(Rest);
                    Events.Finished(ExitCode);
                    Process->deleteLater();
                });
                Process->start(Program, Arguments);
                if (Process->waitForStarted()) {
                    // Nobody types into it: a program that reads its input learns so at once.
                    Process->closeWriteChannel();
                    return true;
                }
                delete Process;
                return false;
            },
            [](const TNotice& Notice) { return ::ProgramHost(Notice); }};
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
