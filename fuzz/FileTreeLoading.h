// Fuzz driver for tree files: the bytes are written to a file and loaded as a
// TFileTree, then listed and walked. A file that is not a valid tree may only
// raise ENotAValidTreeString.
#pragma once

#include "foundation/Trees.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/TreeOperations.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

// A file of this process's own in the temporary folder, so that parallel runs do not meet.
inline std::string FuzzScratchPath(const std::string& Name) {
    const std::filesystem::path Folder =
        std::filesystem::temp_directory_path() / ("ombrix-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(Folder);
    return (Folder / Name).string();
}

inline void FuzzFileTreeLoading(const std::uint8_t* Data, std::size_t Size) {
    static const std::string FileName = FuzzScratchPath("input.tr");
    std::ofstream(FileName, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
    try {
        TFileTree Tree(FileName);
        FuzzTree::ExpectSoundTree(Tree);
        for (const std::string& Key : Tree.ChildKeys()) {
            Tree.GoTo(Key);
            FuzzTree::ExpectSoundTree(Tree);
        }
    } catch (const ENotAValidTreeString&) {
    }
}
