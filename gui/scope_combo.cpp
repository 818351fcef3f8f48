// The drop-down list of a multiple-choice record (declared in gui/scope_controls.h). Each line
// carries the value of the choice it shows, so filling, drawing and choosing agree on every
// record: the n-th line is the choice it shows.
#include <algorithm>
#include <string>

#include "core/string_helpers.h"
#include "gui/control_support.h"
#include "gui/dlg_interface.h"
#include "gui/scope_bitmap.h"
#include "gui/scope_controls.h"
#include "gui/scope_palette_dc.h"
#include "platform/ui/control_kit.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"

namespace {

// The line a record whose value is -1 shows when it has no named -1 entry, and its colours.
constexpr const char* kNoneText = "None";
constexpr int32_t kNoneTextColour = 54;
constexpr int32_t kNoneBackColour = 32;
// The colours of a line whose entry names none.
constexpr int32_t kLineTextColour = 0;
constexpr int32_t kLineBackColour = 19;
// A selected line without colours of its own: the system highlight, text in palette colour 19.
constexpr int32_t kSelectedTextColour = 19;
// Spacing of a line's picture and text.
constexpr int32_t kLineMargin = 3;
constexpr int32_t kPictureMargin = 2;
constexpr int32_t kLineExtraWidth = 6;
// Twice kPictureMargin: MeasureLine adds this height and DrawItem takes it off again as a margin
// above and below.
constexpr int32_t kPictureExtraHeight = 4;
// Item heights from this size on leave one line free below the list instead of two.
constexpr int32_t kTallItem = 32;
// The value of the "none" entry.
constexpr int32_t kNoneValue = -1;
// Room for a line's name.
constexpr size_t kScopeComboNameSize = 256;

// A window that was given no font answers WM_GETFONT with zero; the dialog font's height then
// stands in.
int32_t FontHeight(HWND combo) {
  const auto font = reinterpret_cast<HFONT>(ui::SendMessage(combo, WM_GETFONT, 0, 0));
  return font ? font->height : gfx::GetFont(gfx::FontId::kDialog).height;
}

// Gives 0 for no picture or one that fails to load, so it drops out of the maximum taken by
// UpdateFromRecord.
int32_t PictureHeight(uint16_t id) {
  if (!id) return 0;
  CScopeBitmap picture;
  return picture.LoadResource(id) ? picture.GetSize().cy : 0;
}

}  // namespace

CScopeComboBox::CScopeComboBox(int32_t firstWordOnly, int32_t capitalise)
    : firstWordOnly_(firstWordOnly), capitalise_(capitalise) {
  SetDefaultColours(kLineTextColour, kLineBackColour, kLineBackColour);
}

void CScopeComboBox::Subclass(HWND parent, int32_t id) {
  hook_.Release();
  // A list in entry order that takes no typing.
  if (HWND item = ui::GetDlgItem(parent, id)) {
    LONG_PTR style = ui::GetWindowLongPtr(item, GWL_STYLE);
    // CBS_DROPDOWNLIST is a combination of the bits of the other two combo types, so all of them
    // are cleared before it is set. Sorting goes too, since it would break the entry order of the
    // lines.
    style &= ~static_cast<LONG_PTR>(CBS_DROPDOWNLIST | CBS_SORT);
    ui::SetWindowLongPtr(item, GWL_STYLE, style | CBS_DROPDOWNLIST);
  }
  CScopeCtrl::Subclass(parent, id);
  if (hwnd_)
    hook_.Hook(hwnd_, [this](UINT m, WPARAM w, LPARAM l, LRESULT* r) { return OnMessage(m, w, l, r); });
}

// A null entry and a nameless -1 entry both read as kNoneText, while any other nameless entry
// gives an empty string, leaving its line to its picture.
std::string CScopeComboBox::LineName(const sOneOfNEntry* entry) const {
  const char* name = entry ? EntryName(*entry) : nullptr;
  if (!name) return entry && entry->value != kNoneValue ? "" : kNoneText;
  if (!capitalise_) return name;
  char text[kScopeComboNameSize] = "";
  CapitalizeWords(text, sizeof text, name, firstWordOnly_ != 0);
  return text;
}

