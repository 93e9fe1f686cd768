#include "assembler/AssemblyResult.h"


#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <sstream>

namespace {

// The current date or time in a fixed numeric form, e.g. "16.12.2026" and "05:46:57".
std::string FormatNow(const char* Format) {
    const std::time_t Now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm Local{};
    localtime_r(&Now, &Local);
    std::ostringstream Text;
    Text << std::put_time(&Local, Format);
    return Text.str();
}

// Characters, not bytes: the star line must look as long as the header.
std::size_t Utf8Length(const std::string& Text) {
    std::size_t Length = 0;
    for (const unsigned char Byte : Text) {
        if ((Byte & 0xC0) != 0x80) {
            ++Length;
        }
    }
    return Length;
}

// A tree nothing was added to stays without its outer brackets.
TTree TreeOf(const std::string& Contents) {
    TTree Tree;
    if (!Contents.empty()) {
        Tree.SetContents(Contents);
    }
    return Tree;
}

// Writes Text to the log file File (none when the log goes nowhere).
void WriteLogText(std::FILE* File, bool WritesLog, const std::string& FileName, std::string_view Text) {
    if (WritesLog && (File == nullptr || std::fwrite(Text.data(), 1, Text.size(), File) != Text.size())) {
        throw EInOutError("Die Log-Datei '" + FileName + "' kann nicht geschrieben werden.");
    }
}

} // namespace

std::string TAssemblyResult::LogFileNameFor(const std::string& SourceFileName) {
    return std::filesystem::path(SourceFileName).replace_extension(".log").string();
}

void TAssemblyResult::Init(const std::string& SourceFileName, bool KeepLogLines, const TLogTarget& Target) {
    Program = TAssembledProgram();
    LogIndent = 0;
    LogFileName = Target.FileName.empty() ? LogFileNameFor(SourceFileName) : Target.FileName;
    WritesLog = Target.Written;
    LogFile.reset(WritesLog ? std::fopen(LogFileName.c_str(), "wb") : nullptr);
    if (WritesLog && (!LogFile || std::setvbuf(LogFile.get(), nullptr, _IONBF, 0) != 0)) {
        throw EInOutError("Die Log-Datei '" + LogFileName + "' kann nicht angelegt werden.");
    }
    // The sink holds the file, not this result: the result may move while the file is open.
    LogLines.clear(KeepLogLines, KeepLogLines ? TLogLines::TWrite() : [File = LogFile.get(), Written = WritesLog,
                                                                      Name = LogFileName](std::string_view Text) {
        WriteLogText(File, Written, Name, Text);
    });
    // The interface is German whatever the desktop's language, the date too (16.12.2026).
    const std::string Header = "Compiler-Logbericht zu '" + SourceFileName + "' vom " + FormatNow("%d.%m.%Y") +
                               " um " + FormatNow("%H:%M:%S") + " Uhr";
    Log(Header);
    Log(std::string(Utf8Length(Header), '*'));
    FlushLog();
}

TProgramTrees RenderTrees(const TAssembledProgram& Program) {
    return {TreeOf(Program.CodeTreeText()), TreeOf(Program.DataTreeText()), TreeOf(Program.ImportTreeText()),
            TreeOf(Program.ErrorTreeText())};
}

std::string_view TLogLines::operator[](std::size_t Position) const {
    const std::size_t Index = Position + Dropped;
    const auto Behind = std::upper_bound(Blocks.begin(), Blocks.end(), Index, [](std::size_t Line, const TBlock& Block) {
        return Line < Block.FirstLine;
    });
    const TBlock& Block = *(Behind - 1);
    const std::size_t Line = Index - Block.FirstLine;
    const std::size_t Start = Line == 0 ? 0 : Block.Ends[Line - 1] + 2;
    return {Block.Text.get() + Start, Block.Ends[Line] - Start};
}

void TLogLines::clear(bool KeepText, TWrite WriteFull) {
    Blocks.clear();
    KeepWrittenText = KeepText;
    Sink = KeepText ? TWrite() : std::move(WriteFull);
    Count = 0;
    Dropped = 0;
    WrittenBlock = 0;
    WrittenBytes = 0;
}

