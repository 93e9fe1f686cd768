// ombrixc sim, end to end: programs assembled from source and simulated in
// the terminal, their messages on standard output, return values typed in on
// standard input, the exit status ExitProcess's argument.
#include "CliTestSupport.h"
#include "tests/NeedsWine.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class SimCommand : public TToolTest {
protected:
    static TToolRun Simulate(const std::string& Source, const std::string& Input = "") {
        std::ofstream("program.omb") << Source;
        return RunOmbrixc("sim program.omb", Input);
    }
};

// A call with two parameters, a stack frame with locals, a loop, and the
// caller removing the parameters: 10 + 9 + ... + 1 + 4 + 3 = 62.
const char* const FrameProgram = R"(.IMPORT
kernel32.dll:ExitProcess
.CODE
        push 4
        push 3
        call @summe
        add esp, 8
        push eax
        call ExitProcess
@summe:
        push ebp
        mov ebp, esp
        sub esp, 8
        mov eax, 7
        mov ecx, 10
@schleife:
        add eax, ecx
        loop @schleife
        mov esp, ebp
        pop ebp
        ret
)";

TEST_F(SimCommand, CallLoopAndStackFrameGiveTheExitCode) {
    const TToolRun Result = Simulate(FrameProgram);
    EXPECT_EQ(Result.ExitCode, 62);
    EXPECT_EQ(Result.Output, "Programm beendet.\n\nExitCode: 62\n\n");
    EXPECT_EQ(Result.Errors, "");
}

struct TProcedureCase {
    const char* Name;
    const char* Source;
    int ExitCode;
};

// Procedures as courses teach them: parameters through EBP, locals below it,
// stdcall (RET n) and cdecl (ADD ESP), recursion.
const TProcedureCase ProcedureCases[] = {
    {"FrameLoopAndCallerCleanup", FrameProgram, 62},
    {"StdcallWithLocals", R"(.IMPORT
kernel32.dll:ExitProcess
.CODE
        push 7
        push 5
        call @flaeche
        push eax
        call ExitProcess
@flaeche:
        push ebp
        mov ebp, esp
        sub esp, 8
        mov eax, [ebp+8]
        mov [ebp-4], eax
        mov eax, [ebp+12]
        mov [ebp-8], eax
        mov eax, [ebp-4]
        imul eax, [ebp-8]
        add eax, 56
        mov esp, ebp
        pop ebp
        ret 8
)",
     91},
    {"CdeclRecursion", R"(.IMPORT
kernel32.dll:ExitProcess
.CODE
        push 5
        call @fakultaet
        add esp, 4
        push eax
        call ExitProcess
@fakultaet:
        push ebp
        mov ebp, esp
        mov eax, [ebp+8]
        cmp eax, 1
        jbe @fertig
        dec eax
        push eax
        call @fakultaet
        add esp, 4
        imul eax, [ebp+8]
@fertig:
        pop ebp
        ret
)",
     120},
    {"EnterLeaveAndPushad", R"(.IMPORT
kernel32.dll:ExitProcess
.CODE
        mov esi, 3
        push 4
        call @proc
        add eax, esi
        push eax
        call ExitProcess
@proc:
        enter 4, 0
        pushad
        mov esi, 100
        popad
        mov eax, [ebp+8]
        mov [ebp-4], eax
        add eax, [ebp-4]
        leave
        ret 4
)",
     11},
    {"ReturnFromTheEntryPoint", ".CODE\n        mov eax, 1\n        ret\n", 1},
};

class SimulatedAndLinked : public TToolTest, public testing::WithParamInterface<TProcedureCase> {};

TEST_P(SimulatedAndLinked, GiveTheSameExitCode) {
    WriteSource("program.omb", GetParam().Source);
    const TToolRun Simulated = RunOmbrixc("sim program.omb");
    EXPECT_EQ(Simulated.ExitCode, GetParam().ExitCode) << Simulated.Output << Simulated.Errors;
    OMBRIX_SKIP_UNLESS_PROGRAMS_RUN();
    const TToolRun Real = RunOmbrixc("run program.omb");
    EXPECT_EQ(Real.ExitCode, Simulated.ExitCode) << Real.Errors;
}