void CScopeComboBox::UpdateFromRecord() {
  if (!hwnd_) return;
  // The list is closed and emptied before the record is looked at, so a control without a usable
  // record ends up empty and not stale.
  ui::SendMessage(hwnd_, CB_SHOWDROPDOWN, FALSE, 0);
  ui::SendMessage(hwnd_, CB_RESETCONTENT, 0, 0);
  const sOneOfNValue* v = RecordChoices(record_);
  if (!v) return;  // no record, or none of this kind: the list stays empty
  int32_t height = FontHeight(hwnd_);
  const bool fixed = (ui::GetWindowLongPtr(hwnd_, GWL_STYLE) & CBS_OWNERDRAWVARIABLE) == 0;
  auto add = [this](const std::string& name, int32_t value) {
    const LRESULT at = ui::SendMessage(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    // The value travels with the line as item data. It is attached only if the line was really
    // added; a negative index is returned for the caller to test.
    if (at >= 0) ui::SendMessage(hwnd_, CB_SETITEMDATA, static_cast<WPARAM>(at), value);
    return at;
  };
  // While the record holds -1, the list is a single selected line standing for that state, and the
  // other choices are not listed.
  if (*v->current == kNoneValue) {
    const int32_t at = FindOneOfNEntry(v->entries, kNoneValue, v->count);
    add(LineName(at >= 0 ? &v->entries[at] : nullptr), kNoneValue);
    ui::SendMessage(hwnd_, CB_SETCURSEL, 0, 0);
  } else {
    // Stays -1 when the record's value is not among the lines, and CB_SETCURSEL with -1 then
    // clears the selection.
    LRESULT selected = -1;
    int32_t lines = 0;
    for (int32_t i = 0; i < v->count; ++i) {
      const sOneOfNEntry& e = v->entries[i];
      if (e.value == kNoneValue || !ChoiceAllowed(*v, e.value)) continue;
      const LRESULT at = add(LineName(&e), e.value);
      if (at < 0) continue;
      if (e.value == *v->current) selected = at;
      // A fixed-height list grows only for its first line's picture.
      if (!fixed || lines == 0) height = std::max(height, PictureHeight(e.PictureId()));
      ++lines;
    }
    ui::SendMessage(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  }
  // Index -1 addresses the selection field, not a line of the list.
  ui::SendMessage(hwnd_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), height);
}

// Values come in line order; Choose relies on a value's position here being its line number.
std::vector<int32_t> CScopeComboBox::ListedValues() const {
  std::vector<int32_t> values;
  if (!hwnd_) return values;
  const LRESULT n = ui::SendMessage(hwnd_, CB_GETCOUNT, 0, 0);
  for (LRESULT k = 0; k < n; ++k)
    values.push_back(static_cast<int32_t>(ui::SendMessage(hwnd_, CB_GETITEMDATA, k, 0)));
  return values;
}

// Both an empty selection and the none line give -1, so a caller cannot tell them apart from the
// result.
int32_t CScopeComboBox::SelectedValue() const {
  if (!hwnd_) return -1;
  const LRESULT sel = ui::SendMessage(hwnd_, CB_GETCURSEL, 0, 0);
  return sel < 0 ? -1 : static_cast<int32_t>(ui::SendMessage(hwnd_, CB_GETITEMDATA, sel, 0));
}

// Looks the line's value up among the record's entries. Null comes back for a line out of range
// and for a none line whose record has no -1 entry. The pointer leads into the record's own
// entries.
const sOneOfNEntry* CScopeComboBox::EntryOfLine(int32_t line) const {
  const sOneOfNValue* v = RecordChoices(record_);
  if (!v || !hwnd_ || line < 0 || line >= ui::SendMessage(hwnd_, CB_GETCOUNT, 0, 0)) return nullptr;
  const auto value = static_cast<int32_t>(ui::SendMessage(hwnd_, CB_GETITEMDATA, line, 0));
  const int32_t at = FindOneOfNEntry(v->entries, value, v->count);
  return at >= 0 ? &v->entries[at] : nullptr;
}

bool CScopeComboBox::ChooseLine(int32_t line) {
  if (!hwnd_ || line < 0 || line >= ui::SendMessage(hwnd_, CB_GETCOUNT, 0, 0)) return false;
  ui::SendMessage(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(line), 0);
  // CB_SETCURSEL does not notify the parent, so the selection message is sent by hand and the
  // choice takes the same path as one made by the user.
  ui::SendMessage(dialog_, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id_), CBN_SELCHANGE),
                  HwndToLParam(hwnd_));
  return true;
}

