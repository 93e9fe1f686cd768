// An assembly that runs on a worker thread while the user goes on working: it
// reads a copy of the editor's lines taken at the start, and its result
// belongs to that copy. Where the text changed meanwhile, a line map tells
// where the copy's lines are now.
#pragma once

#include "assembler/AssemblyResult.h"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using TSourceLines = std::vector<std::string>;

struct TAssembly {
    // The text as it was assembled.
    std::shared_ptr<const TSourceLines> Lines;
    TAssemblyResult Result;
    // Set instead of a result when the assembler could not run (e.g. its log file cannot be written).
    std::exception_ptr Failure;
    std::chrono::steady_clock::time_point Finished;
};

// Runs the assembler on Lines. It touches nothing but its arguments, so it may run on any thread.
std::shared_ptr<TAssembly> AssembleLines(std::shared_ptr<const TSourceLines> Lines,
                                         const std::string& FileName);

// Where the lines of an assembled copy are in the text now. An edit made during the
// assembly changes one stretch of lines: the lines before it keep their numbers, the lines
// behind it move as a whole, and a line inside it has no place any more, because what was
// assembled there is gone.
class TLineMap {
public:
    // The text did not change.
    TLineMap() = default;
    static TLineMap Between(const TSourceLines& Assembled, const TSourceLines& Now);

    std::optional<int> Now(int AssembledLine) const;
    bool Unchanged() const { return FUnchanged; }

private:
    bool FUnchanged = true;
    int EqualHead = 0;     // lines equal from the start
    int EqualTailFrom = 0; // first assembled line of the equal end
    int Shift = 0;         // how far the equal end moved
};
