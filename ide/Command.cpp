/*
 * Runs a command and turns any exception it throws into a message box, returning whether the
 * command finished.
 */
#include "ide/Command.h"

#include "foundation/SourceFiles.h"

#include <exception>
#include <new>

bool RunCommand(IDialogs& Dialogs, const std::function<void()>& Command) {
    try {
        Command();
        return true;
    } catch (const std::bad_alloc&) {
        Dialogs.ShowMessage(std::string(OutOfMemoryMessage));
    } catch (const std::exception& Error) {
        Dialogs.ShowMessage(std::string(Error.what()));
    } catch (...) {
        Dialogs.ShowMessage(std::string("Unbekannter Fehler."));
    }
    // Reached only after one of the handlers has shown a message.
    return false;
}