bool CScopeComboBox::Choose(int32_t value) {
  const std::vector<int32_t> values = ListedValues();
  const auto it = std::find(values.begin(), values.end(), value);
  return it != values.end() && ChooseLine(static_cast<int32_t>(it - values.begin()));
}

void CScopeComboBox::OnCommand(CDlgInterface* dialog, int32_t, uint16_t code) {
  if (FollowDropDown(*this, code, &dropped_) || code != CBN_SELCHANGE) return;
  if (record_) {
    // The line is read before UpdateFromRecord rebuilds the list, which would lose the user's
    // selection.
    const LRESULT sel = ui::SendMessage(hwnd_, CB_GETCURSEL, 0, 0);
    const sOneOfNEntry* entry = EntryOfLine(static_cast<int32_t>(sel));
    // The none line describes a state and is no choice, so picking it writes nothing to the
    // record.
    if (entry && entry->value != kNoneValue) {
      cWaitCursor wait;
      UiSetControlValue(record_, entry->value);
    }
    UpdateFromRecord();  // what the record holds, whatever it took
  }
  // Told last, when the record and the rebuilt list already agree.
  if (dialog) dialog->OnComboChanged(this);
  CloseUndoDialog();
}

bool CScopeComboBox::OnKnob(uint32_t, int32_t delta, int32_t, int32_t) {
  // The closed list moves its selection a line per detent, as its own wheel handling would.
  if (!hwnd_ || dropped_) return false;
  // Partial turns add up: two deltas of 60 give no step and then one. Division rounds toward zero,
  // so -150 gives one step back and keeps -30.
  wheelRemainder_ += delta;
  const int32_t detents = wheelRemainder_ / WHEEL_DELTA;
  wheelRemainder_ -= detents * WHEEL_DELTA;
  if (detents == 0) return true;
  const auto count = static_cast<int32_t>(ui::SendMessage(hwnd_, CB_GETCOUNT, 0, 0));
  const auto sel = static_cast<int32_t>(ui::SendMessage(hwnd_, CB_GETCURSEL, 0, 0));
  if (count <= 0) return true;
  const int32_t next = std::clamp(sel - detents, 0, count - 1);
  if (next != sel) ChooseLine(next);
  return true;
}

bool CScopeComboBox::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (msg) {
    case OCM_DRAWITEM:
      if (lParam) DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      *result = TRUE;
      return true;
    case OCM_MEASUREITEM:
      if (auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)) {
        const SIZE size = MeasureLine(static_cast<int32_t>(item->itemID));
        item->itemWidth = static_cast<UINT>(size.cx);
        item->itemHeight = static_cast<UINT>(size.cy);
      }
      *result = TRUE;
      return true;
    case WM_MOUSEMOVE:
      TrackPointer();
      return false;
    case WM_MOUSEWHEEL: {
      // An open list keeps the window's own wheel handling.
      if (dropped_) return false;
      const int32_t delta = GET_WHEEL_DELTA_WPARAM(wParam);
      const int32_t x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
      // The view first: the wheel may belong to what lies under the pointer.
      if (!ForwardWheel(LOWORD(wParam), delta, x, y)) OnKnob(LOWORD(wParam), delta, x, y);
      *result = 0;
      return true;
    }
    default:
      return false;
  }
}

// Must match what DrawItem lays out. A name 40 wide beside a 16 by 16 picture gives 40 + 16 + 3 +
// 6 = 65 wide; in a font 13 high the height is 16 + 4 = 20.
SIZE CScopeComboBox::MeasureLine(int32_t line) const {
  if (!record_ || !hwnd_) return SIZE{0, 0};
  const sOneOfNEntry* entry = EntryOfLine(line);
  const std::string name = LineName(entry);
  const gfx::Font& font = gfx::GetFont(gfx::FontId::kDialog);
  int32_t textWidth = 0;
  for (char c : name) textWidth += font.Advance(static_cast<uint8_t>(c));
  CScopeBitmap picture;
  const bool hasPicture = entry && entry->PictureId() && picture.LoadResource(entry->PictureId());
  const SIZE pictureSize = hasPicture ? picture.GetSize() : SIZE{0, 0};
  SIZE size{textWidth + pictureSize.cx + (hasPicture && !name.empty() ? kLineMargin : 0) + kLineExtraWidth,
            name.empty() ? 0 : FontHeight(hwnd_)};
  if (pictureSize.cy > size.cy) size.cy = pictureSize.cy;
  if (hasPicture) size.cy += kPictureExtraHeight;
  return size;
}

