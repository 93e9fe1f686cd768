// The operating system's services the frame window needs: starting a built
// program on its own and learning its exit code, and whether this host can run
// built programs at all. They are values so that the window tests can replace them.
#pragma once

#include "linker/ProgramStart.h"

#include <QString>
#include <QStringList>
#include <functional>

// Called with a started program's exit code when it has ended.
using TProgramFinished = std::function<void(int ExitCode)>;

struct TPlatform {
    // Starts a program on its own; false when it could not be started.
    std::function<bool(const QString& Program, const QStringList& Arguments,
                       const TProgramFinished& Finished)>
        StartProgram;
    std::function<TProgramHost()> ProgramHost;
};

// A QProcess that reports its end, and the core's probe.
TPlatform DesktopPlatform();

// The program and arguments that start a built Win32 executable here: through
// wine on Linux, directly on Windows.
QStringList ProgramCommand(const QString& ExeName);
// The command as one line, for messages.
QString CommandLineText(const QStringList& Command);
