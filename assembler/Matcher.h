// Operand-combination matching: decides whether one form of the instruction
// table fits a statement's operands, and records what the encoder needs.
#pragma once

#include "assembler/InstructionTable.h"
#include "assembler/Operands.h"
#include "assembler/Statement.h"
#include "foundation/Trees.h"

#include <cstdint>
#include <string>
#include <vector>

// True when Symbols holds Name with a position; Distance is then that position
// minus From. False with Distance 0 for a data or import symbol (value "a"), and
// after reporting "Symbol unbekannt: " for a name Symbols does not hold.
bool SymbolDistance(const TStatementContext& Context, TSymbolRef Name, std::int64_t From,
                    std::int64_t& Distance);

// True when a form's compiled combination (its Keywords; none for "np") fits
// the operands. State.TemplateBytes must hold the size of the form's template.
bool MatchKeywords(const std::vector<TKeyword>& Keywords, TOperands Operands,
                   TStatementState& State, const TStatementContext& Context);
