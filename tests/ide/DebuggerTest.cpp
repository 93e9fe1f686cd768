// The simulation window as a debugger: breakpoints, runs and pausing them,
// step over and step out, the variables and memory views, step back, and the
// return-value box; and the formats these views write.
#include "IdeFixture.h"

#include "ide/Appearance.h"
#include "ide/DebugFormat.h"
#include "ide/DebugViews.h"
#include "ide/EditorWindow.h"
#include "ide/SimulationWindow.h"
#include "simulator/AsmDebug.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

namespace {

// Line numbers (from 0) matter to the tests below.
const QString Procedures = QStringLiteral(".IMPORT\n"                  // 0
                                          "kernel32.dll:ExitProcess\n" // 1
                                          ".DATA\n"                    // 2
                                          "total dd 0\n"               // 3
                                          ".CODE\n"                    // 4
                                          "        mov ecx, 3\n"       // 5
                                          "@again:\n"                  // 6
                                          "        call @addone\n"     // 7
                                          "        loop @again\n"      // 8
                                          "        push eax\n"         // 9
                                          "        call ExitProcess\n" // 10
                                          "@addone:\n"                 // 11
                                          "        inc total\n"        // 12
                                          "        mov eax, total\n"   // 13
                                          "        ret\n"              // 14
);

// Fixture for simulation-window tests: Start opens a source and enters debug mode, and the helpers
// read the window, the current editor line and the machine state.
class DebuggerTest : public IdeTest {
protected:
    // Set by Start and null until then, so Line needs Start to have run first.
    TEditorWindow* Editor = nullptr;

    TSimulationWindow& Start(const QString& Text) {
        Editor = OpenSource("debug.omb", Text);
        // The first Step opens the simulation window; ProcessEvents handles what that step left
        // queued before the window is looked up.
        TriggerAndWait(Main->Step);
        ProcessEvents();
        TSimulationWindow* Window = Main->SimulationWindow();
        // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
        // that return void.
        EXPECT_NE(Window, nullptr);
        return *Window;
    }
    TSimulationWindow& Window() const { return *Main->SimulationWindow(); }
    // 0-based block of the editor cursor, which the tests compare with the line numbers of the
    // current statement.
    int Line() const { return Editor->Memo->textCursor().blockNumber(); }
    void Steps(int Count) {
        for (int I = 0; I < Count; ++I)
            TriggerAndWait(Main->Step);
    }
    // Starts a run with Action and waits until it stops.
    void RunWith(QAction* Action) {
        Action->trigger();
        // Polls for up to 10 seconds while processing events; a failing ASSERT here ends only this
        // helper, not the calling test.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Window().IsRunning(); }, 10000));
    }
    std::uint32_t Register(int Number) const { return Window().Machine().Registers[Number]; }
    // Columns as the tests use them: 0 name, 1 address, 2 type, 3 value in the chosen number view.
    QString VariableCell(int Row, int Column) const { return Window().Variables->item(Row, Column)->text(); }
};

} // namespace

TEST_F(DebuggerTest, ContinueStopsAtEachBreakpointAndAtTheEnd) {
    Start(Procedures);
    EXPECT_TRUE(Main->Continue->isEnabled());
    EXPECT_FALSE(Main->Pause->isEnabled()) << "nothing runs yet";
    Editor->ToggleBreakpoint(13);
    for (int Round = 1; Round <= 3; ++Round) {
        RunWith(Main->Continue);
        // ECX starts at 3, so there are three passes. In round n the breakpoint stops after the
        // nth inc total, before mov eax, total runs.
        EXPECT_EQ(Line(), 13) << "round " << Round;
        // total is read as 4 little-endian bytes; round 2, for example, gives {2, 0, 0, 0}.
        EXPECT_EQ(Window().Machine().ReadMemory(Window().Machine().SymbolValue("total"), 4),
                  dByteArray({static_cast<std::uint8_t>(Round), 0, 0, 0}));
    }
    // The fourth run finishes the last pass and leaves the loop with ECX 0. It then calls
    // ExitProcess with EAX = total = 3, hence ExitCode 3.
    RunWith(Main->Continue);
    EXPECT_TRUE(Window().HasEnded());
    EXPECT_EQ(Window().lState->text(), "Programm beendet – ExitCode 3");
    EXPECT_FALSE(Main->Pause->isEnabled());
}

