// Programs a course asks for, written in the source language as a learner
// writes them (memory operands with index and displacement, sizes, constants,
// DUP, label and statement on one line): built by ombrixc, the instruction
// that matters read back by objdump, run under wine and in the simulation.
#include "CliTestSupport.h"
#include "tests/NeedsWine.h"

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

namespace {

struct TProgramCase {
    std::string Name;
    // The same exit code is expected under wine, in the checking loader and in the simulation. For
    // example, `ArraySum` gives 1+2+3+4+5 = 15 and `StringLength` counts the 11 characters of
    // "Hallo, Welt".
    std::string Code;        // behind the import of ExitProcess; the exit code is the result
    std::string Disassembly; // a regular expression objdump -d -M intel must find
    int ExitCode;
};

// Found by GoogleTest for the parameter, so failure messages show only the case's name and not its
// whole source.
void PrintTo(const TProgramCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

// Expected codes worked through. `DollarLengths...`: `LEN` = 5 (`it's` plus 0), `ANZ` = 12/4 = 3,
// and 3+4+5+5 = 17. `SizesFromTheDeclaredType`: 50 `idiv` 7 = 7, then 7+15-3+2 = 21, plus 251-200
// = 51, giving 72. `JumpTable`: ecx 2, 1, 0 adds 100+10+1 = 111. `CallTable`: 5 doubled, tripled,
// doubled and doubled = 120. `ParameterOnTheStack`: -6·3 = -18, negated and doubled gives 36.
// `BufferFilledAndSummed`: 0+1+…+9 = 45.
const TProgramCase Programs[] = {
    {"CounterInMemory",
     ".DATA\n"
     "counter dd 7\n"
     "text db 'ab', 0\n"
     ".CODE\n"
     "        mov counter, 0\n"
     "        add counter, 5\n"
     "        add dword ptr [counter], 1\n"
     "        cmp byte ptr [text+1], 'b'\n"
     "        jne @fehler\n"
     "        push counter\n"
     "        call ExitProcess\n"
     "@fehler: push 99\n"
     "        call ExitProcess\n",
     R"(mov\s+DWORD PTR ds:0x[0-9a-f]+,0x0[\s\S]*add\s+DWORD PTR ds:0x[0-9a-f]+,0x5)", 6},
    {"ArraySum",
     ".DATA\n"
     "array dd 1, 2, 3, 4, 5\n"
     "COUNT EQU 5\n"
     ".CODE\n"
     "        xor eax, eax\n"
     "        xor ecx, ecx\n"
     "@loop:  add eax, [array+ecx*4]\n"
     "        inc ecx\n"
     "        cmp ecx, COUNT\n"
     "        jl @loop\n"
     "        push eax\n"
     "        call ExitProcess\n",
     R"(03 04 8d [0-9a-f ]+\s+add\s+eax,DWORD PTR \[ecx\*4\+0x[0-9a-f]+\])", 15},
    {"StringLength",
     ".DATA\n"
     "text db 'Hallo, Welt', 0\n"
     ".CODE\n"
     "        mov esi, offset text\n"
     "        xor ecx, ecx\n"
     "@next:  cmp byte ptr [esi+ecx], 0\n"
     "        je @done\n"
     "        inc ecx\n"
     "        jmp @next\n"
     "@done:  push ecx\n"
     "        call ExitProcess\n",
     R"(80 3c 0e 00\s+cmp\s+BYTE PTR \[esi\+ecx\*1\],0x0)", 11},
    {"BufferFilledAndSummed",
     ".DATA\n"
     "buffer db 10 dup(?)\n"
     ".CODE\n"
     "        mov ecx, 9\n"
     "@fill:  mov [buffer+ecx], cl\n"
     "        dec ecx\n"
     "        jns @fill\n"
     "        xor eax, eax\n"
     "        xor ecx, ecx\n"
     "@sum:   movzx edx, byte ptr [buffer+ecx]\n"
     "        add eax, edx\n"
     "        inc ecx\n"
     "        cmp ecx, 10\n"
     "        jb @sum\n"
     "        push eax\n"
     "        call ExitProcess\n",
     R"(0f b6 91 [0-9a-f ]+\s+movzx\s+edx,BYTE PTR \[ecx\+0x[0-9a-f]+\])", 45},
    {"DollarLengthsPlainLabelsAndDoubledQuotes",
     ".DATA\n"
     "msg db 'it''s', 0\n"
     "LEN equ $ - msg\n"
     "t db \"say \"\"hi\"\";x\", 0 ; a comment; with \"quotes\"\n"
     "zahlen dd 3, 4, 5\n"
     "ANZ = ($ - zahlen) / 4\n"
     ".CODE\n"
     "start:  xor eax, eax\n"
     "        xor ecx, ecx\n"
     "summe:  add eax, [zahlen+ecx*4]\n"
     "        inc ecx\n"
     "        cmp ecx, ANZ\n"
     "        jl summe\n"
     "        add eax, LEN\n"
     "        cmp byte ptr [msg+2], ''''\n"
     "        jne fehler\n"
     "        cmp byte ptr [t+4], '\"'\n"
     "        jne fehler\n"
     "        cmp byte ptr [t+8], ';'\n"
     "        jne fehler\n"
     "        push eax\n"
     "        call ExitProcess\n"
     "fehler: push 99\n"
     "        call ExitProcess\n",
     R"(83 c0 05\s+add\s+eax,0x5[\s\S]*80 3d [0-9a-f ]+27\s+cmp\s+BYTE PTR ds:0x[0-9a-f]+,0x27)", 17},
    {"SizesFromTheDeclaredType",
     ".DATA\n"
     "zaehler db 250\n"
     "klein dw -3\n"
     "b db 7\n"
     "total dd 10\n"
     "flags dw 1\n"
     ".CODE\n"
     "        inc zaehler\n"
     "        movsx ecx, klein\n"
     "        mov ax, 50\n"
     "        idiv b\n"
     "        movzx eax, al\n"
     "        add total, 5\n"
     "        shl flags, 1\n"
     "        add eax, total\n"
     "        add eax, ecx\n"
     "        movzx edx, flags\n"
     "        add eax, edx\n"
     "        movzx edx, zaehler\n"
     "        sub edx, 200\n"
     "        add eax, edx\n"
     "        push eax\n"
     "        call ExitProcess\n",
     R"(fe 05 [0-9a-f ]+\s+inc\s+BYTE PTR ds:0x[0-9a-f]+[\s\S]*0f bf 0d [0-9a-f ]+\s+movsx\s+ecx,WORD PTR ds:0x[0-9a-f]+[\s\S]*f6 3d [0-9a-f ]+\s+idiv\s+BYTE PTR ds:0x[0-9a-f]+[\s\S]*66 d1 25 [0-9a-f ]+\s+shl\s+WORD PTR ds:0x[0-9a-f]+,1)",
     72},
    {"JumpTable",
     ".DATA\n"
     "faelle dd @null, @eins, zwei\n"
     ".CODE\n"
     "        xor ebx, ebx\n"
     "        mov ecx, 2\n"
     "@schleife:\n"
     "        mov eax, ecx\n"
     "        jmp [faelle+eax*4]\n"
     "@null:  add ebx, 1\n"
     "        jmp @weiter\n"
     "@eins:  add ebx, 10\n"
     "        jmp @weiter\n"
     "zwei:   add ebx, 100\n"
     "@weiter:\n"
     "        dec ecx\n"
     "        jns @schleife\n"
     "        push ebx\n"
     "        call ExitProcess\n",
     R"(ff 24 85 [0-9a-f ]+\s+jmp\s+DWORD PTR \[eax\*4\+0x[0-9a-f]+\])", 111},
    {"CallTable",
     ".DATA\n"
     "rechnen dd offset verdoppeln, dreifach\n"
     ".CODE\n"
     "        mov eax, 5\n"
     "        call dword ptr [rechnen]\n"
     "        mov ecx, 1\n"
     "        call [rechnen+ecx*4]\n"
     "        mov edx, offset verdoppeln\n"
     "        call edx\n"
     "        push offset @ende\n"
     "        jmp [rechnen]\n"
     "@ende:  push eax\n"
     "        call ExitProcess\n"
     "verdoppeln: add eax, eax\n"
     "        ret\n"
     "dreifach: lea eax, [eax+eax*2]\n"
     "        ret\n",
     R"(ff 14 8d [0-9a-f ]+\s+call\s+DWORD PTR \[ecx\*4\+0x[0-9a-f]+\][\s\S]*ba [0-9a-f ]+\s+mov\s+edx,0x[0-9a-f]+\s+[0-9a-f]+:\s+ff d2\s+call\s+edx)",
     120},
    {"ParameterOnTheStack",
     ".CODE\n"
     "        push -6\n"
     "        call @times3\n"
     "        add esp, 4\n"
     "        neg eax\n"
     "        mov ecx, eax\n"
     "        shl ecx, 1\n"
     "        push ecx\n"
     "        call ExitProcess\n"
     "@times3: push ebp\n"
     "        mov ebp, esp\n"
     "        mov eax, [ebp+8]\n"
     "        imul eax, eax, 3\n"
     "        pop ebp\n"
     "        ret\n",
     R"(8b 45 08\s+mov\s+eax,DWORD PTR \[ebp\+0x8\]\s+[0-9a-f]+:\s+6b c0 03\s+imul\s+eax,eax,0x3)", 36},
};

class LanguageProgramTest : public TToolTest, public testing::WithParamInterface<TProgramCase> {
protected:
    void SetUp() override {
        // The base `SetUp` must run first, so that the source is written into the fresh folder.
        TToolTest::SetUp();
        // Every case gets the import of `ExitProcess` in front of its code.
        WriteSource("program.omb", ".IMPORT\nkernel32.dll:ExitProcess\n" + GetParam().Code);
    }
};

TEST_P(LanguageProgramTest, BuildsToTheInstructionsOfGnuAs) {
    const TToolRun Build = RunOmbrixc("build program.omb");
    ASSERT_EQ(Build.ExitCode, 0) << Build.Errors;
    // `-M intel` gives the Intel syntax that the patterns are written in, and errors go into the
    // same file.
    ASSERT_EQ(std::system("objdump -d -M intel program.exe >objdump.txt 2>&1"), 0);
    const std::string Disassembly = ReadTextFile("objdump.txt");
    // A search and not a full match, so the pattern need only appear somewhere in the listing.
    EXPECT_TRUE(std::regex_search(Disassembly, std::regex(GetParam().Disassembly))) << Disassembly;
}

TEST_P(LanguageProgramTest, RunsUnderWine) {
    OMBRIX_SKIP_UNLESS_PROGRAMS_RUN();
    const TToolRun Run = RunOmbrixc("run program.omb");
    EXPECT_EQ(Run.ExitCode, GetParam().ExitCode) << Run.Errors;
}

// The checking loader from the shared tools beside the source tree, run by a
// Python that has Unicorn; empty when either is missing.
std::string CheckingLoader() {
    // Worked out once per process in a static variable. An empty result makes the tests below
    // skip.
    static const std::string Command = [] {
        const std::string Perun = std::string(OMBRIX_SOURCE_DIR) + "/../shared/tools/perun.py";
        if (!std::filesystem::exists(Perun)) {
            return std::string();
        }
        for (const std::string Python : {"python3", "/usr/bin/python3"}) {
            // The first Python that can import `unicorn` is used, and its output is thrown away.
            if (std::system((Python + " -c 'import unicorn' >/dev/null 2>&1").c_str()) == 0) {
                return Python + " '" + Perun + "'";
            }
        }
        return std::string();
    }();
    return Command;
}

// Loaded far from its image base, the program runs only if every address in
// its code and data has its base relocation.
TEST_P(LanguageProgramTest, RunsInTheCheckingLoaderAtAnotherBase) {
    if (CheckingLoader().empty()) {
        GTEST_SKIP() << "../shared/tools/perun.py oder python3 mit unicorn fehlt";
    }
    const TToolRun Build = RunOmbrixc("build program.omb");
    ASSERT_EQ(Build.ExitCode, 0) << Build.Errors;
    // Loaded at 10000000 instead of its own base, so an address without a base relocation would
    // point to the wrong place and change the result.
    const TToolRun Run = RunProgram(CheckingLoader() + " --base 10000000 program.exe");
    EXPECT_EQ(Run.ExitCode, GetParam().ExitCode) << Run.Errors;
}

TEST_P(LanguageProgramTest, RunsInTheSimulation) {
    const TToolRun Run = RunOmbrixc("sim program.omb");
    // The program's output is shown as well when the exit code differs.
    EXPECT_EQ(Run.ExitCode, GetParam().ExitCode) << Run.Output << Run.Errors;
}

INSTANTIATE_TEST_SUITE_P(Programs, LanguageProgramTest, testing::ValuesIn(Programs),
                         [](const testing::TestParamInfo<TProgramCase>& Info) { return Info.param.Name; });

} // namespace
