// ombrixc sim, end to end: programs assembled from source and simulated in
// the terminal, only their own output on standard output, messages and
// questions on standard error, return values from an answers file or standard
// input, the exit status ExitProcess's argument.
#include "CliTestSupport.h"
#include "tests/NeedsWine.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Simulate writes Source to program.omb and runs sim on it with Input as standard input. Standard
// input supplies the typed return values when no answers file is given.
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

// ExitProcess's argument becomes the process status. A clean run writes nothing to standard
// output, and standard error ends with the end message and the code.
TEST_F(SimCommand, CallLoopAndStackFrameGiveTheExitCode) {
    const TToolRun Result = Simulate(FrameProgram);
    EXPECT_EQ(Result.ExitCode, 62);
    EXPECT_EQ(Result.Output, "");
    EXPECT_EQ(Result.Errors, "Programm beendet.\n\nExitCode: 62\n\n");
}

// Source is a complete program. ExitCode is the status the simulation must give, and the linked
// executable must give the same.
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

// Worked values: StdcallWithLocals has 5 at [ebp+8] and 7 at [ebp+12], so 5*7+56 = 91.
// CdeclRecursion computes 5! = 120. EnterLeaveAndPushad doubles the parameter 4 to 8 and adds ESI,
// which popad restored to 3, giving 11. ReturnFromTheEntryPoint ends with EAX 1 by returning from
// the entry.
TEST_P(SimulatedAndLinked, GiveTheSameExitCode) {
    WriteSource("program.omb", GetParam().Source);
    const TToolRun Simulated = RunOmbrixc("sim program.omb");
    EXPECT_EQ(Simulated.ExitCode, GetParam().ExitCode) << Simulated.Output << Simulated.Errors;
    OMBRIX_SKIP_UNLESS_PROGRAMS_RUN();
    const TToolRun Real = RunOmbrixc("run program.omb");
    // The real run is compared with the simulated status rather than the table, so this line
    // checks that the two agree even when the simulation is already off.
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
    // Blank lines set off each parameter, and 'Register EAX:' is the question that the typed 6
    // answers.
    EXPECT_EQ(Result.Errors, "API-Aufruf von 'MessageBoxA' mit den Parametern:\n"
                             "\nhWnd = 0\n"
                             "\nlpText = PTR\n'Hallo'\n"
                             "\nlpCaption = PTR\n'Titel'\n"
                             "\nuType = 0\n\n\n"
                             "Register EAX:\n"
                             "Programm beendet.\n\nExitCode: 6\n\n");
    EXPECT_EQ(Result.ExitCode, 6);
}

// The empty answer line cancels the question, so EAX keeps the 9 set before the call, and that 9
// becomes the exit code.
TEST_F(SimCommand, EmptyInputCancelsAndKeepsEax) {
    const TToolRun Result = Simulate(R"(.IMPORT
kernel32.dll:ExitProcess
kernel32.dll:GetTickCount
.CODE
        mov eax, 9
        call GetTickCount
        push eax
        call ExitProcess
)",
                                        "\n");
    EXPECT_EQ(Result.ExitCode, 9);
    EXPECT_EQ(Result.Errors, "API-Aufruf von 'GetTickCount' ohne Parameter.\n\nRegister EAX:\n"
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

// After a fault the program goes on; its status says that it faulted.
TEST_F(SimCommand, WeiterReportsEachFaultGoesOnAndEndsWithTwo) {
    std::ofstream("program.omb") << FaultingProgram;
    const TToolRun Result = RunOmbrixc("sim --weiter program.omb");
    // All three faults are reported in order, and the program's own ExitCode 3 is still printed.
    // The process status is nevertheless 2 because the run faulted.
    EXPECT_EQ(Result.Errors, "program.omb:5: Zugriff außerhalb des gültigen Bereiches.\n"
                             "program.omb:7: Division durch Null oder Überlauf bei der Division.\n"
                             "program.omb:8: Interrupt-Aufrufe nicht zulässig.\n"
                             "Programm beendet.\n\nExitCode: 3\n\n");
    EXPECT_EQ(Result.Output, "");
    EXPECT_EQ(Result.ExitCode, 2);
}

// A null Errors means only the status is checked.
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
        // Each case rewrites program.omb and passes its arguments before the file name.
        const TToolRun Result = RunOmbrixc(std::string("sim ") + Case.Arguments + " program.omb");
        EXPECT_EQ(Result.ExitCode, Case.ExitCode);
        if (Case.Errors) {
            EXPECT_EQ(Result.Errors, Case.Errors);
        }
    }
}