INSTANTIATE_TEST_SUITE_P(Procedures, SimulatedAndLinked, testing::ValuesIn(ProcedureCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(SimCommand, MessageBoxParametersAndTheTypedReturnValue) {
    const TToolRun Result = Simulate(R"(.IMPORT
kernel32.dll:ExitProcess
user32.dll:MessageBoxA
.DATA
Hallo db "Hallo", 0
Titel db "Titel", 0
.CODE
        push 0
        push offset Titel
        push offset Hallo
        push 0
        call MessageBoxA
        push eax
        call ExitProcess
)",
                                        "6\n");
    EXPECT_EQ(Result.Output, "API-Aufruf von 'MessageBoxA' mit den Parametern:\n"
                             "\nhWnd = 0\n"
                             "\nlpText = PTR\n'Hallo'\n"
                             "\nlpCaption = PTR\n'Titel'\n"
                             "\nuType = 0\n\n\n"
                             "Register EAX:\n"
                             "Programm beendet.\n\nExitCode: 6\n\n");
    EXPECT_EQ(Result.ExitCode, 6);
}

TEST_F(SimCommand, EmptyInputCancelsAndKeepsEax) {
    const TToolRun Result = Simulate(R"(.IMPORT
kernel32.dll:ExitProcess
kernel32.dll:GetTickCount
.CODE
        mov eax, 9
        call GetTickCount
        push eax
        call ExitProcess
)");
    EXPECT_EQ(Result.ExitCode, 9);
    EXPECT_EQ(Result.Output, "API-Aufruf von 'GetTickCount' ohne Parameter.\n\nRegister EAX:\n"
                             "Programm beendet.\n\nExitCode: 9\n\n");
}

const char* const FaultingProgram = R"(.IMPORT
kernel32.dll:ExitProcess
.CODE
        mov eax, 0
        mov ebx, [eax]
        mov ecx, 0
        div ecx
        int 21h
        push 3
        call ExitProcess
)";

TEST_F(SimCommand, AFaultEndsTheSimulationWithTwoAndItsLine) {
    const TToolRun Result = Simulate(FaultingProgram);
    EXPECT_EQ(Result.ExitCode, 2);
    EXPECT_EQ(Result.Errors, "program.omb:5: Zugriff außerhalb des gültigen Bereiches.\n");
    EXPECT_EQ(Result.Output, "");
}

TEST_F(SimCommand, WeiterReportsEachFaultAndGoesOn) {
    std::ofstream("program.omb") << FaultingProgram;
    const TToolRun Result = RunOmbrixc("sim --weiter program.omb");
    EXPECT_EQ(Result.Errors, "program.omb:5: Zugriff außerhalb des gültigen Bereiches.\n"
                             "program.omb:7: Division durch Null oder Überlauf bei der Division.\n"
                             "program.omb:8: Interrupt-Aufrufe nicht zulässig.\n");
    EXPECT_EQ(Result.Output, "Programm beendet.\n\nExitCode: 3\n\n");
    EXPECT_EQ(Result.ExitCode, 3);
}

struct TEndCase {
    const char* Name;
    const char* Arguments;
    const char* Source;
    int ExitCode;
    const char* Errors;
};

// How a simulation that does not end by itself ends.
TEST_F(SimCommand, EndlessProgramsEndWithTwo) {
    const TEndCase Cases[] = {
        {"EndlessLoop", "--max-steps 1000", ".CODE\n@a:\n        jmp @a\n", 2,
         "program.omb:3: Die Simulation hat die Grenze von 1000 Schritten erreicht (--max-steps).\n"},
        {"EndlessRecursion", "", ".CODE\n@a:\n        push eax\n        call @a\n", 2,
         "program.omb:3: Der Stack ist voll.\n"},
        {"BadReturn", "", ".CODE\n        push 5\n        ret\n", 2,
         "program.omb:3: Rücksprungziel 00000005h liegt außerhalb des Programmcodes.\n"},
        {"BadMaxSteps", "--max-steps x", ".CODE\n", 2, nullptr},
    };
    for (const TEndCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        std::ofstream("program.omb") << Case.Source;
        const TToolRun Result = RunOmbrixc(std::string("sim ") + Case.Arguments + " program.omb");
        EXPECT_EQ(Result.ExitCode, Case.ExitCode);
        if (Case.Errors) {
            EXPECT_EQ(Result.Errors, Case.Errors);
        }
    }
}

