// The operating system's services the frame window needs: starting a built
// program on its own, passing on what it prints and learning its exit code, and
// whether this host can run built programs at all. They are values so that the
// window tests can replace them.
#pragma once

#include "linker/ProgramStart.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

// What a started program reports while it runs and when it has ended.
struct TProgramEvents {
    // Called with each piece of what it writes to standard output or standard error, in order.
    std::function<void(const QByteArray& Text)> Printed;
    std::function<void(int ExitCode)> Finished;
};

struct TPlatform {
    // Starts a program on its own; false when it could not be started.
    std::function<bool(const QString& Program, const QStringList& Arguments, const TProgramEvents& Events)>
        StartProgram;
    // The probe; it calls Notice before a long first start of wine.
    std::function<TProgramHost(const TNotice& Notice)> ProgramHost;
};

// A QProcess that reports its output and its end, and the core's probe.
TPlatform DesktopPlatform();

// The program and arguments that start a built Win32 executable here: through
// wine on Linux, directly on Windows.
QStringList ProgramCommand(const QString& ExeName);
// The command as one line, for messages.
QString CommandLineText(const QStringList& Command);
