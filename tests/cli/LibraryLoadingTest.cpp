// The emulator and the disassembler are opened only by what simulates: with
// unloadable files of their names first on the library path, assembling and
// building work as before, and a simulation that needs one of them ends with
// a message naming it.
#include "CliTestSupport.h"

#include <capstone/capstone.h>
#include <unicorn/unicorn.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string Unicorn = "libunicorn.so." + std::to_string(UC_API_MAJOR);
const std::string Capstone = "libcapstone.so." + std::to_string(CS_API_MAJOR);

struct TUnloadableCase {
    std::string Name;
    std::vector<std::string> Unloadable;
    std::string Arguments;
    int ExitCode;
    std::string ErrorsStart;
};

const TUnloadableCase UnloadableCases[] = {
    {"AsmNeedsNeither", {Unicorn, Capstone}, "asm program.omb", 0, ""},
    {"BuildNeedsNeither", {Unicorn, Capstone}, "build program.omb", 0, ""},
    {"SimNeedsUnicorn",
     {Unicorn},
     "sim program.omb",
     2,
     "ombrixc sim: Die Bibliothek " + Unicorn + " lässt sich nicht laden ("},
    {"SimChecksNeedCapstone",
     {Capstone},
     "sim program.omb",
     2,
     "ombrixc sim: Die Bibliothek " + Capstone + " lässt sich nicht laden ("},
    {"SimWithoutChecksNeedsNoCapstone",
     {Capstone},
     "sim --keine-warnungen program.omb",
     3,
     "Programm beendet."},
};

void PrintTo(const TUnloadableCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class UnloadableLibraries : public TToolTest, public testing::WithParamInterface<TUnloadableCase> {};

TEST_P(UnloadableLibraries, OnlyWhatSimulatesNeedsThem) {
    const TUnloadableCase& Case = GetParam();
    std::filesystem::create_directory("lib");
    for (const std::string& Library : Case.Unloadable)
        std::ofstream("lib/" + Library); // empty: the loader refuses it
    WriteSource("program.omb",
                ".IMPORT\nkernel32.dll:ExitProcess\n.CODE\n        push 3\n        call ExitProcess\n");
    const TToolRun Run =
        RunProgram("LD_LIBRARY_PATH=lib '" + std::string(OMBRIX_BINARY_DIR) + "/ombrixc' " + Case.Arguments);
    EXPECT_EQ(Run.ExitCode, Case.ExitCode) << Run.Errors;
    EXPECT_TRUE(Run.Errors.starts_with(Case.ErrorsStart)) << Run.Errors;
}

INSTANTIATE_TEST_SUITE_P(Commands, UnloadableLibraries, testing::ValuesIn(UnloadableCases),
                         [](const auto& Info) { return Info.param.Name; });

} // namespace