TEST_F(DebuggerTest, PauseStopsAnEndlessLoopWhereItIs) {
    Start(".CODE\n"
          "@l:\n"
          "        inc eax\n"
          "        jmp @l\n");
    // With no breakpoint this loop never stops by itself.
    Main->Continue->trigger();
    EXPECT_TRUE(Window().IsRunning());
    EXPECT_TRUE(Main->Pause->isEnabled());
    // qWait keeps processing events, so the run goes on during the 150 ms.
    QTest::qWait(150);
    Main->Pause->trigger();
    EXPECT_FALSE(Window().IsRunning());
    // Well over a hundred passes of inc eax show the run really went on before the pause.
    EXPECT_GT(Register(Reg::EAX), 100u);
    EXPECT_EQ(Window().RegisterEdits[Reg::EAX]->text(), TSimulationWindow::FormatRegister(Register(Reg::EAX)))
        << "the window shows the state the run reached";
    EXPECT_EQ(Window().lState->text(), "Angehalten");
    const std::uint32_t Paused = Register(Reg::EAX);
    // Two steps run one inc eax and one jmp @l, whichever of the two the pause stopped at, so EAX
    // grows by exactly one.
    Steps(2);
    EXPECT_EQ(Register(Reg::EAX), Paused + 1) << "stepping goes on from there";
}

TEST_F(DebuggerTest, StepOverRunsACallToItsReturnUnlessABreakpointInsideStops) {
    Start(Procedures);
    Steps(1);
    ASSERT_EQ(Line(), 7);
    Main->StepOver->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Window().IsRunning(); }));
    // StepOver ran all of @addone up to its ret, so total and EAX are 1 and the stop is behind the
    // call, on loop @again.
    EXPECT_EQ(Line(), 8);
    EXPECT_EQ(Register(Reg::EAX), 1u);
    EXPECT_EQ(Register(Reg::ESP), TDebugger::StackBase) << "the return address is gone again";

    Steps(1); // loop @again
    Editor->ToggleBreakpoint(13);
    RunWith(Main->StepOver);
    EXPECT_EQ(Line(), 13) << "the breakpoint inside the procedure stops the step over";
    // StepOut runs mov eax, total and ret, then stops behind the call again with EAX 2 from the
    // second pass.
    RunWith(Main->StepOut);
    EXPECT_EQ(Line(), 8) << "until the procedure has returned";
    EXPECT_EQ(Register(Reg::EAX), 2u);

    Main->StepOver->trigger(); // a statement that is no CALL is one step
    EXPECT_FALSE(Window().IsRunning());
    EXPECT_EQ(Line(), 7);
}

