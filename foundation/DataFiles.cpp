#include "foundation/DataFiles.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The folder of the running program; empty where the platform does not tell.
fs::path ExecutableDirectory() {
#ifdef __linux__
    std::error_code Error;
    const fs::path Executable = fs::read_symlink("/proc/self/exe", Error);
    if (!Error)
        return Executable.parent_path();
#endif
    return {};
}

bool IsPresent(const fs::path& Path) {
    std::error_code Error;
    return fs::exists(Path, Error);
}

} // namespace

std::vector<std::string> DataFolders() {
    std::vector<std::string> Folders = {"."};
    if (const char* Named = std::getenv("OMBRIX_DATA"); Named && *Named)
        Folders.emplace_back(Named);
    if (const fs::path ProgramFolder = ExecutableDirectory(); !ProgramFolder.empty()) {
        Folders.push_back((ProgramFolder / "data").string());
        // Test programs live one level below the build folder that holds data/.
        Folders.push_back((ProgramFolder.parent_path() / "data").string());
        // An installation that was moved (a tarball, an image) has its data beside bin/.
        Folders.push_back((ProgramFolder.parent_path() / "share" / "ombrix").string());
    }
    Folders.emplace_back(OMBRIX_DATA_INSTALL_DIR);
    return Folders;
}

std::string FindDataFile(const std::string& Name) {
    if (IsPresent(Name))
        return Name;
    for (const std::string& Folder : DataFolders())
        if (const fs::path Candidate = fs::path(Folder) / Name; IsPresent(Candidate))
            return Candidate.string();
    return Name;
}

std::string RequireDataFile(const std::string& Name, const std::string& Kind) {
    const std::string Path = FindDataFile(Name);
    if (IsPresent(Path))
        return Path;
    std::string Searched;
    for (const std::string& Folder : DataFolders())
        Searched += (Searched.empty() ? "" : ", ") + Folder;
    throw EDataFileError(Kind + " '" + Name + "' nicht gefunden (gesucht in: " + Searched + ").");
}
