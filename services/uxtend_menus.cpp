// The user's menu entries in the menu tree: inserting an entry along its path (creating the
// pop-up menus it needs and the separators its mode asks for) and taking it out again.
#include <algorithm>
#include <string>
#include <vector>

#include "core/startup_trace.h"
#include "platform/ui/menu.h"
#include "services/uxtend_mgr.h"
#include "services/uxtend_neighbours.h"

namespace uxtend_menus {

std::string WithoutMnemonics(std::string text) {
  std::erase(text, '&');
  return text;
}

// The components of the rest of an entry's path (a trailing backslash gives an empty last one).
std::vector<std::string> PathComponents(const std::string& rest) {
  std::vector<std::string> parts(1);
  for (char c : rest) {
    if (c == '\\') parts.emplace_back();
    else parts.back() += c;
  }
  return parts;
}

bool IsSeparatorAt(HMENU menu, int position) {
  return position >= 0 && position < ui::GetMenuItemCount(menu) &&
         (ui::GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION) & MF_SEPARATOR) != 0 &&
         !ui::GetSubMenu(menu, position);
}

// The last item (by position) whose text without "&" is `name`, or -1.
int FindMenuItemByText(HMENU menu, const std::string& name) {
  cUxtendNeighbours& n = UxtendNeighbours();
  for (int i = ui::GetMenuItemCount(menu) - 1; i >= 0; --i)
    if (!IsSeparatorAt(menu, i) && WithoutMnemonics(n.ItemText(menu, i)) == name) return i;
  return -1;
}

