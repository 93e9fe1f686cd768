// What `ombrixc build` and `ombrixc run` share: assembling a source and linking
// its executable beside it, and starting a built program and waiting for it.
#pragma once

#include "cli/Commands.h"

#include <string>
#include <vector>

// The source's name with its extension replaced by ".exe" (appended when it has none).
std::string ExeNameFor(const std::string& SourceFileName);

// Assembles the file, prints its errors (and the trees with --trees) and,
// without errors, links the executable beside it. True when it was built.
bool BuildSourceFile(const TFileArguments& Arguments, std::string& ExeName);

// The command line that starts a built Win32 program on this platform.
std::vector<std::string> ProgramStartCommand(const std::string& ExeName);

// Starts the command line and waits for it; returns its exit code. A command
// that cannot be started is an EInOutError naming the command line.
int RunAndWait(const std::vector<std::string>& CommandLine);
