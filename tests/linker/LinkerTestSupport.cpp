/*
 * Implements the linker tests' support: byte-level file reading and writing, a shell command
 * runner, and a parser that turns objdump's text report into a format name, section names, imports
 * and relocation RVAs. ObjdumpView runs objdump through RunCommand and hands the report to three
 * readers, each starting at its own heading. TLinkerFolderTest moves the process into a fresh
 * per-test folder in SetUp and back in TearDown, so between the two, relative names such as
 * stub.hex and the command error file resolve inside that folder.
 */
#include "LinkerTestSupport.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <sys/wait.h>

namespace fs = std::filesystem;

// Reads Width bytes little-endian by shifting them in from the highest down: bytes 01 02 03 04 at
// Offset give 0x04030201. File.at throws when the field runs past the end.
std::uint32_t FieldAt(const dByteArray& File, std::size_t Offset, int Width) {
    std::uint32_t Value = 0;
    for (int i = Width - 1; i >= 0; --i)
        Value = Value << 8 | File.at(Offset + i);
    return Value;
}

// A file that cannot be opened yields an empty array.
dByteArray ReadFile(const fs::path& Path) {
    std::ifstream File(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& Path, const dByteArray& Bytes) {
    std::ofstream File(Path, std::ios::binary | std::ios::trunc);
    File.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

TCommandResult RunCommand(const std::string& CommandLine) {
    const fs::path ErrorFile = fs::current_path() / "command-errors.txt";
    TCommandResult Result;
    // Standard error goes to a file in the current directory, which under TLinkerFolderTest is the
    // test's folder; standard output is read through the pipe.
    FILE* Pipe = popen((CommandLine + " 2>'" + ErrorFile.string() + "'").c_str(), "r");
    if (Pipe == nullptr)
        return Result;
    std::array<char, 4096> Buffer{};
    // Reads until fread returns 0, at the end of the output or on a read error.
    while (const std::size_t Count = fread(Buffer.data(), 1, Buffer.size(), Pipe))
        Result.Output.append(Buffer.data(), Count);
    const int Status = pclose(Pipe);
    // ExitCode stays -1 when popen fails or the process did not exit normally.
    Result.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    const dByteArray Errors = ReadFile(ErrorFile);
    Result.Errors.assign(Errors.begin(), Errors.end());
    return Result;
}

namespace {

// The part of objdump's report that follows Heading, up to the next empty-line-separated heading.
std::string PartAfter(const std::string& Report, const std::string& Heading) {
    // The part runs to the end of the report, so each reader decides for itself where to stop; an
    // absent heading gives an empty part.
    const std::size_t Start = Report.find(Heading);
    return Start == std::string::npos ? std::string() : Report.substr(Start);
}

void ReadSections(const std::string& Report, TObjdumpView& View) {
    // Matches an index followed by a name starting with a dot; reading stops at the symbol table
    // so later lines are not taken as sections.
    const std::regex SectionLine(R"(^\s+\d+\s+(\.\w+)\s)");
    std::istringstream Lines(PartAfter(Report, "\nSections:"));
    for (std::string Line; std::getline(Lines, Line);) {
        std::smatch Match;
        if (std::regex_search(Line, Match, SectionLine))
            View.Sections.push_back(Match[1]);
        else if (Line.starts_with("SYMBOL TABLE"))
            break;
    }
}

void ReadImports(const std::string& Report, TObjdumpView& View) {
    const std::regex DLLLine(R"(^\s+DLL Name: (\S+))");
    // Function lines count only after a DLL Name line, and reading stops at the next heading
    // beginning with "The " other than the import tables.
    const std::regex FunctionLine(R"(^\s+[0-9a-f]+\s+\d+\s+(\w+)\s*$)");
    std::istringstream Lines(PartAfter(Report, "The Import Tables"));
    std::string DLL;
    for (std::string Line; std::getline(Lines, Line);) {
        std::smatch Match;
        if (std::regex_search(Line, Match, DLLLine))
            DLL = Match[1];
        else if (!DLL.empty() && std::regex_search(Line, Match, FunctionLine))
            View.Imports.push_back(DLL + ":" + std::string(Match[1]));
        else if (Line.starts_with("The ") && !Line.starts_with("The Import"))
            break;
    }
}

void ReadRelocations(const std::string& Report, TObjdumpView& View) {
    // Only HIGHLOW entries are taken, with the RVA parsed from the hex number in brackets; other
    // lines are skipped and reading goes to the end.
    const std::regex RelocationLine(R"(reloc\s+\d+ offset\s+[0-9a-f]+ \[([0-9a-f]+)\] HIGHLOW)");
    std::istringstream Lines(PartAfter(Report, "PE File Base Relocations"));
    for (std::string Line; std::getline(Lines, Line);) {
        std::smatch Match;
        if (std::regex_search(Line, Match, RelocationLine))
            View.Relocations.push_back(static_cast<std::uint32_t>(std::stoul(Match[1], nullptr, 16)));
    }
}

} // namespace

TObjdumpView ObjdumpView(const fs::path& Exe) {
    const TCommandResult Result = RunCommand("objdump -x '" + Exe.string() + "'");
    TObjdumpView View;
    // Complaints gathers objdump's error output and a note on a non-zero exit code, so an empty
    // string means objdump ran without complaint.
    View.Complaints = Result.Errors;
    if (Result.ExitCode != 0)
        View.Complaints += "objdump exit code " + std::to_string(Result.ExitCode);
    std::smatch Match;
    if (std::regex_search(Result.Output, Match, std::regex(R"(file format (\S+))")))
        View.Format = Match[1];
    ReadSections(Result.Output, View);
    ReadImports(Result.Output, View);
    ReadRelocations(Result.Output, View);
    return View;
}

void TLinkerFolderTest::SetUp() {
    const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Parameterised tests carry '/' in their names, which would otherwise create nested folders.
    std::string Name = std::string(Info->test_suite_name()) + "." + Info->name();
    for (char& c : Name)
        if (c == '/')
            c = '_';
    PreviousFolder = fs::current_path();
    Folder = PreviousFolder / "linker-tests" / Name;
    // Removing first drops files left by an earlier run of the same test.
    fs::remove_all(Folder);
    fs::create_directories(Folder);
    fs::current_path(Folder);
}

void TLinkerFolderTest::TearDown() {
    // Restores the working directory so the next test's SetUp builds its folder from the same
    // starting point.
    fs::current_path(PreviousFolder);
}

void TLinkerFolderTest::UseStubOfSize(std::size_t Size) {
    dByteArray Stub(Size);
    // Byte i holds i + 1 modulo 256, so the stub's last byte equals its size modulo 256, which
    // DOSHeaderTest relies on.
    for (std::size_t i = 0; i < Size; ++i)
        Stub[i] = static_cast<std::uint8_t>(i + 1);
    WriteFile(Folder / "stub.hex", Stub);
}

void TLinkerFolderTest::UseStubFile(const std::string& TestDataName) {
    // Overwriting lets a test replace a stub it already placed.
    fs::copy_file(fs::path(OMBRIX_TEST_DATA_DIR) / TestDataName, Folder / "stub.hex",
                  fs::copy_options::overwrite_existing);
}