TEST_F(DebuggerTest, VariablesShowTypeAndValueInEachNumberView) {
    Start(".DATA\n"
          "klein db 0FFh\n"
          "wort dw 1234h\n"
          "minus dd 0FFFFFFF5h\n"
          "txt db \"Hä\", 13, 10, 0\n"
          "feld dw 1, 2, 3\n"
          "leer dd ?\n"
          ".CODE\n"
          "        mov eax, 5\n"
          "        mov minus, eax\n"
          "        nop\n");
    struct TRow {
        const char* Name;
        const char* Type;
        const char* Hex;
        const char* Unsigned;
        const char* Signed;
    };
    // Expected cells per row: 0FFFFFFF5h is 4294967285 unsigned and 4294967285 - 2^32 = -11
    // signed, and a db of 0FFh is -1 signed. The db[5] string shows its text and hex bytes alike
    // in all views, with ä as byte E4. A dd in hex appears as two groups of four digits.
    const TRow Rows[] = {
        {"klein", "db", "FF", "255", "-1"},
        {"wort", "dw", "1234", "4660", "4660"},
        {"minus", "dd", "FFFF.FFF5", "4294967285", "-11"},
        {"txt", "db[5]", "\"Hä\\r\\n\"  48 E4 0D 0A 00", "\"Hä\\r\\n\"  48 E4 0D 0A 00",
         "\"Hä\\r\\n\"  48 E4 0D 0A 00"},
        {"feld", "dw[3]", "0001, 0002, 0003", "1, 2, 3", "1, 2, 3"},
        {"leer", "dd", "0000.0000", "0", "0"},
    };
    ASSERT_EQ(Window().Variables->rowCount(), 6);
    for (int View = 0; View < 3; ++View) {
        // Combo box indexes 0, 1 and 2 are taken as hex, unsigned and signed.
        Window().cbBase->setCurrentIndex(View);
        for (int Row = 0; Row < 6; ++Row) {
            const TRow& Expected = Rows[Row];
            EXPECT_EQ(VariableCell(Row, 0), Expected.Name);
            EXPECT_EQ(VariableCell(Row, 2), Expected.Type);
            const char* Value = View == 0 ? Expected.Hex : View == 1 ? Expected.Unsigned : Expected.Signed;
            EXPECT_EQ(VariableCell(Row, 3), QString::fromUtf8(Value)) << Expected.Name << " view " << View;
        }
    }
    // The address column uses the same format as a register edit.
    EXPECT_EQ(VariableCell(0, 1), TSimulationWindow::FormatRegister(Window().Machine().SymbolValue("klein")));
    // The loop left the signed view, index 2, selected.
    EXPECT_EQ(Window().RegisterEdits[Reg::ESP]->text(), "1245184")
        << "the signed view holds for the registers too";
    // Two steps run mov eax, 5 and then mov minus, eax. Row 2 now reads 5 in the signed view and
    // is marked Aqua as changed, while klein stays unmarked.
    Steps(2);
    EXPECT_EQ(VariableCell(2, 3), "5");
    EXPECT_EQ(Window().Variables->item(2, 3)->background().color(), Aqua);
    EXPECT_NE(Window().Variables->item(0, 3)->background().color(), Aqua);
    Window().Pages->setCurrentWidget(Window().Memory);
    EXPECT_EQ(Window().Variables->item(2, 3)->background().color(), Aqua) << "looking is no step";
}

TEST_F(DebuggerTest, TheMemoryViewFollowsARegisterAndMarksChangedBytes) {
    Start(".DATA\n"
          "text db \"ABC\", 0\n"
          ".CODE\n"
          "        mov ebx, offset text\n"
          "        mov eax, 78h\n"
          "        mov [ebx], eax\n"
          "        nop\n");
    Window().Pages->setCurrentWidget(Window().Memory);
    // Set before the first step, so the start address follows EBX from the moment mov ebx, offset
    // text loads it.
    Window().Memory->eAddress->setText("ebx");
    Steps(1);
    EXPECT_EQ(Window().Memory->StartAddress(), Window().Machine().SymbolValue("text"));
    const QTableWidget& Table = *Window().Memory->Table;
    // Column 1 is the first byte of the row, and 41 is 'A'. The text column behind the BytesPerRow
    // byte columns shows ABC and a dot for the 0.
    EXPECT_EQ(Table.item(0, 1)->text(), "41");
    EXPECT_TRUE(Table.item(0, TMemoryView::BytesPerRow + 1)->text().startsWith("ABC."));
    // mov [ebx], eax with EAX 78h writes 78 00 00 00 over 41 42 43 00. Bytes 0, 1 and 2 change,
    // and byte 3 keeps its 0.
    Steps(2);
    EXPECT_EQ(Table.item(0, 1)->text(), "78");
    EXPECT_EQ(Table.item(0, 2)->text(), "00");
    EXPECT_TRUE(Window().Memory->ByteChanged(0, 0));
    EXPECT_TRUE(Window().Memory->ByteChanged(0, 1));
    EXPECT_FALSE(Window().Memory->ByteChanged(0, 3)) << "the terminator stayed 0";
}