// Reads a line from the console and writes it back; the exit code is its length.
const char* const EchoProgram = R"(.IMPORT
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
)";

// Two return values typed in, their sum the exit code.
const char* const SumProgram = R"(.IMPORT
kernel32.dll:ExitProcess
kernel32.dll:GetTickCount
.CODE
        call GetTickCount
        mov ebx, eax
        call GetTickCount
        add eax, ebx
        push eax
        call ExitProcess
)";

// Asks again and again, as a program that reads until the user stops it.
const char* const AskingLoop = ".IMPORT\nkernel32.dll:GetTickCount\n.CODE\n@frage:\n        call GetTickCount\n"
                               "        jmp @frage\n";

// Output must match exactly, but only the end of standard error is compared, because the questions
// and messages before it differ from case to case.
struct TGradingCase {
    const char* Name;
    const char* Arguments; // after "sim"
    const char* Source;    // written to program.omb
    const char* Answers;   // written to antworten.txt, unless null
    const char* Input;     // standard input
    int ExitCode;
    const char* Output;
    const char* ErrorsEnd; // how standard error ends
};

// What a grader relies on: standard output holds only what the program
// writes, answers come in order from a file or standard input, and a run that
// lacks an answer or faulted ends with 2.
const TGradingCase GradingCases[] = {
    {"OutputOnlyWhatTheProgramWrites", "--antworten antworten.txt program.omb", EchoProgram, "Hallo\n1\n", "", 7,
     "Hallo\r\n", "Register EAX:\nProgramm beendet.\n\nExitCode: 7\n\n"},
    {"StandardInputWithoutAnswersFile", "program.omb", EchoProgram, nullptr, "Hallo\n\n", 7, "Hallo\r\n",
     "ExitCode: 7\n\n"},
    {"AnswersInTheNotationsOfTheDesktop", "--antworten antworten.txt program.omb", SumProgram, "-1\n0x10\n", "", 15,
     "", "Register EAX:\nProgramm beendet.\n\nExitCode: 15\n\n"},
    {"SuffixAndDecimal", "--antworten=antworten.txt program.omb", SumProgram, "10h\n 2\n", "", 18, "",
     "ExitCode: 18\n\n"},
    {"RefusedAnswerIsExplainedAndTheNextTaken", "--antworten antworten.txt program.omb", SumProgram,
     "zwei\n4294967296\n3\n4\n", "", 7, "",
     "Register EAX:\n'zwei' ist keine Zahl. Eine Zahl beginnt mit einer Ziffer (hexadezimal z. B. 0FFh).\n"
     "Register EAX:\n'4294967296' passt nicht in 32 Bit.\nRegister EAX:\n"
     "API-Aufruf von 'GetTickCount' ohne Parameter.\n\nRegister EAX:\n"
     "Programm beendet.\n\nExitCode: 7\n\n"},
    {"EmptyLineCancelsAndKeepsEax", "--antworten antworten.txt program.omb", SumProgram, "5\n\n", "", 10, "",
     "ExitCode: 10\n\n"},
    {"AnswersFileRunsOut", "--antworten antworten.txt program.omb", SumProgram, "5\n", "1\n", 2, "",
     "Register EAX:\nprogram.omb:7: Keine Antwort für den Aufruf von GetTickCount.\n"},
    {"EmptyAnswersFile", "--antworten antworten.txt program.omb", EchoProgram, "", "", 2, "",
     "Eingabe:\nprogram.omb:18: Keine Antwort für den Aufruf von ReadFile.\n"},
    {"StandardInputRunsOut", "program.omb", SumProgram, nullptr, "", 2, "",
     "program.omb:5: Keine Antwort für den Aufruf von GetTickCount.\n"},
    {"AskingLoopEndsWithTheAnswers", "program.omb", AskingLoop, nullptr, "1\n2\n3\n", 2, "",
     "program.omb:5: Keine Antwort für den Aufruf von GetTickCount.\n"},
    {"SourceFromStandardInput", "--antworten antworten.txt -", nullptr, "1\n2\n", SumProgram, 3, "",
     "ExitCode: 3\n\n"},
    {"MissingAnswersFile", "--antworten fehlt.txt program.omb", SumProgram, nullptr, "", 2, "",
     "ombrixc sim: Die Antwortdatei 'fehlt.txt' kann nicht gelesen werden.\n"},
};