void CScopeComboBox::DrawItem(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  if (!dc || !hwnd_) return;
  // Paired with RestoreDCPalette at the end, so no return may be added between the two.
  void* palette = SelectPaletteIntoDC(dc);
  dc->SetBkMode(TRANSPARENT);
  const RECT r = item.rcItem;
  const auto line = static_cast<int32_t>(item.itemID);
  const sOneOfNEntry* entry = EntryOfLine(line);
  // True when nothing is selected or the selection is a none line, and also for a line without an
  // entry that carries -1. It gives the none colours only where there is no entry to name others.
  const bool noneLine = SelectedValue() == kNoneValue || (!entry && line >= 0 &&
                        static_cast<int32_t>(ui::SendMessage(hwnd_, CB_GETITEMDATA, line, 0)) == kNoneValue);
  int32_t text = kLineTextColour, back = kLineBackColour;
  bool systemHighlight = false;
  if (!entry && noneLine) {
    text = kNoneTextColour;
    back = kNoneBackColour;
  } else if (entry) {
    // An entry with either colour keeps its look when selected, and the focus rectangle alone
    // marks it. Colour 0 counts as not given, so it falls back to the line default.
    const bool own = entry->TextColour() || entry->BackColour();
    if ((item.itemState & ODS_SELECTED) && !own) {
      systemHighlight = true;
      text = kSelectedTextColour;
    } else {
      if (entry->TextColour()) text = entry->TextColour();
      if (entry->BackColour()) back = entry->BackColour();
    }
  }
  dc->FillSolidRect(r, systemHighlight ? ui::GetSysColor(COLOR_HIGHLIGHT) : PaletteColorRef(back));
  dc->SetTextColor(PaletteColorRef(text));
  int32_t x = r.left + kLineMargin;
  CScopeBitmap picture;
  if (entry && entry->PictureId() && picture.LoadResource(entry->PictureId())) {
    const SIZE size = picture.GetSize();
    const int32_t top = r.top + kPictureMargin, bottom = r.bottom - kPictureMargin;
    picture.Draw(*dc, x, top + (bottom - top - size.cy) / 2);
    x += size.cx + kLineMargin;
  }
  // A drawing request without a line, itemID -1, writes text only in the none case.
  if (line >= 0 || noneLine) {
    const std::string name = LineName(entry);
    const int32_t height = FontHeight(hwnd_);
    dc->TextOut(x, r.top + (r.bottom - r.top - height) / 2, name);
  }
  if (item.itemState & ODS_SELECTED) ui::detail::DrawFocusRect(dc, r);
  RestoreDCPalette(dc, palette);
}

// Works out where an open list lies from the laid-out rectangle, which covers the control and its
// list together. It changes nothing in the window.
sComboDropDown DescribeDropDown(HWND combo, const RECT& laidOut) {
  sComboDropDown d;
  if (!combo) return d;
  d.dropped = ui::SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0) ? 1 : 0;
  d.list = laidOut;
  d.itemHeight = static_cast<int32_t>(ui::SendMessage(combo, CB_GETITEMHEIGHT, 0, 0));
  d.topIndex = 0;
  d.itemCount = static_cast<int32_t>(ui::SendMessage(combo, CB_GETCOUNT, 0, 0));
  // Ends here before the divisions below when there is no usable line height; the list is then
  // still the rectangle as laid out.
  if (d.itemHeight <= 0) return d;
  // The selection field: one line within its border.
  const int32_t ownHeight = d.itemHeight + 2 * kPictureMargin;
  const int32_t reserved = d.itemHeight * (d.itemHeight >= kTallItem ? 1 : 2);
  int32_t available = (d.list.bottom - d.list.top - reserved) / d.itemHeight * d.itemHeight;
  available = std::clamp(available, 0, d.itemCount * d.itemHeight);
  // The list starts below the selection field, so the top moves before the bottom is derived from
  // it.
  d.list.top += ownHeight;
  d.list.bottom = d.list.top + available;
  d.moreItems = available < d.itemCount * d.itemHeight ? 1 : 0;
  return d;
}

sComboDropDown CScopeComboBox::GetDropDown() const {
  // The control with its list, as the dialog lays it out.
  return DescribeDropDown(hwnd_, GetRect());
}
