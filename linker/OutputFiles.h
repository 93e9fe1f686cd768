// The files a build writes beside its source: the log and the executable.
// Neither may ever replace the source itself, and an executable is only ever
// replaced by a complete one.
#pragma once

#include <string>

// The source's name with its extension replaced by ".exe" (appended when it has none).
std::string ExeFileNameFor(const std::string& SourceFileName);

// Throws EInOutError before anything is written when the source's log (and,
// with WithExecutable, its executable) would be the source file itself.
void RefuseOutputsOverSource(const std::string& SourceFileName, bool WithExecutable);
