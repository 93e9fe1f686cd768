// For the test suites: the inputs of earlier fuzz findings, kept as files
// regress-<driver>-<what>.bin in a subsystem's test data folder, are fed again
// to the driver that found them. A finding is fixed when none of them fails.
#pragma once

#include "fuzz/FuzzInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

using TFuzzDriver = void (*)(const std::uint8_t* Data, std::size_t Size);

inline std::vector<std::filesystem::path> RegressionFiles(const std::string& Folder) {
    std::vector<std::filesystem::path> Files;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder)) {
        const std::string Name = Entry.path().filename().string();
        if (Name.starts_with("regress-") && Name.ends_with(".bin"))
            Files.push_back(Entry.path());
    }
    std::sort(Files.begin(), Files.end());
    return Files;
}

inline void RunRegressionInputs(const std::string& Folder,
                                const std::map<std::string, TFuzzDriver>& Drivers) {
    const std::vector<std::filesystem::path> Files = RegressionFiles(Folder);
    ASSERT_FALSE(Files.empty()) << "no regress-*.bin in " << Folder;
    for (const std::filesystem::path& File : Files) {
        const std::string Name = File.filename().string();
        SCOPED_TRACE(Name);
        const auto Driver = std::find_if(Drivers.begin(), Drivers.end(), [&](const auto& Entry) {
            return Name.starts_with("regress-" + Entry.first + "-");
        });
        ASSERT_NE(Driver, Drivers.end()) << "no driver for " << Name;
        std::ifstream Stream(File, std::ios::binary);
        const std::string Bytes{std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>()};
        EXPECT_NO_THROW(Driver->second(reinterpret_cast<const std::uint8_t*>(Bytes.data()), Bytes.size()));
    }
}
