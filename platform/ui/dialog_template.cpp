/*
 * Turns a template in dialog units into pixel rectangles and refuses one that cannot be built.
 * LayOutDialog checks the dialog first, then its items in order, and stops at the first fault with
 * a reason. The layout grows in a local and is handed over only when everything has passed, so a
 * refusal leaves *out as it was. MapDialogRect applies the same conversion to a rectangle for an
 * existing dialog.
 */
#include "platform/ui/dialog_template.h"

#include <algorithm>

#include "platform/ui/controls.h"
#include "platform/ui/nonclient.h"
#include "platform/ui/window.h"
#include "platform/ui/winuser.h"

namespace ui {

// Edges are converted, not sizes, so items that share an edge in dialog units share it in pixels.
// An item from x 1 to 2 spans pixels 1 to 3, although a width of 1 alone would convert to 1.
RECT DialogRectToPixels(const RECT& du) {
  return RECT{DialogUnitsToPixelsX(du.left), DialogUnitsToPixelsY(du.top),
              DialogUnitsToPixelsX(du.right), DialogUnitsToPixelsY(du.bottom)};
}

LONG GetDialogBaseUnits() {
  return static_cast<LONG>(MAKELPARAM(kDialogBaseUnitX, kDialogBaseUnitY));
}

BOOL MapDialogRect(HWND dialog, RECT* rect) {
  if (!rect || GetClassNameString(dialog) != WC_DIALOG) return FALSE;
  *rect = DialogRectToPixels(*rect);
  return TRUE;
}

namespace {

std::string Cut(const std::string& text, size_t limit) {
  return text.size() > limit ? text.substr(0, limit) : text;
}

std::string Describe(const DialogItemTemplate& item, size_t index) {
  return "item " + std::to_string(index) + " (id " + std::to_string(item.id) + ", class \"" +
         Cut(item.className, 64) + "\")";
}

bool Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

// The bound also keeps later int arithmetic far from overflow: x + cx is at most 65534, and times
// 13 that is 851942.
bool InRange(int x, int y, int cx, int cy) {
  for (int v : {x, y, cx, cy})
    if (v < -kMaxDialogUnits || v > kMaxDialogUnits) return false;
  return true;
}

}  // namespace

bool LayOutDialog(const DialogTemplate& tpl, DialogLayout* out, std::string* error) {
  if (!InRange(tpl.x, tpl.y, tpl.cx, tpl.cy))
    return Fail(error, "the dialog's place or size lies beyond " +
                           std::to_string(kMaxDialogUnits) + " dialog units");
  if (tpl.cx <= 0 || tpl.cy <= 0)
    return Fail(error, "the dialog's size " + std::to_string(tpl.cx) + " x " +
                           std::to_string(tpl.cy) + " dialog units is not positive");
  // Must come before the GetClassInfo lookups below, which refuse any item whose class is not
  // registered yet.
  RegisterStandardControls();
  DialogLayout layout;
  layout.client = SIZE{DialogUnitsToPixelsX(tpl.cx), DialogUnitsToPixelsY(tpl.cy)};
  layout.caption = Cut(tpl.caption, kMaxCaptionLength);
  const RECT in = NonClientInsets(tpl.style, tpl.exStyle, false);
  const LONG width = layout.client.cx + in.left + in.right;
  const LONG height = layout.client.cy + in.top + in.bottom;
  POINT at{DialogUnitsToPixelsX(tpl.x), DialogUnitsToPixelsY(tpl.y)};
  // DS_CENTER discards the template's x and y and centres the whole window, frame included, on the
  // screen.
  if (tpl.style & DS_CENTER) at = POINT{(kScreenWidth - width) / 2, (kScreenHeight - height) / 2};
  layout.window = RECT{at.x, at.y, at.x + width, at.y + height};

  const RECT client{0, 0, layout.client.cx, layout.client.cy};
  for (size_t i = 0; i < tpl.items.size(); ++i) {
    const DialogItemTemplate& item = tpl.items[i];
    WNDCLASS wc{};
    if (item.className.empty() || !GetClassInfo(item.className.c_str(), &wc))
      return Fail(error, Describe(item, i) + ": no such control class");
    if (!InRange(item.x, item.y, item.cx, item.cy))
      return Fail(error, Describe(item, i) + ": its place or size lies beyond " +
                             std::to_string(kMaxDialogUnits) + " dialog units");
    if (item.cx <= 0 || item.cy <= 0)
      return Fail(error, Describe(item, i) + ": its size " + std::to_string(item.cx) + " x " +
                             std::to_string(item.cy) + " dialog units is not positive");
    const RECT px = DialogRectToPixels(RECT{item.x, item.y, item.x + item.cx, item.y + item.cy});
    const RECT clipped{std::max(px.left, client.left), std::max(px.top, client.top),
                       std::min(px.right, client.right), std::min(px.bottom, client.bottom)};
    if (clipped.right <= clipped.left || clipped.bottom <= clipped.top)
      return Fail(error, Describe(item, i) + ": lies outside the dialog");
    // Keeps a pointer into tpl.items, so the template must outlive the layout and its item list
    // must not change meanwhile.
    layout.items.push_back({&item, clipped, Cut(item.text, kMaxItemTextLength)});
  }
  if (out) *out = std::move(layout);
  return true;
}

}  // namespace ui
