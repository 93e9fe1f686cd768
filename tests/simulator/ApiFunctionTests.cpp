// The functions the simulator carries out itself (wsprintfA, lstr*A,
// GetStdHandle), console input through ReadFile and output through WriteFile:
// programs that call them, and what lands in memory, EAX and the output.
#include "SimulatorTestSupport.h"

namespace {

struct TFormatCase {
    const char* Name;
    const char* Format;    // as written in a db string
    // The last value pushed becomes the first argument: "push 7\npush 0" makes 0 the first one, so
    // "%i|%i" gives "0|7".
    const char* Arguments; // pushed last first, as the caller does
    const char* Expected;
};

// Lets gtest name a failing case by its Name instead of printing the struct's bytes.
std::ostream& operator<<(std::ostream& Out, const TFormatCase& Case) {
    return Out << Case.Name;
}

// The expected texts are what the C library's printf makes of the same format (%c, %s aside).
const TFormatCase FormatCases[] = {
    {"Plain", "Summe", "", "Summe"},
    {"SignedDecimal", "%d", "push -42", "-42"},
    {"IntegerAlias", "%i|%i", "push 7\npush 0", "0|7"},
    {"Unsigned", "%u", "push -1", "4294967295"},
    {"HexSmallAndCapital", "%x %X", "push 0ABCDh\npush 0ABCDh", "abcd ABCD"},
    {"Character", "[%c]", "push 41h", "[A]"},
    {"Text", "<%s>", "push offset wort", "<Hallo>"},
    {"Percent", "100%%", "", "100%"},
    {"WidthPadsLeft", "[%5d]", "push 42", "[   42]"},
    {"MinusPadsRight", "[%-5d]", "push 42", "[42   ]"},
    {"ZeroPads", "[%05d]", "push -42", "[-0042]"},
    {"ZeroPadsHex", "%08X", "push 1234ABh", "001234AB"},
    {"LongModifier", "%ld %lu", "push 2\npush -1", "-1 2"},
    {"SeveralArguments", "%s=%d (%x)", "push 255\npush 255\npush offset wort", "Hallo=255 (ff)"},
};

class Wsprintf : public testing::TestWithParam<TFormatCase> {};

TEST_P(Wsprintf, WritesTheFormattedTextAndReturnsItsLength) {
    const TFormatCase& Case = GetParam();
    // Before is ESP before any push. "mov ebx, esp" records ESP right after the call returns, so
    // EBX below Before shows the pushed parameters are still on the stack.
    const auto Sim = Simulate(std::string(".IMPORT\nuser32.dll:wsprintfA\n.DATA\nformat db \"") + Case.Format +
                              "\",0\nwort db \"Hallo\",0\npuffer db 64 dup(0)\n.CODE\n" + Case.Arguments +
                              "\npush offset format\npush offset puffer\ncall wsprintfA\nmov ebx, esp\n");
    const std::uint32_t Before = Sim->Machine.Registers[Reg::ESP];
    TRunLimits Limits;
    Limits.Steps = 1000;
    Sim->Machine.Run(Limits);
    const std::string Expected = Case.Expected;
    // The bytes are compared up to and including the terminating zero. EAX must equal the length
    // without that zero: "[   42]" gives 7 in EAX and 8 bytes compared.
    EXPECT_EQ(Sim->Machine.ReadMemory(Sim->Machine.SymbolValue("puffer"), static_cast<std::uint32_t>(Expected.size() + 1)),
              dByteArray(Expected.c_str(), Expected.c_str() + Expected.size() + 1));
    EXPECT_EQ(Sim->Machine.Registers[Reg::EAX], Expected.size());
    // cdecl: the parameters stay for the caller to remove.
    EXPECT_LT(Sim->Machine.Registers[Reg::EBX], Before);
    EXPECT_TRUE(Sim->Dialogs.Queries.empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, Wsprintf, testing::ValuesIn(FormatCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(Wsprintf, TheMessageShowsEveryArgumentAndTheResult) {
    const auto Sim = Simulate(".IMPORT\nuser32.dll:wsprintfA\n.DATA\nformat db \"%s: %d\",0\nwort db \"x\",0\n"
                              "puffer db 16 dup(0)\n.CODE\npush -5\npush offset wort\npush offset format\n"
                              "push offset puffer\ncall wsprintfA\n");
    TRunLimits Limits;
    Limits.Steps = 100;
    Sim->Machine.Run(Limits);
    // The second message comes from running past the last statement, since the program has no
    // ExitProcess.
    ASSERT_EQ(Sim->Dialogs.Messages.size(), 2u); // the call, then the open end
    EXPECT_EQ(Sim->Dialogs.Messages[0], "API-Aufruf von 'wsprintfA' mit den Parametern:\r\n"
                                        "\r\nlpOut = OFFSET puffer\r\n"
                                        "\r\nlpFmt = PTR\r\n'%s: %d'\r\n"
                                        "\r\n%s = PTR\r\n'x'\r\n"
                                        "\r\n%d = -5\r\n"
                                        "\r\nlpOut <- 'x: -5'\r\n"
                                        "\r\nEAX = 5");
}

// When a case's Eax is this value, the loop expects EAX to hold eins's real address, which is
// known only after Simulate.
constexpr std::uint32_t EinsAddress = 0x12345678;

struct TStringCase {
    const char* Name;
    const char* Call;
    std::uint32_t Eax; // EinsAddress: the address of eins
    const char* EinsAfter;
};

TEST(StringFunctions, ComputeFromMemory) {
    // The first pushed offset is the second argument. In CompareGreater the first argument is
    // "Hallo" and the second "Welt"; H sorts before W, so EAX is 0xFFFFFFFF. Swapping the offsets
    // gives 1.
    const TStringCase Cases[] = {
        {"Length", "push offset eins\ncall lstrlenA", 5, "Hallo"},
        {"Copy", "push offset zwei\npush offset eins\ncall lstrcpyA", EinsAddress, "Welt"},
        {"Concatenate", "push offset zwei\npush offset eins\ncall lstrcatA", EinsAddress, "HalloWelt"},
        {"CompareGreater", "push offset zwei\npush offset eins\ncall lstrcmpA", static_cast<std::uint32_t>(-1), "Hallo"},
        {"CompareLess", "push offset eins\npush offset zwei\ncall lstrcmpA", 1, "Hallo"},
        {"CompareEqual", "push offset eins\npush offset eins\ncall lstrcmpA", 0, "Hallo"},
    };
    for (const TStringCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // eins takes 16 bytes, "Hallo", its zero and 10 more zeros, so "HalloWelt" plus its zero
        // (10 bytes) fits when lstrcatA appends.
        const auto Sim = Simulate(std::string(".IMPORT\nkernel32.dll:lstrlenA\nkernel32.dll:lstrcpyA\nkernel32.dll:lstrcatA\n"
                                              "kernel32.dll:lstrcmpA\n.DATA\neins db \"Hallo\",0,10 dup(0)\nzwei db \"Welt\",0\n"
                                              ".CODE\n") +
                                  Case.Call + "\n");
        TRunLimits Limits;
        Limits.Steps = 100;
        Sim->Machine.Run(Limits);
        const std::uint32_t Eins = Sim->Machine.SymbolValue("eins");
        EXPECT_EQ(Sim->Machine.Registers[Reg::EAX], Case.Eax == EinsAddress ? Eins : Case.Eax);
        EXPECT_EQ(Sim->Machine.ReadMemory(Eins, static_cast<std::uint32_t>(std::string(Case.EinsAfter).size() + 1)),
                  dByteArray(Case.EinsAfter, Case.EinsAfter + std::string(Case.EinsAfter).size() + 1));
        // stdcall: the parameters are gone.
        EXPECT_EQ(Sim->Machine.Registers[Reg::ESP], TDebugger::StackBase);
        EXPECT_TRUE(Sim->Dialogs.Queries.empty());
    }
}

// -10 and -11 are the Windows handle numbers for standard input and standard output. ReadFile's
// return value goes to EBX. WriteFile then writes from puffer the count that ReadFile left in
// anzahl, read from memory after ReadFile has run.
const std::string ConsoleProgram = R"(.IMPORT
kernel32.dll:GetStdHandle
kernel32.dll:ReadFile
kernel32.dll:WriteFile
.DATA
puffer db 8 dup(0)
anzahl dd 0
.CODE
        push -10
        call GetStdHandle
        push 0
        push offset anzahl
        push 8
        push offset puffer
        push eax
        call ReadFile
        mov ebx, eax
        push -11
        call GetStdHandle
        push 0
        push offset anzahl
        push dword ptr [anzahl]
        push offset puffer
        push eax
        call WriteFile
)";

TEST(ConsoleInput, ReadFileTakesALineWithCrLfUpToTheCount) {
    struct TCase {
        std::optional<std::string> Typed;
        std::string Buffer;
    };
    // "Hallo" is 5 characters plus CR LF, 7 bytes. Ten characters are cut to the 8-byte count,
    // with no CR LF. A cancelled input stores nothing.
    const TCase Cases[] = {{"Hallo", "Hallo\r\n"}, {"abcdefghij", "abcdefgh"}, {std::nullopt, ""}};
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Typed.value_or("(abgebrochen)"));
        const auto Sim = Simulate(ConsoleProgram);
        // The first answer is the typed line, with nullopt meaning the input was cancelled.
        Sim->Dialogs.Answers = {Case.Typed, std::optional<std::string>("1")};
        TRunLimits Limits;
        Limits.Steps = 100;
        Sim->Machine.Run(Limits);
        ASSERT_FALSE(Sim->Dialogs.Queries.empty());
        EXPECT_EQ(Sim->Dialogs.Queries[0].Caption, "Eingabe");
        EXPECT_EQ(Sim->Dialogs.Queries[0].Prompt, "Eingabe:");
        EXPECT_EQ(Sim->Machine.Registers[Reg::EBX], 1u);
        // anzahl holds the number of bytes stored, and WriteFile uses it as its count, so Output
        // has to match the buffer exactly.
        EXPECT_EQ(ReadWord(Sim->Machine, Sim->Machine.SymbolValue("anzahl")), Case.Buffer.size());
        EXPECT_EQ(Sim->Output, Case.Buffer) << "WriteFile passes the text to the output sink";
    }
}

} // namespace
