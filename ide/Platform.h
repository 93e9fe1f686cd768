// The operating system's services the frame window needs: starting a built
// program on its own, whether this host can run built programs at all, and
// opening a document in the desktop's default viewer. They are values so that
// the window tests can replace them.
#pragma once

#include "linker/ProgramStart.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

struct TPlatform {
    std::function<bool(const QString& Program, const QStringList& Arguments)> StartDetached;
    std::function<bool(const QUrl& Document)> OpenDocument;
    std::function<TProgramHost()> ProgramHost;
};

// QProcess::startDetached, QDesktopServices::openUrl and the core's probe.
TPlatform DesktopPlatform();

// The program and arguments that start a built Win32 executable here: through
// wine on Linux, directly on Windows.
QStringList ProgramCommand(const QString& ExeName);
// The command as one line, for messages.
QString CommandLineText(const QStringList& Command);
