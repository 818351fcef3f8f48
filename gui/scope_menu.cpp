/*
 * Draws menu items that need a picture, a colour or emphasis, and keeps the clock at the end of
 * the menu bar. Each such item has a record whose address is stored in the menu as item data and
 * comes back in MeasureItem and DrawItem. The setters find or create the record, change it and let
 * Apply switch the item between drawn and plain. MakeBarOwnerDrawn has to run before UpdateClock
 * can draw the clock from a record; until then the clock is a plain string. MeasureItem must
 * precede DrawItem, which places bar texts by the width measured there.
 */
#include "gui/scope_menu.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/date_text.h"
#include "core/instrument_info.h"
#include "core/time_stamp.h"
#include "gui/main_frame.h"
#include "gui/scope_bitmap.h"
#include "gui/scope_wnd.h"
#include "platform/ui/gfx_canvas.h"
#include "platform/ui/gfx_font.h"
#include "platform/ui/menu.h"
#include "platform/ui/paint.h"
#include "platform/ui/sys_colours.h"
#include "settings/palette.h"

namespace {

// An index into records_, -1 until MakeBarOwnerDrawn has met the last bar item. It is shared by
// the whole process, so its users check it against their own count_.
std::atomic<int32_t> g_clockRecord{-1};
// The living menu objects (GUI thread only).
std::vector<const CScopeMenu*> g_menus;

// Margins by the Windows version class: before Windows 2000 wider.
constexpr int32_t kNewWindowsClass = 5;
constexpr int32_t kOldLeftMargin = 3, kOldSpacing = 6;
constexpr int32_t kNewLeftMargin = 1, kNewSpacing = 4;
// Pop-up items are wider and taller than their content.
constexpr int32_t kPopupExtraWidth = 3;
constexpr int32_t kPopupExtraHeight = 4;
// The drawing bands inside an item.
constexpr int32_t kBarBand = 2;
constexpr int32_t kPopupBand = 4;
// The emphasised look's fill (a palette index).
constexpr int32_t kEmphasisFill = 39;
constexpr int32_t kBoldFont = 3;
constexpr int32_t kPlainFont = 2;
constexpr UINT kClockItem = 32572;
// Drawing without the keyboard cues: the mnemonics are not underlined.
constexpr UINT ODS_NOACCEL = 0x100;
// Texts are read with at most this many characters.
constexpr int kMenuTextChars = 80;
// Windows 98 and later own-draw the bar.
constexpr int32_t kOwnerDrawnBarClass = 2;

// The ampersand marks the mnemonic and takes no width of its own: "Save &As" is measured as "Save
// As".
std::string WithoutAmpersands(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '&') out += c;
  return out;
}

std::string ItemText(HMENU menu, UINT item, UINT flags) {
  // Zeroed first, so that a failed read gives an empty text.
  char buffer[kMenuTextChars] = {};
  ui::GetMenuString(menu, item, buffer, sizeof(buffer), flags);
  return buffer;
}

// ModifyMenu takes the item data of an owner-drawn item in its text parameter, hence the cast. The
// menu keeps the bare address, so a record must stay where it is while an item refers to it.
const char* AsItemData(const CScopeMenu::sItemRecord* record) {
  return reinterpret_cast<const char*>(record);
}

}  // namespace

int32_t ClockRecordIndex() { return g_clockRecord; }

CScopeMenu::CScopeMenu() {
  const bool newWindows = GetWindowsVersion() >= kNewWindowsClass;
  leftMargin_ = newWindows ? kNewLeftMargin : kOldLeftMargin;
  spacing_ = newWindows ? kNewSpacing : kOldSpacing;
  // OwnerDrawnText is static and finds the records of a menu through this list.
  g_menus.push_back(this);
}

CScopeMenu::~CScopeMenu() {
  std::erase(g_menus, this);
  // The handle may have died already with the window that carried the menu.
  if (menu_ && ui::IsMenu(menu_)) ui::DestroyMenu(menu_);
}

