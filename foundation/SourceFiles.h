// Reading a source file for the assembler, the same for the command-line tool
// and the desktop program: only a regular file of a size a source can have,
// decoded as TextEncoding.h describes.
#pragma once

#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A source that cannot be read; the message names it and says why.
class ESourceFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Larger files are no sources someone wrote, and reading them whole would only
// cost memory.
constexpr std::uintmax_t MaxSourceFileSize = 64 * 1024 * 1024;

// The file's text as UTF-8. A folder, a device, a file over MaxSourceFileSize
// and a file that cannot be read are an ESourceFileError.
std::string ReadSourceText(const std::string& FileName);
// The same for a source piped in (the standard input); Name names it in the
// message when it is over MaxSourceFileSize or cannot be read.
std::string ReadSourceText(std::istream& Stream, const std::string& Name);

// The lines of a source text without their ends. CR LF, LF and a lone CR each
// end a line, as in the editor; a final line end starts no further line.
std::vector<std::string> SplitSourceLines(std::string_view Text);

// What every front end says when a command runs out of memory.
constexpr const char* OutOfMemoryMessage = "Nicht genug Arbeitsspeicher, der Befehl wurde abgebrochen.";
