/*
 * Puts items into a tree view and reads back the text of the selected one, each by a message to
 * the control's window. The constructor sets only colours and highlighting. Without a window both
 * calls give an empty answer.
 */
#include "gui/scope_tree.h"

#include "platform/ui/message.h"

namespace scope_tree {
// The longest item text read back.
constexpr int kItemTextChars = 260;
}  // namespace scope_tree

CScopeTree::CScopeTree() {
  SetTextColor(kTextColour);
  SetBkColor(kBackColour, true);
  SetBrushColor(kBackColour);
  EnableHighlight(1);
}

HTREEITEM CScopeTree::InsertItem(const std::string& text, HTREEITEM parent, int32_t underParent) {
  const HWND tree = ToWnd();
  if (!tree) return nullptr;
  TVINSERTSTRUCT ins;
  ins.hParent = parent && underParent ? parent : TVI_ROOT;
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT;
  // The structure wants a writable pointer although the insertion only reads the text.
  ins.item.pszText = const_cast<char*>(text.c_str());
  return reinterpret_cast<HTREEITEM>(ui::SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&ins)));
}

std::string CScopeTree::GetSelectedText() const {
  const HWND tree = ToWnd();
  if (!tree) return {};
  const auto selected = reinterpret_cast<HTREEITEM>(ui::SendMessage(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (!selected) return {};
  char buffer[scope_tree::kItemTextChars] = {};
  TVITEM item;
  item.mask = TVIF_TEXT;
  item.hItem = selected;
  item.pszText = buffer;
  // The count includes the closing zero, so at most 259 characters come back.
  item.cchTextMax = sizeof buffer;
  return ui::SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item)) ? buffer : "";
}
