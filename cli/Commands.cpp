/*
 * Holds the registry of commands and the argument handling they share. ParseFileArguments turns
 * the words after the command name into one file name plus flags and values. LogTargetOf decides
 * where the log goes. AssembleSourceFile reads the source from its file or the standard input,
 * refuses a log over the source and assembles it. PrintAssemblyErrors and PrintTrees then write
 * the result.
 */
#include "cli/Commands.h"

#include "assembler/Assembler.h"
#include "foundation/SourceFiles.h"
#include "linker/OutputFiles.h"

#include <iostream>

namespace {

std::map<std::string, TCommand>& Registry() {
    // Built on first use: commands register during static initialisation.
    static std::map<std::string, TCommand> Commands;
    return Commands;
}

// The whole text is let go before the assembly starts, which needs only its lines.
std::vector<std::string> SourceLinesOf(const TFileArguments& Arguments) {
    const std::string Text = Arguments.FromStandardInput() ? ReadSourceText(std::cin, Arguments.SourceName())
                                                           : ReadSourceText(Arguments.FileName);
    return SplitSourceLines(Text);
}

} // namespace

bool RegisterCommand(const std::string& Name, TCommand Command) {
    // emplace keeps the first command of a name; a later one with the same name is dropped and
    // false is returned.
    return Registry().emplace(Name, std::move(Command)).second;
}

const std::map<std::string, TCommand>& RegisteredCommands() {
    return Registry();
}

std::optional<std::string> TFileArguments::Value(const std::string& Option) const {
    const auto Found = Values.find(Option);
    return Found == Values.end() ? std::nullopt : std::optional(Found->second);
}

std::string TFileArguments::SourceName() const {
    return FromStandardInput() ? "<Standardeingabe>" : FileName;
}

TFileArguments ParseFileArguments(const std::vector<std::string>& Arguments, const TOptionNames& Allowed) {
    // The options common to all commands are added to a copy, so no command lists --log or
    // --kein-log itself.
    TOptionNames Names = Allowed;
    Names.Flags.insert("--kein-log");
    Names.Valued.insert("--log");
    TFileArguments Parsed;
    for (auto Argument = Arguments.begin(); Argument != Arguments.end(); ++Argument) {
        const std::size_t Equals = Argument->find('=');
        // The name is the part before '=', or the whole word without one: "--log=x.log" gives
        // "--log".
        const std::string Name = Argument->substr(0, Equals);
        // A lone "-" names the standard input; any word not starting with '-' is the file name,
        // and a second one throws.
        if (*Argument == "-" || !Argument->starts_with("-")) {
            if (!Parsed.FileName.empty())
                throw EUsageError("Nur eine Quelltext-Datei erwartet, auch '" + *Argument + "' angegeben.");
            Parsed.FileName = *Argument;
        } else if (Names.Flags.count(*Argument) > 0) {
            Parsed.Options.insert(*Argument);
        } else if (Names.Valued.count(Name) > 0) {
            // Without '=' the next word is the value, even one starting with '-'; a repeated
            // option keeps its last value.
            if (Equals == std::string::npos && Argument + 1 == Arguments.end())
                throw EUsageError(Name + " erwartet einen Wert.");
            // The pre-increment moves the loop's iterator past the value, so the value is not read
            // again as a file name.
            Parsed.Values[Name] = Equals == std::string::npos ? *++Argument : Argument->substr(Equals + 1);
        } else {
            throw EUsageError("Unbekannte Option '" + *Argument + "'.");
        }
    }
    if (Parsed.FileName.empty())
        throw EUsageError("Keine Quelltext-Datei angegeben.");
    return Parsed;
}

TLogTarget LogTargetOf(const TFileArguments& Arguments) {
    const std::optional<std::string> Named = Arguments.Value("--log");
    if (Named && Arguments.Has("--kein-log"))
        throw EUsageError("--log und --kein-log schließen einander aus.");
    TLogTarget Target;
    // A log is written with --log, or for a file source without --kein-log: "x.asm" gets
    // LogFileNameFor("x.asm"). Standard input without --log leaves FileName empty.
    Target.Written = Named || (!Arguments.Has("--kein-log") && !Arguments.FromStandardInput());
    if (Target.Written)
        Target.FileName = Named.value_or(TAssemblyResult::LogFileNameFor(Arguments.FileName));
    return Target;
}

TAssemblyResult AssembleSourceFile(const TFileArguments& Arguments) {
    const TLogTarget Log = LogTargetOf(Arguments);
    // Log.FileName is empty when no log is written, and the executable name is empty because
    // nothing is linked here.
    if (!Arguments.FromStandardInput())
        RefuseOutputsOverSource(Arguments.FileName, Log.FileName, "");
    TAssembler Assembler;
    Assembler.KeepLogLines = false; // ombrixc's log is its file
    Assembler.LogTarget = Log;
    return Assembler.Assemble(SourceLinesOf(Arguments), Arguments.SourceName());
}

bool PrintAssemblyErrors(const std::string& FileName, const TAssemblyResult& Result, std::ostream& Errors) {
    for (const TDiagnostic& Error : Result.Program.Errors) {
        // Error.Line counts from 0, so the first line prints as 1.
        Errors << FileName << ':' << Error.Line + 1 << ": " << Error.Message << '\n';
    }
    return !Result.Program.Errors.empty();
}

void PrintTrees(const TAssemblyResult& Result, std::ostream& Out) {
    const TProgramTrees Trees = Result.Trees();
    Out << "CodeTree: " << Trees.CodeTree.GetContents() << '\n';
    Out << "DataTree: " << Trees.DataTree.GetContents() << '\n';
    Out << "ImportTree: " << Trees.ImportTree.GetContents() << '\n';
    Out << "ErrorTree: " << Trees.ErrorTree.GetContents() << '\n';
}
