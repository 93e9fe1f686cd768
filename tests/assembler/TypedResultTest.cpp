// The typed program of an assembly result agrees with the trees and the log
// rendered from it, and a name is defined only once.
#include "AssemblerTestSupport.h"
#include "fuzz/AssemblyAgreement.h"

#include <gtest/gtest.h>

namespace {

const std::filesystem::path SourceDir = OMBRIX_SOURCE_DIR;

// The golden table goes into the scratch directory under the name mnemos.tr, as the other tests
// here give their tables.
TEST(TypedResultTest, GoldenProgramAgreesWithItsTreesAndLog) {
    TScratchDirectory Scratch("typed-golden");
    Scratch.WriteFile("mnemos.tr", ReadWholeFile(SourceDir / "tests/assembler/data/golden-mnemos.tr"));
    TAssembler Assembler;
    const TAssemblyResult Result =
        Assembler.Assemble(FileLines(SourceDir / "tests/assembler/data/golden-program.omb"), "golden.omb");
    // More than 1000 statements show that the golden program was really read and assembled; an
    // empty result would agree trivially.
    ASSERT_GT(Result.Program.Code().size(), 1000u);
    EXPECT_EQ(TypedResultDisagreement(Result), "");
}

TEST(TypedResultTest, FuzzCorpusAndExamplesAgreeWithTheirTreesAndLogs) {
    std::vector<std::filesystem::path> Sources;
    for (const auto& Folder : {SourceDir / "fuzz/corpus/fuzz_assemble", SourceDir / "examples"})
        for (const auto& Entry : std::filesystem::directory_iterator(Folder))
            Sources.push_back(Entry.path());
    // Every file in both folders is assembled as a source. At least five are required, so an empty
    // or missing folder cannot pass unnoticed.
    ASSERT_GE(Sources.size(), 5u);
    for (const std::filesystem::path& Source : Sources) {
        TAssembler Assembler;
        const TAssemblyResult Result = Assembler.Assemble(FileLines(Source), "corpus.omb");
        EXPECT_EQ(TypedResultDisagreement(Result), "") << Source.filename();
    }
}

// The code bytes read by Capstone against the log: a log line that names
// another instruction or operand than the bytes hold is found.
TEST(TypedResultTest, CodeBytesThatDisagreeWithTheLogAreFound) {
    const TAssemblyResult Result = AssembleSource(
        {".DATA", "x dd 0", ".CODE", "@a:", "mov eax, [ebx+ecx*4+8]", "add x, 5", "test edx, [esi]", "jz @a"},
        "decoded");
    ASSERT_EQ(TypedResultDisagreement(Result), "");
    // Each pair rewrites one piece of what the log says about a statement, while the code bytes
    // stay as they were.
    const std::vector<std::pair<std::string, std::string>> Tamperings = {
        {"Mnemonik MOV", "Mnemonik ADD"},        {"Mnemonik JZ", "Mnemonik JNE"},
        {"Parameter: eax (r1[b:4;r:000])", "Parameter: ecx (r1[b:4;r:001])"},
        {"i:001;f:4;d:8", "i:001;f:4;d:9"},      {"i:001;f:4", "i:001;f:2"},
        {"c:00000101", "c:00000110"},            {"Parameter: x (s[b:4;a:x])", "Parameter: x (m[b:4;r:000])"},
        {"Parameter: edx (r1[b:4;r:010])", "Parameter: ebx (r1[b:4;r:011])"}};
    for (const auto& [From, To] : Tamperings) {
        TLogLines Tampered;
        bool Found = false;
        // Every log line is copied, with From replaced at its first place in the line. Found makes
        // sure the piece occurs at all, or the case would test nothing.
        for (const std::string_view Line : Result.LogLines) {
            std::string Text(Line);
            if (const std::size_t At = Text.find(From); At != std::string::npos) {
                Text.replace(At, From.size(), To);
                Found = true;
            }
            Tampered.Add(0, Text);
        }
        ASSERT_TRUE(Found) << From;
        // Only the log is tampered, so a disagreement must come from decoding the unchanged
        // program bytes and comparing them with the altered lines.
        EXPECT_NE(AssemblyAgreement::DecodedDisagreement(Result.Program, Tampered), "") << From << " -> " << To;
    }
}

struct TDuplicateCase {
    std::vector<std::string> Lines;
    std::string ErrorTree;
    std::string CodeTree;
};

void PrintTo(const TDuplicateCase& Case, std::ostream* Out) {
    *Out << testing::PrintToString(Case.Lines);
}

class DuplicateDefinitionTest : public testing::TestWithParam<TDuplicateCase> {};

// The message stands at the second definition; the first one stays in force.
TEST_P(DuplicateDefinitionTest, TheSecondDefinitionIsRefused) {
    // Lines count from 0, because no prelude is added here.
    const TAssemblyResult Result = AssembleSource(GetParam().Lines, "duplicate");
    EXPECT_EQ(Result.Trees().ErrorTree.GetContents(), GetParam().ErrorTree);
    EXPECT_EQ(Result.Trees().CodeTree.GetContents(), GetParam().CodeTree);
}

// In the second case, mov al, x gives A0, the byte form, so x keeps the db of its first
// definition. Import and data names collide in either order, and each time the later line gets the
// message.
INSTANTIATE_TEST_SUITE_P(
    Cases, DuplicateDefinitionTest,
    testing::Values(
        // jmp goes back to the first @a: EB FC, as the label index says.
        TDuplicateCase{{".CODE", "@a:", "nop", "@a:", "nop", "jmp @a"},
                       "3:Symbol bereits definiert: @a",
                       "0;2:90;4:90;5:EBFC[z:0]"},
        TDuplicateCase{{".DATA", "x db 1", "x dw 2", ".CODE", "mov al, x"},
                       "2:Symbol bereits definiert: x",
                       "3;4:A0[a:x]"},
        TDuplicateCase{{".IMPORT", "kernel32.dll:ExitProcess", ".DATA", "ExitProcess dd 0"},
                       "3:Symbol bereits definiert: ExitProcess", "0"},
        TDuplicateCase{{".DATA", "MessageBoxA dd 0", ".IMPORT", "user32.dll:MessageBoxA"},
                       "3:Symbol bereits definiert: MessageBoxA", "0"}));

} // namespace
