/*
 * Finds menu items by cleaned text or by command id and deletes them in place. The edits that take
 * several texts walk down one sub-menu per text, and a text that matches nothing gives a null
 * handle that ends the walk without a deletion. Positions shift with each deletion, so the edits
 * work from higher positions to lower ones, stop after the first hit, or read the item count
 * again.
 */
#include "gui/menu_edit.h"

#include "gui/scope_menu.h"
#include "platform/ui/menu.h"

namespace {

// A sub-menu's state word carries its item count in its second byte, where 8 to 15 items (and
// so on) look like the separator bit: a sub-menu is never a separator.
bool IsSeparator(HMENU menu, int position) {
  if (ui::GetSubMenu(menu, position)) return false;
  const UINT state = ui::GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION);
  // The failure value is ruled out before the bit test, so a position that cannot be read does not
  // pass for a separator.
  return state != ui::kMenuFail && (state & MF_SEPARATOR) != 0;
}

// The first item at this level with the cleaned text, or -1.
int FindByText(HMENU menu, const char* text) {
  const int count = ui::GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i)
    if (CleanItemText(menu, i) == text) return i;
  return -1;
}

// Null goes in and comes out, so calls can be nested without a check between them. A match that is
// a plain command also gives null.
HMENU SubByText(HMENU menu, const char* text) {
  const int at = menu ? FindByText(menu, text) : -1;
  return at < 0 ? HMENU() : ui::GetSubMenu(menu, at);
}

// Deletes the item at a position and a separator just before it.
void DeleteWithSeparatorBefore(HMENU menu, int position) {
  ui::DeleteMenu(menu, static_cast<UINT>(position), MF_BYPOSITION);
  // Taking the item out first leaves the separator's position unchanged: with the item at 3, the
  // separator is still at 2.
  if (position > 0 && IsSeparator(menu, position - 1))
    ui::DeleteMenu(menu, static_cast<UINT>(position - 1), MF_BYPOSITION);
}

int PositionOfCommand(HMENU menu, UINT command) {
  const int count = ui::GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i)
    if (!ui::GetSubMenu(menu, i) && !IsSeparator(menu, i) && ui::GetMenuItemID(menu, i) == command)
      return i;
  return -1;
}

}  // namespace

std::string CleanMenuText(const std::string& text) {
  std::string out;
  // A text of blanks alone gives npos and so an empty result. Both signs of a doubled "&&" are
  // dropped too.
  size_t i = text.find_first_not_of(' ');
  for (; i != std::string::npos && i < text.size(); ++i)
    if (text[i] != '&') out += text[i];
  return out;
}

std::string CleanItemText(HMENU menu, int position) {
  char buffer[kMenuTextLimit + 1] = {};
  ui::GetMenuString(menu, static_cast<UINT>(position), buffer, sizeof(buffer), MF_BYPOSITION);
  if (buffer[0] == '\0')  // an owner-drawn item keeps its text in the menu object
    return CleanMenuText(CScopeMenu::OwnerDrawnText(menu, position).substr(0, kMenuTextLimit));
  return CleanMenuText(buffer);
}

void DeleteTopLevelItem(HMENU menu, const char* text) {
  const int at = FindByText(menu, text);
  if (at >= 0) ui::DeleteMenu(menu, static_cast<UINT>(at), MF_BYPOSITION);
}

void DeleteSubItem(HMENU menu, const char* textA, const char* textB, bool dropSeparator) {
  const HMENU sub = SubByText(menu, textA);
  const int at = sub ? FindByText(sub, textB) : -1;
  if (at < 0) return;
  if (dropSeparator) {
    DeleteWithSeparatorBefore(sub, at);
  } else {
    ui::DeleteMenu(sub, static_cast<UINT>(at), MF_BYPOSITION);
  }
}

void DeleteCommandInSubmenu(HMENU menu, const char* textA, const char* textB, UINT command) {
  const HMENU sub = SubByText(SubByText(menu, textA), textB);
  const int at = sub ? PositionOfCommand(sub, command) : -1;
  if (at >= 0) DeleteWithSeparatorBefore(sub, at);
}

void DeleteCommandInSubSubmenu(HMENU menu, const char* textA, const char* textB,
                               const char* textC, UINT command) {
  const HMENU sub = SubByText(SubByText(SubByText(menu, textA), textB), textC);
  const int at = sub ? PositionOfCommand(sub, command) : -1;
  if (at >= 0) DeleteWithSeparatorBefore(sub, at);
}

bool DeleteCommandWithSeparator(HMENU menu, UINT command) {
  const int count = ui::GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    if (const HMENU sub = ui::GetSubMenu(menu, i)) {
      if (DeleteCommandWithSeparator(sub, command)) return true;
    } else if (!IsSeparator(menu, i) && ui::GetMenuItemID(menu, i) == command) {
      DeleteWithSeparatorBefore(menu, i);
      return true;
    }
  }
  return false;
}

int RemoveExtraSeparators(HMENU menu) {
  int removed = 0;
  // Going backwards keeps the positions still to be visited valid. Of two neighbours the upper one
  // goes, so a run of three shrinks to one.
  for (int i = ui::GetMenuItemCount(menu) - 1; i >= 0; --i) {
    if (const HMENU sub = ui::GetSubMenu(menu, i)) {
      removed |= RemoveExtraSeparators(sub);
    } else if (IsSeparator(menu, i) && i + 1 < ui::GetMenuItemCount(menu) &&
               IsSeparator(menu, i + 1)) {
      ui::DeleteMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
      removed = 1;
    }
  }
  if (ui::GetMenuItemCount(menu) > 0 && IsSeparator(menu, 0)) {
    ui::DeleteMenu(menu, 0, MF_BYPOSITION);
    removed = 1;
  }
  // The count is read again because the leading separator may have just gone; a menu that held
  // only that one gives -1 here.
  const int last = ui::GetMenuItemCount(menu) - 1;
  if (last >= 0 && IsSeparator(menu, last)) {
    ui::DeleteMenu(menu, static_cast<UINT>(last), MF_BYPOSITION);
    removed = 1;
  }
  return removed;
}

void DeleteCommand(HMENU menu, UINT command) { ui::DeleteMenu(menu, command, MF_BYCOMMAND); }
