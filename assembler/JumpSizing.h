// Jump sizing between the first two passes: which jumps can take their short
// form once every label of the program is known.
#pragma once

#include "assembler/Statement.h"
#include "assembler/RunningSymbols.h"

#include <unordered_map>

// The layout of each statement of a pass, by its source line.
using TLineLayouts = std::unordered_map<int, TStatementLayout>;

// From the statements of the first pass and the label
// positions it left in Symbols, the layout every statement should take in
// pass 2. Every jump with a short form and a known label starts short; a jump
// whose one-byte displacement does not reach its label takes its first-pass
// size again, until none changes. The first pass counted every jump at its
// largest, so no statement of the plan is larger than in pass 1, and every
// short jump of the plan reaches with the plan's final sizes.
TLineLayouts PlanJumpSizes(const TLineLayouts& FirstPass, const TRunningSymbols& Symbols);
