// What `ombrixc build` and `ombrixc run` share: assembling a source and linking
// its executable.
#pragma once

#include "cli/Commands.h"

#include <string>

// The options of both: --trees, -o DATEI.
extern const TOptionNames BuildOptions;

// Assembles the source, prints its errors (and the trees with --trees) and,
// without errors, links the executable beside it or into the file of -o.
// True when it was built.
bool BuildSourceFile(const TFileArguments& Arguments, std::string& ExeName);