// Registers, flags, memory and the stack before each step, to compare with
// what stepping back restores.
struct TMachineState {
    // The defaulted operator== below compares member by member, so one check covers registers,
    // flags, memory, stack and EIP.
    TRegisters Registers;
    std::uint32_t Flags;
    std::optional<dByteArray> Data;
    std::vector<std::uint32_t> Stack;
    std::uint32_t Eip;
    bool operator==(const TMachineState&) const = default;
};

TEST_F(DebuggerTest, StepBackRestoresEveryStepExactlyAcrossAnApiCall) {
    Start(".IMPORT\n"
          "user32.dll:MessageBoxA\n"
          ".DATA\n"
          "text db \"Hallo\", 0\n"
          "count dd 7\n"
          ".CODE\n"
          "        push 0\n"
          "        push offset text\n"
          "        push offset text\n"
          "        push 0\n"
          "        call MessageBoxA\n"
          "        mov count, eax\n"
          "        mov dword ptr text, eax\n"
          "        push ecx\n"
          "        add eax, 1\n"
          "        call @sub1\n"
          "        pop ecx\n"
          "        nop\n"
          "@sub1:\n"
          "        push eax\n"
          "        pop edx\n"
          "        ret\n");
    // Snapshot of the machine: the 16 bytes read from text include those mov dword ptr text
    // overwrites, and the stack is reduced to its list of word values.
    const auto State = [&] {
        const TDebugger& Machine = Window().Machine();
        std::vector<std::uint32_t> Stack;
        for (const TStackWord& Slot : Machine.StackView())
            Stack.push_back(Slot.Value);
        return TMachineState{Machine.Registers, Machine.Flags,
                             Machine.ReadMemory(Machine.SymbolValue("text"), 16), Stack, Machine.Eip};
    };
    // The answer for the return value MessageBoxA asks for: EAX becomes -2, that is 0FFFFFFFEh.
    Dialogs.Inputs = {std::string("-2")};
    std::vector<TMachineState> Before;
    // The 14 steps run from push 0 through pop ecx: four pushes, the call and two movs, then push
    // ecx and add eax, 1 (EAX 0FFFFFFFFh). After those come call @sub1, push eax, pop edx, ret and
    // pop ecx; the nop is not run.
    for (int I = 0; I < 14; ++I) {
        Before.push_back(State());
        Steps(1);
    }
    EXPECT_EQ(Register(Reg::EDX), 0xFFFFFFFFu) << "-2 + 1 reached sub1";
    EXPECT_EQ(Window().StepsToUndo(), 14u);
    // Each step back must restore exactly the snapshot taken before the matching forward step,
    // newest first.
    for (int I = 13; I >= 0; --I) {
        Main->StepBack->trigger();
        EXPECT_TRUE(State() == Before[I]) << "after stepping back to step " << I;
    }
    EXPECT_EQ(Window().RegisterEdits[Reg::EAX]->text(), "0000.0000");
    EXPECT_EQ(Line(), 6);
    // Stepping forward again asks again.
    Dialogs.Inputs = {std::string("4")};
    // The four pushes, the call that asks again (answer 4) and mov count, eax.
    Steps(6);
    EXPECT_EQ(Register(Reg::EAX), 4u);
}

