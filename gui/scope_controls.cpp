/*
 * Keeps captions, group boxes, check boxes and radio groups in step with the setting records
 * behind them. A click comes in through OnCommand, the choice goes to the record through
 * UiSelectNthChoice, and UpdateFromRecord then sets marks, colours, captions and pictures from
 * what the record now holds. For this the Subclass methods turn self-toggling buttons into plain
 * ones, so a mark changes only when code here sends it. A radio group is one leader, button 0,
 * that holds the record and owns the other buttons as members, which reach the record through the
 * leader. Subclass has to run first, since without a window the updates return early.
 */
#include "gui/scope_controls.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/string_helpers.h"
#include "gui/control_support.h"
#include "gui/dlg_interface.h"
#include "gui/look_brush.h"
#include "gui/scope_palette_dc.h"
#include "gui/scope_wnd.h"
#include "platform/ui/control_kit.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"

namespace {

// Room for a caption's or an entry's text.
constexpr size_t kTitleTextSize = 512;

// The index of the record's current entry, -1 when it is not listed.
int32_t CurrentIndex(const sControl* record) {
  const sOneOfNValue* v = RecordChoices(record);
  if (!v || !v->current) return -1;
  return FindOneOfNEntry(v->entries, *v->current, v->count);
}

DWORD ButtonType(HWND h) {
  return static_cast<DWORD>(ui::GetWindowLongPtr(h, GWL_STYLE)) & BS_TYPEMASK;
}

// Accepts the self-checking type as well as the plain one: on a first attach the group's later
// buttons may still be self-checking, while on a re-attach AttachButton has already converted
// them.
bool IsRadioButton(HWND h) {
  if (ui::GetClassNameString(h) != WC_BUTTON) return false;
  const DWORD type = ButtonType(h);
  return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

}  // namespace

// ---- caption

CScopeTitle::CScopeTitle(int32_t follows) : follows_(follows != 0) { EnableHighlight(1); }

// Once follows_ is cleared here it stays cleared, so a later attach to an id inside the range does
// not bring the record's text back.
void CScopeTitle::Subclass(HWND parent, int32_t id) {
  // Bound outside the range, the caption keeps its own text.
  if (follows_ && !IsBoundItemId(id)) follows_ = false;
  CScopeHookedCtrl::Subclass(parent, id);
}

// Shows the current choice's name, or the text setting's contents. A record of another kind, or a
// choice without a name, leaves the local text empty and so clears the caption.
void CScopeTitle::UpdateFromRecord() {
  if (!hwnd_ || !record_ || !follows_) return;
  char text[kTitleTextSize] = "";
  if (IsOneOfN(record_)) {
    char name[kTitleTextSize] = "";
    if (GetOneOfNText(record_, name, sizeof name, 0)) CapitalizeWords(text, sizeof text, name, true);
  } else if (IsText(record_) && GetTextBuffer(record_)) {
    const int32_t size = record_->value->text.maxLength;
    // The length is bounded by the setting's own size, because its buffer may be full with no
    // terminating zero. With a maxLength of 8, at most 8 characters are read; a size of 0 or less
    // falls back to the local buffer's 512, and the copy then cuts the text to 511.
    const size_t length = strnlen(GetTextBuffer(record_), size > 0 ? static_cast<size_t>(size) : sizeof text);
    std::snprintf(text, sizeof text, "%.*s", static_cast<int>(length), GetTextBuffer(record_));
  }
  SetText(text);
}

// Only the width follows the text; the present height is passed back unchanged.
void CScopeTitle::FitToText() {
  if (!hwnd_) return;
  const RECT r = GetRect();
  Resize(CScopeWnd::GetTextWidth(GetText(), kFitFont) + kFitMargin, r.bottom - r.top);
  Redraw();
}

// ---- group box

CScopeGroupTitle::CScopeGroupTitle() { EnableHighlight(1); }
CScopeGroupTitle::~CScopeGroupTitle() = default;

void CScopeGroupTitle::Subclass(HWND parent, int32_t id) {
  // Forgetting the picture makes the next SetImage treat the window as new, so that it clears the
  // title and sets the bitmap style again even for the same id.
  imageId_ = 0;
  CScopeHookedCtrl::Subclass(parent, id);
}

// Returns true at once when the picture is already the current one, and false only when a resource
// fails to load. A failed load resets imageId_ to 0, so asking for the same id again makes a new
// attempt instead of taking the early return.
bool CScopeGroupTitle::SetImage(uint32_t imageId) {
  if (imageId == imageId_) return true;
  // Title and background give way only on the step from no picture to a picture; going from one
  // picture to another finds this already done.
  if (imageId_ == 0 && hwnd_) {
    SetText("");
    SetBkColor(-1, true);
    ui::SetWindowLongPtr(hwnd_, GWL_STYLE, ui::GetWindowLongPtr(hwnd_, GWL_STYLE) | BS_BITMAP);
  }
  imageId_ = imageId;
  bool loaded = true;
  if (imageId != 0) {
    if (!image_) image_ = std::make_unique<CScopeBitmap>();
    loaded = image_->LoadResource(imageId);
    if (!loaded) imageId_ = 0;  // the title stays without a picture
  } else {
    if (hwnd_)
      ui::SetWindowLongPtr(hwnd_, GWL_STYLE,
                           ui::GetWindowLongPtr(hwnd_, GWL_STYLE) & ~static_cast<LONG_PTR>(BS_BITMAP));
    image_.reset();
  }
  if (hwnd_) ui::InvalidateRect(hwnd_, nullptr, TRUE);
  return loaded;
}

void CScopeGroupTitle::Redraw() {
  if (image_ && imageId_) image_->LoadResource(imageId_);
  CScopeCtrl::Redraw();
}

// Fills the strip taken by the picture of the previous erase, using the highlight's pattern, its
// solid colour or the control's own brush colour. For a picture 20 wide and 15 high, half is (15 +
// 1) / 2 = 8, so the strip runs from -8 to 8 and is 20 wide from kImageLeft.
void CScopeGroupTitle::EraseBackground(HDC dc) {
  if (!dc) return;
  if (shown_.cx != 0 || shown_.cy != 0) {
    const LONG half = (shown_.cy + 1) / 2;
    const RECT strip{kImageLeft, -half, shown_.cx + kImageLeft, half};
    if (HighlightState() == kHighlightPattern) {
      gfx::Brush brush;
      if (ui::ResolveBrush(GetHighlightBrush(), &brush)) dc->FillRect(strip, brush);
    } else {
      const int32_t colour = HighlightState() == kHighlightSolid ? kHighlightColour : GetBrushColor();
      dc->FillSolidRect(strip, PaletteColorRef(colour));
    }
  }
  // Recorded after the fill: the next erase must cover the picture shown until then, even if a
  // smaller one or none has replaced it. With no picture the size is zero and the next erase skips
  // the strip.
  shown_ = image_ && image_->IsLoaded() ? image_->GetSize() : SIZE{};
}

bool CScopeGroupTitle::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (msg) {
    case WM_ERASEBKGND:
      *result = hook_.Default(msg, wParam, lParam);
      // Comes after the default erase, which would otherwise paint over the strip.
      EraseBackground(reinterpret_cast<HDC>(wParam));
      return true;
    case WM_PAINT: {
      // The frame as the window draws it, then the picture on its top line.
      *result = hook_.Default(msg, wParam, lParam);
      if (image_ && image_->IsLoaded() && hwnd_) {
        // The default handling has already validated the window, so the picture is drawn through a
        // separate client DC and lands on top of the finished frame.
        HDC dc = ui::GetDC(hwnd_);
        if (dc) {
          image_->Draw(*dc, kImageLeft, 0);
          ui::ReleaseDC(hwnd_, dc);
        }
      }
      return true;
    }
    default:
      return CScopeHookedCtrl::OnMessage(msg, wParam, lParam, result);
  }
}

