// The result of one assembly run: the code, data, import and error trees, and
// the compiler log, which is kept both as a list of lines and as a file beside
// the source that is complete on disk after every line.
#pragma once

#include "foundation/Trees.h"

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

// Raised when the log file cannot be created or written.
class EInOutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Move-only: the trees and lines belong to exactly one holder at a time. The
// assembler fills its own result and moves it out to the caller at the end.
class TAssemblyResult {
public:
    TTree CodeTree;   // first entry: line of ".CODE"; then line:hex[a:symbol;z:label index]
    TTree DataTree;   // name:hex, or name[size] for an uninitialised item; "_" for anonymous
    TTree ImportTree; // DLL[function;...], DLL names in upper case
    TTree ErrorTree;  // line:message, first message of each line only
    std::vector<std::string> LogLines;
    int LogIndent = 0;

    TAssemblyResult() = default;
    TAssemblyResult(TAssemblyResult&&) = default;
    TAssemblyResult& operator=(TAssemblyResult&&) = default;

    // Empties the trees and lines, creates the log file (source name with
    // extension ".log") and writes its header.
    void Init(const std::string& SourceFileName);
    void Log(const std::string& Line);
    void LogIndented(const std::string& Line, std::uint8_t Extra);
    void Indent();
    void Outdent();
    // Ends the log with "EOF" (no line end) and closes the file.
    void CloseLog();

    static std::string LogFileNameFor(const std::string& SourceFileName);

private:
    void WriteToLog(const std::string& Text);

    std::ofstream LogFile;
    std::string LogFileName;
};
