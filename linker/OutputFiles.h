// The files a build writes beside its source: the log and the executable.
// Neither may ever replace the source itself, and an executable is only ever
// replaced by a complete one.
#pragma once

#include <string>

// The source's name with its extension replaced by ".exe" (appended when it has none).
std::string ExeFileNameFor(const std::string& SourceFileName);

// Throws EInOutError before anything is written when the log or the
// executable would be the source file itself; an empty name is not written.
void RefuseOutputsOverSource(const std::string& SourceFileName, const std::string& LogFileName,
                             const std::string& ExeFileName);
// The same for the files beside the source: its log and, with WithExecutable,
// its executable.
void RefuseOutputsOverSource(const std::string& SourceFileName, bool WithExecutable);