TLogLines::TBlock& TLogLines::BlockWithRoom(std::size_t Length) {
    // A block holds about a megabyte of kept lines, or 64 KiB of lines on
    // their way to the sink; a longer line gets a block of its own.
    const std::size_t BlockSize = Sink ? std::size_t{64} << 10 : std::size_t{1} << 20;
    if (Sink && !Blocks.empty() && Blocks.back().Capacity - Blocks.back().Used < Length &&
        Blocks.back().Capacity >= Length) {
        WriteNewText(Sink); // the last block starts over
    }
    if (Blocks.empty() || Blocks.back().Capacity - Blocks.back().Used < Length) {
        const std::size_t Capacity = std::max(BlockSize, Length);
        // Not zeroed: pages of a block are touched only when lines are written into them.
        Blocks.push_back({std::make_unique_for_overwrite<char[]>(Capacity), Capacity, 0, Count, {}});
    }
    return Blocks.back();
}

void TLogLines::Add(std::size_t Indent, std::string_view Line, bool Last) {
    Add(Indent, std::initializer_list<std::string_view>{Line}, Last);
}

void TLogLines::Add(std::size_t Indent, std::initializer_list<std::string_view> Pieces, bool Last) {
    std::size_t Length = 0;
    for (const std::string_view Piece : Pieces) {
        Length += Piece.size();
    }
    if (Length > 0) {
        Length += Indent; // an empty line has no indentation
    } else {
        Indent = 0;
    }
    const std::string_view LineEnd = Last ? "" : "\r\n";
    TBlock& Block = BlockWithRoom(Length + LineEnd.size());
    char* End = Block.Text.get() + Block.Used;
    std::memset(End, ' ', Indent);
    End += Indent;
    for (const std::string_view Piece : Pieces) {
        std::memcpy(End, Piece.data(), Piece.size());
        End += Piece.size();
    }
    std::memcpy(End, LineEnd.data(), LineEnd.size());
    Block.Ends.push_back(static_cast<std::uint32_t>(Block.Used + Length));
    Block.Used += Length + LineEnd.size();
    ++Count;
}

void TLogLines::WriteNewText(const TWrite& Write) {
    for (; WrittenBlock < Blocks.size(); ++WrittenBlock, WrittenBytes = 0) {
        const TBlock& Block = Blocks[WrittenBlock];
        if (Block.Used > WrittenBytes) {
            Write({Block.Text.get() + WrittenBytes, Block.Used - WrittenBytes});
        }
        WrittenBytes = Block.Used;
        if (WrittenBlock + 1 == Blocks.size()) {
            break; // the last block takes further lines
        }
    }
    if (!KeepWrittenText && !Blocks.empty()) {
        // Everything is written: the last block starts over, the others go.
        Blocks.erase(Blocks.begin(), Blocks.end() - 1);
        TBlock& Block = Blocks.back();
        Block.Used = 0;
        Block.Ends.clear();
        Block.FirstLine = Count;
        Dropped = Count;
        WrittenBlock = 0;
        WrittenBytes = 0;
    }
}

void TAssemblyResult::Log(std::initializer_list<std::string_view> Pieces) {
    LogLines.Add(2 * static_cast<std::size_t>(LogIndent), Pieces);
}

void TAssemblyResult::Log(const std::string& Line) {
    LogLines.Add(2 * static_cast<std::size_t>(LogIndent), Line);
}

void TAssemblyResult::LogIndented(const std::string& Line, std::uint8_t Extra) {
    LogIndent += Extra;
    Log(Line);
    LogIndent -= Extra;
}

void TAssemblyResult::Indent() {
    ++LogIndent;
}

void TAssemblyResult::Outdent() {
    if (LogIndent > 0) {
        --LogIndent;
    }
}

void TAssemblyResult::FlushLog() {
    LogLines.WriteNewText(
        [this](std::string_view Text) { WriteLogText(LogFile.get(), WritesLog, LogFileName, Text); });
}

void TAssemblyResult::CloseLog() {
    LogLines.Add(0, "EOF", true);
    FlushLog();
    LogLines.DetachSink(); // the file closes: nothing more goes to it
    if (WritesLog && (!LogFile || std::fclose(LogFile.release()) != 0)) {
        throw EInOutError("Die Log-Datei '" + LogFileName + "' kann nicht geschrieben werden.");
    }
}
