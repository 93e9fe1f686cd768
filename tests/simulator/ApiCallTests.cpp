// Calls of imported functions: parameters from the stack as the description
// files name them, and the return value typed in by the user. Description
// files of the test's own are written into api-info/ of the working folder,
// which is searched before the shipped ones.
#include "SimulatorTestSupport.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// msg "Hallo", titel "Titel", quote "it's", gruss "Grüße" in Windows-1252, zeilen TAB "Hi" CR LF, at these addresses.
constexpr std::int32_t Hallo = 0x402040, Titel = 0x402046, Quote = 0x40204C, Gruss = 0x402051, Zeilen = 0x402057;

class ApiCall : public testing::Test {
protected:
    // Dialogs is declared before Machine on purpose: members are built in declaration order, and
    // Machine takes a reference to Dialogs in its initializer.
    TFakeDialogs Dialogs;
    TDebugger Machine{Dialogs};

    // Relative to the working folder, which is shared by tests running in parallel;
    // create_directories does not fail when the folder is already there.
    void SetUp() override { fs::create_directories("api-info"); }
    // Tests run in parallel in one folder: each writes files of its own names and removes only those.
    void TearDown() override {
        for (const fs::path& File : Written)
            fs::remove(File);
    }

    // The path is recorded before the file is written, so TearDown removes it. Binary mode writes
    // the "\r\n" line ends byte for byte, with no translation.
    void WriteDescription(const std::string& Name, const std::string& Lines) {
        Written.push_back(fs::path("api-info") / (Name + ".api"));
        std::ofstream(Written.back(), std::ios::binary) << Lines;
    }

    std::vector<fs::path> Written;

    // The values pushed before the call, the last one on top.
    std::vector<std::uint32_t> Pushed;
    void Push(std::uint32_t Value) { Pushed.push_back(Value); }

    // Loads a program that calls Name through its import slot and carries the
    // call out; the index of the statement the machine is at then (2 behind the call).
    int Call(const std::string& Name) {
        // EAX is saved before loading and restored after it. A value a test sets before Call
        // therefore survives the load and shows up as the query's default, as 0x1F becomes "1Fh"
        // in ReturnValueIsAskedUntilItIsANumber.
        const std::uint32_t Eax = Machine.Registers[Reg::EAX];
        Machine.LoadProgram(ProgramOf(
            "0;1:FF15[a:" + Name + "];2:90",
            "msg:48616C6C6F00;titel:546974656C00;quote:69742773;_:00;gruss:4772FCDF6500;zeilen:0948690D0A00;buf[64]",
            "USER32.DLL[" + Name + "]"));
        Machine.Registers[Reg::EAX] = Eax;
        // Values go on the stack in the order they were pushed: ESP drops by 4, then the word is
        // written. The last pushed value ends on top, so tests push the last parameter first. For
        // example, pushes of 0, Titel, Hallo, 0 leave hWnd = 0 on top.
        for (std::uint32_t Value : Pushed) {
            Machine.Registers[Reg::ESP] -= 4;
            Machine.WriteMemory(Machine.Registers[Reg::ESP], LittleEndian(Value));
        }
        // Cleared so that the next Call, as in the loop of UndescribedFunctionsPopNothing, starts
        // with only the values pushed since.
        Pushed.clear();
        // One Step carries out the whole import call, including its messages and queries.
        Machine.Step();
        // -1 means the call ended the program, as ExitProcess does.
        return Machine.Ended() ? -1 : Machine.CurrentStatement();
    }

    // Low byte first; for example 0x402040 gives the bytes 40 20 40 00.
    static dByteArray LittleEndian(std::uint32_t Value) {
        return {static_cast<std::uint8_t>(Value), static_cast<std::uint8_t>(Value >> 8),
                static_cast<std::uint8_t>(Value >> 16), static_cast<std::uint8_t>(Value >> 24)};
    }

    // The values left on the stack, top first.
    std::vector<std::uint32_t> StackContents() const {
        std::vector<std::uint32_t> Values;
        for (const TStackWord& Slot : Machine.StackView())
            Values.push_back(Slot.Value);
        return Values;
    }
};

// No description is written here, so the one shipped for MessageBoxA is used. All four parameters
// are popped, which leaves the stack empty, and the answer "1" becomes EAX.
TEST_F(ApiCall, MessageBoxShowsItsParametersAndAsksForEax) {
    Push(0);
    Push(Titel);
    Push(Hallo);
    Push(0);
    Dialogs.Answers.push_back("1");
    EXPECT_EQ(Call("MessageBoxA"), 2);
    EXPECT_EQ(Dialogs.Messages,
              std::vector<std::string>{"API-Aufruf von 'MessageBoxA' mit den Parametern:\r\n"
                                       "\r\nhWnd = 0\r\n"
                                       "\r\nlpText = PTR\r\n'Hallo'\r\n"
                                       "\r\nlpCaption = PTR\r\n'Titel'\r\n"
                                       "\r\nuType = 0\r\n"});
    ASSERT_EQ(Dialogs.Queries.size(), 1u);
    EXPECT_EQ(Dialogs.Queries[0].Caption, "Rückgabewert");
    EXPECT_EQ(Dialogs.Queries[0].Prompt, "Register EAX:");
    // The default shows the current EAX in hex with an "h" suffix; EAX is 0 here.
    EXPECT_EQ(Dialogs.Queries[0].Default, "0h");
    EXPECT_EQ(Machine.Registers[Reg::EAX], 1u);
    EXPECT_TRUE(StackContents().empty());
}

