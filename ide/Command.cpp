#include "ide/Command.h"

#include <exception>

bool RunCommand(IDialogs& Dialogs, const std::function<void()>& Command) {
    try {
        Command();
        return true;
    } catch (const std::exception& Error) {
        Dialogs.ShowMessage(std::string(Error.what()));
    } catch (...) {
        Dialogs.ShowMessage(std::string("Unbekannter Fehler."));
    }
    return false;
}
