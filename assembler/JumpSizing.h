// Jump sizing between the first two passes: which jumps can take their short
// form once every label of the program is known.
#pragma once

#include "assembler/Statement.h"
#include "foundation/Trees.h"

#include <map>
#include <string>

// From the statements of the first pass (line key -> layout) and the label
// positions it left in Symbols, the layout every statement should take in
// pass 2. All jumps start as the first pass sized them; a jump becomes short
// when its one-byte displacement reaches its label with the sizes decided so
// far, until none changes. Statements only shrink, so every distance only
// shrinks and a jump once short stays in reach.
std::map<std::string, TStatementLayout>
PlanJumpSizes(const std::map<std::string, TStatementLayout>& FirstPass, const TTree& Symbols);