// Console output goes to standard output, console input comes from standard input.
TEST_F(SimCommand, ConsoleOutputAndInput) {
    const TToolRun Result = Simulate(R"(.IMPORT
kernel32.dll:ExitProcess
kernel32.dll:GetStdHandle
kernel32.dll:ReadFile
kernel32.dll:WriteFile
.DATA
puffer db "................................",0
anzahl dd 0
.CODE
        push 0FFFFFFF6h
        call GetStdHandle
        mov ebx, eax
        push 0
        push offset anzahl
        push 32
        push offset puffer
        push ebx
        call ReadFile
        push 0FFFFFFF5h
        call GetStdHandle
        push 0
        push offset anzahl
        mov ecx, anzahl
        push ecx
        push offset puffer
        push eax
        call WriteFile
        mov ecx, anzahl
        push ecx
        call ExitProcess
)",
                                     "Hallo\n\n");
    EXPECT_EQ(Result.ExitCode, 7); // "Hallo" with CR LF
    EXPECT_NE(Result.Output.find("Eingabe:\n"), std::string::npos);
    EXPECT_NE(Result.Output.find("Hallo\r\n"), std::string::npos);
}

TEST_F(SimCommand, RunningPastTheEndExitsWithZeroAndTraceShowsEachStatement) {
    std::ofstream("program.omb") << ".CODE\n\nmov eax, 1\ninc eax\n";
    const TToolRun Result = RunOmbrixc("sim --trace program.omb");
    EXPECT_EQ(Result.ExitCode, 0);
    EXPECT_EQ(Result.Output, "3: B801000000 EAX=00000001 ECX=00000000 EDX=00000000 EBX=00000000 ESP=00130000 "
                             "EBP=00401000 ESI=00000000 EDI=00000000 EFL=00000202\n"
                             "4: 40 EAX=00000002 ECX=00000000 EDX=00000000 EBX=00000000 ESP=00130000 "
                             "EBP=00401000 ESI=00000000 EDI=00000000 EFL=00000202\n"
                             "Ein sehr modernes Programm.\nEs hat ein offenes Ende :)\n\n");
}

TEST_F(SimCommand, EmptyCodeSectionHasAnOpenEnd) {
    const TToolRun Result = Simulate(".CODE\n");
    EXPECT_EQ(Result.Output, "Ein sehr modernes Programm.\nEs hat ein offenes Ende :)\n\n");
    EXPECT_EQ(Result.ExitCode, 0);
}

TEST_F(SimCommand, AssemblyErrorsExitWithOne) {
    const TToolRun Result = Simulate(".CODE\nfoo eax\n");
    EXPECT_EQ(Result.ExitCode, 1);
    EXPECT_EQ(Result.Errors, "program.omb:2: Unbekannter Befehl: foo\n");
    EXPECT_EQ(Result.Output, "");
}

// Every bundled example runs to its end with the default answers (an empty
// input cancels every input box).
TEST_F(SimCommand, BundledExamplesRunToTheirEnd) {
    for (const auto& Entry : fs::directory_iterator(fs::path(OMBRIX_SOURCE_DIR) / "examples")) {
        if (Entry.path().extension() != ".omb")
            continue;
        SCOPED_TRACE(Entry.path().filename().string());
        fs::copy_file(Entry.path(), Entry.path().filename(), fs::copy_options::overwrite_existing);
        const TToolRun Result = RunOmbrixc("sim " + Entry.path().filename().string());
        EXPECT_EQ(Result.Errors, ""); // no assembly error, no failure
        EXPECT_EQ(Result.Output.find("Ein sehr modernes Programm."), std::string::npos);
    }
}

TEST_F(SimCommand, MissingFileExitsWithTwo) {
    const TToolRun Result = RunOmbrixc("sim fehlt.omb");
    EXPECT_EQ(Result.ExitCode, 2);
    EXPECT_NE(Result.Errors, "");
}

} // namespace
