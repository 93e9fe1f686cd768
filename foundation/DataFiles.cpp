#include "foundation/DataFiles.h"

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

std::string FindDataFile(const std::string& Name) {
    if (IsPresent(Name))
        return Name;
    std::vector<fs::path> Folders;
    if (const fs::path ProgramFolder = ExecutableDirectory(); !ProgramFolder.empty()) {
        Folders.push_back(ProgramFolder / "data");
        // Test programs live one level below the build folder that holds data/.
        Folders.push_back(ProgramFolder.parent_path() / "data");
    }
    Folders.emplace_back(OMBRIX_DATA_INSTALL_DIR);
    for (const fs::path& Folder : Folders)
        if (const fs::path Candidate = Folder / Name; IsPresent(Candidate))
            return Candidate.string();
    return Name;
}
