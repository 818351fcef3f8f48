// The control symbols each decode standard puts into the 8b10b table, and its symbol-name file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The symbol-name file of a standard (any unknown standard is User Defined).
const char* SymbolNameFileOf(int32_t standard);
// Replaces the table's control symbols by the standard's, in the standard's order, and applies
// its symbol-name file (see c8b10bTable::LoadSymbolNames). Returns the number of control symbols.
int32_t InstallDecodeStandard(int32_t standard, std::vector<std::string>* problems = nullptr);
