// The commands of ombrixc and what they share: each command lives in a file of
// its own and registers itself here; main dispatches on the first argument.
#pragma once

#include "assembler/AssemblyResult.h"

#include <functional>
#include <map>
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

// One source file and the options given with it, in any order.
struct TFileArguments {
    std::string FileName;
    std::set<std::string> Options;
    bool Has(const std::string& Option) const { return Options.count(Option) > 0; }
};
TFileArguments ParseFileArguments(const std::vector<std::string>& Arguments,
                                  const std::set<std::string>& AllowedOptions);

// Reads FileName (UTF-8, or Windows-1252 when it is not valid UTF-8),
// assembles it and writes its log beside it. Throws EInOutError when the file
// cannot be read.
TAssemblyResult AssembleSourceFile(const std::string& FileName);
// Prints "FILE:LINE: MESSAGE" per error to Errors, LINE counted from 1;
// true when there was any.
bool PrintAssemblyErrors(const std::string& FileName, const TAssemblyResult& Result, std::ostream& Errors);
// The four trees, one line each: "CodeTree: ...", "DataTree: ...", ...
void PrintTrees(const TAssemblyResult& Result, std::ostream& Out);
