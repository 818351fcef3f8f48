// What the user menu extension needs from the main window: its menu tree, the texts of owner-
// drawn items, the separator tidy step, the Run Options dialog and raising a program's windows.
// The defaults stand for an instrument without a main window: no menu tree, plain item texts,
// no tidying, every run confirmed, nothing raised.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/windef.h"

namespace plat {
class Process;
}

class cUxtendNeighbours {
 public:
  virtual ~cUxtendNeighbours() = default;
  // The menu tree with that name, or null.
  virtual HMENU MenuTree(const std::string& /*name*/) { return HMENU(); }
  // The text of the item at a position ("&" mnemonics may remain).
  virtual std::string ItemText(HMENU menu, int position);
  // Removes doubled, leading and trailing separators in the menu and all its sub-menus.
  virtual void TidySeparators(HMENU /*menu*/) {}
  // The Run Options dialog with that caption, modal; true when it ends with Start.
  virtual bool ConfirmRun(const std::string& /*caption*/) { return true; }
  // Restores and raises the windows of a program still running.
  virtual void RaiseProgramWindows(plat::Process& /*program*/) {}
};
cUxtendNeighbours& UxtendNeighbours();  // never null
void InstallUxtendNeighbours(std::unique_ptr<cUxtendNeighbours> impl);  // null: the defaults
