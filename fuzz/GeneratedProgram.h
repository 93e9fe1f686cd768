// Fuzz driver for the simulation against the executable: the bytes are the
// choices of the program generator, which turns any input into a well-formed
// program of every statement shape; it is built and run in the test's PE
// loader and simulated, stepped and as a run. Any difference is a finding.
#pragma once

#include "fuzz/FileTreeLoading.h"
#include "fuzz/FuzzInput.h"
#include "tests/differential/Differential.h"

inline void FuzzDifferential(const std::uint8_t* Data, std::size_t Size) {
    // The log and the executable are written beside the source, in the scratch folder.
    static const std::string Stem = FuzzScratchPath("generated");
    TFuzzInput Input(Data, Size);
    const std::string Source =
        Differential::TProgramGenerator([&Input] { return Input.Word(); }, Differential::TShapes::All()).Source();
    const std::string Found = Differential::Disagreement(Differential::BuildProgram(Source, Stem));
    Expect(Found.empty(), Found + "\n" + Source);
}