// ---- check box

CScopeCheck::CScopeCheck() { EnableHighlight(1); }
CScopeCheck::~CScopeCheck() = default;

bool CScopeCheck::IsChecked() const {
  return hwnd_ && ui::SendMessage(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void CScopeCheck::Subclass(HWND parent, int32_t id) {
  // The program sets the check: the box never flips by itself.
  if (HWND item = ui::GetDlgItem(parent, id)) {
    const LONG_PTR style = ui::GetWindowLongPtr(item, GWL_STYLE);
    // The button type is a number in the low bits, not a set of flags, so the old type is masked
    // out first. Setting BS_CHECKBOX (2) on top of BS_AUTOCHECKBOX (3) without that would leave 3,
    // and the box would still flip by itself.
    ui::SetWindowLongPtr(item, GWL_STYLE, (style & ~static_cast<LONG_PTR>(BS_TYPEMASK)) | BS_CHECKBOX);
  }
  imageId_ = 0;
  CScopeCtrl::Subclass(parent, id);
}

// Has no shortcut for an unchanged id, because Redraw calls it with the current id to load the
// picture again. The id is stored before the window is checked, so one given too early returns
// false but is applied by a later Redraw; an id that failed to load is likewise tried again there.
bool CScopeCheck::SetImage(uint32_t imageId) {
  imageId_ = imageId;
  if (!hwnd_) return imageId == 0;
  const LONG_PTR style = ui::GetWindowLongPtr(hwnd_, GWL_STYLE);
  if (imageId == 0) {
    ui::SetWindowLongPtr(hwnd_, GWL_STYLE, style & ~static_cast<LONG_PTR>(kButtonPictureStyle));
    image_.reset();
    return true;
  }
  SetText("");
  ui::SetWindowLongPtr(hwnd_, GWL_STYLE, style | kButtonPictureStyle);
  if (!image_) image_ = std::make_unique<CScopeBitmap>();
  const bool loaded = image_->LoadResource(imageId);
  ui::InvalidateRect(hwnd_, nullptr, TRUE);
  return loaded;
}

// Returns the former flag. The box itself changes only at the next UpdateFromRecord, which then
// disables it while the current value is even (0, 2, 4).
int32_t CScopeCheck::SetGreyOnEven(int32_t flag) {
  const int32_t previous = greyOnEven_;
  greyOnEven_ = flag;
  return previous;
}

void CScopeCheck::Redraw() {
  if (imageId_) SetImage(imageId_);
  CScopeCtrl::Redraw();
}

// Reduces the record to two states. `use` is the entry that gives colours and picture, and it
// depends on which entries are allowed, not on the current value, so the box's look stays the same
// when the check changes.
void CScopeCheck::UpdateFromRecord() {
  const sOneOfNValue* v = RecordChoices(record_);
  if (!hwnd_ || !v) return;
  const int32_t current = *v->current;
  const bool greyed = greyOnEven_ && current % 2 == 0;
  const sOneOfNEntry* use = nullptr;
  bool enabled = false, checked = false;
  if (v->allowed) {
    // The allowed entries, in entry order.
    const sOneOfNEntry* allowed[2] = {};
    int32_t count = 0;
    // Stops at the second allowed entry, as later ones play no part. With values 0, 1, 2 and only
    // 0 and 2 allowed, the box stands for 2 and is checked while the current value is 2. With all
    // three allowed it stands for 1, so a current value of 2 shows unchecked.
    for (int32_t i = 0; i < v->count && count < 2; ++i)
      if (ChoiceAllowed(*v, v->entries[i].value)) allowed[count++] = &v->entries[i];
    if (count < 2) {
      // With a single allowed entry there is nothing to choose, so the box stays disabled and is
      // checked only if the current value is not that entry. With none allowed, `use` is null and
      // the box is left as it was.
      use = allowed[0];
      checked = use && current != use->value;
    } else {
      use = allowed[1];
      checked = current == use->value;
      enabled = !greyed;
    }
  } else if (v->count < 2) {
    use = &v->entries[0];
    checked = current != use->value;
  } else {
    use = &v->entries[1];
    enabled = !greyed;
    // Without an allowed set, every value other than the first entry's counts as checked: with
    // values 0, 1, 2 a current value of 2 shows checked, although `use` is the entry for 1.
    checked = current != v->entries[0].value;
  }
  if (!use) return;  // no entry with the needed value
  ui::SendMessage(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  // A greyed or hidden show state keeps the box disabled whatever the record allows.
  const int32_t shown = ShowState();
  const bool live = shown != kShowHidden && shown != kShowGreyed && shown != 2;
  ui::EnableWindow(hwnd_, enabled && live ? TRUE : FALSE);
  // A colour of 0 in the entry means it has none, and -1 is passed instead. A picture id of 0
  // leaves the present picture in place.
  SetTextColor(use->TextColour() ? use->TextColour() : -1);
  SetBkColor(use->BackColour() ? use->BackColour() : -1, true);
  if (use->PictureId()) SetImage(use->PictureId());
}

void CScopeCheck::OnCommand(CDlgInterface* dialog, int32_t, uint16_t code) {
  if (code != BN_CLICKED) return;
  if (record_) {
    cWaitCursor wait;
    // The box has not flipped by the time the click arrives, so IsChecked still gives the old
    // state and the opposite choice is selected: 0 from checked, 1 from unchecked.
    UiSelectNthChoice(record_, IsChecked() ? 0 : 1);
    UpdateFromRecord();  // what the record holds, whatever the click did to the box
  } else {
    // With no record to read back, the box is flipped by hand, before the dialog is told, so that
    // the dialog finds the new state in it.
    if (hwnd_) ui::SendMessage(hwnd_, BM_SETCHECK, IsChecked() ? BST_UNCHECKED : BST_CHECKED, 0);
    if (dialog) dialog->OnControlChanged(this);
  }
  if (dialog) dialog->OnCheckClicked(this);
  CloseUndoDialog();
}

// ---- radio group

CScopeRadio::CScopeRadio(int32_t captions) : captions_(captions) { EnableHighlight(1); }
CScopeRadio::~CScopeRadio() = default;

// Maps a group position to its object: 0 or less is this button, 1 is members_[0], and a position
// past the last member gives null. Callers that take a position from outside clamp it or check the
// result.
CScopeRadio* CScopeRadio::Button(int32_t j) const {
  if (j <= 0) return const_cast<CScopeRadio*>(this);
  return j <= GetMemberCount() ? GetMember(j - 1) : nullptr;
}

std::vector<HWND> CScopeRadio::Windows() const {
  std::vector<HWND> windows;
  if (hwnd_) windows.push_back(hwnd_);
  for (const auto& m : members_)
    if (m->hwnd_) windows.push_back(m->hwnd_);
  return windows;
}

// Binds one button of the group, leader or member. The old hook is released before hwnd_ changes,
// and HookWindow comes last because it needs the new window. Clearing bitmapId_ lets the same
// picture id be applied to the new window, which SetButtonBitmap would otherwise skip as
// unchanged.
void CScopeRadio::AttachButton(HWND parent, int32_t id) {
  hook_.Release();
  // The program alone decides the check marks.
  if (HWND item = ui::GetDlgItem(parent, id)) {
    const LONG_PTR style = ui::GetWindowLongPtr(item, GWL_STYLE);
    if ((static_cast<DWORD>(style) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
      ui::SetWindowLongPtr(item, GWL_STYLE, (style & ~static_cast<LONG_PTR>(BS_TYPEMASK)) | BS_RADIOBUTTON);
  }
  bitmapId_ = 0;
  dialog_ = parent;
  id_ = id;
  hwnd_ = ui::GetDlgItem(parent, id);
  HookWindow();
}

// Finds the group by walking the parent's children after the first button until one is not a radio
// button or carries WS_GROUP, which starts the next group. Only the leader looks up a record. If
// the first button has no window, the members are left untouched.
void CScopeRadio::Subclass(HWND parent, int32_t id) {
  AttachButton(parent, id);
  index_ = 0;
  leader_ = this;
  record_ = nullptr;
  if (!hwnd_) return;
  // The buttons made after the first, in template order, up to the next group.
  std::vector<HWND> group;
  const std::vector<HWND> items = ui::detail::ChildrenInOrder(parent);
  auto it = std::find(items.begin(), items.end(), hwnd_);
  for (++it; it < items.end() && IsRadioButton(*it); ++it) {
    if (ui::GetWindowLongPtr(*it, GWL_STYLE) & WS_GROUP) break;
    group.push_back(*it);
  }
  // A re-attach keeps the members made at the first.
  while (members_.size() < group.size()) members_.push_back(std::make_unique<CScopeRadio>(captions_));
  members_.resize(group.size());
  for (size_t k = 0; k < group.size(); ++k) {
    CScopeRadio& m = *members_[k];
    // The leader is position 0, so the first member gets 1. This is the number Click selects by
    // and ApplyEntry passes back to the leader.
    m.index_ = static_cast<int32_t>(k) + 1;
    m.leader_ = this;
    m.captions_ = captions_;
    m.AttachButton(parent, ui::GetDlgCtrlID(group[k]));
  }
  record_ = FindControlForItem(id);
  const sOneOfNValue* v = RecordChoices(record_);
  // Takes the present count as the starting point, so the first update does not see a change in
  // the number of allowed entries and does not show buttons again on that account.
  if (v && v->allowed && v->style != kOneOfNShowAll)
    allowedCount_ = static_cast<int32_t>(v->allowed->Count());
  // The remembered show state goes first, since it is applied to the whole group; the update then
  // enables, greys or hides single buttons on top of it.
  if (ShowStateGiven()) Show(ShowState());
  UpdateFromRecord();
}

void CScopeRadio::Unsubclass() {
  for (const auto& m : members_) m->Unsubclass();
  CScopeHookedCtrl::Unsubclass();
}

// Can be asked of any button in the group, as the search always starts from the leader. The null
// check matters because a button without a window has a null hwnd_ and would otherwise match.
bool CScopeRadio::IsInGroup(HWND window) const {
  const CScopeRadio* leader = leader_ ? leader_ : this;
  if (!window) return false;
  if (leader->hwnd_ == window) return true;
  for (const auto& m : leader->members_)
    if (m->hwnd_ == window) return true;
  return false;
}

bool CScopeRadio::OwnsItem(int32_t item) const {
  for (int32_t j = 0; j < ButtonCount(); ++j)
    if (Button(j)->hwnd_ && Button(j)->id_ == item) return true;
  return false;
}

std::vector<int32_t> CScopeRadio::ButtonIds() const {
  std::vector<int32_t> ids;
  for (HWND b : Windows()) ids.push_back(ui::GetDlgCtrlID(b));
  return ids;
}

// Gives the position among the buttons that have windows, which equals the group position as long
// as none is detached; -1 means none is checked.
int32_t CScopeRadio::Selected() const {
  const std::vector<HWND> buttons = Windows();
  for (size_t k = 0; k < buttons.size(); ++k)
    if (ui::SendMessage(buttons[k], BM_GETCHECK, 0, 0) == BST_CHECKED) return static_cast<int32_t>(k);
  return -1;
}

// Touches this one button only and does not clear the others, which is why UpdateFromRecord sets
// or clears the mark on each button in turn.
void CScopeRadio::SetCheck(bool checked) {
  if (hwnd_) ui::SendMessage(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Returns 1 only when a new picture was loaded; an unchanged id, a removal and a failed load all
// give 0. A target of 0 or less means the leader, and one past the end means the last member.
int32_t CScopeRadio::SetButtonBitmap(int32_t target, uint32_t id) {
  CScopeRadio* b = Button(target <= 0 ? 0 : std::min(target, GetMemberCount()));
  if (!b || id == b->bitmapId_) return 0;
  if (id == 0) {
    b->bitmapId_ = 0;
    b->bitmap_.reset();
    if (b->hwnd_)
      ui::SetWindowLongPtr(b->hwnd_, GWL_STYLE,
                           ui::GetWindowLongPtr(b->hwnd_, GWL_STYLE) & ~static_cast<LONG_PTR>(BS_BITMAP));
    return 0;
  }
  // Loaded into a separate object first, so that a failure leaves the old picture, id and caption
  // intact.
  auto bitmap = std::make_unique<CScopeBitmap>();
  if (!bitmap->LoadResource(id)) return 0;  // the button stays as it was
  b->bitmap_ = std::move(bitmap);
  b->bitmapId_ = id;
  if (b->hwnd_) {
    b->SetText("");
    ui::SetWindowLongPtr(b->hwnd_, GWL_STYLE, ui::GetWindowLongPtr(b->hwnd_, GWL_STYLE) | BS_BITMAP);
    ui::InvalidateRect(b->hwnd_, nullptr, TRUE);
  }
  return 1;
}

int32_t CScopeRadio::SetButtonBitmaps(const uint32_t* ids, int32_t count) {
  int32_t all = 1;
  // Stops at the last button; SetButtonBitmap would clamp surplus ids and put them all on that
  // button. Unchanged ids are skipped because their 0 would make the whole result 0.
  for (int32_t j = 0; ids && j < std::min(count, ButtonCount()); ++j) {
    if (ids[j] == Button(j)->bitmapId_) continue;
    all &= SetButtonBitmap(j, ids[j]);
  }
  return all;
}

// Gives one button the look of its entry. The base class versions are called by name because the
// overrides here pass colours on to all members, and the leader's entry would then recolour the
// whole group.
void CScopeRadio::ApplyEntry(const sOneOfNEntry& entry) {
  CScopeCtrl::SetTextColor(entry.TextColour() ? entry.TextColour() : -1);
  if (entry.BackColour())
    CScopeCtrl::SetBkColor(entry.BackColour(), false);
  else
    CScopeCtrl::SetBkColor(-1, true);
  if (captions_ && EntryName(entry)) {
    char caption[kTitleTextSize] = "";
    CapitalizeWords(caption, sizeof caption, EntryName(entry), false);
    SetText(caption);
  }
  // Goes through the leader because index_ counts from there; on a member, the same number would
  // not lead back to this button.
  if (entry.PictureId()) leader_->SetButtonBitmap(index_, entry.PictureId());
}

void CScopeRadio::UpdateFromRecord() {
  if (!hwnd_) return;
  const sOneOfNValue* v = RecordChoices(record_);
  if (!v) {
    // No record: every button disabled and unchecked.
    for (int32_t j = 0; j < ButtonCount(); ++j) {
      Button(j)->SetCheck(false);
      if (Button(j)->hwnd_) ui::EnableWindow(Button(j)->hwnd_, FALSE);
    }
    return;
  }
  const int32_t current = *v->current;
  // When narrowed, the allowed entries are packed onto the first buttons. With entries A, B, C and
  // only A and C allowed, button 0 shows A, button 1 shows C and button 2 is hidden. Otherwise
  // button j keeps entry j, and an entry that is not allowed is greyed in its place.
  const bool narrowed = v->allowed && v->style != kOneOfNShowAll;
  int32_t scan = 0;
  for (int32_t j = 0; j < ButtonCount(); ++j) {
    CScopeRadio* b = Button(j);
    if (!b->hwnd_) continue;
    const sOneOfNEntry* entry = nullptr;
    if (narrowed) {
      while (scan < v->count && !ChoiceAllowed(*v, v->entries[scan].value)) ++scan;
      if (scan < v->count) entry = &v->entries[scan++];
    } else if (j < v->count) {
      entry = &v->entries[j];
    }
    if (!entry) {
      // No choice left for this button (or more buttons than entries): hidden.
      b->SetCheck(false);
      ui::ShowWindow(b->hwnd_, SW_HIDE);
      continue;
    }
    b->ApplyEntry(*entry);
    b->SetCheck(entry->value == current);
    if (narrowed) {
      ui::EnableWindow(b->hwnd_, TRUE);
      // A button hidden earlier for want of a choice may have one again once the allowed count
      // changes, so it is shown here, without being activated, if reshow_ permits.
      if (allowedCount_ != static_cast<int32_t>(v->allowed->Count()) && reshow_)
        ui::ShowWindow(b->hwnd_, SW_SHOWNA);
    } else if (v->allowed) {
      ShowWindowState(b->hwnd_, ChoiceAllowed(*v, entry->value) ? kShowLive : kShowGreyed);
    } else {
      ui::EnableWindow(b->hwnd_, TRUE);
    }
  }
  // Stored only after the loop, so that every button is compared with the count of the previous
  // update.
  if (narrowed) allowedCount_ = static_cast<int32_t>(v->allowed->Count());
}

void CScopeRadio::Show(int32_t state) {
  CScopeCtrl::Show(state);  // remembers the state; every button takes it
  const sOneOfNValue* v = RecordChoices(record_);
  if (!hwnd_ || !v || !v->allowed) return;
  // The base call has just given every button the same state, so the exceptions are put back: with
  // all entries shown, those not allowed turn grey, or stay hidden if the group is hidden.
  // Otherwise the buttons past the allowed count are hidden, so 2 allowed entries on 4 buttons
  // hide buttons 2 and 3.
  if (v->style == kOneOfNShowAll) {
    for (int32_t j = 0; j < ButtonCount() && j < v->count; ++j)
      if (!ChoiceAllowed(*v, v->entries[j].value))
        ShowWindowState(Button(j)->hwnd_, state != kShowHidden ? kShowGreyed : kShowHidden);
    return;
  }
  const auto allowed = static_cast<int32_t>(v->allowed->Count());
  for (int32_t j = allowed; j < ButtonCount(); ++j) ShowWindowState(Button(j)->hwnd_, kShowHidden);
}

void CScopeRadio::Redraw() {
  for (int32_t j = 0; j < ButtonCount(); ++j) {
    CScopeRadio* b = Button(j);
    if (b->bitmap_ && b->bitmapId_) b->bitmap_->LoadResource(b->bitmapId_);
  }
  CScopeCtrl::Redraw();
}

void CScopeRadio::Click(CDlgInterface* dialog) {
  // Only a click that follows a mouse press (not one from the keyboard).
  if (!pressed_) return;
  // Used up even when the button is already checked, so one press cannot let a later keyboard
  // click through.
  pressed_ = 0;
  if (hwnd_ && ui::SendMessage(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED) return;
  CScopeRadio* leader = leader_ ? leader_ : this;
  if (leader->record_) {
    cWaitCursor wait;
    UiSelectNthChoice(leader->record_, index_);
    // The plain radio type does not move its own mark, so the new choice becomes visible only
    // through this update of the whole group.
    leader->UpdateFromRecord();
  }
  if (dialog) dialog->OnRadioClicked(this);
  CloseUndoDialog();
}

void CScopeRadio::OnCommand(CDlgInterface* dialog, int32_t item, uint16_t code) {
  if (code != BN_CLICKED) return;
  for (int32_t j = 0; j < ButtonCount(); ++j)
    if (Button(j)->id_ == item && Button(j)->hwnd_) {
      Button(j)->Click(dialog);
      return;
    }
}

// The button's own highlight comes first; without one, a translucent dialog gives the pattern and
// a transparent one the solid look. If neither applies, the base class colours are used.
HBRUSH CScopeRadio::ApplyColors(HDC dc) {
  if (!dc) return nullptr;
  int32_t mode = HighlightState();
  if (mode == kHighlightNone) {
    // The button paints its dialog's look behind itself.
    if (CDlgInterface* d = (leader_ ? leader_ : this)->GetParentDialog()) {
      const int32_t look = d->GetTransparencyMode();
      if (look == CDlgInterface::kTranslucent) mode = kHighlightPattern;
      if (look == CDlgInterface::kTransparent) mode = kHighlightSolid;
    }
  }
  if (mode == kHighlightNone) return CScopeCtrl::ApplyColors(dc);
  sLook look;
  look.mode = mode;
  look.text = HighlightTextColour();
  look.back = GetBkColor();
  look.brush = GetBrushColor();
  look.solid = kHighlightColour;
  look.pattern = &HighlightPattern();
  return ApplyLook(dc, look);
}

// ---- the group acts as one

int32_t CScopeRadio::SetTextColor(int32_t index) {
  // Members have no members of their own, so the call ends with them. The value returned is the
  // leader's alone, here and in the four setters below.
  for (const auto& m : members_) m->SetTextColor(index);
  return CScopeCtrl::SetTextColor(index);
}

int32_t CScopeRadio::SetBkColor(int32_t index, bool alsoBrush) {
  for (const auto& m : members_) m->SetBkColor(index, alsoBrush);
  return CScopeCtrl::SetBkColor(index, alsoBrush);
}

int32_t CScopeRadio::SetBrushColor(int32_t index) {
  for (const auto& m : members_) m->SetBrushColor(index);
  return CScopeCtrl::SetBrushColor(index);
}

int32_t CScopeRadio::SetHighlight(int32_t state) {
  for (const auto& m : members_) m->SetHighlight(state);
  return CScopeCtrl::SetHighlight(state);
}

int32_t CScopeRadio::EnableHighlight(int32_t flag) {
  for (const auto& m : members_) m->EnableHighlight(flag);
  return CScopeCtrl::EnableHighlight(flag);
}

void CScopeRadio::InitHomeRect() {
  for (const auto& m : members_) m->InitHomeRect();
  CScopeCtrl::InitHomeRect();
}

// For the whole group only the leader takes the given id; each member uses its own window id as
// help id. A position past the last member is ignored.
void CScopeRadio::SetHelpIdAt(int32_t id, int32_t mode, int32_t member) {
  if (member == kAllMembers) {
    CScopeCtrl::SetHelpId(id, mode);
    for (const auto& m : members_) m->CScopeCtrl::SetHelpId(m->id_, mode);
    return;
  }
  if (CScopeRadio* b = member <= GetMemberCount() ? Button(member) : nullptr)
    b->CScopeCtrl::SetHelpId(id, mode);
}

// Member 0 or below gives the leader's own rectangle, not one around the whole group; a number
// past the end gives the last member's.
RECT CScopeRadio::GetRect(int32_t member) const {
  if (member <= 0 || members_.empty()) return CScopeCtrl::GetRect();
  return Button(std::min(member, GetMemberCount()))->CScopeCtrl::GetRect();
}

void CScopeRadio::MoveTo(int32_t x, int32_t y, int32_t member) {
  if (member == kAllMembers) {
    // Read before the leader moves, as the members shift by the same distance to keep the layout.
    // A leader going from (10, 20) to (30, 25) moves each member by 20 and 5.
    const RECT before = CScopeCtrl::GetRect();
    CScopeCtrl::MoveTo(x, y);
    for (const auto& m : members_) m->CScopeCtrl::MoveBy(x - before.left, y - before.top);
    return;
  }
  if (CScopeRadio* b = member <= GetMemberCount() ? Button(member) : nullptr) b->CScopeCtrl::MoveTo(x, y);
}

// The base version has to be named in the call: button 0 is this object, so a plain MoveBy with
// its default member would enter this override again without end. The same holds for Resize, Grow,
// MoveHome and MoveHomePos below.
void CScopeRadio::MoveBy(int32_t dx, int32_t dy, int32_t member) {
  for (int32_t j = 0; j < ButtonCount(); ++j)
    if (member == kAllMembers || member == j) Button(j)->CScopeCtrl::MoveBy(dx, dy);
}

void CScopeRadio::Resize(int32_t width, int32_t height, int32_t member) {
  for (int32_t j = 0; j < ButtonCount(); ++j)
    if (member == kAllMembers || member == j) Button(j)->CScopeCtrl::Resize(width, height);
}

void CScopeRadio::Grow(int32_t dx, int32_t dy, int32_t member) {
  for (int32_t j = 0; j < ButtonCount(); ++j)
    if (member == kAllMembers || member == j) Button(j)->CScopeCtrl::Grow(dx, dy);
}

void CScopeRadio::MoveHome(int32_t member) {
  for (int32_t j = 0; j < ButtonCount(); ++j)
    if (member == kAllMembers || member == j) Button(j)->CScopeCtrl::MoveHome();
}

void CScopeRadio::MoveHomePos(int32_t member) {
  for (int32_t j = 0; j < ButtonCount(); ++j)
    if (member == kAllMembers || member == j) Button(j)->CScopeCtrl::MoveHomePos();
}

// Each edge of a member's home moves by as much as the leader's same edge, so a change of size
// carries over as well. If the leader goes from left 10, right 60 to left 20, right 80, a member
// at 10 to 60 also becomes 20 to 80. The old rectangle must be read before it is replaced.
void CScopeRadio::SetHomeRect(const RECT& home) {
  const RECT old = GetHomeRect();
  CScopeCtrl::SetHomeRect(home);
  for (const auto& m : members_) {
    RECT r = m->GetHomeRect();
    r.left += home.left - old.left;
    r.top += home.top - old.top;
    r.right += home.right - old.right;
    r.bottom += home.bottom - old.bottom;
    m->CScopeCtrl::SetHomeRect(r);
  }
}

// Notes the press that Click later requires, and returns false so that the button still handles
// the message and sends its click.
bool CScopeRadio::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_LBUTTONDOWN || msg == BM_CLICK) {  // BM_CLICK: a person's click as played
    RestartDialogTimeout();
    pressed_ = 1;
    return false;
  }
  if (msg == WM_PAINT && bitmap_ && bitmap_->IsLoaded() && hwnd_) {
    // The button as the window draws it, then its picture in the middle.
    *result = hook_.Default(msg, wParam, lParam);
    if (HDC dc = ui::GetDC(hwnd_)) {
      RECT r{};
      ui::GetClientRect(hwnd_, &r);
      const SIZE size = bitmap_->GetSize();
      // Centred in the client area: a 32 by 20 picture on a 100 by 40 button goes to (34, 10). A
      // picture larger than the button gets a negative offset and is cut off on both sides.
      bitmap_->Draw(*dc, (r.right - r.left - size.cx) / 2, (r.bottom - r.top - size.cy) / 2);
      ui::ReleaseDC(hwnd_, dc);
    }
    return true;
  }
  return CScopeHookedCtrl::OnMessage(msg, wParam, lParam, result);
}
