// Hostile input through ombrixc: sources that are no text or no file, data
// files that are missing or broken, sources named like their outputs. Each
// ends with its exit status and one clear message, and nothing the user had
// is damaged.
#include "CliTestSupport.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Held as a `std::string` so that `Utf16LittleEndian` can take it and its bytes can be compared
// with `ReadTextFile`.
const std::string ExitSource = ".IMPORT\nkernel32.dll:ExitProcess\n.CODE\npush 3\ncall ExitProcess\n";

// ExitSource as UTF-16 little-endian, without a byte-order mark.
std::string Utf16LittleEndian(const std::string& Ascii) {
    // Each character is followed by a zero byte. For ASCII text this gives UTF-16 little-endian
    // code units.
    std::string Bytes;
    for (char C : Ascii)
        Bytes += std::string{C, '\0'};
    return Bytes;
}

// The data folders a copied ombrixc searches: its own folder has none, so
// only the current directory's files count.
std::string SearchedFolders() {
    // The list is built when the test runs, because `current_path` is then the test's own folder,
    // which the expected message names.
    const fs::path Here = fs::current_path();
    return "., " + (Here / "bin" / "data").string() + ", " + (Here / "data").string() + ", " +
           (Here / "share" / "ombrix").string() + ", " + OMBRIX_DATA_INSTALL_DIR;
}

struct HostileCase {
    const char* Name;
    // Runs in the test body after `SetUp`, so the files land in the test's fresh folder.
    std::function<void()> Prepare; // writes the files of the case into the test's folder
    std::string Arguments;
    int ExitCode;
    // A function rather than a string, so that messages naming folders are built in the test's
    // folder, for example through `SearchedFolders`.
    std::function<std::string()> Errors;
};

std::function<void()> Source(const std::string& Name, const std::string& Bytes) {
    // The name and bytes are captured by value because the lambda runs later. Binary mode keeps
    // NUL, CR and control bytes as they are.
    return [=] { std::ofstream(Name, std::ios::binary) << Bytes; };
}

std::function<std::string()> Says(const std::string& Errors) {
    return [=] { return Errors; };
}

// ombrixc copied into bin/, so that no data folder of the build is found.
void UseCopiedTool() {
    // The copy lives in `bin/`, and the test body runs `bin/ombrixc` whenever this file exists.
    fs::create_directory("bin");
    fs::copy_file(std::string(OMBRIX_BINARY_DIR) + "/ombrixc", "bin/ombrixc");
}

void WithTable(const std::string& Table) {
    // `mnemos.tr` is written into the current folder, the first place the searched list names, so
    // this table is found there.
    std::ofstream("mnemos.tr", std::ios::binary) << Table;
}

