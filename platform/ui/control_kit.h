// Internal to platform/ui: what the standard controls share. Each control keeps its state in a
// per-class table keyed by its handle (made at WM_NCCREATE, dropped at WM_NCDESTROY); controls
// run on their own thread only.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>
#include <unordered_map>

#include "platform/ui/controls.h"
#include "platform/ui/gfx_font.h"
#include "platform/ui/window.h"
#include "platform/ui/winuser.h"

namespace ui::detail {

template <class T>
class ControlTable {
 public:
  T* Get(HWND h) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = map_.find(h.value);
    return it == map_.end() ? nullptr : it->second.get();
  }
  T* Make(HWND h) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto& slot = map_[h.value];
    slot = std::make_unique<T>();
    return slot.get();
  }
  void Drop(HWND h) {
    std::unique_ptr<T> gone;
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = map_.find(h.value);
    if (it == map_.end()) return;
    gone = std::move(it->second);
    map_.erase(it);
  }

 private:
  std::mutex mutex_;
  std::unordered_map<uint32_t, std::unique_ptr<T>> map_;
};

// The control's style bits and id.
inline DWORD Style(HWND h) { return static_cast<DWORD>(GetWindowLongPtr(h, GWL_STYLE)); }
inline int Id(HWND h) { return GetDlgCtrlID(h); }
RECT ClientRect(HWND h);

// A parent's children in creation (template) order: the first made lies lowest, so a later item
// draws over an earlier one (a group box before the controls it frames), and dialog navigation
// walks this order.
std::vector<HWND> ChildrenInOrder(HWND parent);

// The mnemonic of a text (the character after a single '&', lower-cased); 0 without one.
char MnemonicOf(std::string_view text);

// Tells the parent: WM_COMMAND with the control's id and the code.
void NotifyParent(HWND control, WORD code);

// The background brush for the control's colour message (WM_CTLCOLOR*): the parent's answer,
// else the system colour `fallback`. Text and background colours go into the device context.
gfx::Brush ControlBrush(HWND control, HDC dc, UINT ctlColorMsg, int fallback);

// The face the control draws with (WM_SETFONT sets it; the dialog face by default).
const gfx::Font& ControlFont(HWND control);
// WM_SETFONT / WM_GETFONT for every control.
bool HandleFontMessage(HWND control, UINT msg, WPARAM wParam, LRESULT* result);
void ForgetFont(HWND control);

// What every control's procedure handles alike: its face (WM_SETFONT, WM_GETFONT), its state
// in `table` (made at WM_NCCREATE, dropped at WM_NCDESTROY) and no background erase of its own
// (controls paint their whole client area). True when the message was one of these, with the
// answer in *result.
template <class T>
bool HandleCommonMessage(ControlTable<T>& table, HWND h, UINT msg, WPARAM wParam, LPARAM lParam,
                         LRESULT* result) {
  if (HandleFontMessage(h, msg, wParam, result)) return true;
  switch (msg) {
    case WM_NCCREATE:
      table.Make(h);
      *result = DefWindowProc(h, msg, wParam, lParam);
      return true;
    case WM_NCDESTROY:
      table.Drop(h);
      ForgetFont(h);
      *result = 0;
      return true;
    case WM_ERASEBKGND:
      *result = 1;
      return true;
    default:
      return false;
  }
}

// Runs `draw` on the control's paint context (BeginPaint to EndPaint) with its face selected.
void PaintControl(HWND control, const std::function<void(HDC, const RECT&)>& draw);

// Sends the parent WM_DRAWITEM with the record.
void SendDrawItem(HWND control, DRAWITEMSTRUCT& dis);
// Asks the parent for an owner-drawn item's height (WM_MEASUREITEM); `fallback` when it does not
// say.
UINT MeasureItem(HWND control, UINT ctlType, UINT itemId, ULONG_PTR data, UINT fallback);

// A dotted focus rectangle.
void DrawFocusRect(HDC dc, const RECT& r);

// The items of a list box or a combo box's list.
struct ListItem {
  std::string text;
  ULONG_PTR data = 0;
  UINT height = 0;  // owner-drawn variable lists
};
struct ListModel {
  std::vector<ListItem> items;
  int selected = -1;
  int top = 0;

  int Count() const { return static_cast<int>(items.size()); }
  bool Valid(intptr_t i) const { return i >= 0 && i < Count(); }
  // Adds at the end, or in case-insensitive order when sorted; the index.
  int Add(ListItem item, bool sorted);
  // Inserts at `index` (-1: the end); LB_ERR-style -1 for an index past the end.
  int Insert(intptr_t index, ListItem item);
  // The remaining count, or -1 for a bad index.
  int Remove(intptr_t index);
  // The first item at or after `after` + 1 (wrapping) whose text starts with (or equals) `text`,
  // ignoring ASCII case; -1 when none.
  int Find(intptr_t after, std::string_view text, bool exact) const;
};

// Draws the visible items of a list from `model.top` down in `area`: text on the window colour,
// the selection highlighted; owner-drawn lists send `owner`'s parent WM_DRAWITEM of `ctlType`
// instead. `heightOf` gives an item's height.
void DrawListItems(HWND owner, HDC dc, const ListModel& model, const RECT& area, UINT ctlType,
                   bool ownerDraw, bool focused, const std::function<int(int)>& heightOf);
// The item at client y (from the top item down), or -1.
int ListItemAt(const ListModel& model, int y, const std::function<int(int)>& heightOf);

// The dialog procedure (dialog.cpp) and the pop-up menus' (menu.cpp), registered with the
// controls.
WNDPROC DialogClassProcedure();
WNDPROC MenuPopupProcedure();
// DefWindowProc's press on a menu bar (menu.cpp).
void MenuBarClick(HWND hwnd, POINT screen);
// DefWindowProc's menu keys: Alt with the mnemonic `ch` of a bar item, or F10 (`ch` 0, the first
// item), open that item's pop-up. False when the window has no menu bar or no item answers.
bool MenuBarKey(HWND hwnd, char ch);

}  // namespace ui::detail