TEST_F(DebuggerTest, TheReturnValueBoxExplainsTheValueAndRefusesWhatIsNoNumber) {
    struct TCase {
        std::vector<std::optional<std::string>> Entries; // typed one after the other; none: Abbrechen
        std::uint32_t EAX;
        const char* Complaint; // in the prompt after the first entry, or empty
    };
    // Decimal input, a trailing h after a leading digit and a 0x prefix, each with an optional
    // minus, are taken. A 0x with no digits, or 0x and h together, are refused. 4294967296 is one
    // past 2^32 - 1 and -2147483649 is one below -2^31, so both are refused. Cancel (nullopt)
    // leaves EAX at 0.
    const TCase Cases[] = {
        {{"-1"}, 0xFFFFFFFF, ""},
        {{"0FFh"}, 0xFF, ""},
        {{"1"}, 1, ""},
        {{"0x10"}, 0x10, ""},
        {{"10h"}, 0x10, ""},
        {{"-0x1"}, 0xFFFFFFFF, ""},
        {{std::nullopt}, 0, ""},
        {{"0x", "6"}, 6, "'0x' ist keine Zahl."},
        {{"0x10h", "7"}, 7, "'0x10h' ist keine Zahl."},
        {{"FFh", "2"},
         2,
         "'FFh' ist keine Zahl. Eine Zahl beginnt mit einer Ziffer (hexadezimal z. B. 0FFh)."},
        {{"zwei", "3"}, 3, "'zwei' ist keine Zahl."},
        {{"4294967296", "4"}, 4, "'4294967296' passt nicht in 32 Bit."},
        {{"-2147483649", "5"}, 5, "'-2147483649' passt nicht in 32 Bit."},
    };
    for (const TCase& Case : Cases) {
        Dialogs.Prompts.clear();
        // Each entry answers one prompt in order, and a refused entry brings a new prompt that
        // starts with the complaint.
        Dialogs.Inputs.assign(Case.Entries.begin(), Case.Entries.end());
        // uType 0FFFFFFF5h is pushed first, so it is the fourth parameter of MessageBoxA(hWnd,
        // lpText, lpCaption, uType) and is shown in row 3.
        Start(".IMPORT\n"
              "user32.dll:MessageBoxA\n"
              ".CODE\n"
              "        push 0FFFFFFF5h\n"
              "        push 0\n"
              "        push 0\n"
              "        push 0\n"
              "        call MessageBoxA\n"
              "        nop\n");
        // The four pushes. The call is next, so the parameter table shows its arguments.
        Steps(4);
        // While the window itself is hidden no widget in it reports visible, so only a shown
        // window requires the table to be shown.
        ASSERT_TRUE(Window().ApiParameters->isVisible() || !Window().isVisible());
        EXPECT_EQ(Window().ApiParameters->rowCount(), 4);
        EXPECT_EQ(Window().ApiParameters->item(3, 0)->text(), "uType");
        Window().cbBase->setCurrentIndex(static_cast<int>(TNumberBase::Signed));
        EXPECT_EQ(Window().ApiParameters->item(3, 2)->text(), "-11");
        Window().cbBase->setCurrentIndex(static_cast<int>(TNumberBase::Hex));
        // Runs the call, which keeps asking for the return value until an entry is taken or the
        // box is cancelled.
        Steps(1);
        EXPECT_EQ(Register(Reg::EAX), Case.EAX) << Case.Entries.front().value_or("Abbrechen");
        ASSERT_EQ(Dialogs.Prompts.size(), Case.Entries.size());
        EXPECT_NE(Dialogs.Prompts[0].find("IDOK = 1"), std::string::npos) << Dialogs.Prompts[0];
        // The prompt states the value EAX keeps on cancel, here 0h, since nothing has set EAX.
        EXPECT_NE(Dialogs.Prompts[0].find("Abbrechen: EAX behält seinen Wert (0h)."), std::string::npos)
            << Dialogs.Prompts[0];
        if (Case.Entries.size() > 1) {
            EXPECT_TRUE(Dialogs.Prompts[1].starts_with(Case.Complaint)) << Dialogs.Prompts[1];
        }
        // Each case gets a fresh debug session and editor; processing events lets the closed
        // windows go before the next Start.
        Main->ExitDebugMode->trigger();
        ProcessEvents();
        Editor->close();
        ProcessEvents();
    }
}

