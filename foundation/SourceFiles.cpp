/*
 * Reads a source from a path or a stream into UTF-8 and splits decoded text into lines. The path
 * reader checks the file's kind and size before opening it and then reads it whole. The stream
 * reader checks the size limit while reading, since a pipe's size is not known in advance. Both
 * hand the bytes to DecodeFileText.
 */
#include "foundation/SourceFiles.h"

#include "foundation/TextEncoding.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Refuses what is no source before a byte of it is read: a device such as
// /dev/zero never ends.
void CheckIsSourceFile(const std::string& FileName) {
    std::error_code Error;
    // The error_code overload reports a missing file as not found instead of throwing, so none of
    // the checks fire and the open below reports it as unreadable.
    const fs::file_status Status = fs::status(FileName, Error);
    if (fs::is_directory(Status))
        throw ESourceFileError("'" + FileName + "' ist ein Ordner, kein Quelltext.");
    if (fs::exists(Status) && !fs::is_regular_file(Status))
        throw ESourceFileError("'" + FileName + "' ist keine gewöhnliche Datei, kein Quelltext.");
    if (fs::exists(Status) && fs::file_size(FileName, Error) > MaxSourceFileSize)
        throw ESourceFileError("Die Datei '" + FileName + "' ist größer als 64 MiB, kein Quelltext.");
}

} // namespace

std::string ReadSourceText(const std::string& FileName) {
    CheckIsSourceFile(FileName);
    std::ifstream File(FileName, std::ios::binary);
    std::ostringstream Bytes;
    if (File)
        Bytes << File.rdbuf();
    if (!File || File.bad())
        throw ESourceFileError("Die Datei '" + FileName + "' kann nicht gelesen werden.");
    return DecodeFileText(Bytes.str());
}

std::vector<std::string> SplitSourceLines(std::string_view Text) {
    std::vector<std::string> Lines;
    Lines.reserve(static_cast<std::size_t>(std::count(Text.begin(), Text.end(), '\n')) + 1);
    std::size_t Start = 0;
    while (Start < Text.size()) {
        // The last line may lack an end, so npos is clamped to the text size; compare then sees no
        // CR LF and Start passes the end. Example: "a\r\nb\n" gives End 1 and Start 3, then End 4
        // and Start 5, so the lines are "a" and "b".
        const std::size_t End = std::min(Text.find_first_of("\r\n", Start), Text.size());
        Lines.emplace_back(Text.substr(Start, End - Start));
        const bool CrLf = Text.compare(End, 2, "\r\n") == 0;
        Start = End + (CrLf ? 2 : 1);
    }
    return Lines;
}

std::string ReadSourceText(std::istream& Stream, const std::string& Name) {
    std::string Bytes;
    char Block[64 * 1024];
    // read fails on the short last block, yet gcount still holds its bytes, so the tail is
    // appended before the loop ends.
    while (Stream.read(Block, sizeof Block) || Stream.gcount() > 0) {
        Bytes.append(Block, static_cast<std::size_t>(Stream.gcount()));
        // The size is checked after each block, so at most one block past the limit is held before
        // the throw.
        if (Bytes.size() > MaxSourceFileSize)
            throw ESourceFileError("'" + Name + "' ist größer als 64 MiB, kein Quelltext.");
    }
    if (Stream.bad())
        throw ESourceFileError("'" + Name + "' kann nicht gelesen werden.");
    return DecodeFileText(Bytes);
}