const HostileCase HostileCases[] = {
    {"Binary", Source("bin.omb", "\x7F" "ELF\x01\x01\x01\0\0\0\0\0\0\0\0\0\x02\0\x03\0"s), "asm bin.omb", 1,
     Says("bin.omb:1: Die Datei ist keine Textdatei: NUL-Zeichen in der Zeile.\n")},
    {"Utf16WithoutByteOrderMark", Source("u16.omb", Utf16LittleEndian(ExitSource)), "asm u16.omb", 1,
     Says("u16.omb:1: Die Datei ist in UTF-16 ohne Byte-Order-Mark gespeichert, bitte als UTF-8 speichern.\n")},
    {"NulInALine", Source("nul.omb", ".CODE\nnop\nmov eax,\0 1\nnop\0\n"s), "asm nul.omb", 1,
     Says("nul.omb:3: Die Datei ist keine Textdatei: NUL-Zeichen in der Zeile.\n")},
    {"ControlCharacter", Source("esc.omb", ".CODE\nnop \x1B[2J\n"), "build esc.omb", 1,
     Says("esc.omb:2: Die Datei ist keine Textdatei: Steuerzeichen 1Bh in der Zeile.\n")},
    {"MillionDigitLine", Source("lang.omb", ".CODE\nmov eax, " + std::string(1000000, '9') + "\n"), "asm lang.omb", 1,
     Says("lang.omb:2: Zahl zu groß: " + std::string(40, '9') + "\xE2\x80\xA6\n")},
    {"NumberOver32Bits", Source("zahl.omb", ".CODE\nmov edx, 100000001h\n"), "build zahl.omb", 1,
     Says("zahl.omb:2: Zahl zu groß: 100000001h\n")},
    {"ExtraOperand", Source("op.omb", ".CODE\nnop\nmov eax, ebx, ecx\n"), "asm op.omb", 1,
     Says("op.omb:3: Zu viele Parameter.\n")},
    {"UnbalancedBracket", Source("klammer.omb", ".CODE\nmov eax, [ebx\n"), "asm klammer.omb", 1,
     Says("klammer.omb:2: Ungültiger Speicheroperand: [ebx\n")},
    {"DuplicateSymbols", Source("doppelt.omb", ".DATA\nx dd 1\nx dd 2\n.CODE\n@a:\n@a:\nnop\n"), "asm doppelt.omb",
     1, Says("doppelt.omb:3: Symbol bereits definiert: x\ndoppelt.omb:6: Symbol bereits definiert: @a\n")},
    {"ImportDefinedAsData",
     Source("import.omb", ".IMPORT\nkernel32.dll:ExitProcess\n.DATA\nExitProcess dd 1\n.CODE\nnop\n"),
     "build import.omb", 1, Says("import.omb:4: Symbol bereits definiert: ExitProcess\n")},
    {"NameThatIsANumber", Source("name.omb", ".DATA\nabh dd 6\n.CODE\nmov ecx, abh\n"), "asm name.omb", 1,
     Says("name.omb:2: Ungültiger Symbolname: 'abh' ist eine Zahl.\n")},
    {"DeepBrackets",
     Source("tief.omb", ".DATA\nN EQU " + std::string(10000, '(') + "1" + std::string(10000, ')') + "\nx dd " +
                            std::string(10000, '(') + "1" + std::string(10000, ')') + "\n.CODE\nmov eax, " +
                            std::string(100000, '-') + "1\n"),
     "asm tief.omb", 1,
     Says("tief.omb:2: Ausdruck zu tief geschachtelt.\ntief.omb:3: Ausdruck zu tief geschachtelt.\n"
          "tief.omb:5: Ausdruck zu tief geschachtelt.\n")},
    {"EmptyRepetition", Source("dup.omb", ".DATA\nx dw 4294967295 dup( ), 1\n"), "asm dup.omb", 1,
     Says("dup.omb:2: Ungültiges Daten-Format.\n")},
    // A lone CR ends a line as it does in the editor.
    {"LoneCarriageReturn", Source("cr.omb", ".CODE\rpush 0\r\nnop\n\rmov eax, [ebx\r"), "asm cr.omb", 1,
     Says("cr.omb:5: Ungültiger Speicheroperand: [ebx\n")},
    {"SimulatedFault", Source("fehler.omb", ".CODE\nmov eax, 0\nmov ebx, [eax]\n"), "sim fehler.omb", 2,
     Says("fehler.omb:3: Zugriff außerhalb des gültigen Bereiches.\n")},
    {"EndlessLoop", Source("schleife.omb", ".CODE\n@l:\njmp @l\n"), "sim --max-steps 100000 schleife.omb", 2,
     Says("schleife.omb:3: Die Simulation hat die Grenze von 100000 Schritten erreicht (--max-steps).\n")},
    {"EndlessRecursion", Source("rekursion.omb", ".CODE\n@f:\ncall @f\n"), "sim rekursion.omb", 2,
     Says("rekursion.omb:3: Der Stack ist voll.\n")},
    {"Folder", [] { fs::create_directory("ordner.omb"); }, "asm ordner.omb", 2,
     Says("ombrixc asm: 'ordner.omb' ist ein Ordner, kein Quelltext.\n")},
    {"Device", [] {}, "sim /dev/zero", 2,
     Says("ombrixc sim: '/dev/zero' ist keine gewöhnliche Datei, kein Quelltext.\n")},
    {"Over64MiB", [] { std::ofstream("gross.omb") << ".CODE\n"; fs::resize_file("gross.omb", (64 << 20) + 1); },
     "asm gross.omb", 2, Says("ombrixc asm: Die Datei 'gross.omb' ist größer als 64 MiB, kein Quelltext.\n")},
    {"MissingSource", [] {}, "build fehlt.omb", 2,
     Says("ombrixc build: Die Datei 'fehlt.omb' kann nicht gelesen werden.\n")},
    {"SourceNamedLikeItsLog", Source("prog.log", ExitSource), "asm prog.log", 2,
     Says("ombrixc asm: Die Log-Datei hätte denselben Namen wie der Quelltext: prog.log\n")},
    {"SourceNamedLikeItsExecutable", Source("prog.exe", ExitSource), "build prog.exe", 2,
     Says("ombrixc build: Das Programm hätte denselben Namen wie der Quelltext: prog.exe\n")},
    {"MissingTable",
     [] {
         // With the tool in `bin/` and no table in the folder, no searched folder holds
         // `mnemos.tr`.
         UseCopiedTool();
         std::ofstream("prog.omb") << ExitSource;
     },
     "asm prog.omb", 2,
     [] {
         // The expected message lists every searched folder, from `.` to the install directory.
         return "ombrixc asm: Befehlstabelle 'mnemos.tr' nicht gefunden (gesucht in: " + SearchedFolders() + ").\n";
     }},
    {"TableWithABadTemplate",
     [] {
         WithTable("; Tabelle\nPUSH\n[\nimm8:0110x010\n]\n");
         std::ofstream("prog.omb") << ExitSource;
     },
     "build prog.omb", 2,
     Says("ombrixc build: Die Befehlstabelle 'mnemos.tr' ist fehlerhaft: Zeile 4: PUSH imm8: die Schablone "
          "'0110x010' enthält 'x' (erlaubt sind 0, 1, rrr, mmm, oo und w).\n")},
    {"TableThatIsNoTree",
     [] {
         WithTable("PUSH[imm8:01101010]]\n");
         std::ofstream("prog.omb") << ExitSource;
     },
     "asm prog.omb", 2,
     Says("ombrixc asm: Die Datei 'mnemos.tr' ist kein gültiger Baum: Zeile 1: ']' ohne passende '['.\n")},
    {"MissingStub",
     [] {
         UseCopiedTool();
         // The real table is copied so that it is found, and `build` then fails on the next data
         // file it looks for, the stub.
         fs::copy_file(std::string(OMBRIX_SOURCE_DIR) + "/data/mnemos.tr", "mnemos.tr");
         std::ofstream("prog.omb") << ExitSource;
     },
     "build prog.omb", 2,
     [] { return "ombrixc build: DOS-Stub 'stub.hex' nicht gefunden (gesucht in: " + SearchedFolders() + ").\n"; }},
};