// The object takes the menu over: its destructor destroys it unless Detach hands it back first.
void CScopeMenu::Attach(HMENU menu) { menu_ = menu; }

HMENU CScopeMenu::Detach() {
  const HMENU menu = menu_;
  menu_ = HMENU();
  return menu;
}

// Gives the text of an item that the menu itself can no longer name, by searching the records of
// the living menu objects. A missing position, an item with a plain text and an item without a
// record all give an empty string.
std::string CScopeMenu::OwnerDrawnText(HMENU menu, int position) {
  // (The state word of a sub-menu item carries its item count, not its owner-drawn bit.)
  if (ui::GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION) == ui::kMenuFail)
    return std::string();
  if (!ui::GetMenuStringText(menu, static_cast<UINT>(position), MF_BYPOSITION).empty())
    return std::string();  // a plain item
  const bool popup = ui::GetSubMenu(menu, position) != HMENU();
  for (const CScopeMenu* m : g_menus) {
    // A bar item by its position in the object's own menu, a command by its id.
    int32_t key;
    if (menu == m->menu_) {
      // The menu is this object's bar, whose items are known by position because a sub-menu item
      // has no command id to go by.
      key = position;
    } else if (popup || (ui::GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION) &
                         MF_SEPARATOR)) {
      continue;
    } else {
      key = static_cast<int32_t>(ui::GetMenuItemID(menu, position));
      // Command ids are compared directly here; FindItem would also accept a bar position that
      // happens to equal the id.
      for (int32_t i = 0; i < m->count_; ++i)
        if (m->records_[i].commandId == key) return m->records_[i].text;
      continue;
    }
    const int32_t index = m->FindItem(key);
    if (index >= 0) return m->records_[index].text;
  }
  return std::string();
}

// The key may be a command id or a bar position, and the first record matching either wins, so a
// small command id can meet the record of a bar item.
int32_t CScopeMenu::FindItem(int32_t key) const {
  for (int32_t i = 0; i < count_; ++i)
    if (records_[i].commandId == key || records_[i].barPosition == key) return i;
  return -1;
}

// An index out of range, such as the clock's -1 before it is set, gives null, which DrawItem can
// compare with a record without a match.
const CScopeMenu::sItemRecord* CScopeMenu::Record(int32_t index) const {
  return index >= 0 && index < count_ ? &records_[index] : nullptr;
}

CScopeMenu::sItemRecord* CScopeMenu::NewRecord() {
  // Slots are handed out in order and not given back, even when an item becomes plain again; its
  // record is reused by the next change.
  if (count_ >= kMaxItemRecords) {
    std::fprintf(stderr, "Vantor: a menu holds at most %d drawn items; one more stays plain.\n",
                 kMaxItemRecords);
    return nullptr;
  }
  sItemRecord& record = records_[count_++];
  record = sItemRecord{};
  record.owner = this;
  return &record;
}

// The item of the record becomes owner-drawn when it has something to draw, else plain text.
int32_t CScopeMenu::Apply(sItemRecord& record, HMENU menu) {
  const UINT id = static_cast<UINT>(record.commandId);
  // A colour of 0 stands for no colour of its own, so black alone does not make an item
  // owner-drawn. Clearing the last of the three properties turns the item back into a string with
  // the record's text.
  if (record.bitmap || record.colour != 0 || record.emphasis != 0)
    return ui::ModifyMenu(menu, id, MF_BYCOMMAND | MF_OWNERDRAW, id, AsItemData(&record));
  return ui::ModifyMenu(menu, id, MF_BYCOMMAND | MF_STRING, id, record.text.c_str());
}

