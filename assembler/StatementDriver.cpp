#include "assembler/Assembler.h"

// Placeholder until the statement driver is built: no statement produces code.
void TAssembler::AssembleLine(bool, const std::string&, TTree&, TTree*) {}