// FormatNumber looks only at the low Size bytes: 0x1FF with size 1 is FF, which is -1 signed. Hex
// with size 4 splits into two groups of four digits joined by a dot.
TEST(DebugFormat, NumbersInTheThreeViews) {
    struct TCase {
        std::uint32_t Value;
        int Size;
        const char *Hex, *Unsigned, *Signed;
    };
    const TCase Cases[] = {
        {0, 4, "0000.0000", "0", "0"},
        {0xFFFFFFF5, 4, "FFFF.FFF5", "4294967285", "-11"},
        {0x80000000, 4, "8000.0000", "2147483648", "-2147483648"},
        {0xFF, 1, "FF", "255", "-1"},
        {0x1FF, 1, "FF", "255", "-1"},
        {0x8000, 2, "8000", "32768", "-32768"},
        {0x7FFF, 2, "7FFF", "32767", "32767"},
    };
    for (const TCase& Case : Cases) {
        EXPECT_EQ(FormatNumber(Case.Value, Case.Size, TNumberBase::Hex), Case.Hex);
        EXPECT_EQ(FormatNumber(Case.Value, Case.Size, TNumberBase::Unsigned), Case.Unsigned);
        EXPECT_EQ(FormatNumber(Case.Value, Case.Size, TNumberBase::Signed), Case.Signed);
    }
}

