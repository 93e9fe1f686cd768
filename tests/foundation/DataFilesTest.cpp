/*
 * Checks how FindDataFile, DataFolders and RequireDataFile resolve a data file name. The current
 * directory is tried first, then the data folder under OMBRIX_BINARY_DIR. A name found nowhere
 * comes back unchanged from FindDataFile but raises EDataFileError from RequireDataFile. Each test
 * writes its probe files into those folders and removes them again.
 */
#include "foundation/DataFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

TEST(DataFiles, CurrentDirectoryComesFirst) {
    const fs::path Local = "ombrix-datafiles-probe.tr";
    // A file in the current directory wins, so the result is the bare name itself and not a longer
    // path.
    std::ofstream(Local) << "[]";
    EXPECT_EQ(FindDataFile(Local.string()), Local.string());
    fs::remove(Local);
}

TEST(DataFiles, FallsBackToTheBuildDataFolder) {
    // The build copies data/ beside the programs; tests run outside it.
    const fs::path BuildData = fs::path(OMBRIX_BINARY_DIR) / "data";
    const fs::path Probe = BuildData / "ombrix-datafiles-probe.txt";
    fs::create_directories(BuildData);
    std::ofstream(Probe) << "x";
    // equivalent compares the files themselves, so the test holds however FindDataFile spells the
    // path it returns.
    EXPECT_TRUE(fs::equivalent(FindDataFile("ombrix-datafiles-probe.txt"), Probe));
    fs::remove(Probe);
}

TEST(DataFiles, UnknownNameComesBackUnchanged) {
    EXPECT_EQ(FindDataFile("no-such-file.tr"), "no-such-file.tr");
    EXPECT_EQ(FindDataFile("api-info/NoSuchFunction.api"), "api-info/NoSuchFunction.api");
}

TEST(DataFiles, AMissingRequiredFileNamesEveryFolderSearched) {
    const std::vector<std::string> Folders = DataFolders();
    ASSERT_GE(Folders.size(), 2u);
    EXPECT_EQ(Folders.front(), ".");
    EXPECT_NE(std::find_if(Folders.begin(), Folders.end(),
                           [](const std::string& Folder) {
                               return fs::path(Folder) == fs::path(OMBRIX_BINARY_DIR) / "data";
                           }),
              Folders.end());
    try {
        RequireDataFile("no-such-table.tr", "Befehlstabelle");
        FAIL() << "no exception";
    } catch (const EDataFileError& Error) {
        std::string Searched;
        for (const std::string& Folder : Folders)
            Searched += (Searched.empty() ? "" : ", ") + Folder;
        // The message quotes the name after the label passed in and lists the folders in
        // DataFolders order, joined by ", ".
        EXPECT_EQ(Error.what(), "Befehlstabelle 'no-such-table.tr' nicht gefunden (gesucht in: " + Searched + ").");
    }
    const fs::path Local = "ombrix-required-probe.tr";
    std::ofstream(Local) << "[]";
    EXPECT_EQ(RequireDataFile(Local.string(), "Befehlstabelle"), Local.string());
    fs::remove(Local);
}
