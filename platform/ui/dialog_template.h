// Dialog templates as data beside each dialog class: the dialog's style, place and caption and
// its items, all in dialog units. Dialog units become pixels by the dialog face's base units
// (6 x 13): x = du * 6 / 4, y = du * 13 / 8.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/wintypes.h"
#include "platform/ui/windef.h"

// Dialog styles.
constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_MODALFRAME = 0x80;
constexpr DWORD DS_CONTROL = 0x400;
constexpr DWORD DS_CENTER = 0x800;

namespace ui {

// The dialog face's base units.
constexpr int kDialogBaseUnitX = 6;
constexpr int kDialogBaseUnitY = 13;
// Texts longer than these are cut when the template is laid out.
constexpr size_t kMaxCaptionLength = 255;
constexpr size_t kMaxItemTextLength = 4095;

struct DialogItemTemplate {
  std::string className;  // "BUTTON", "EDIT", "STATIC", "LISTBOX", "COMBOBOX", ... or registered
  std::string text;
  int id = 0;
  DWORD style = 0;  // WS_CHILD is implied
  DWORD exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units, relative to the client area
};

struct DialogTemplate {
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units; relative to the owner's client area
  std::string caption;
  std::vector<DialogItemTemplate> items;
};

// Dialog units to pixels (rounding down, as the original's MulDiv of positive numbers does).
constexpr int DialogUnitsToPixelsX(int du) { return du * kDialogBaseUnitX / 4; }
constexpr int DialogUnitsToPixelsY(int du) { return du * kDialogBaseUnitY / 8; }
// The rectangle of (left, top, right, bottom) in dialog units, in pixels.
RECT DialogRectToPixels(const RECT& du);
// MAKELONG(6, 13).
LONG GetDialogBaseUnits();
// Converts in place; FALSE for a window that is not a dialog.
BOOL MapDialogRect(HWND dialog, RECT* rect);

// A template checked and laid out in pixels, ready to create: the dialog's window rectangle
// (frame included) and client size, and each item's rectangle in client pixels.
struct DialogLayout {
  RECT window{};
  SIZE client{};
  struct Item {
    const DialogItemTemplate* item;
    RECT rect;
    std::string text;  // cut to kMaxItemTextLength
  };
  std::vector<Item> items;
  std::string caption;  // cut to kMaxCaptionLength
};

// Dialog-unit values are 16-bit on the original: anything outside this is refused.
constexpr int kMaxDialogUnits = 32767;

// Checks and lays out a template. A dialog of zero or negative size, an item of zero or negative
// size, a coordinate or size beyond kMaxDialogUnits and an item whose class is not registered are refused, with the reason in *error. Items
// reaching outside the client area are clipped to it (an item left with nothing is refused);
// over-long texts are cut.
bool LayOutDialog(const DialogTemplate& tpl, DialogLayout* out, std::string* error);

}  // namespace ui
