// The simulation and the linked executable run one program image: statements
// whose address field stands inside the instruction (a symbol with a
// displacement or a constant behind it) lie where the .exe has them, and
// every statement after them too.
#include "CliTestSupport.h"
#include "assembler/Assembler.h"
#include "linker/PELink.h"
#include "simulator/AsmDebug.h"
#include "tests/NeedsWine.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

// Data goes into .DATA and Code into .CODE; ExitCode is what Code leaves in EAX, which ProgramText
// pushes to ExitProcess. The jump target lies past the statement under test, so the target's
// address depends on how long that statement was laid out.
struct TInsideFieldCase {
    const char* Name;
    const char* Data;
    const char* Code; // runs the statement, then jumps over a NOP to what reads its effect into EAX
    int ExitCode;
};

// Worked values: ByteStoreThroughBrackets zeroes x and adds x+1, so 0 + 7 = 7.
// IndexScaledWithDisplacement reads values+3*2-2 = values+4, the third word 30, and adds 1 for 31.
// LoadEffectiveAddress leaves EDI 12 bytes past outbuf.
const TInsideFieldCase InsideFieldCases[] = {
    {"ByteStoreThroughBrackets", "x db 5, 7",
     "        mov byte ptr [x], 0\n"
     "        jmp @weiter\n"
     "        nop\n"
     "@weiter:\n"
     "        mov eax, 0\n"
     "        mov al, [x]\n"
     "        add al, [x+1]\n",
     7},
    {"StoreBehindADisplacement", "msg db \"Hallo Welt\", 0",
     "        mov al, 33\n"
     "        mov [msg+8], al\n"
     "        jmp @weiter\n"
     "        nop\n"
     "@weiter:\n"
     "        mov eax, 0\n"
     "        mov al, [msg+8]\n",
     33},
    {"LoadEffectiveAddress", "outbuf db 20 dup(0)",
     "        lea edi, [outbuf+12]\n"
     "        jmp @weiter\n"
     "        nop\n"
     "@weiter:\n"
     "        mov eax, edi\n"
     "        sub eax, offset outbuf\n",
     12},
    {"IndexScaledWithDisplacement", "values dw 10, 20, 30",
     "        mov edx, 3\n"
     "        mov eax, 0\n"
     "        mov ax, [values+edx*2-2]\n"
     "        jmp @weiter\n"
     "        nop\n"
     "@weiter:\n"
     "        add eax, 1\n",
     31},
    {"OffsetWithAConstant", "numbuf db 12 dup(0)",
     "        mov edi, offset numbuf + 11\n"
     "        mov byte ptr [edi], 42\n"
     "        jmp @weiter\n"
     "        nop\n"
     "@weiter:\n"
     "        mov eax, 0\n"
     "        mov al, [numbuf+11]\n",
     42},
    {"ImmediateIntoAVariable", "zahl dd 0",
     "        mov zahl, 5\n"
     "        jmp @weiter\n"
     "        nop\n"
     "@weiter:\n"
     "        mov eax, zahl\n",
     5},
};

std::string ProgramText(const char* Data, const char* Code) {
    return std::string(".IMPORT\nkernel32.dll:ExitProcess\n.DATA\n") + Data + "\n.CODE\n" + Code +
           "        push eax\n        call ExitProcess\n";
}

class InsideAddressField : public TToolTest, public testing::WithParamInterface<TInsideFieldCase> {};

// The program is simulated both plainly and with --trace, and each run must end with the case's
// status. The linked executable runs only after both simulations, behind
// OMBRIX_SKIP_UNLESS_PROGRAMS_RUN.
TEST_P(InsideAddressField, RunsAsTheExecutableRunsIt) {
    WriteSource("program.omb", ProgramText(GetParam().Data, GetParam().Code));
    for (const char* Command : {"sim program.omb", "sim --trace program.omb"}) {
        const TToolRun Simulated = RunOmbrixc(Command);
        EXPECT_EQ(Simulated.ExitCode, GetParam().ExitCode) << Command << '\n' << Simulated.Errors;
    }
    OMBRIX_SKIP_UNLESS_PROGRAMS_RUN();
    const TToolRun Real = RunOmbrixc("run program.omb");
    EXPECT_EQ(Real.ExitCode, GetParam().ExitCode) << Real.Errors;
}

