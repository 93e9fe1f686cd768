// Data files (mnemos.tr, stub.hex, api-info/*.api, the help page) are looked
// up by their bare name in the current directory first, then in the data
// folder beside the program (build tree) and in the installed data folder.
#pragma once

#include <string>

// The path to open for a data file name such as "mnemos.tr" or "api-info/ExitProcess.api".
// Returns the name unchanged when no folder holds it, so that opening it fails as a missing file.
std::string FindDataFile(const std::string& Name);