// TextOfBytes reads bytes as Windows-1252, so 0x80 is € and 0xE4 is ä. It escapes CR, LF, tab, 0,
// quote and backslash, and writes bytes with no printable character, such as 0x81 and 0x7F, as \x
// and two hex digits.
TEST(DebugFormat, ByteArraysAsWindows1252TextWithEscapes) {
    struct TCase {
        dByteArray Bytes;
        const char* Text;
    };
    const TCase Cases[] = {
        {{'H', 'i', 0}, "\"Hi\""},
        {{'a', 13, 10, 9, 0, 'b'}, "\"a\\r\\n\\t\\0b\""},
        {{0x80, 0xE4, 0x81, 0x7F}, "\"€ä\\x81\\x7F\""},
        {{'"', '\\'}, "\"\\\"\\\\\""},
        {{}, "\"\""},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(TextOfBytes(Case.Bytes), QString::fromUtf8(Case.Text));
}

// E8 FB FF FF FF is a call with displacement -5, counted from the next statement at 0x401005 + 5,
// so it targets 0x401005 itself. B8 05 is a mov eax cut short, which yields an empty string.
TEST(DebugFormat, DisassemblyOfAStatementsBytes) {
    struct TCase {
        dByteArray Bytes;
        std::uint32_t Address;
        const char* Text;
    };
    const TCase Cases[] = {
        {{0xB8, 0x05, 0, 0, 0}, 0x401000, "mov eax, 5"},
        {{0xE8, 0xFB, 0xFF, 0xFF, 0xFF}, 0x401005, "call 0x401005"},
        {{0x8B, 0x45, 0x08}, 0x401000, "mov eax, dword ptr [ebp + 8]"},
        {{0xB8, 0x05}, 0x401000, ""},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(Disassemble(Case.Bytes, Case.Address), Case.Text);
}

TEST_F(DebuggerTest, WrittenTextAppearsInTheOutputPaneAndGoesWithAStepBack) {
    // 0FFFFFFF5h is -11, the standard output handle for GetStdHandle. Its result in EAX is pushed
    // as the handle for WriteFile, which writes the 5 bytes of Hallo.
    Start(".IMPORT\n"
          "kernel32.dll:GetStdHandle\n"
          "kernel32.dll:WriteFile\n"
          ".DATA\n"
          "text db \"Hallo\", 0\n"
          "written dd 0\n"
          ".CODE\n"
          "        push 0FFFFFFF5h\n"
          "        call GetStdHandle\n"
          "        push 0\n"
          "        push offset written\n"
          "        push 5\n"
          "        push offset text\n"
          "        push eax\n"
          "        call WriteFile\n"
          "        nop\n");
    Dialogs.Inputs = {std::string("1")};
    // Two statements for GetStdHandle, five pushes and the call of WriteFile.
    Steps(8);
    EXPECT_EQ(Window().Output->toPlainText(), "Hallo");
    Main->StepBack->trigger();
    EXPECT_EQ(Window().Output->toPlainText(), "");
}

TEST_F(DebuggerTest, AFaultEndsTheRunWithOneBox) {
    Start(".CODE\n"
          "        mov ecx, 3\n"
          "@l:\n"
          "        mov eax, [ecx]\n"
          "        loop @l\n"
          "        nop\n");
    RunWith(Main->Continue);
    ASSERT_EQ(Dialogs.Messages.size(), 1u) << "one box, not one per pass through the loop";
    EXPECT_EQ(Dialogs.Messages[0], "Lesezugriff auf 00000003h in Zeile 4: dort liegt kein Speicher.");
    EXPECT_FALSE(Window().HasEnded());
    EXPECT_EQ(Line(), 3) << "the faulting statement stays the current one";
    RunWith(Main->Continue);
    EXPECT_EQ(Dialogs.Messages.size(), 2u) << "the next run stops at the next fault";
    // The second run starts past the faulting statement. loop takes ECX from 3 to 2 and jumps
    // back, and the read of address 2 faults again.
    EXPECT_EQ(Register(Reg::ECX), 2u) << "behind the faulting statement";
}

namespace {

// A stack of Values from ESP = 1000h up, as the window hands it to the stack page.
TStackSource StackOf(std::vector<std::uint32_t> Values) {
    // Row i lies at 1000h + 4*i, so index 2 is at 1008h. Values is captured by copy, so the source
    // stays valid after StackOf returns.
    const std::uint32_t Top = 0x1000;
    return {Values.size(), Top, 0, [Top, Values](std::size_t Index) {
                return TStackRow{Top + 4 * static_cast<std::uint32_t>(Index), Values[Index], QString()};
            }};
}

// What a paint of the page asks for: the text and the mark of every listed row.
void PaintRows(TStackModel& Model) {
    for (int Row = 0; Row < Model.rowCount(); ++Row)
        for (int Column = 0; Column < Model.columnCount(); ++Column) {
            // Display and background roles are read for every cell, as a paint of the page would
            // read them.
            Model.data(Model.index(Row, Column), Qt::DisplayRole);
            Model.data(Model.index(Row, Column), Qt::BackgroundRole);
        }
}

} // namespace

// A run refreshes the window many times a second: the stack page is repainted only when what it shows
// changes, and once more to take away the marks of a change.
TEST(StackPage, RepaintsOnlyWhatChanges) {
    TStackModel Model;
    Model.Update(StackOf({1, 2, 3}));
    PaintRows(Model);
    // Each dataChanged signal counts as a repaint.
    QSignalSpy Repaints(&Model, &QAbstractItemModel::dataChanged);
    const auto RepaintedBy = [&](TStackSource Source) {
        Repaints.clear();
        Model.Update(std::move(Source));
        PaintRows(Model);
        return !Repaints.isEmpty();
    };
    // The first update marked all three slots as pushed, so this update repaints to clear those
    // marks although the values are equal.
    EXPECT_TRUE(RepaintedBy(StackOf({1, 2, 3}))) << "the first slots were marked as pushed";
    EXPECT_FALSE(RepaintedBy(StackOf({1, 2, 3})));
    EXPECT_TRUE(RepaintedBy(StackOf({1, 5, 3}))) << "a value changed";
    EXPECT_TRUE(Model.data(Model.index(1, 1), Qt::BackgroundRole).isValid()) << "and is marked";
    EXPECT_TRUE(RepaintedBy(StackOf({1, 5, 3}))) << "the mark goes";
    EXPECT_FALSE(Model.data(Model.index(1, 1), Qt::BackgroundRole).isValid());
    EXPECT_FALSE(RepaintedBy(StackOf({1, 5, 3})));
    // Pushing 0 shifts every old value one row down, so every row changes.
    EXPECT_TRUE(RepaintedBy(StackOf({0, 1, 5, 3}))) << "a push";
}
