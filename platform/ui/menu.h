// Menus: menu bars and pop-up menus behind HMENU, with text, separator, check, grey and
// owner-drawn items (WM_MEASUREITEM and WM_DRAWITEM go to the window that owns the menu), sub-
// menus, and a right-justified item on the bar (the frame's clock). A window's menu bar is drawn
// by DrawMenuBar on the window's own thread and clicked open with the mouse; TrackPopupMenu runs
// a pop-up modally until an item is chosen (the command comes back, or goes to the owner as
// WM_COMMAND) or the menu is dismissed. Keys while a menu is open: arrows, Enter, Escape, and
// the item's mnemonic character ("&x"); a character no item has goes to the owner as
// WM_MENUCHAR.
#pragma once
#include <functional>
#include <string>

#include "platform/ui/windef.h"
#include "platform/ui/winuser.h"

constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_BITMAP = 0x0004;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_MENUBARBREAK = 0x0020;
constexpr UINT MF_MENUBREAK = 0x0040;
constexpr UINT MF_HILITE = 0x0080;
constexpr UINT MF_OWNERDRAW = 0x0100;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_DEFAULT = 0x1000;
constexpr UINT MF_RIGHTJUSTIFY = 0x4000;
constexpr UINT MFT_RIGHTJUSTIFY = MF_RIGHTJUSTIFY;

constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_VCENTERALIGN = 0x0010;
constexpr UINT TPM_BOTTOMALIGN = 0x0020;
constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

// WM_MENUCHAR answers (high word).
constexpr WORD MNC_IGNORE = 0;
constexpr WORD MNC_CLOSE = 1;
constexpr WORD MNC_EXECUTE = 2;
constexpr WORD MNC_SELECT = 3;
// WM_MENUCHAR's wParam high word.
constexpr WORD MF_POPUP_MENUCHAR = MF_POPUP;

namespace ui {

constexpr UINT kMenuFail = 0xFFFFFFFF;  // what look-ups answer for a missing item

HMENU CreateMenu();       // a menu bar
HMENU CreatePopupMenu();  // a pop-up menu
// Destroys the menu and its sub-menus. FALSE for an unknown handle.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);

// `idOrSub` is the command id, or the sub-menu (HMENU) with MF_POPUP; `item` is the text, or the
// item data of an owner-drawn item (MF_OWNERDRAW).
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrSub, const char* item);
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSub, const char* item);
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSub, const char* item);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);  // keeps a sub-menu alive
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);  // destroys a sub-menu
// The previous state (MF_CHECKED or MF_UNCHECKED), or kMenuFail.
UINT CheckMenuItem(HMENU menu, UINT item, UINT flags);
// The previous state (MF_ENABLED, MF_GRAYED, MF_DISABLED bits), or kMenuFail.
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);  // -1 for an unknown menu
UINT GetMenuItemID(HMENU menu, int position);  // kMenuFail for a sub-menu or none
HMENU GetSubMenu(HMENU menu, int position);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// The item's text (NUL-terminated, cut to the buffer); its length.
int GetMenuString(HMENU menu, UINT item, char* buffer, int size, UINT flags);
std::string GetMenuStringText(HMENU menu, UINT item, UINT flags);

// A top-level window's menu bar; SetMenu changes the client area (the bar's height).
HMENU GetMenu(HWND hwnd);
BOOL SetMenu(HWND hwnd, HMENU menu);
// Lays out and draws the window's menu bar (owner-drawn items through the window); call it on
// the window's thread after changing the bar.
BOOL DrawMenuBar(HWND hwnd);
// The bar item at a screen point, or -1.
int MenuBarItemFromPoint(HWND hwnd, POINT screen);
// A bar item's rectangle on the screen.
BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT position, RECT* rect);

// Shows the pop-up at (x, y) on the screen and tracks it on the calling thread until an item is
// chosen or the menu is dismissed (a click outside, Escape). With TPM_RETURNCMD the answer is
// the chosen command (0: none); otherwise the owner hears WM_COMMAND and the answer is TRUE when
// an item was chosen.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                    const RECT* ignored);
// Ends the calling thread's menu tracking (as Escape to the outermost menu does).
BOOL EndMenu();

// Tests: called on the tracking thread once each pop-up is shown, with its window; it may feed
// input (clicks, keys) that the tracking loop then handles. Null: none.
using MenuTrackingHook = std::function<void(HWND popupWindow)>;
void SetMenuTrackingHook(MenuTrackingHook hook);

}  // namespace ui
