// Edits of a menu tree by cleaned text and by command. A cleaned text has its leading blanks and
// every "&" removed; texts are read with at most kMenuTextLimit characters and compared exactly.
// Deleting an item that is not there does nothing.
#pragma once
#include <string>

#include "platform/ui/windef.h"

constexpr int kMenuTextLimit = 79;

std::string CleanMenuText(const std::string& text);
// The cleaned text of the item at a position (read with at most kMenuTextLimit characters).
std::string CleanItemText(HMENU menu, int position);

void DeleteTopLevelItem(HMENU menu, const char* text);
void DeleteSubItem(HMENU menu, const char* textA, const char* textB, bool dropSeparator);
void DeleteCommandInSubmenu(HMENU menu, const char* textA, const char* textB, UINT command);
void DeleteCommandInSubSubmenu(HMENU menu, const char* textA, const char* textB,
                               const char* textC, UINT command);
// Depth-first: deletes a separator just before the command, then the command; true when found.
bool DeleteCommandWithSeparator(HMENU menu, UINT command);
// At every level: doubled separators, a leading and a trailing separator go. 1 when anything
// was deleted.
int RemoveExtraSeparators(HMENU menu);
// Plain DeleteMenu by command.
void DeleteCommand(HMENU menu, UINT command);