// Takes each `HostileCase` as its parameter and runs it in a fresh folder.
class HostileInput : public TToolTest, public testing::WithParamInterface<HostileCase> {};

TEST_P(HostileInput, EndsWithItsStatusAndOneMessage) {
    GetParam().Prepare();
    const TToolRun Result = fs::exists("bin/ombrixc") ? RunProgram("bin/ombrixc " + GetParam().Arguments)
                                                      : RunOmbrixc(GetParam().Arguments);
    EXPECT_EQ(Result.ExitCode, GetParam().ExitCode) << Result.Errors;
    // The whole error stream must equal the one expected message, with nothing more.
    EXPECT_EQ(Result.Errors, GetParam().Errors());
    EXPECT_EQ(Result.Output, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileInput, testing::ValuesIn(HostileCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// UTF-16 with a byte-order mark, either byte order, is read as text: the same
// trees as from the UTF-8 file, the umlauts of the string included.
TEST_F(HostileInput, Utf16WithAByteOrderMarkAssemblesLikeUtf8) {
    const std::string Utf8 = ".DATA\r\nGruss db \"Grüße\", 0\r\n.CODE\r\nmov eax, offset Gruss\r\nnop\r\n";
    // `ü` and `ß` are single UTF-16 units, so each unit becomes exactly two bytes below.
    const std::u16string Utf16 = u".DATA\r\nGruss db \"Grüße\", 0\r\n.CODE\r\nmov eax, offset Gruss\r\nnop\r\n";
    std::string LittleEndian = "\xFF\xFE", BigEndian = "\xFE\xFF";
    for (char16_t Unit : Utf16) {
        // Little-endian writes the low byte first, big-endian the high byte first, each behind its
        // own byte-order mark.
        LittleEndian += {static_cast<char>(Unit & 0xFF), static_cast<char>(Unit >> 8)};
        BigEndian += {static_cast<char>(Unit >> 8), static_cast<char>(Unit & 0xFF)};
    }
    WriteSource("utf8.omb", Utf8);
    const TToolRun Expected = RunOmbrixc("asm --trees utf8.omb");
    // The UTF-8 run is the reference, so if it fails the comparisons below would mean nothing.
    ASSERT_EQ(Expected.ExitCode, 0) << Expected.Errors;
    ASSERT_NE(Expected.Output.find("Gruss"), std::string::npos);
    for (const auto& [Name, Bytes] : {std::pair{"le.omb", LittleEndian}, std::pair{"be.omb", BigEndian}}) {
        WriteSource(Name, Bytes);
        const TToolRun Result = RunOmbrixc("asm --trees "s + Name);
        EXPECT_EQ(Result.ExitCode, 0) << Result.Errors;
        EXPECT_EQ(Result.Output, Expected.Output) << Name;
    }
}

// A return value typed for an API call that does not fit 32 bits is refused
// and asked for again, never cut to its low bits.
TEST_F(HostileInput, AReturnValueOver32BitsIsAskedForAgain) {
    WriteSource("api.omb", ".IMPORT\nkernel32.dll:ExitProcess\nuser32.dll:MessageBoxA\n.DATA\nt db \"x\", 0\n"
                           ".CODE\npush 0\npush offset t\npush offset t\npush 0\ncall MessageBoxA\n"
                           "push eax\ncall ExitProcess\n");
    // The simulation asks on the error stream for `MessageBoxA`'s return value in EAX.
    // `100000001h` is refused and asked for again, and 7 is then passed through `push eax` to
    // `ExitProcess`, which gives exit code 7.
    const TToolRun Result = RunOmbrixc("sim api.omb", "100000001h\n7\n");
    EXPECT_EQ(Result.ExitCode, 7) << Result.Errors;
    EXPECT_NE(Result.Errors.find("Register EAX:\n'100000001h' passt nicht in 32 Bit.\nRegister EAX:\n"),
              std::string::npos)
        << Result.Errors;
}

// Nothing is written when an output would replace the source: the source
// keeps its bytes and no log or executable appears.
TEST_F(HostileInput, ASourceNamedLikeItsOutputsStaysUntouched) {
    for (const std::string Name : {"prog.log", "prog.exe"}) {
        WriteSource(Name, ExitSource);
        // `.log` is checked with `asm` and `.exe` with `run`, whose build step would write
        // `prog.exe`.
        const TToolRun Result = RunOmbrixc((Name == "prog.log" ? "asm " : "run ") + Name);
        EXPECT_EQ(Result.ExitCode, 2) << Name;
        EXPECT_EQ(ReadTextFile(Name), ExitSource);
        // Only the source and the redirect files ending in `.txt` may remain.
        for (const auto& Entry : fs::directory_iterator("."))
            EXPECT_TRUE(Entry.path().filename() == Name || Entry.path().extension() == ".txt") << Entry.path();
        // Removed so the next name starts in an empty folder.
        fs::remove(Name);
    }
}

} // namespace