int32_t CScopeMenu::SetItemBitmap(int32_t key, uint32_t bitmapId, int32_t transparent,
                                  HMENU popup) {
  const HMENU menu = popup ? popup : menu_;
  std::unique_ptr<CScopeBitmap> bitmap;
  if (bitmapId != 0) {
    bitmap = std::make_unique<CScopeBitmap>();
    // The picture is loaded before any record is touched, so a failed load leaves the item as it
    // was.
    if (!bitmap->LoadResource(bitmapId)) return 0;
  }
  const int32_t index = FindItem(key);
  // Removing the picture of an item without a record is already done and counts as success.
  if (index < 0 && !bitmap) return 1;
  const UINT id = static_cast<UINT>(key);
  // Checked before NewRecord so that an unknown item does not use up a slot.
  if (index < 0 && ui::GetMenuState(menu, id, MF_BYCOMMAND) == ui::kMenuFail) return 0;
  sItemRecord* record = index >= 0 ? &records_[index] : NewRecord();
  if (!record) return 0;
  if (index < 0) {
    record->commandId = key;
    // The text has to be read now, because once Apply makes the item owner-drawn the menu holds
    // the record's address in its place.
    record->text = ItemText(menu, id, MF_BYCOMMAND);
  }
  // The size is taken before the move below, which leaves bitmap empty.
  const SIZE size = bitmap ? bitmap->GetSize() : SIZE{0, 0};
  record->bitmap = std::move(bitmap);
  record->bitmapWidth = size.cx;
  record->bitmapHeight = size.cy;
  record->transparent = transparent;
  return Apply(*record, menu);
}

int32_t CScopeMenu::SetItemStyle(int32_t key, COLORREF colour, const char* text,
                                 int32_t emphasis, HMENU popup) {
  const HMENU menu = popup ? popup : menu_;
  const UINT id = static_cast<UINT>(key);
  const int32_t index = FindItem(key);
  if (index >= 0) {
    sItemRecord& record = records_[index];
    // A null text keeps the present one, while colour and emphasis are always replaced.
    if (text) record.text = text;
    record.colour = colour;
    record.emphasis = emphasis;
    return Apply(record, menu);
  }
  // An item that needs no drawing gets no record; its text, if given, goes straight into the menu.
  if (colour == 0 && emphasis == 0) {
    if (!text) return 1;
    return ui::ModifyMenu(menu, id, MF_BYCOMMAND | MF_STRING, id, text);
  }
  if (ui::GetMenuState(menu, id, MF_BYCOMMAND) == ui::kMenuFail) return 0;
  sItemRecord* record = NewRecord();
  if (!record) return 0;
  record->commandId = key;
  record->text = text ? std::string(text) : ItemText(menu, id, MF_BYCOMMAND);
  record->colour = colour;
  record->emphasis = emphasis;
  return Apply(*record, menu);
}

int32_t CScopeMenu::SetItemText(int32_t key, const char* text, HMENU popup) {
  if (!text) return 1;
  const int32_t index = FindItem(key);
  // SetItemStyle overwrites colour and emphasis, so the present values are passed back to it to
  // survive a change of text.
  const COLORREF colour = index >= 0 ? records_[index].colour : 0;
  const int32_t emphasis = index >= 0 ? records_[index].emphasis : 0;
  return SetItemStyle(key, colour, text, emphasis, popup);
}

void CScopeMenu::MakeBarOwnerDrawn() {
  if (GetWindowsVersion() < kOwnerDrawnBarClass || !menu_) return;
  const int count = ui::GetMenuItemCount(menu_);
  for (int position = 0; position < count; ++position) {
    // A position that already has a record keeps it, so a second call takes no further slots for
    // it.
    const int32_t index = FindItem(position);
    sItemRecord* record = index >= 0 ? &records_[index] : NewRecord();
    if (!record) continue;
    if (index < 0) record->barPosition = position;
    const UINT pos = static_cast<UINT>(position);
    // The last item is the clock: in a bar of 8 items, position 7. Its text stays empty until
    // UpdateClock writes the time.
    if (position == count - 1) {
      record->text.clear();
      g_clockRecord = static_cast<int32_t>(record - records_.data());
    } else {
      record->text = ItemText(menu_, pos, MF_BYPOSITION);
    }
    const HMENU sub = ui::GetSubMenu(menu_, position);
    // With MF_POPUP, ModifyMenu expects the sub-menu's handle where a command has its id; passing
    // the id would cut the item off from its sub-menu.
    const UINT_PTR idOrSub =
        sub ? reinterpret_cast<UINT_PTR>(sub) : static_cast<UINT_PTR>(ui::GetMenuItemID(menu_, position));
    ui::ModifyMenu(menu_, pos, MF_BYPOSITION | MF_OWNERDRAW | (sub ? MF_POPUP : 0), idOrSub,
                   AsItemData(record));
  }
}

