// ombrixc: the command-line tool. The first argument names the command; every
// command is a file of its own that registers itself (see Commands.h).
#include "cli/Commands.h"
#include "foundation/SourceFiles.h"

#include <exception>
#include <iostream>
#include <new>

namespace {

// Used by main and RunCommand for a missing or unknown command and for anything a command throws;
// all other statuses come from Command.Run itself.
constexpr int FailureStatus = 2; // not an assembly error: usage, file, I/O, tree

// Each line of Text behind Indent.
std::string Indented(const std::string& Text, const std::string& Indent) {
    // Indent goes before the first line and after every newline, and a newline ends the result:
    // "a\nb" with "  " gives "  a\n  b\n".
    std::string Result = Indent;
    for (const char Character : Text)
        Result += Character == '\n' ? "\n" + Indent : std::string(1, Character);
    return Result + '\n';
}

void PrintHelp(std::ostream& Out) {
    Out << "Aufruf: ombrixc BEFEHL [OPTIONEN] DATEI\n\nBefehle:\n";
    // Each command shows its usage line, then its summary indented by six spaces, in the
    // registry's own iteration order.
    for (const auto& [Name, Command] : RegisteredCommands()) {
        Out << "  " << Command.Usage << '\n' << Indented(Command.Summary, "      ");
    }
    Out << "\nAllgemeine Optionen:\n"
           "  --help          zeigt diese Hilfe\n"
           "  --version       zeigt die Version\n"
           "  --log DATEI     schreibt das Compiler-Log in DATEI statt neben den Quelltext\n"
           "  --kein-log      schreibt kein Compiler-Log\n"
           "  -               als DATEI: liest den Quelltext von der Standardeingabe\n\n"
           "Fehler im Quelltext erscheinen als DATEI:ZEILE: MELDUNG auf der Fehlerausgabe.\n"
           "Rückgabewert: 0 ohne Fehler, 1 bei Fehlern im Quelltext, 2 bei anderen Fehlern.\n";
}

// A usage error also repeats the command's usage line. std::bad_alloc derives from std::exception,
// so its clause must stay above the general one; exceptions of other types are not caught here.
int RunCommand(const std::string& Name, const TCommand& Command, const std::vector<std::string>& Arguments) {
    try {
        return Command.Run(Arguments);
    } catch (const EUsageError& Error) {
        std::cerr << "ombrixc " << Name << ": " << Error.what() << "\nAufruf: ombrixc " << Command.Usage
                  << '\n';
    } catch (const std::bad_alloc&) {
        std::cerr << "ombrixc " << Name << ": " << OutOfMemoryMessage << '\n';
    } catch (const std::exception& Error) {
        std::cerr << "ombrixc " << Name << ": " << Error.what() << '\n';
    }
    return FailureStatus;
}

} // namespace

int main(int ArgumentCount, char** ArgumentValues) {
    // Drops the program's own name; with nothing left, no command was given, so the help goes to
    // standard error and the call fails.
    const std::vector<std::string> Arguments(ArgumentValues + 1, ArgumentValues + ArgumentCount);
    if (Arguments.empty()) {
        PrintHelp(std::cerr);
        return FailureStatus;
    }
    const std::string& Name = Arguments.front();
    if (Name == "--help" || Name == "-h") {
        PrintHelp(std::cout);
        return 0;
    }
    if (Name == "--version") {
        std::cout << "ombrixc " << OMBRIX_VERSION << '\n';
        return 0;
    }
    // Only the first argument selects the command; general options are recognised only in that
    // position.
    const auto Command = RegisteredCommands().find(Name);
    if (Command == RegisteredCommands().end()) {
        std::cerr << "ombrixc: unbekannter Befehl '" << Name << "' (ombrixc --help zeigt die Befehle)\n";
        return FailureStatus;
    }
    const std::vector<std::string> CommandArguments(Arguments.begin() + 1, Arguments.end());
    // A help request anywhere among the command's arguments wins over running it, even behind
    // other options or the file name; it prints only this command's usage and summary to standard
    // output and succeeds.
    for (const std::string& Argument : CommandArguments) {
        if (Argument == "--help" || Argument == "-h") {
            std::cout << "Aufruf: ombrixc " << Command->second.Usage << '\n'
                      << Indented(Command->second.Summary, "  ");
            return 0;
        }
    }
    return RunCommand(Name, Command->second, CommandArguments);
}
