// Shared helpers of the linker tests: a folder of its own per test (the stub
// is looked up in the current directory), reading little-endian fields of a
// produced file, and the objdump view of an executable.
#pragma once

#include "foundation/Trees.h"
#include "foundation/Util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

std::uint32_t FieldAt(const dByteArray& File, std::size_t Offset, int Width);
dByteArray ReadFile(const std::filesystem::path& Path);
void WriteFile(const std::filesystem::path& Path, const dByteArray& Bytes);

struct TCommandResult {
    int ExitCode = -1;
    std::string Output;
    std::string Errors;
};
// Runs a command line through the shell and collects both output streams.
TCommandResult RunCommand(const std::string& CommandLine);

// What `objdump -x` reports about an executable.
struct TObjdumpView {
    std::string Format;
    std::vector<std::string> Sections;
    // "DLL:Function" for every imported function, in the order objdump lists them.
    std::vector<std::string> Imports;
    // RVA of every HIGHLOW base relocation.
    std::vector<std::uint32_t> Relocations;
    std::string Complaints;
};
TObjdumpView ObjdumpView(const std::filesystem::path& Exe);

// Runs every test in a fresh folder of its own, so that a test's stub.hex
// does not meet another test's.
class TLinkerFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Puts a stub of that many bytes into the test's folder.
    void UseStubOfSize(std::size_t Size);
    void UseStubFile(const std::string& TestDataName);

    std::filesystem::path Folder;

private:
    std::filesystem::path PreviousFolder;
};
