// The commands of ombrixc and what they share: each command lives in a file of
// its own and registers itself here; main dispatches on the first argument.
#pragma once

#include "assembler/AssemblyResult.h"

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// A wrong call of the tool (unknown option, missing file name): exit status 2
// with the command's usage.
class EUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TCommand {
    std::string Usage;   // e.g. "asm [--trees] DATEI"
    std::string Summary; // one line for --help
    // Gets the arguments after the command name; returns the exit status.
    std::function<int(const std::vector<std::string>& Arguments)> Run;
};

// Called from a namespace-scope initialiser in the command's file:
//   const bool Registered = RegisterCommand("asm", {...});
bool RegisterCommand(const std::string& Name, TCommand Command);
const std::map<std::string, TCommand>& RegisteredCommands();

// The options a command takes besides those every command takes (--log
// DATEI, --kein-log): flags, and options with a value, given as "--name
// VALUE", "--name=VALUE" or "-o VALUE".
struct TOptionNames {
    std::set<std::string> Flags;
    std::set<std::string> Valued;
};

// One source file and the options given with it, in any order.
struct TFileArguments {
    std::string FileName; // "-": the source comes from the standard input
    std::set<std::string> Options;
    std::map<std::string, std::string> Values;

    bool Has(const std::string& Option) const { return Options.count(Option) > 0; }
    std::optional<std::string> Value(const std::string& Option) const;
    bool FromStandardInput() const { return FileName == "-"; }
    // How messages and the log name the source.
    std::string SourceName() const;
};
TFileArguments ParseFileArguments(const std::vector<std::string>& Arguments, const TOptionNames& Allowed = {});

// Where the log goes: beside the source, the file of --log, or nowhere
// (--kein-log, and a source from the standard input without --log).
TLogTarget LogTargetOf(const TFileArguments& Arguments);

// Reads the source (UTF-8, or Windows-1252 when it is not valid UTF-8) from
// its file or the standard input, assembles it and writes its log. Throws
// EInOutError when the file cannot be read.
TAssemblyResult AssembleSourceFile(const TFileArguments& Arguments);
// Prints "FILE:LINE: MESSAGE" per error to Errors, LINE counted from 1;
// true when there was any.
bool PrintAssemblyErrors(const std::string& FileName, const TAssemblyResult& Result, std::ostream& Errors);
// The four trees, one line each: "CodeTree: ...", "DataTree: ...", ...
void PrintTrees(const TAssemblyResult& Result, std::ostream& Out);