std::string CScopeMenu::ClockText(int32_t hours, int32_t minutes, int32_t language) {
  sTimeStamp stamp{};
  stamp.hours = static_cast<uint8_t>(hours);
  stamp.minutes = static_cast<uint8_t>(minutes);
  char buffer[32];
  FormatTime(stamp, buffer, sizeof(buffer), false, false, language != 0, false);
  return std::string(buffer).substr(0, kClockChars);
}

void CScopeMenu::UpdateClock() {
  if (!menu_) return;
  sTimeStamp now{};
  GetTimeStamp(now);
  const std::string text = ClockText(now.hours, now.minutes, GetHelpLanguage());
  const int32_t clock = g_clockRecord;
  // The record is used when the index lies within this object's records; otherwise the time goes
  // into the menu as a plain string.
  if (GetWindowsVersion() >= kOwnerDrawnBarClass && clock >= 0 && clock < count_) {
    records_[clock].text = text;
    ui::ModifyMenu(menu_, kClockItem, MF_BYCOMMAND | MF_OWNERDRAW | MF_RIGHTJUSTIFY, kClockItem,
                   AsItemData(&records_[clock]));
  } else {
    ui::ModifyMenu(menu_, kClockItem, MF_BYCOMMAND | MF_STRING | MF_RIGHTJUSTIFY, kClockItem,
                   text.c_str());
  }
  // Changing an item does not repaint a menu bar that is already on the screen.
  if (CMainFrame* frame = g_pMainFrame)
    if (frame->GetSafeHwnd()) ui::DrawMenuBar(frame->GetSafeHwnd());
}

// Adds up picture, gap and text for the width and takes the taller of the two for the height. With
// margin 1 and spacing 4, a pop-up item with a 16 by 16 picture and a text 40 wide and 13 high
// gets 16 + 40 + 4 + 1 + 3 = 64 by 16 + 4 = 20.
void CScopeMenu::MeasureItem(MEASUREITEMSTRUCT& request) {
  auto* record = reinterpret_cast<sItemRecord*>(request.itemData);
  if (!record) return;
  int32_t w = 0, h = 0;
  if (record->bitmap) {
    w = std::max(0, record->bitmapWidth);
    h = std::max(0, record->bitmapHeight);
  }
  if (!record->text.empty()) {
    // The screen's default font: the dialog face, which is also scope font 2 (the menu bar is
    // measured before any pane has taken the scope fonts).
    const gfx::Font& font = gfx::GetFont(gfx::FontId::kDialog);
    // Started afresh at each request, since the sum is kept in the record for DrawItem.
    record->textWidth = 0;
    for (char c : WithoutAmpersands(record->text))
      record->textWidth += font.Advance(static_cast<uint8_t>(c));
    record->textHeight = font.height;
    h = std::max(h, record->textHeight);
    w += record->textWidth;
    if (record->bitmap) w += record->owner ? record->owner->spacing_ : 0;
  }
  // Bar items ask for no margin of their own.
  if (record->barPosition < 0) {
    w += (record->owner ? record->owner->leftMargin_ : 0) + kPopupExtraWidth;
    h += kPopupExtraHeight;
  }
  request.itemWidth = static_cast<UINT>(w);
  request.itemHeight = static_cast<UINT>(h);
}