// This lets gtest print a failing parameter by its name instead of its raw bytes.
void PrintTo(const TGradingCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class Grading : public TToolTest, public testing::WithParamInterface<TGradingCase> {};

// Worked values: -1 and 0x10 sum to 15 in 32 bits, and 10h and 2 give 18. In the refused case,
// 'zwei' and 4294967296 (one past 32 bits) are rejected and 3 + 4 = 7 is taken. An empty second
// line keeps EAX at 5, so 5 + 5 = 10. The echo's 7 is the byte count of Hallo\r\n, which it read
// and wrote back.
TEST_P(Grading, SeparatesTheStreamsAndTakesTheAnswers) {
    const TGradingCase& Case = GetParam();
    // A null Source leaves program.omb unwritten, as in SourceFromStandardInput, where '-' makes
    // sim read the program from Input. A null Answers writes no answers file, so answers come from
    // Input, or, in MissingAnswersFile, the named file is absent.
    if (Case.Source)
        WriteSource("program.omb", Case.Source);
    if (Case.Answers)
        WriteSource("antworten.txt", Case.Answers);
    // Input feeds standard input. In AnswersFileRunsOut its 1 is not used once the answers file
    // runs out, and the run ends with 2.
    const TToolRun Result = RunOmbrixc(std::string("sim ") + Case.Arguments, Case.Input);
    EXPECT_EQ(Result.ExitCode, Case.ExitCode) << Result.Errors;
    EXPECT_EQ(Result.Output, Case.Output);
    EXPECT_TRUE(Result.Errors.ends_with(Case.ErrorsEnd)) << Result.Errors;
}

INSTANTIATE_TEST_SUITE_P(Cases, Grading, testing::ValuesIn(GradingCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(SimCommand, RunningPastTheEndExitsWithZeroAndTraceShowsEachStatement) {
    std::ofstream("program.omb") << ".CODE\n\nmov eax, 1\ninc eax\n";
    const TToolRun Result = RunOmbrixc("sim --trace program.omb");
    EXPECT_EQ(Result.ExitCode, 0);
    EXPECT_EQ(Result.Output, "");
    EXPECT_EQ(Result.Errors, "3: B801000000 EAX=00000001 ECX=00000000 EDX=00000000 EBX=00000000 ESP=00130000 "
                             "EBP=00401000 ESI=00000000 EDI=00000000 EFL=00000202\n"
                             "4: 40 EAX=00000002 ECX=00000000 EDX=00000000 EBX=00000000 ESP=00130000 "
                             "EBP=00401000 ESI=00000000 EDI=00000000 EFL=00000202\n"
                             "Ein sehr modernes Programm.\nEs hat ein offenes Ende :)\n\n");
}

// A code section without statements runs off its end at once.
TEST_F(SimCommand, EmptyCodeSectionHasAnOpenEnd) {
    const TToolRun Result = Simulate(".CODE\n");
    EXPECT_EQ(Result.Errors, "Ein sehr modernes Programm.\nEs hat ein offenes Ende :)\n\n");
    EXPECT_EQ(Result.ExitCode, 0);
}

// An unknown mnemonic is an assembly error: the status is 1, the error is reported with file and
// line, and there is no program output.
TEST_F(SimCommand, AssemblyErrorsExitWithOne) {
    const TToolRun Result = Simulate(".CODE\nfoo eax\n");
    EXPECT_EQ(Result.ExitCode, 1);
    EXPECT_EQ(Result.Errors, "program.omb:2: Unbekannter Befehl: foo\n");
    EXPECT_EQ(Result.Output, "");
}

// Every bundled example runs to its end when every question is cancelled.
TEST_F(SimCommand, BundledExamplesRunToTheirEnd) {
    // Only the .omb files in the examples directory are run. Each one is copied into the working
    // directory, so messages name it by its bare file name.
    for (const auto& Entry : fs::directory_iterator(fs::path(OMBRIX_SOURCE_DIR) / "examples")) {
        if (Entry.path().extension() != ".omb")
            continue;
        SCOPED_TRACE(Entry.path().filename().string());
        fs::copy_file(Entry.path(), Entry.path().filename(), fs::copy_options::overwrite_existing);
        // A hundred empty lines cancel up to a hundred questions, so every example must end
        // without needing an answer.
        const TToolRun Result = RunOmbrixc("sim " + Entry.path().filename().string(), std::string(100, '\n'));
        // No assembly error, no fault, no missing answer, no open end.
        EXPECT_EQ(Result.Errors.find(Entry.path().filename().string() + ":"), std::string::npos) << Result.Errors;
        EXPECT_EQ(Result.Errors.find("Ein sehr modernes Programm."), std::string::npos);
        EXPECT_NE(Result.Errors.find("Programm beendet."), std::string::npos);
    }
}

// A procedure that changes EBX: the warning goes to standard error with the
// RET's line, the program runs on, its output and status stay as they are.
TEST_F(SimCommand, WarningsGoToStandardErrorAndKeineWarnungenTurnsThemOff) {
    const std::string Source = ".IMPORT\n"
                               "kernel32.dll:GetStdHandle\n"
                               "kernel32.dll:WriteFile\n"
                               "kernel32.dll:ExitProcess\n"
                               ".DATA\n"
                               "t db \"ok\"\n"
                               "n dd ?\n"
                               ".CODE\n"
                               "        call @p\n"
                               "        push -11\n"
                               "        call GetStdHandle\n"
                               "        push 0\n"
                               "        push offset n\n"
                               "        push 2\n"
                               "        push offset t\n"
                               "        push eax\n"
                               "        call WriteFile\n"
                               "        push ebx\n"
                               "        call ExitProcess\n"
                               "@p:\n"
                               "        mov ebx, 4\n"
                               "        ret\n";
    std::ofstream("program.omb") << Source;
    const std::string Warning = "program.omb:22: Warnung: Die Prozedur ab Zeile 21 hat EBX verändert (vorher "
                                "00000000h, jetzt 00000004h) und nicht wiederhergestellt.\n";
    const TToolRun Warned = RunOmbrixc("sim program.omb", "\n");
    // The status is EBX, pushed after the procedure changed it to 4; the warning neither stops nor
    // alters the run.
    EXPECT_EQ(Warned.ExitCode, 4);
    EXPECT_EQ(Warned.Output, "ok");
    EXPECT_TRUE(Warned.Errors.starts_with(Warning)) << Warned.Errors;
    const TToolRun Quiet = RunOmbrixc("sim --keine-warnungen program.omb", "\n");
    EXPECT_EQ(Quiet.ExitCode, 4);
    EXPECT_EQ(Quiet.Output, "ok");
    // With warnings off, standard error is exactly what remains of the warned run's standard error
    // once the warning is cut off.
    EXPECT_EQ(Warned.Errors.substr(Warning.size()), Quiet.Errors);
}

// A source that cannot be read gives status 2 and some message, whose wording is not checked.
TEST_F(SimCommand, MissingFileExitsWithTwo) {
    const TToolRun Result = RunOmbrixc("sim fehlt.omb");
    EXPECT_EQ(Result.ExitCode, 2);
    EXPECT_NE(Result.Errors, "");
}

} // namespace
