#include "foundation/DataFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TEST(DataFiles, CurrentDirectoryComesFirst) {
    const fs::path Local = "ombrix-datafiles-probe.tr";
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
    EXPECT_TRUE(fs::equivalent(FindDataFile("ombrix-datafiles-probe.txt"), Probe));
    fs::remove(Probe);
}

TEST(DataFiles, UnknownNameComesBackUnchanged) {
    EXPECT_EQ(FindDataFile("no-such-file.tr"), "no-such-file.tr");
    EXPECT_EQ(FindDataFile("api-info/NoSuchFunction.api"), "api-info/NoSuchFunction.api");
}