INSTANTIATE_TEST_SUITE_P(Shapes, InsideAddressField, testing::ValuesIn(InsideFieldCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Little-endian field of the file.
std::uint32_t FieldOf(const std::string& File, std::size_t Offset, int Width) {
    std::uint32_t Value = 0;
    // The loop walks from the highest byte down and shifts each byte in below the ones before it,
    // so the byte at Offset ends up lowest: 34h 12h with Width 2 give 1234h. File.at throws
    // std::out_of_range if the field runs past the end.
    for (int Byte = Width - 1; Byte >= 0; --Byte)
        Value = Value << 8 | static_cast<std::uint8_t>(File.at(Offset + static_cast<std::size_t>(Byte)));
    return Value;
}

// The bytes the loader maps at Address, read from the section table of a PE file.
std::string FileBytesAt(const std::string& File, std::uint32_t Address, std::uint32_t Size) {
    // The PE header's file offset is stored at 3Ch, and ImageBase is 52 bytes into that header in
    // the PE32 layout.
    const std::size_t Pe = FieldOf(File, 0x3C, 4);
    const std::uint32_t ImageBase = FieldOf(File, Pe + 52, 4);
    // The section table follows the 24 bytes of signature and file header plus the optional
    // header, whose size is the 16-bit field at Pe+20. The section count is at Pe+6, and each
    // table entry is 40 bytes.
    const std::size_t Sections = Pe + 24 + FieldOf(File, Pe + 20, 2);
    for (std::uint32_t Index = 0; Index < FieldOf(File, Pe + 6, 2); ++Index) {
        const std::size_t Header = Sections + 40 * Index;
        const std::uint32_t Start = ImageBase + FieldOf(File, Header + 12, 4);
        // An entry maps VirtualSize (+8) bytes from VirtualAddress (+12). The whole requested
        // range must fall inside one section, and its bytes are read from PointerToRawData (+20)
        // plus the offset into the section.
        if (Address >= Start && Address + Size <= Start + FieldOf(File, Header + 8, 4))
            return File.substr(FieldOf(File, Header + 20, 4) + (Address - Start), Size);
    }
    // A statement outside every section then fails the comparison, with this text in place of its
    // bytes.
    return "not in any section";
}

// ImageBase + BaseOfCode.
std::uint32_t CodeStart(const std::string& File) {
    // BaseOfCode is 44 bytes into the PE header.
    const std::size_t Pe = FieldOf(File, 0x3C, 4);
    return FieldOf(File, Pe + 52, 4) + FieldOf(File, Pe + 44, 4);
}

class SharedLayout : public TToolTest {};

// Every statement shape, one after another: the simulated machine's statement
// addresses and bytes are the executable's, position by position.
TEST_F(SharedLayout, StatementsLieWhereTheExecutableHasThem) {
    // All the cases run as one procedure: @unter is called first and returns at the final ret,
    // after which EAX goes to ExitProcess.
    std::string Data, Code = "        call @unter\n        push eax\n        call ExitProcess\n@unter:\n";
    for (const TInsideFieldCase& Case : InsideFieldCases) {
        Data += std::string(Case.Data) + "\n";
        // Each case's label under a name of its own.
        std::string Statements = Case.Code;
        // Both the jmp and the label become, for example, @weiterByteStoreThroughBrackets, so the
        // concatenated cases keep distinct labels. The search resumes inside the inserted name, so
        // a renamed label is not matched again.
        for (std::size_t At = 0; (At = Statements.find("@weiter", At)) != std::string::npos; At += 8)
            Statements.insert(At + 7, Case.Name);
        Code += Statements;
    }
    Code += "        ret\n";
    const std::string Source = ProgramText(Data.c_str(), Code.c_str());
    WriteSource("program.omb", Source);
    const TToolRun Build = RunOmbrixc("build program.omb");
    ASSERT_EQ(Build.ExitCode, 0) << Build.Output << Build.Errors;
    const std::string File = ReadTextFile("program.exe");

    std::vector<std::string> Lines;
    std::istringstream Stream(Source);
    for (std::string Line; std::getline(Stream, Line);)
        Lines.push_back(Line);
    // The same source, split into lines, is also assembled in-process so the debugger can load the
    // program and its code entries.
    const TAssemblyResult Result = TAssembler().Assemble(Lines, "program.omb");
    ASSERT_TRUE(Result.Program.Errors.empty());
    // The debugger needs dialogs; these show nothing and answer every question with no value.
    struct TNoDialogs : IUserDialogs {
        void ShowMessage(const std::string&) override {}
        std::optional<std::string> InputQuery(const std::string&, const std::string&, const std::string&) override {
            return std::nullopt;
        }
    } Dialogs;
    TDebugger Machine(Dialogs);
    Machine.LoadProgram(Result.Program);
    ASSERT_EQ(Machine.Statements().size(), Result.Program.StatementCount());
    for (std::size_t Index = 1; Index < Machine.Statements().size(); ++Index) {
        const TPlacedStatement& Statement = Machine.Statements()[Index];
        const TCodeEntry& Entry = Result.Program.Code()[TAssembledProgram::CodeIndex(Index)];
        // Each statement must lie at ImageBase + BaseOfCode + its entry's Position. Line is
        // zero-based, hence the +1 in messages.
        EXPECT_EQ(Statement.Address, CodeStart(File) + Entry.Position) << "line " << Entry.Line + 1;
        const auto Simulated = Machine.ReadMemory(Statement.Address, Statement.Size);
        ASSERT_TRUE(Simulated) << "line " << Entry.Line + 1;
        // The simulated memory at that address must also hold exactly the bytes the loader maps
        // there from the file.
        EXPECT_EQ(std::string(Simulated->begin(), Simulated->end()),
                  FileBytesAt(File, Statement.Address, Statement.Size))
            << "line " << Entry.Line + 1;
    }
}

} // namespace