// The separators a mode adds around the item at `position`: bit kSepBefore, bit kSepAfter.
uint32_t InsertSeparators(int position, HMENU menu, eUxtendSeparator mode) {
  const int count = ui::GetMenuItemCount(menu);
  if (position > count - 1) position = count - 1;
  if (position < 0) position = 0;
  uint32_t added = 0;
  if (mode == kSepAfter || mode == kSepBeforeAndAfter) {
    if (position == count - 1) {
      ui::AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
      added |= kSepAfter;
    } else if (!IsSeparatorAt(menu, position + 1)) {
      ui::InsertMenu(menu, static_cast<UINT>(position + 1), MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
      added |= kSepAfter;
    }
  }
  if (mode == kSepBefore || mode == kSepBeforeAndAfter) {
    if (position == 0 || !IsSeparatorAt(menu, position - 1)) {
      ui::InsertMenu(menu, static_cast<UINT>(position), MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
      added |= kSepBefore;
    }
  }
  return added;
}

// The menu that holds the item of path level `level` (0: the top menu itself), or null.
HMENU FindParentMenu(HMENU top, const std::vector<std::string>& parts, int32_t level) {
  HMENU menu = top;
  for (int32_t i = 0; i < level && menu; ++i) {
    const int at = FindMenuItemByText(menu, WithoutMnemonics(parts[static_cast<size_t>(i)]));
    menu = at < 0 ? HMENU() : ui::GetSubMenu(menu, at);
  }
  return menu;
}

// The level whose item carries the entry's separators: the last, or the last but one for an
// entry that only makes sub-menus.
int32_t ItemLevel(const sUxtendMenuEntry& entry) {
  return entry.submenuOnly ? entry.levels - 2 : entry.levels - 1;
}

}  // namespace uxtend_menus

namespace uxtend_menus {

// Takes out the pop-ups an entry that could not be inserted made on its way (the first holds
// the others).
void DropCreatedPopups(sUxtendMenuEntry& entry, HMENU top, const std::vector<std::string>& parts) {
  if (entry.popups.empty()) return;
  const sUxtendMenuEntry::sCreatedPopup& first = entry.popups.front();
  if (HMENU parent = FindParentMenu(top, parts, first.level)) {
    for (int i = ui::GetMenuItemCount(parent) - 1; i >= 0; --i)
      if (ui::GetSubMenu(parent, i) == first.menu) ui::DeleteMenu(parent, static_cast<UINT>(i), MF_BYPOSITION);
  }
  entry.popups.clear();
}

bool InsertAlongPath(sUxtendMenuEntry& entry, HMENU top, const std::vector<std::string>& parts) {
  HMENU menu = top;
  for (int32_t level = 0; level < entry.levels && level < static_cast<int32_t>(parts.size()); ++level) {
    const std::string& text = parts[static_cast<size_t>(level)];
    const std::string name = WithoutMnemonics(text);
    if (name.empty()) {
      if (entry.popups.empty()) return false;
      break;
    }
    const bool last = level == entry.levels - 1;
    const int found = FindMenuItemByText(menu, name);
    if (found >= 0) {
      if (last) return false;  // the item is there already
      menu = ui::GetSubMenu(menu, found);
      if (!menu) return false;
      continue;
    }
    if (level == 0) return false;  // the first level below the top menu must exist
    const int count = ui::GetMenuItemCount(menu);
    const bool atPosition = entry.position >= 0 && entry.position < count;
    const UINT where = atPosition ? static_cast<UINT>(entry.position) : static_cast<UINT>(count);
    HMENU popup{};
    if (!last) {
      if (static_cast<int32_t>(entry.popups.size()) >= kUxtendMaxPopups) return false;
      popup = ui::CreatePopupMenu();
      ui::InsertMenu(menu, where, MF_BYPOSITION | MF_POPUP | MF_STRING,
                     reinterpret_cast<UINT_PTR>(popup), text.c_str());
      entry.popups.push_back({popup, text, level});
    } else {
      ui::InsertMenu(menu, where, MF_BYPOSITION | MF_STRING, static_cast<UINT_PTR>(entry.command),
                     text.c_str());
    }
    if (level == ItemLevel(entry))
      entry.separatorsAdded = InsertSeparators(static_cast<int>(std::min<UINT>(where, count)), menu, entry.separator);
    if (popup) menu = popup;
  }
  return true;
}

}  // namespace uxtend_menus

bool InsertUxtendEntry(sUxtendMenuEntry& entry, HMENU top, const std::string& topName) {
  using namespace uxtend_menus;
  if (entry.inserted || entry.topMenu != topName || !top) return false;
  const std::vector<std::string> parts = PathComponents(entry.restOfPath);
  if (!InsertAlongPath(entry, top, parts)) {
    DropCreatedPopups(entry, top, parts);
    return false;
  }
  entry.inserted = true;
  return true;
}

bool RemoveUxtendEntry(sUxtendMenuEntry& entry, HMENU top, const std::string& topName) {
  using namespace uxtend_menus;
  if (!entry.inserted || entry.topMenu != topName || !top) return false;
  const std::vector<std::string> parts = PathComponents(entry.restOfPath);
  const int32_t itemLevel = ItemLevel(entry);
  if (HMENU holder = FindParentMenu(top, parts, itemLevel); holder && itemLevel >= 0) {
    const int at = FindMenuItemByText(holder, WithoutMnemonics(parts[static_cast<size_t>(itemLevel)]));
    if (at >= 0) {
      if ((entry.separatorsAdded & kSepAfter) && IsSeparatorAt(holder, at + 1))
        ui::DeleteMenu(holder, static_cast<UINT>(at + 1), MF_BYPOSITION);
      if ((entry.separatorsAdded & kSepBefore) && IsSeparatorAt(holder, at - 1))
        ui::DeleteMenu(holder, static_cast<UINT>(at - 1), MF_BYPOSITION);
    }
  }
  entry.separatorsAdded = 0;
  if (!entry.submenuOnly) ui::DeleteMenu(top, static_cast<UINT>(entry.command), MF_BYCOMMAND);
  for (auto it = entry.popups.rbegin(); it != entry.popups.rend(); ++it) {
    HMENU parent = FindParentMenu(top, parts, it->level);
    const int at = parent ? FindMenuItemByText(parent, WithoutMnemonics(it->text)) : -1;
    if (at >= 0 && ui::GetSubMenu(parent, at) == it->menu)
      ui::DeleteMenu(parent, static_cast<UINT>(at), MF_BYPOSITION);  // destroys the pop-up
  }
  entry.popups.clear();
  FreeUxtendCommand(entry.command);
  entry.command = kUxtendNoCommand;
  entry.inserted = false;
  return true;
}

int32_t cUxtendMgr::InsertAllInto(HMENU menu, const std::string& topName) {
  if (!isLoaded_) return 0;
  int32_t count = 0;
  for (sUxtendMenuEntry& e : entries_) {
    if (e.command < kUxtendFirstCommand || e.command >= kUxtendNoCommand) continue;
    count += InsertUxtendEntry(e, menu, topName) ? 1 : 0;
  }
  if (count > 0) UxtendNeighbours().TidySeparators(menu);
  return count;
}

int32_t cUxtendMgr::RemoveAllFrom(HMENU menu, const std::string& topName) {
  if (!isLoaded_) return 0;
  int32_t count = 0;
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    count += RemoveUxtendEntry(*it, menu, topName) ? 1 : 0;
  if (count > 0) UxtendNeighbours().TidySeparators(menu);
  return count;
}

namespace uxtend_menus {
constexpr const char* kMainMenuTree = "MAIN";
}  // namespace uxtend_menus

int32_t cUxtendMgr::InstallAll() {
  TraceStartupCall("cUxtendMgr::InstallAll");
  if (!isLoaded_) return 0;
  int32_t count = 0;
  if (HMENU main = UxtendNeighbours().MenuTree(uxtend_menus::kMainMenuTree))
    count = InsertAllInto(main, uxtend_menus::kMainMenuTree);
  installed_ += count;
  return count;
}

int32_t cUxtendMgr::UninstallAll() {
  if (!isLoaded_) return 0;
  int32_t count = 0;
  if (HMENU main = UxtendNeighbours().MenuTree(uxtend_menus::kMainMenuTree))
    count = RemoveAllFrom(main, uxtend_menus::kMainMenuTree);
  installed_ -= count;
  return count;
}