// The expected texts show how each type is displayed. A DWORD is shown unsigned. An HWND holding a
// symbol's address is shown as OFFSET with the symbol's name. The type name matches regardless of
// case (lpctstr). A null LPCTSTR is shown as MEM 00000000. A quote inside a string is doubled.
// Control characters are shown as numbers outside the quotes.
TEST_F(ApiCall, ParametersAreShownByType) {
    WriteDescription("Texts", "; Testfunktion\r\nTexts[\r\nplain:DWORD\r\nminus:DWORD\r\nnamed:HWND\r\n"
                              "lower:lpctstr\r\nnull:LPCTSTR\r\nquote:LPCTSTR\r\numlaut:LPCTSTR\r\nlines:LPCTSTR\r\n]\r\n");
    Push(Zeilen);
    Push(Gruss);
    Push(Quote);
    Push(0);
    Push(Hallo);
    Push(Hallo);
    // -1 converts to 0xFFFFFFFF, which the message shows as 4294967295.
    Push(-1);
    Push(12);
    EXPECT_EQ(Call("Texts"), 2);
    EXPECT_EQ(Dialogs.Messages, std::vector<std::string>{"API-Aufruf von 'Texts' mit den Parametern:\r\n"
                                                         "\r\nplain = 12\r\n"
                                                         "\r\nminus = 4294967295\r\n"
                                                         "\r\nnamed = OFFSET msg\r\n"
                                                         "\r\nlower = PTR\r\n'Hallo'\r\n"
                                                         "\r\nnull = MEM 00000000\r\n"
                                                         "\r\nquote = PTR\r\n'it''s'\r\n"
                                                         "\r\numlaut = PTR\r\n'Grüße'\r\n"
                                                         "\r\nlines = PTR\r\n9, 'Hi', 13, 10\r\n"});
    EXPECT_TRUE(Dialogs.Queries.empty()); // no return entry
}

TEST_F(ApiCall, ReturnValueIsAskedUntilItIsANumber) {
    // The entry "&Retry" is what makes the simulator ask for EAX. "xyz" is not a number, so the
    // question is asked again with the same default, and "0Ah" is then read as hex 10.
    WriteDescription("Retry", "Retry[\r\nx:DWORD\r\n]\r\n&Retry[\r\nirgendwas\r\n]\r\n");
    Machine.Registers[Reg::EAX] = 0x1F;
    Push(1);
    Dialogs.Answers = {"xyz", "0Ah"};
    Call("Retry");
    ASSERT_EQ(Dialogs.Queries.size(), 2u);
    EXPECT_EQ(Dialogs.Queries[0].Default, "1Fh");
    EXPECT_EQ(Dialogs.Queries[1].Default, "1Fh");
    EXPECT_EQ(Machine.Registers[Reg::EAX], 10u);
}

TEST_F(ApiCall, CancelKeepsEax) {
    // No answer is queued, which the fake dialogs answer as a cancelled query; EAX must then stay
    // as it was.
    WriteDescription("Cancel", "Cancel[\r\nx:DWORD\r\n]\r\n&Cancel[\r\nirgendwas\r\n]\r\n");
    Machine.Registers[Reg::EAX] = 0xABCDEF01;
    Call("Cancel");
    // All eight hex digits are shown in capitals, followed by "h".
    EXPECT_EQ(Dialogs.Queries.at(0).Default, "ABCDEF01h");
    EXPECT_EQ(Machine.Registers[Reg::EAX], 0xABCDEF01u);
}

// Above the stack base nothing is mapped: parameters the caller did not push read as 0.
TEST_F(ApiCall, MissingParametersReadAsZero) {
    WriteDescription("Many", "Many[\r\na:DWORD\r\nb:DWORD\r\n]\r\n");
    Push(7);
    Call("Many");
    EXPECT_EQ(Dialogs.Messages,
              (std::vector<std::string>{"API-Aufruf von 'Many' mit den Parametern:\r\n\r\na = 7\r\n\r\nb = 0\r\n"}));
}

TEST_F(ApiCall, UndescribedFunctionsPopNothing) {
    // The lookup finds nothing for a name whose case differs from a shipped file ("exitprocess"),
    // or for a name that holds a relative path. Each round's Call loads the program afresh, so the
    // stack then holds only that round's 3, which stays unpopped.
    for (const std::string Name : {"Fehlt", "exitprocess", "../api-info/Fehlt"}) {
        SCOPED_TRACE(Name);
        Dialogs.Messages.clear();
        Push(3);
        EXPECT_EQ(Call(Name), 2);
        EXPECT_EQ(Dialogs.Messages,
                  std::vector<std::string>{"API-Informationen zu " + Name + " nicht gefunden"});
        EXPECT_EQ(StackContents(), std::vector<std::uint32_t>{3});
    }
    EXPECT_TRUE(Dialogs.Queries.empty());
}

