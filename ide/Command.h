// The one place where exceptions of a command end: every action, timer tick
// and list click runs inside RunCommand, which shows the exception's message
// and lets the program go on, as a toolkit's default handler would.
#pragma once

#include "ide/Dialogs.h"

#include <functional>

// Runs Command; true when it finished, false when an exception ended it (its message was shown).
bool RunCommand(IDialogs& Dialogs, const std::function<void()>& Command);
