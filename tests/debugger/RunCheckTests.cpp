// The checks of a running program: a table of small programs, each with the
// warnings it must give (line and text) or none at all, run once as a whole
// and once statement by statement.
#include "debugger/DebugSession.h"
#include "tests/simulator/SimulatorTestSupport.h"

#include <gtest/gtest.h>

namespace {

const std::string Imports = ".IMPORT\n"                      // 1
                            "kernel32.dll:GetStdHandle\n"    // 2
                            "kernel32.dll:WriteFile\n"       // 3
                            "kernel32.dll:ExitProcess\n"     // 4
                            ".DATA\n"                        // 5
                            "t db \"ab\"\n"                  // 6
                            "n dd ?\n"                       // 7
                            ".CODE\n";                       // 8, the code starts in line 9

// Each entry of Warnings is a source line from 1 and the exact warning text. An empty list means
// the program must run without any warning.
struct TCheckCase {
    const char* Name;
    std::string Code;
    std::vector<std::pair<int, std::string>> Warnings; // line from 1, text
};

// Each case has a partner on which the check keeps quiet. EBX is changed, or saved and restored.
// ESP is off by a push or a pop, or ret 8 removes stdcall parameters. ECX or the flags are read
// after an API call, or ECX is pushed and popped around it. A local is read before it is written,
// or written first. The stack is misaligned or short of parameters at an API call. Each warning
// names the statement where the problem shows, such as the RET or the read.
const TCheckCase Cases[] = {
    {"ACalleeSavedRegisterChanged",
     "        mov ebx, 10\n"     // 9
     "        call @p\n"         // 10
     "        push 0\n"          // 11
     "        call ExitProcess\n" // 12
     "@p:\n"                     // 13
     "        mov ebx, 5\n"      // 14
     "        ret\n",            // 15
     {{15, "Die Prozedur ab Zeile 14 hat EBX verändert (vorher 0000000Ah, jetzt 00000005h) und nicht "
           "wiederhergestellt."}}},
    {"SavedAndRestoredRegisters",
     "        call @p\n"         // 9
     "        push 0\n"          // 10
     "        call ExitProcess\n" // 11
     "@p:\n"                     // 12
     "        push ebx\n"        // 13
     "        push esi\n"        // 14
     "        push ebp\n"        // 15
     "        mov ebp, esp\n"    // 16
     "        mov ebx, 1\n"      // 17
     "        mov esi, 2\n"      // 18
     "        pop ebp\n"         // 19
     "        pop esi\n"         // 20
     "        pop ebx\n"         // 21
     "        ret\n",            // 22
     {}},
    {"APushWithoutPop",
     "        push 9\n"          // 9
     "        call @p\n"         // 10
     "        push 0\n"          // 11
     "        call ExitProcess\n" // 12
     "@p:\n"                     // 13
     "        push ecx\n"        // 14
     "        ret\n",            // 15
     {{15, "Beim RET der Prozedur ab Zeile 14 steht ESP 4 Bytes unter der Rücksprungadresse, die der CALL in "
           "Zeile 10 abgelegt hat: ein PUSH ohne POP oder nicht freigegebene lokale Variablen?"}}},
    {"APopTooMany",
     "        push 9\n"          // 9
     "        call @p\n"         // 10
     "        push 0\n"          // 11
     "        call ExitProcess\n" // 12
     "@p:\n"                     // 13
     "        add esp, 8\n"      // 14
     "        ret\n",            // 15
     {{15, "Beim RET der Prozedur ab Zeile 14 steht ESP 8 Bytes über der Rücksprungadresse, die der CALL in "
           "Zeile 10 abgelegt hat: ein POP zu viel oder zu viel zu ESP addiert?"}}},
    {"StdcallProcedureWithRetN",
     "        push 1\n"          // 9
     "        push 2\n"          // 10
     "        call @p\n"         // 11
     "        push eax\n"        // 12
     "        call ExitProcess\n" // 13
     "@p:\n"                     // 14
     "        push ebp\n"        // 15
     "        mov ebp, esp\n"    // 16
     "        mov eax, [ebp+8]\n" // 17
     "        add eax, [ebp+12]\n" // 18
     "        pop ebp\n"         // 19
     "        ret 8\n",          // 20
     {}},
    {"EcxReadAfterAnApiCall",
     "        mov ecx, 2\n"      // 9
     "@l:\n"                     // 10
     "        push 0\n"          // 11
     "        push offset n\n"   // 12
     "        push 2\n"          // 13
     "        push offset t\n"   // 14
     "        push -11\n"        // 15
     "        call WriteFile\n"  // 16
     "        loop @l\n"         // 17
     "        push 0\n"          // 18
     "        call ExitProcess\n", // 19
     {{17, "ECX wurde von WriteFile (Zeile 16) nicht erhalten: Windows-Funktionen dürfen EAX, ECX und EDX "
           "verändern."}}},
    {"EcxSavedAroundAnApiCall",
     "        mov ecx, 2\n"      // 9
     "@l:\n"                     // 10
     "        push ecx\n"        // 11
     "        push 0\n"          // 12
     "        push offset n\n"   // 13
     "        push 2\n"          // 14
     "        push offset t\n"   // 15
     "        push -11\n"        // 16
     "        call WriteFile\n"  // 17
     "        pop ecx\n"         // 18
     "        loop @l\n"         // 19
     "        xor edx, edx\n"    // 20
     "        push edx\n"        // 21
     "        call ExitProcess\n", // 22
     {}},
    {"FlagsReadAfterAnApiCall",
     "        push -11\n"        // 9
     "        call GetStdHandle\n" // 10
     "        jz @aus\n"         // 11
     "        mov cl, 1\n"       // 12
     "        shl eax, cl\n"     // 13
     "@aus:\n"                   // 14
     "        push 0\n"          // 15
     "        call ExitProcess\n", // 16
     {{11, "Die Flags wurden von GetStdHandle (Zeile 10) nicht erhalten: Windows-Funktionen dürfen die Flags "
           "verändern."}}},
    {"AnUninitialisedLocal",
     "        call @p\n"         // 9
     "        push 0\n"          // 10
     "        call ExitProcess\n" // 11
     "@p:\n"                     // 12
     "        push ebp\n"        // 13
     "        mov ebp, esp\n"    // 14
     "        sub esp, 8\n"      // 15
     "        mov dword ptr [ebp-8], 1\n" // 16
     "        mov eax, [ebp-8]\n" // 17
     "        add eax, [ebp-4]\n" // 18
     "        mov esp, ebp\n"    // 19
     "        pop ebp\n"         // 20
     "        ret\n",            // 21
     {{18, "Die Stackzelle [EBP-4] wird gelesen, bevor die Prozedur ab Zeile 13 sie beschrieben hat: unter "
           "Windows steht dort ein zufälliger Wert."}}},
    // The second call finds the first call's value in its local: on Windows as well, but by chance.
    {"ALocalLeftFromTheCallBefore",
     "        mov ecx, 1\n"      // 9
     "        call @p\n"         // 10
     "        mov ecx, 0\n"      // 11
     "        call @p\n"         // 12
     "        push 0\n"          // 13
     "        call ExitProcess\n" // 14
     "@p:\n"                     // 15
     "        push ebp\n"        // 16
     "        mov ebp, esp\n"    // 17
     "        sub esp, 4\n"      // 18
     "        jecxz @lesen\n"    // 19
     "        mov [ebp-4], ecx\n" // 20
     "@lesen:\n"                 // 21
     "        mov eax, [ebp-4]\n" // 22
     "        leave\n"           // 23
     "        ret\n",            // 24
     {{22, "Die Stackzelle [EBP-4] wird gelesen, bevor die Prozedur ab Zeile 16 sie beschrieben hat: unter "
           "Windows steht dort ein zufälliger Wert."}}},
    {"LocalsWrittenBeforeRead",
     "        call @p\n"         // 9
     "        push eax\n"        // 10
     "        call ExitProcess\n" // 11
     "@p:\n"                     // 12
     "        push ebp\n"        // 13
     "        mov ebp, esp\n"    // 14
     "        sub esp, 8\n"      // 15
     "        mov dword ptr [ebp-4], 3\n" // 16
     "        mov byte ptr [ebp-8], 4\n" // 17
     "        movzx eax, byte ptr [ebp-8]\n" // 18
     "        add eax, [ebp-4]\n" // 19
     "        leave\n"           // 20
     "        ret\n",            // 21
     {}},
    {"AnApiCallWithACrookedStack",
     "        dec esp\n"         // 9
     "        push -11\n"        // 10
     "        call GetStdHandle\n" // 11
     "        inc esp\n"         // 12
     "        push 0\n"          // 13
     "        call ExitProcess\n", // 14
     {{11, "Beim Aufruf von GetStdHandle ist ESP (0012FFFBh) kein Vielfaches von 4: Windows-Funktionen erwarten "
           "den Stack auf 4 Bytes ausgerichtet."}}},
    {"AnApiCallWithTooFewParameters",
     "        push offset n\n"   // 9
     "        push 2\n"          // 10
     "        push offset t\n"   // 11
     "        push -11\n"        // 12
     "        call WriteFile\n"  // 13
     "        push 0\n"          // 14
     "        call ExitProcess\n", // 15
     {{13, "WriteFile erwartet 5 Parameter auf dem Stack, dort liegen aber nur 4."}}},
};

// Each TCheckCase becomes its own instance of the tests below.
class RunChecks : public ::testing::TestWithParam<TCheckCase> {};

// Session warnings carry zero-based lines. Adding 1 makes them comparable with the 1-based table
// entries.
std::vector<std::pair<int, std::string>> WarningsOf(const TDebugSession& Session) {
    std::vector<std::pair<int, std::string>> Found;
    for (const TRunWarning& Warning : Session.Warnings())
        Found.emplace_back(Warning.Line + 1, Warning.Text);
    return Found;
}

TEST_P(RunChecks, WarnAtTheirStatementOnceAndTheProgramRunsOn) {
    const TCheckCase& Case = GetParam();
    TFakeDialogs Dialogs;
    TDebugSession Run(Dialogs, AssembleProgram(Imports + Case.Code), "a.omb");
    // Reported counts Events.Warning calls. It must equal the number of stored warnings, so each
    // warning is announced exactly once, even across the restarts after API stops.
    std::size_t Reported = 0;
    Run.Events.Warning = [&](const TRunWarning&) { ++Reported; };
    // Runs stop in front of API calls that show something, and go on from there.
    for (int Runs = 0; !Run.HasEnded() && !Run.Fault() && Runs < 20; ++Runs) {
        ASSERT_TRUE(Run.Start(TRunMode::Continue));
        while (Run.IsRunning())
            Run.Resume(0);
    }
    // The comparison is exact, order and text included, so an extra or a repeated warning fails.
    EXPECT_EQ(WarningsOf(Run), Case.Warnings);
    EXPECT_EQ(Reported, Case.Warnings.size());
    // Single steps stop in front of each statement and find the same.
    TDebugSession Stepped(Dialogs, AssembleProgram(Imports + Case.Code), "a.omb");
    // The 1000-step bound plays the same part as the 20-run cap above.
    for (int Steps = 0; !Stepped.HasEnded() && !Stepped.Fault() && Steps < 1000; ++Steps)
        Stepped.Step();
    // Only the stored warnings are compared here, because no Warning event is hooked on this
    // session.
    EXPECT_EQ(WarningsOf(Stepped), Case.Warnings);
}

// A run in slices of a few statements, as the window runs, stops and goes on between any two blocks, also
// while the checks change what they watch, and finds the same.
TEST_P(RunChecks, RunsInSlicesFindTheSame) {
    const TCheckCase& Case = GetParam();
    TFakeDialogs Dialogs;
    TDebugSession Run(Dialogs, AssembleProgram(Imports + Case.Code), "a.omb");
    for (int Runs = 0; !Run.HasEnded() && !Run.Fault() && Runs < 20; ++Runs) {
        ASSERT_TRUE(Run.Start(TRunMode::Continue));
        // Resume(2) hands the run very small slices. The 1000-slice bound ends a run that never
        // stops by itself.
        for (int Slices = 0; Run.IsRunning() && Slices < 1000; ++Slices)
            Run.Resume(2);
    }
    EXPECT_EQ(WarningsOf(Run), Case.Warnings);
}

// The name generator turns each case's Name into its test name. gtest requires these to be unique
// and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Programs, RunChecks, ::testing::ValuesIn(Cases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Cases[0] warns only about EBX. Its RET still matches its CALL, so with StackAtReturn as the only
// check left on, no warning remains.
TEST(RunCheckOptions, ChecksSwitchedOffGiveNoWarnings) {
    TFakeDialogs Dialogs;
    TSessionOptions Options;
    Options.Checks = {TCheck::StackAtReturn};
    TDebugSession Session(Dialogs, AssembleProgram(Imports + Cases[0].Code), "a.omb", Options);
    ASSERT_TRUE(Session.Start(TRunMode::Continue));
    while (Session.IsRunning())
        Session.Resume(0);
    // Switching checks off must not alter the run: the program still reaches ExitProcess.
    EXPECT_TRUE(Session.HasEnded());
    EXPECT_TRUE(Session.Warnings().empty());
}

} // namespace