TEST_F(ApiCall, FunctionEntryWithoutParameterListIsFaultyButStillReturns) {
    // The entry Leaf has no bracketed list, so it is reported as faulty. Its "&Leaf" entry is
    // still honoured, which makes 5 the value of EAX. Nothing is popped.
    WriteDescription("Leaf", "Leaf\r\n&Leaf[\r\nirgendwas\r\n]\r\n");
    Push(3);
    Dialogs.Answers.push_back("5");
    Call("Leaf");
    EXPECT_EQ(Dialogs.Messages, std::vector<std::string>{"Fehlerhafte API-Daten zu Leaf"});
    EXPECT_EQ(Machine.Registers[Reg::EAX], 5u);
    EXPECT_EQ(StackContents(), std::vector<std::uint32_t>{3});
}

TEST_F(ApiCall, FileThatIsNoTreeIsFaultyData) {
    WriteDescription("Broken", "Broken[\r\nx:DWORD\r\n");
    Push(3);
    EXPECT_EQ(Call("Broken"), 2);
    EXPECT_EQ(Dialogs.Messages, std::vector<std::string>{"Fehlerhafte API-Daten zu Broken\r\nDie Datei "
                                                         "'api-info/Broken.api' ist kein gültiger Baum: Zeile 1: "
                                                         "'[' wird nicht geschlossen."});
    EXPECT_EQ(StackContents(), std::vector<std::uint32_t>{3});
}

TEST_F(ApiCall, FunctionWithoutParameters) {
    // GetTickCount's shipped description has no parameters, so the pushed 3 stays on the stack and
    // only EAX is asked for.
    Push(3);
    Dialogs.Answers.push_back("1000");
    Call("GetTickCount");
    EXPECT_EQ(Dialogs.Messages, std::vector<std::string>{"API-Aufruf von 'GetTickCount' ohne Parameter."});
    EXPECT_EQ(Machine.Registers[Reg::EAX], 1000u);
    EXPECT_EQ(StackContents(), std::vector<std::uint32_t>{3});
}

TEST_F(ApiCall, ExitProcessEndsTheProgramWithoutAFile) {
    Push(3);
    // The exit code is taken from the top of the stack. No description is written for ExitProcess,
    // and Call gives -1 because the machine has ended.
    EXPECT_EQ(Call("ExitProcess"), -1);
    EXPECT_EQ(Dialogs.Messages, std::vector<std::string>{"Programm beendet.\r\n\r\nExitCode: 3"});
    EXPECT_EQ(Machine.ExitCode(), 3u);
}

TEST_F(ApiCall, ExitProcessOnEmptyStackExitsWithZero) {
    // With nothing pushed, the exit code is read from above the stack base, where everything reads
    // as 0.
    EXPECT_EQ(Call("ExitProcess"), -1);
    EXPECT_EQ(Dialogs.Messages, std::vector<std::string>{"Programm beendet.\r\n\r\nExitCode: 0"});
}

// Every shipped description is a valid tree that describes the function its file is named after.
TEST(ShippedApiDescriptions, DescribeTheirFunction) {
    // The file's stem is the function's name. Each file must hold an entry of that name, and
    // entering it must give a non-empty range, which the test takes to mean a parameter list is
    // present.
    for (const auto& Entry : fs::directory_iterator(fs::path(OMBRIX_SOURCE_DIR) / "data" / "api-info")) {
        const std::string Name = Entry.path().stem().string();
        SCOPED_TRACE(Name);
        TFileTree File(Entry.path().string());
        File.Reset();
        ASSERT_TRUE(File.Exists(Name));
        File.Enter(Name);
        EXPECT_NE(File.CursorStart(), File.CursorEnd()) << "parameter list missing";
    }
}

TEST(ShippedApiDescriptions, CoverTheFunctionsLearnersCallFirst) {
    // Only checks that a description file exists for each name; what the files contain is checked
    // by DescribeTheirFunction.
    for (const char* Name :
         {"MessageBoxA",  "GetStdHandle",     "WriteConsoleA",   "WriteFile",        "ReadConsoleA",
          "ReadFile",     "GetModuleHandleA", "GetCommandLineA", "GetTickCount",     "Sleep",
          "Beep",         "MessageBeep",      "lstrlenA",        "lstrcpyA",         "lstrcatA",
          "GetLastError", "CreateFileA",      "CloseHandle",     "SetConsoleTitleA", "AllocConsole",
          "FreeConsole",  "wsprintfA"})
        EXPECT_TRUE(
            fs::exists(fs::path(OMBRIX_SOURCE_DIR) / "data" / "api-info" / (std::string(Name) + ".api")))
            << Name;
}

} // namespace
