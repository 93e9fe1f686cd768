// The stack is memory: programs that use it as courses teach (frames,
// parameters, locals, recursion, return addresses as data) end with the exit
// code that the processor gives them; its limits end a run with a message.
#include "SimulatorTestSupport.h"

namespace {

// Three data lines come before the code, so msg lies at 0x402040, the address that JumpToData
// expects.
const std::string Prologue = ".IMPORT\nkernel32.dll:ExitProcess\n.DATA\nmsg db \"Hallo\",0\nwert dd 0\n.CODE\n";
// The program leaves its result in EAX.
const std::string Epilogue = "\n        push eax\n        call ExitProcess\n";

// One program body and the exit code its run must end with.
struct TProgramCase {
    const char* Name;
    const char* Body;
    std::uint32_t ExitCode;
};

// Lets gtest print a case by its name in failure messages.
std::ostream& operator<<(std::ostream& Out, const TProgramCase& Case) {
    return Out << Case.Name;
}

// Each body leaves its result in EAX. In PopTakesWhatPushPutThere, the pops put 2 in EAX and 1 in
// ECX, and (2 << 4) + 1 gives 0x21. EnterAndLeaveKeepTheFrame measures the 16 reserved bytes plus
// the pushed EBP, 20, and leave brings ESP back to EBX. ReturnAddressIsTheNextStatement gets 5
// because the call at 0x401000 is 5 bytes long.
const TProgramCase ProgramCases[] = {
    {"PushedValueIsReadThroughEsp", "push 7\nmov eax, [esp]\npop ecx", 7},
    {"PopTakesWhatPushPutThere", "push 1\npush 2\npop eax\npop ecx\nshl eax, 4\nadd eax, ecx", 0x21},
    {"EspMovesByFourPerPush", "mov ecx, esp\npush eax\npush eax\nsub ecx, esp\nmov eax, ecx\npop edx\npop edx", 8},
    {"StdcallParameterThroughEbp",
     "push 5\ncall @f\njmp @e\n@f:\npush ebp\nmov ebp, esp\nadd ebp, 8\nmov eax, [ebp]\npop ebp\nret 4\n@e:", 5},
    {"CdeclCallerRemovesParameters",
     "push 30\npush 12\ncall @f\nadd esp, 8\njmp @e\n@f:\nmov eax, esp\nadd eax, 4\nmov ecx, [eax]\nadd eax, 4\n"
     "add ecx, [eax]\nmov eax, ecx\nret\n@e:",
     42},
    {"LocalsBelowEbp",
     "push ebp\nmov ebp, esp\nsub esp, 8\nmov eax, 91\nsub ebp, 4\nmov [ebp], eax\nadd ebp, 4\nmov eax, 0\n"
     "mov ecx, esp\nadd ecx, 4\nmov eax, [ecx]\nmov esp, ebp\npop ebp",
     91},
    {"EnterAndLeaveKeepTheFrame",
     "mov ebx, esp\nenter 16, 0\nmov eax, ebx\nsub eax, esp\nleave\nsub ebx, esp\nadd eax, ebx", 20},
    {"PushadSavesAllAndPopadRestores",
     "mov eax, 3\nmov esi, 4\npushad\nmov eax, 0\nmov esi, 0\npopad\nadd eax, esi", 7},
    {"PushfdPopfdCarryTheFlags", "stc\npushfd\nclc\npopfd\nmov eax, 0\nadc eax, 0", 1},
    {"ReturnAddressIsTheNextStatement",
     "call @f\n@n:\njmp @e\n@f:\nmov eax, [esp]\nret\n@e:\nsub eax, 401000h", 5},
    {"PopPushRetReturnsNormally", "call @f\nmov eax, 6\njmp @e\n@f:\npop edx\npush edx\nret\n@e:", 6},
    {"ModifiedReturnAddressSkipsAStatement",
     "call @f\nmov eax, 1\njmp @e\nmov eax, 2\njmp @e\n@f:\npop edx\nadd edx, 7\npush edx\nret\n@e:", 2},
    {"JumpTableThroughARegister",
     "call @basis\n@basis:\npop ebx\nadd ebx, 13\njmp ebx\nmov eax, 1\njmp @e\nmov eax, 3\n@e:", 3},
    {"CallThroughMemoryOnTheStack",
     "call @basis\n@basis:\npop ebx\nadd ebx, 11\npush ebx\ncall [esp]\npop ecx\njmp @e\nmov eax, 4\nret\n@e:", 4},
    {"RecursionTenThousandDeep",
     "mov eax, 0\nmov ecx, 10000\ncall @r\njmp @e\n@r:\ninc eax\ndec ecx\njz @zurueck\ncall @r\n@zurueck:\nret\n@e:",
     10000},
};

// Parameterised over ProgramCases by the INSTANTIATE_TEST_SUITE_P below.
class StackProgram : public testing::TestWithParam<TProgramCase> {};

// Runs each body to ExitProcess, passing breakpoints, then checks the exit code and that ESP lies
// 8 below the base: the pushed EAX plus the call's return address.
TEST_P(StackProgram, EndsWithTheProcessorsExitCode) {
    const auto Sim = Simulate(Prologue + GetParam().Body + Epilogue);
    const TStop Stop = Sim->RunToEnd();
    EXPECT_EQ(Stop.Reason, TStopReason::Ended) << Stop.Message << " at line " << Sim->Line();
    EXPECT_EQ(Sim->Machine.ExitCode(), GetParam().ExitCode);
    // ExitProcess's parameter is still on the stack, above it nothing.
    EXPECT_EQ(Sim->Machine.Registers[Reg::ESP], TDebugger::StackBase - 8);
}

// Names each instance after its case, so the names must stay valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Programs, StackProgram, testing::ValuesIn(ProgramCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The same programs one instruction at a time.
TEST(StackSteps, SteppingGivesTheSameEndAsRunning) {
    for (const TProgramCase& Case : ProgramCases) {
        SCOPED_TRACE(Case.Name);
        const auto Sim = Simulate(Prologue + Case.Body + Epilogue);
        TStop Stop;
        // The loop only starts because a default TStop has Reason Stepped. The cap of 200000 steps
        // leaves room for the 10000-deep recursion, at about five statements per level.
        for (int Steps = 0; Steps < 200000 && Stop.Reason == TStopReason::Stepped; ++Steps)
            Stop = Sim->Machine.Step();
        EXPECT_EQ(Stop.Reason, TStopReason::Ended) << Stop.Message;
        EXPECT_EQ(Sim->Machine.ExitCode(), Case.ExitCode);
    }
}

// A body that must fault, the message expected, and the body line of the faulting statement.
struct TFaultCase {
    const char* Name;
    const char* Body;
    const char* Message;
    int Line; // of the body, from 1
};

std::ostream& operator<<(std::ostream& Out, const TFaultCase& Case) {
    return Out << Case.Name;
}

const TFaultCase FaultCases[] = {
    {"EndlessRecursionFillsTheStack", "@r:\npush eax\ncall @r", "Der Stack ist voll.", 2},
    {"PopAtTheBaseFindsTheStackEmpty", "pop eax", "Der Stack ist leer.", 1},
    {"RetAboveTheBaseFindsTheStackEmpty", "add esp, 4\nret", "Der Stack ist leer.", 2},
    {"ReturnToAPlainValue", "push 1234h\nret", "Rücksprungziel 00001234h liegt außerhalb des Programmcodes.", 2},
    {"ReturnIntoTheMiddleOfAStatement", "call @f\nmov ecx, 5\n@f:\npop eax\ninc eax\npush eax\nret",
     "Rücksprungziel 00401006h liegt mitten in der Anweisung in Zeile 5.", 7},
    {"JumpIntoTheMiddleOfAStatement", "call @f\n@f:\npop eax\nadd eax, 2\njmp eax",
     "Sprungziel 00401007h liegt mitten in der Anweisung in Zeile 7.", 5},
    {"JumpToData", "mov eax, offset msg\njmp eax", "Sprungziel 00402040h liegt außerhalb des Programmcodes.", 2},
    {"CallToNowhere", "mov eax, 12345678h\ncall eax", "Sprungziel 12345678h liegt außerhalb des Programmcodes.", 2},
    {"EspOutsideTheStack", "mov esp, 1000h\npush eax", "Zugriff außerhalb des gültigen Bereiches.", 2},
    {"DivisionByZero", "mov ecx, 0\ndiv ecx", "Division durch Null oder Überlauf bei der Division.", 2},
    {"WriteToCode", "mov eax, 401000h\nmov dword ptr [eax], 5", "Zugriff außerhalb des gültigen Bereiches.", 2},
};

class StackFault : public testing::TestWithParam<TFaultCase> {};

// Running and stepping stop at the same statement, with the registers as they were before it.
TEST_P(StackFault, StopsAtTheStatementWithItsMessage) {
    // These three header lines are why the expected source line is Line + 3.
    const std::string Source = ".DATA\nmsg db \"Hallo\",0\n.CODE\n" + std::string(GetParam().Body) + "\n";
    for (const bool Stepping : {false, true}) {
        SCOPED_TRACE(Stepping ? "stepping" : "running");
        const auto Sim = Simulate(Source);
        TStop Stop;
        TRegisters Before{};
        // Run stops at the fault in a single call, while stepping needs many calls for the endless
        // recursion, hence the cap of 2000000 and the break on Ended.
        for (int Steps = 0; Steps < 2'000'000 && Stop.Reason != TStopReason::Fault; ++Steps) {
            // Taken before each call, so after a fault while stepping it holds the registers from
            // before the faulting statement.
            Before = Sim->Machine.Registers;
            Stop = Stepping ? Sim->Machine.Step() : Sim->Machine.Run();
            if (Stop.Reason == TStopReason::Ended)
                break;
        }
        ASSERT_EQ(Stop.Reason, TStopReason::Fault);
        EXPECT_EQ(Stop.Message, GetParam().Message);
        EXPECT_EQ(Sim->Line(), GetParam().Line + 3);
        // Registers are not compared for jump and return target faults or for the lone pop, which
        // PopFromTheEmptyStackGivesZeroAndGoesOn shows setting EAX to 0.
        if (Stepping && Stop.Message.find("Rücksprung") == std::string::npos &&
            Stop.Message.find("Sprungziel") == std::string::npos && std::string(GetParam().Body) != "pop eax") {
            EXPECT_EQ(Sim->Machine.Registers, Before);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, StackFault, testing::ValuesIn(FaultCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// As under Windows, the entry point returns to the system, which ends the program with EAX as its exit code.
TEST(ReturnFromTheEntryPoint, EndsTheProgramWithEaxAsItsExitCode) {
    // A ret with ESP at StackBase ends the program, while the ret after add esp, 4 in
    // RetAboveTheBaseFindsTheStackEmpty faults; ret 8 must end it the same way.
    for (const char* Return : {"ret", "ret 8"})
        for (const bool Stepping : {false, true}) {
            SCOPED_TRACE(std::string(Return) + (Stepping ? ", stepping" : ", running"));
            const auto Sim = Simulate(".CODE\nmov eax, 1\n" + std::string(Return) + "\n");
            TStop Stop;
            // Two statements need at most three calls; a run ends on its first call.
            for (int Steps = 0; Steps < 3 && Stop.Reason == TStopReason::Stepped; ++Steps)
                Stop = Stepping ? Sim->Machine.Step() : Sim->Machine.Run();
            EXPECT_EQ(Stop.Reason, TStopReason::Ended) << Stop.Message;
            EXPECT_EQ(Sim->Machine.ExitCode(), 1u);
            // Ending shows exactly one message, with the exit code taken from EAX.
            EXPECT_EQ(Sim->Dialogs.Messages, std::vector<std::string>{"Programm beendet.\r\n\r\nExitCode: 1"});
        }
}

TEST(StackLimits, PopFromTheEmptyStackGivesZeroAndGoesOn) {
    const auto Sim = Simulate(".CODE\nmov eax, 5\npop eax\nmov ecx, 1\n");
    Sim->Machine.Step();
    // The pop reports an empty stack, yet it sets EAX to 0 and leaves ESP at the base.
    EXPECT_EQ(Sim->Machine.Step().Message, "Der Stack ist leer.");
    EXPECT_EQ(Sim->Machine.Registers[Reg::EAX], 0u);
    EXPECT_EQ(Sim->Machine.Registers[Reg::ESP], TDebugger::StackBase);
    Sim->Machine.SkipFaultingStatement();
    EXPECT_EQ(Sim->Line(), 4);
}

TEST(StackLimits, TheLastPushThatFitsIsCarriedOut) {
    // The first push takes ESP from 30004h to 30000h, the stack's bottom as the ESP check shows.
    // The second push finds the stack full, leaves ESP there and keeps 1 in the bottom word.
    const auto Sim = Simulate(".CODE\nmov esp, 30004h\npush 1\npush 2\n");
    EXPECT_EQ(Sim->Machine.Step().Reason, TStopReason::Stepped);
    EXPECT_EQ(Sim->Machine.Step().Reason, TStopReason::Stepped);
    EXPECT_EQ(Sim->Machine.Step().Message, "Der Stack ist voll.");
    EXPECT_EQ(Sim->Machine.Registers[Reg::ESP], TDebugger::StackBase - TDebugger::StackSize);
    EXPECT_EQ(ReadWord(Sim->Machine, TDebugger::StackBase - TDebugger::StackSize), 1u);
}

// The view shows each slot from ESP up, top first; tags come from the values.
TEST(StackView, SymbolAddressesAndReturnAddressesAreTagged) {
    const auto Sim = Simulate(".DATA\nmsg db \"Hallo\",0\n.CODE\npush offset msg\npush 7\ncall @f\n@f:\nnop\n");
    for (int Step = 0; Step < 3; ++Step)
        Sim->Machine.Step();
    const std::vector<TStackWord> View = Sim->Machine.StackView();
    ASSERT_EQ(View.size(), 3u);
    EXPECT_EQ(View[0].Address, TDebugger::StackBase - 12);
    EXPECT_EQ(View[0].Tag, "Aufruf Zeile 6");
    EXPECT_EQ(View[0].Value, Sim->Machine.Statements()[4].Address);
    EXPECT_EQ(View[1].Value, 7u);
    EXPECT_EQ(View[1].Tag, "");
    // A value equal to a symbol's address gets the symbol's name in brackets.
    EXPECT_EQ(View[2].Value, Sim->Machine.SymbolValue("msg"));
    EXPECT_EQ(View[2].Tag, "[msg]");
}

TEST(StackView, AnAddressThatNoCallPushedHasNoCallTag) {
    // 0x401005 is where push eax begins, after the 5-byte mov, yet a plain push of that value gets
    // no call tag: only a value a call pushed is tagged.
    const auto Sim = Simulate(".CODE\nmov eax, 401005h\npush eax\nnop\n");
    Sim->Machine.Step();
    Sim->Machine.Step();
    ASSERT_EQ(Sim->Machine.StackView().size(), 1u);
    EXPECT_EQ(Sim->Machine.StackView()[0].Tag, "");
}

} // namespace
