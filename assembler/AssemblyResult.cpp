#include "assembler/AssemblyResult.h"


#include <chrono>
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
void ShowContents(TTree& Tree, const std::string& Contents) {
    if (Contents.empty()) {
        Tree.Clear();
    } else {
        Tree.SetContents(Contents);
    }
}

} // namespace

std::string TAssemblyResult::LogFileNameFor(const std::string& SourceFileName) {
    return std::filesystem::path(SourceFileName).replace_extension(".log").string();
}

void TAssemblyResult::Init(const std::string& SourceFileName) {
    Program = TAssembledProgram();
    CodeTree.Clear();
    DataTree.Clear();
    ImportTree.Clear();
    ErrorTree.Clear();
    LogLines.clear();
    LogWritten = 0;
    LogIndent = 0;
    LogFileName = LogFileNameFor(SourceFileName);
    LogFile = std::ofstream(LogFileName, std::ios::binary | std::ios::trunc);
    if (!LogFile) {
        throw EInOutError("Die Log-Datei '" + LogFileName + "' kann nicht angelegt werden.");
    }
    // The interface is German whatever the desktop's language, the date too (16.12.2026).
    const std::string Header = "Compiler-Logbericht zu '" + SourceFileName + "' vom " + FormatNow("%d.%m.%Y") +
                               " um " + FormatNow("%H:%M:%S") + " Uhr";
    Log(Header);
    Log(std::string(Utf8Length(Header), '*'));
    FlushLog();
}

void TAssemblyResult::RenderTrees() {
    ShowContents(CodeTree, Program.CodeTreeText());
    ShowContents(DataTree, Program.DataTreeText());
    ShowContents(ImportTree, Program.ImportTreeText());
    ShowContents(ErrorTree, Program.ErrorTreeText());
}

std::string_view TLogLines::operator[](std::size_t Index) const {
    const std::size_t Start = Index == 0 ? 0 : Ends[Index - 1] + 2;
    return std::string_view(Buffer).substr(Start, Ends[Index] - Start);
}

void TLogLines::clear() {
    Buffer.clear();
    Ends.clear();
}

void TLogLines::Add(std::size_t Indent, std::string_view Line, bool Last) {
    if (!Line.empty()) {
        Buffer.append(Indent, ' ');
    }
    Buffer.append(Line);
    Ends.push_back(Buffer.size());
    if (!Last) {
        Buffer.append("\r\n");
    }
}

void TLogLines::Add(std::size_t Indent, std::initializer_list<std::string_view> Pieces) {
    const std::size_t Start = Buffer.size();
    Buffer.append(Indent, ' ');
    for (const std::string_view Piece : Pieces) {
        Buffer.append(Piece);
    }
    if (Buffer.size() == Start + Indent) {
        Buffer.resize(Start); // an empty line has no indentation
    }
    Ends.push_back(Buffer.size());
    Buffer.append("\r\n");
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
    const std::string& Text = LogLines.Text();
    LogFile.write(Text.data() + LogWritten, static_cast<std::streamsize>(Text.size() - LogWritten));
    LogWritten = Text.size();
    LogFile.flush();
    if (!LogFile) {
        throw EInOutError("Die Log-Datei '" + LogFileName + "' kann nicht geschrieben werden.");
    }
}

void TAssemblyResult::CloseLog() {
    LogLines.Add(0, "EOF", true);
    FlushLog();
    LogFile.close();
    if (!LogFile) {
        throw EInOutError("Die Log-Datei '" + LogFileName + "' kann nicht geschrieben werden.");
    }
}
