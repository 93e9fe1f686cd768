// The simulation against the linked executable over generated programs: the
// executable runs in the test's own PE loader (and, where wine runs, a few of
// them under wine, which checks that loader), the simulation runs each program
// statement by statement and as a run, and all of them must end alike.
#include "linker/ProgramStart.h"
#include "tests/NeedsWine.h"
#include "tests/differential/Differential.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>

namespace {

using namespace Differential;

// The shapes the simulation is held to.
const TShapes SimulatedShapes = TShapes::All();

std::string GeneratedSource(std::uint32_t Seed, TShapes Shapes) {
    std::mt19937 Random(Seed);
    return TProgramGenerator([&Random] { return static_cast<std::uint32_t>(Random()); }, Shapes).Source();
}

// Parallel test processes share the working folder.
std::string Stem(const std::string& Kind, std::uint32_t Seed) {
    return Kind + "-" + std::to_string(Seed) + "-" + std::to_string(getpid());
}

void ExpectAgreement(const std::string& Source, const std::string& Name) {
    const TBuiltProgram Built = BuildProgram(Source, Name);
    EXPECT_EQ(Disagreement(Built), "") << Source;
}

class GeneratedProgram : public testing::TestWithParam<std::uint32_t> {};

TEST_P(GeneratedProgram, SimulatesAsTheExecutableRuns) {
    ExpectAgreement(GeneratedSource(GetParam(), SimulatedShapes), Stem("generated", GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Seeds, GeneratedProgram, testing::Range(1u, 41u));

// One shape at a time, beside register arithmetic, so that a disagreement names its shape.
std::vector<TShape> SimulatedShapeList() {
    std::vector<TShape> Shapes;
    for (unsigned Shape = 0; Shape < static_cast<unsigned>(TShape::Count); ++Shape)
        if (SimulatedShapes.Has(static_cast<TShape>(Shape)))
            Shapes.push_back(static_cast<TShape>(Shape));
    return Shapes;
}

class SingleShape : public testing::TestWithParam<TShape> {};

TEST_P(SingleShape, SimulatesAsTheExecutableRuns) {
    const auto Shape = static_cast<std::uint32_t>(GetParam());
    // The procedure brings its frame operands; loops and jumps need something to repeat and skip.
    const TShapes Shapes = TShapes::None().With(GetParam()).With(TShape::FrameOperand);
    for (std::uint32_t Seed = 1; Seed <= 6; ++Seed) {
        SCOPED_TRACE("seed " + std::to_string(Seed));
        ExpectAgreement(GeneratedSource(Seed * 100 + Shape, Shapes), Stem("shape", Shape * 100 + Seed));
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, SingleShape, testing::ValuesIn(SimulatedShapeList()));

// The loader that the tests above trust, checked against the real thing, over every shape.
TEST(GeneratedProgramUnderWine, ExitsWithTheTestLoadersExitCode) {
    OMBRIX_SKIP_UNLESS_PROGRAMS_RUN();
    for (std::uint32_t Seed = 1; Seed <= 5; ++Seed) {
        SCOPED_TRACE("seed " + std::to_string(Seed));
        const std::string Source = GeneratedSource(Seed, TShapes::All());
        const TBuiltProgram Built = BuildProgram(Source, Stem("wine", Seed));
        TUnicornPeLoader Loader(Built.Executable, TDebugger::StackBase);
        const TExecutableEnd& Loaded = Loader.Run(MaxSteps * 4);
        ASSERT_TRUE(Loaded.Exited) << Loaded.Failure;
        const TCommandOutcome Wine =
            RunCapturingErrors(ProgramStartCommand(Built.ExeName), std::filesystem::current_path(),
                               std::chrono::steady_clock::now() + std::chrono::seconds(60));
        // A process's exit status keeps the low byte, which the checksum folds every bit into.
        EXPECT_EQ(Wine.ExitCode, static_cast<int>(Loaded.ExitCode & 0xFF)) << Wine.ErrorOutput << Source;
    }
}

} // namespace
