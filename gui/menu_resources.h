// The program's menu resources: the menu bar (111) and the context menus, as data. Each resource
// is an outline, one item a line, two blanks of indent a level deeper: "text id" a command,
// "text" with deeper lines below it a sub-menu, "-" a separator, "text id *" a checked command; a text's own leading blanks are written "~".
#pragma once
#include <cstdint>

#include "platform/ui/windef.h"

constexpr int32_t kMainMenuResource = 111;

// A new menu made from the resource (the bar for 111, else a menu whose first item is the
// context menu's titled sub-menu); null for an unknown resource. The caller destroys it.
HMENU LoadMenuResource(int32_t id);
// The outline of a resource, null when there is none.
const char* MenuResourceText(int32_t id);
