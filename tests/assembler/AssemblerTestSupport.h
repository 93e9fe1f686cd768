// Shared by the assembler tests: assembling a few lines into a result and
// reading back the log file that the run wrote.
#pragma once

#include <algorithm>
#include <iterator>

#include "assembler/Assembler.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Assembles Lines as the source "<Name>.omb" in the working directory; the
// log lands in "<Name>.log".
inline TAssemblyResult AssembleSource(const std::vector<std::string>& Lines,
                                      const std::string& Name = "test") {
    TAssembler Assembler;
    return Assembler.Assemble(Lines, Name + ".omb");
}

inline std::string ReadWholeFile(const std::filesystem::path& Path) {
    std::ifstream File(Path, std::ios::binary);
    std::ostringstream Bytes;
    Bytes << File.rdbuf();
    return Bytes.str();
}

// The lines of a file without their ends (CR LF or LF).
inline std::vector<std::string> FileLines(const std::filesystem::path& Path) {
    std::istringstream Stream(ReadWholeFile(Path));
    std::vector<std::string> Lines;
    for (std::string Line; std::getline(Stream, Line);) {
        if (!Line.empty() && Line.back() == '\r') {
            Line.pop_back();
        }
        Lines.push_back(Line);
    }
    return Lines;
}

// The log lines after the header and the star line, up to and without "EOF".
inline std::vector<std::string> LogBody(const TAssemblyResult& Result) {
    if (Result.LogLines.size() < 3) {
        return {};
    }
    return {Result.LogLines.begin() + 2, Result.LogLines.end() - 1};
}

// Switches the working directory to a fresh subdirectory for the lifetime of
// the object, so that a test can place its own "mnemos.tr" there. The process
// id keeps tests that ctest runs side by side out of each other's folders.
class TScratchDirectory {
public:
    explicit TScratchDirectory(const std::string& Name)
        : Previous(std::filesystem::current_path()), Path(Previous / (Name + "-" + std::to_string(getpid()))) {
        std::filesystem::remove_all(Path);
        std::filesystem::create_directories(Path);
        std::filesystem::current_path(Path);
    }
    ~TScratchDirectory() {
        std::filesystem::current_path(Previous);
        std::error_code Ignored;
        std::filesystem::remove_all(Path, Ignored);
    }
    TScratchDirectory(const TScratchDirectory&) = delete;
    TScratchDirectory& operator=(const TScratchDirectory&) = delete;

    void WriteFile(const std::string& Name, const std::string& Contents) const {
        std::ofstream(Path / Name, std::ios::binary) << Contents;
    }

private:
    std::filesystem::path Previous;
    std::filesystem::path Path;
};

// The lines that contain Part, in order.
template <typename TLines>
std::vector<std::string> LinesContaining(const TLines& Lines, const std::string& Part) {
    std::vector<std::string> Found;
    for (const std::string_view Line : Lines) {
        if (Line.find(Part) != std::string_view::npos) {
            Found.emplace_back(Line);
        }
    }
    return Found;
}

// The symbol table as the log shows it after the last pass ("name:value;...").
inline std::string FinalSymbolTable(const TAssemblyResult& Result) {
    const std::string Caption = "Symboltabelle: ";
    const std::vector<std::string> Tables = LinesContaining(Result.LogLines, Caption);
    return Tables.empty() ? "" : Tables.back().substr(Tables.back().find(Caption) + Caption.size());
}

// The index of the code entry a label stands in front of, or -1.
inline std::int64_t CodeIndexOfLabel(const TAssemblyResult& Result, const std::string& Label) {
    const TSymbol* Symbol = Result.Program.Symbols.Find(Label);
    return Symbol == nullptr ? -1 : static_cast<std::int64_t>(TAssembledProgram::CodeIndex(Symbol->Statement));
}
