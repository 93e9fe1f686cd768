#include "cli/Commands.h"

#include "assembler/Assembler.h"
#include "foundation/SourceFiles.h"
#include "linker/OutputFiles.h"

namespace {

std::map<std::string, TCommand>& Registry() {
    // Built on first use: commands register during static initialisation.
    static std::map<std::string, TCommand> Commands;
    return Commands;
}

} // namespace

bool RegisterCommand(const std::string& Name, TCommand Command) {
    return Registry().emplace(Name, std::move(Command)).second;
}

const std::map<std::string, TCommand>& RegisteredCommands() {
    return Registry();
}

TFileArguments ParseFileArguments(const std::vector<std::string>& Arguments,
                                  const std::set<std::string>& AllowedOptions) {
    TFileArguments Parsed;
    for (const std::string& Argument : Arguments) {
        if (Argument.starts_with("--")) {
            if (AllowedOptions.count(Argument) == 0) {
                throw EUsageError("Unbekannte Option '" + Argument + "'.");
            }
            Parsed.Options.insert(Argument);
        } else if (Parsed.FileName.empty()) {
            Parsed.FileName = Argument;
        } else {
            throw EUsageError("Nur eine Quelltext-Datei erwartet, auch '" + Argument + "' angegeben.");
        }
    }
    if (Parsed.FileName.empty()) {
        throw EUsageError("Keine Quelltext-Datei angegeben.");
    }
    return Parsed;
}

TAssemblyResult AssembleSourceFile(const std::string& FileName) {
    RefuseOutputsOverSource(FileName, false);
    const std::vector<std::string> Lines = SplitSourceLines(ReadSourceText(FileName));
    TAssembler Assembler;
    Assembler.KeepLogLines = false; // ombrixc's log is its file
    return Assembler.Assemble(Lines, FileName);
}

bool PrintAssemblyErrors(const std::string& FileName, const TAssemblyResult& Result, std::ostream& Errors) {
    for (const TDiagnostic& Error : Result.Program.Errors) {
        Errors << FileName << ':' << Error.Line + 1 << ": " << Error.Message << '\n';
    }
    return !Result.Program.Errors.empty();
}

void PrintTrees(const TAssemblyResult& Result, std::ostream& Out) {
    Out << "CodeTree: " << Result.CodeTree.GetContents() << '\n';
    Out << "DataTree: " << Result.DataTree.GetContents() << '\n';
    Out << "ImportTree: " << Result.ImportTree.GetContents() << '\n';
    Out << "ErrorTree: " << Result.ErrorTree.GetContents() << '\n';
}
