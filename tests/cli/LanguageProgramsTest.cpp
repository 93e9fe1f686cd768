// Programs a course asks for, written in the source language as a learner
// writes them (memory operands with index and displacement, sizes, constants,
// DUP, label and statement on one line): built by ombrixc, the instruction
// that matters read back by objdump, run under wine and in the simulation.
#include "CliTestSupport.h"
#include "tests/NeedsWine.h"

#include <cstdlib>
#include <regex>
#include <string>

namespace {

struct TProgramCase {
    std::string Name;
    std::string Code;        // behind the import of ExitProcess; the exit code is the result
    std::string Disassembly; // a regular expression objdump -d -M intel must find
    int ExitCode;
};

void PrintTo(const TProgramCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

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
        TToolTest::SetUp();
        WriteSource("program.omb", ".IMPORT\nkernel32.dll:ExitProcess\n" + GetParam().Code);
    }
};

TEST_P(LanguageProgramTest, BuildsToTheInstructionsOfGnuAs) {
    const TToolRun Build = RunOmbrixc("build program.omb");
    ASSERT_EQ(Build.ExitCode, 0) << Build.Errors;
    ASSERT_EQ(std::system("objdump -d -M intel program.exe >objdump.txt 2>&1"), 0);
    const std::string Disassembly = ReadTextFile("objdump.txt");
    EXPECT_TRUE(std::regex_search(Disassembly, std::regex(GetParam().Disassembly))) << Disassembly;
}

TEST_P(LanguageProgramTest, RunsUnderWine) {
    OMBRIX_SKIP_UNLESS_PROGRAMS_RUN();
    const TToolRun Run = RunOmbrixc("run program.omb");
    EXPECT_EQ(Run.ExitCode, GetParam().ExitCode) << Run.Errors;
}

TEST_P(LanguageProgramTest, RunsInTheSimulation) {
    const TToolRun Run = RunOmbrixc("sim program.omb");
    EXPECT_EQ(Run.ExitCode, GetParam().ExitCode) << Run.Output << Run.Errors;
}

INSTANTIATE_TEST_SUITE_P(Programs, LanguageProgramTest, testing::ValuesIn(Programs),
                         [](const testing::TestParamInfo<TProgramCase>& Info) { return Info.param.Name; });

} // namespace