void CScopeMenu::DrawItem(const DRAWITEMSTRUCT& request) const {
  const auto* record = reinterpret_cast<const sItemRecord*>(request.itemData);
  if (!record || !request.hDC) return;
  gfx::Canvas& dc = *request.hDC;
  const bool selected = (request.itemState & ODS_SELECTED) != 0;
  const bool disabled = (request.itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
  const bool bar = record->barPosition >= 0;
  const RECT& r = request.rcItem;
  dc.FillSolidRect(r, ui::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
  int32_t x;
  RECT band = r;
  if (bar) {
    // Centred by the measured width: in an item from 100 to 160 with a text 40 wide and margin 1,
    // x is 1 + 100 + 10 = 111. The clock is set against the right edge instead, at 1 + 160 - 40 =
    // 121.
    x = leftMargin_ + r.left + (r.right - r.left - record->textWidth) / 2;
    if (record->commandId == static_cast<int32_t>(kClockItem) ||
        record == Record(g_clockRecord))
      x = leftMargin_ + r.right - record->textWidth;
    band.top += kBarBand;
    band.bottom -= kBarBand;
  } else {
    x = r.left + 2 * leftMargin_;
    band.top += kPopupBand;
    band.bottom -= kPopupBand;
  }
  // This fill covers the whole item, the selection's background included.
  if (record->emphasis) {
    const RgbColour c = g_ScopePalette.GetColor(kEmphasisFill);
    dc.FillSolidRect(r, RGB(RgbRed(c), RgbGreen(c), RgbBlue(c)));
  }
  if (record->bitmap) {
    // A picture taller than the band stays centred: in an item 20 high the band runs from 4 to 16,
    // and a picture 16 high starts at 4 + (12 - 16) / 2 = 2.
    const int32_t y = band.top + (band.bottom - band.top - record->bitmapHeight) / 2;
    if (record->transparent)
      record->bitmap->DrawTransparent(dc, x, y);
    else
      record->bitmap->Draw(dc, x, y);
    x += record->bitmapWidth + spacing_;
  }
  if (record->text.empty()) return;
  COLORREF colour;
  // Grey is for disabled pop-up items, selected or not; a disabled bar item keeps the normal
  // colours. Under the selection an item's own colour holds if it is emphasised too.
  if (disabled && !bar)
    colour = ui::GetSysColor(COLOR_GRAYTEXT);
  else if (!selected)
    colour = record->colour ? record->colour : ui::GetSysColor(COLOR_MENUTEXT);
  else
    colour = record->emphasis && record->colour ? record->colour
                                                 : ui::GetSysColor(COLOR_HIGHLIGHTTEXT);
  const gfx::Font* font = CScopeWnd::GetScopeFont(record->emphasis ? kBoldFont : kPlainFont);
  if (!font)  // no pane has taken the scope fonts yet: their faces
    font = &gfx::GetFont(record->emphasis ? gfx::FontId::kDialogBold : gfx::FontId::kDialog);
  // Font, colour and background mode are put back at the end, because the canvas belongs to the
  // caller.
  const gfx::Font& oldFont = dc.GetFont();
  dc.SelectFont(*font);
  const COLORREF oldColour = dc.SetTextColor(colour);
  const int oldMode = dc.SetBkMode(TRANSPARENT);
  std::string text = record->text;
  // DrawText would underline the letter after an ampersand, so the marks are taken out when the
  // cues are hidden.
  if (request.itemState & ODS_NOACCEL) text = WithoutAmpersands(text);
  RECT textRect{x, band.top, r.right, band.bottom};
  dc.DrawText(text, textRect, DT_NOCLIP | DT_SINGLELINE | DT_VCENTER);
  dc.SetBkMode(oldMode);
  dc.SetTextColor(oldColour);
  dc.SelectFont(oldFont);
}
