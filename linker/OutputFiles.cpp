/*
 * Derives the executable's name from the source's name and refuses, before anything is written,
 * any log or executable path that names the source file itself.
 */
#include "linker/OutputFiles.h"

#include "assembler/AssemblyResult.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Also true for another name of the same file (a link, "./prog.log").
bool IsSameFile(const fs::path& Output, const fs::path& Source) {
    std::error_code Error;
    // The lexical check also catches equal spellings of files that do not exist yet; equivalent
    // reports false through Error when either path is missing.
    return Output.lexically_normal() == Source.lexically_normal() || fs::equivalent(Output, Source, Error);
}

} // namespace

std::string ExeFileNameFor(const std::string& SourceFileName) {
    // For example, "prog.asm" becomes "prog.exe".
    return fs::path(SourceFileName).replace_extension(".exe").string();
}

void RefuseOutputsOverSource(const std::string& SourceFileName, const std::string& LogFileName,
                             const std::string& ExeFileName) {
    if (!LogFileName.empty() && IsSameFile(LogFileName, SourceFileName))
        throw EInOutError("Die Log-Datei hätte denselben Namen wie der Quelltext: " + LogFileName);
    if (!ExeFileName.empty() && IsSameFile(ExeFileName, SourceFileName))
        throw EInOutError("Das Programm hätte denselben Namen wie der Quelltext: " + ExeFileName);
}

void RefuseOutputsOverSource(const std::string& SourceFileName, bool WithExecutable) {
    // Without WithExecutable the executable name is empty, so only the log is checked.
    RefuseOutputsOverSource(SourceFileName, TAssemblyResult::LogFileNameFor(SourceFileName),
                            WithExecutable ? ExeFileNameFor(SourceFileName) : std::string());
}
