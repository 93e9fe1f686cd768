// Data files (mnemos.tr, stub.hex, api-info/*.api, the help page) are looked
// up by their bare name in the current directory first, then in the folder
// the environment variable OMBRIX_DATA names, then relative to the program
// (data/ in the build tree, ../share/ombrix in an installation, wherever it
// was moved) and last in the folder the installation was built for.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

// A data file that is missing, cannot be read or breaks its format; the
// message names the file and, where it can, the line.
class EDataFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The path to open for a data file name such as "mnemos.tr" or "api-info/ExitProcess.api".
// Returns the name unchanged when no folder holds it, so that opening it fails as a missing file.
std::string FindDataFile(const std::string& Name);

// The folders FindDataFile looks in, in order; the current directory as ".".
std::vector<std::string> DataFolders();

// The path of a data file that must exist; otherwise an EDataFileError
// "<Kind> '<Name>' nicht gefunden (gesucht in: <folders>)."
std::string RequireDataFile(const std::string& Name, const std::string& Kind);
