// What `ombrixc build` and `ombrixc run` share: assembling a source and linking
// its executable beside it.
#pragma once

#include "cli/Commands.h"

#include <string>

// Assembles the file, prints its errors (and the trees with --trees) and,
// without errors, links the executable beside it. True when it was built.
bool BuildSourceFile(const TFileArguments& Arguments, std::string& ExeName);
