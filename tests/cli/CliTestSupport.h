// Shared by the ombrixc tests: running the tool as a process in a folder of
// the test's own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

struct TToolRun {
    int ExitCode = -1;
    std::string Output;
    std::string Errors;
};

inline std::string ReadTextFile(const std::filesystem::path& Path) {
    std::ifstream File(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>()};
}

// Runs a shell command line in the current folder, Input as its standard input.
inline TToolRun RunProgram(const std::string& CommandLine, const std::string& Input = "") {
    std::ofstream("stdin.txt", std::ios::binary) << Input;
    const int Status = std::system((CommandLine + " >stdout.txt 2>stderr.txt <stdin.txt").c_str());
    TToolRun Run;
    Run.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    Run.Output = ReadTextFile("stdout.txt");
    Run.Errors = ReadTextFile("stderr.txt");
    return Run;
}

// Runs build/ombrixc with Arguments (a shell word list) in the current folder,
// Input as its standard input.
inline TToolRun RunOmbrixc(const std::string& Arguments, const std::string& Input = "") {
    return RunProgram("'" + std::string(OMBRIX_BINARY_DIR) + "/ombrixc' " + Arguments, Input);
}

// Each test runs in a fresh folder named after its suite and itself below the working directory.
class TToolTest : public testing::Test {
protected:
    void SetUp() override {
        Previous = std::filesystem::current_path();
        const testing::TestInfo* Info = testing::UnitTest::GetInstance()->current_test_info();
        const std::filesystem::path Folder = Previous / Info->test_suite_name() / Info->name();
        std::filesystem::remove_all(Folder);
        std::filesystem::create_directories(Folder);
        std::filesystem::current_path(Folder);
    }
    void TearDown() override { std::filesystem::current_path(Previous); }

    static void WriteSource(const std::string& Name, const std::string& Text) {
        std::ofstream(Name, std::ios::binary) << Text;
    }

private:
    std::filesystem::path Previous;
};
