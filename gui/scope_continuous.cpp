/*
 * Shows a continuous record's value in a field and lets the user change it with arrows, wheel,
 * context menu or a keypad dialog. The style given at construction decides whether the arrows are
 * one spin control or a set of buttons, so one of spin_ and pair_ exists and the other stays null.
 * Subclass attaches the field, makes room for the arrows, creates them and then applies the shown
 * state and the text. The arrows are windows of their own, so moving, sizing, showing and
 * detaching the field must carry them along, together with whole_, the rectangle that covers both.
 */
#include "gui/scope_continuous.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/string_helpers.h"
#include "gui/control_support.h"
#include "gui/dlg_interface.h"
#include "gui/dlg_mgr.h"
#include "gui/menu_resources.h"
#include "gui/scope_bitmap.h"
#include "gui/scope_palette_dc.h"
#include "platform/ui/input.h"
#include "platform/ui/menu.h"
#include "platform/ui/message.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/window.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"

namespace {

// Styles.
constexpr int32_t kStyleVerticalAligned = 0;
constexpr int32_t kStyleVerticalBeside = 1;
constexpr int32_t kStyleHorizontalAligned = 2;
constexpr int32_t kStyleHorizontalBeside = 3;
constexpr int32_t kStyleArrowsVertical = 4;
constexpr int32_t kStyleArrowsHorizontal = 5;
// Arrow strip widths by style, and what the middle button adds.
constexpr int32_t kStripWidths[] = {18, 16, 18, 30, 20, 30};
constexpr int32_t kMiddleWidth = CScopeContinuous::kMiddleButtonWidth;
// The arrows' pictures: leader, partner, their disabled looks (styles 4 and 5), the middle.
constexpr uint32_t kUpImage = 221, kDownImage = 222, kUpDisabled = 235, kDownDisabled = 232;
constexpr uint32_t kLeftImage = 220, kRightImage = 219, kLeftDisabled = 233, kRightDisabled = 234;
// Colours: the field, its read-only look, and the field while its keypad is open.
constexpr int32_t kFieldText = 0, kFieldBack = 19;
constexpr int32_t kReadOnlyText = 0, kReadOnlyBack = 41;
constexpr int32_t kKeypadOpenText = 19, kKeypadOpenBack = 4;
// Formatting: the field's flags, and the value flag that adds the alternate form.
constexpr uint32_t kFieldFormat = 0x80;
constexpr uint32_t kFieldFormatAlternate = 2;
constexpr uint32_t kValueAlternateForm = 0x8;
constexpr size_t kFieldTextSize = 128;

// These styles build their arrows from separate buttons held in pair_; all others use the one
// window of spin_.
bool UsesArrowButtons(int32_t style) {
  return style == kStyleArrowsVertical || style == kStyleArrowsHorizontal;
}
// Whether a continuous record has what the field reads: a value, its cell and its limits.
bool UsableContinuous(const sControl* record) {
  // Subclass drops a record that fails this test, which is why the other methods follow
  // record_->value with no check beyond record_ itself.
  return IsContinuous(record) && record->value && record->value->continuous.current &&
         record->value->continuous.limits;
}

RECT Offset(const RECT& r, int32_t dx, int32_t dy) {
  return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// The window's rectangle in its parent's client coordinates.
RECT ParentRect(HWND h) {
  RECT r{};
  // A window that is gone gives an empty rectangle, not an error.
  if (!ui::IsWindow(h) || !ui::GetWindowRect(h, &r)) return RECT{};
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  const HWND parent = ui::GetParent(h);
  ui::ScreenToClient(parent, &a);
  ui::ScreenToClient(parent, &b);
  return RECT{a.x, a.y, b.x, b.y};
}

// Takes parent client coordinates, as ParentRect returns them, and leaves stacking order and
// activation alone.
void PlaceWindow(HWND h, const RECT& r) {
  if (ui::IsWindow(h))
    ui::SetWindowPos(h, HWND(), r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

// Pauses, sets the record to its default, maximum or minimum, and commits.
void SetToLimit(sControl* record, UINT command) {
  PauseAcquisition();
  switch (command) {
    case kCmdSetToDefault: SetControlToDefault(record); break;
    case kCmdSetToMax: SetControlToMax(record); break;
    case kCmdSetToMin: SetControlToMin(record); break;
    default: break;
  }
  CommitSettingChange(1);
}

// Describes the field whose keypad is open. OpenKeypad fills it before the modal dialog starts and
// empties it afterwards, so it holds one request at a time.
sKeypadRequest g_keypadRequest;

}  // namespace

bool IsHorizontalArrowStyle(int32_t style) {
  return style == kStyleHorizontalAligned || style == kStyleHorizontalBeside ||
         style == kStyleArrowsHorizontal;
}

// Aligned arrows lie over the right end of the field, which keeps its width; with the other styles
// the field is cut to make room beside it.
bool IsAlignedArrowStyle(int32_t style) {
  return style == kStyleVerticalAligned || style == kStyleHorizontalAligned;
}

const sKeypadRequest& CurrentKeypadRequest() { return g_keypadRequest; }

HCURSOR ValueFieldCursor() { return ui::LoadCursor(nullptr, IDC_HAND); }


// The middle-button bit is split off the style, so style_ is a plain number that can index the
// width table. The bit counts only for the button styles: with style 1 it is dropped and middle_
// stays 0, while styleWord_ keeps the word as given.
CScopeContinuous::CScopeContinuous(int32_t style, int32_t entryMode, int32_t maxDigits)
    : style_(style & ~kMiddleButtonStyle),
      middle_((style & kMiddleButtonStyle) && UsesArrowButtons(style & ~kMiddleButtonStyle) ? 1 : 0),
      styleWord_(style),
      entryMode_(entryMode),
      maxDigits_(maxDigits) {
  SetDefaultColours(kFieldText, kFieldBack, kFieldBack);
  if (UsesArrowButtons(style_))
    pair_ = std::make_unique<CScopeCustomSpin>(true, IsHorizontalArrowStyle(style_) ? 1 : 0, this, middle_ != 0);
  else
    spin_ = std::make_unique<CScopeSpinButton>(style_);
}

CScopeContinuous::~CScopeContinuous() { hook_.Release(); }

int32_t CScopeContinuous::StripWidth() const {
  // Keeps an unknown style from reading outside the table; such a control gets a strip of no
  // width.
  if (style_ < 0 || style_ > kStyleArrowsHorizontal) return 0;
  return kStripWidths[style_] + (middle_ ? kMiddleWidth : 0);
}

bool CScopeContinuous::IsHorizontal() const {
  return spin_ ? spin_->IsHorizontal() : pair_ && pair_->IsHorizontal();
}

RECT CScopeContinuous::FieldRect() const { return CScopeCtrl::GetRect(0); }

void CScopeContinuous::Subclass(HWND parent, int32_t id) {
  // Attached again to the same window (a dialog that attaches its controls twice): the field was
  // cut for its arrows already and is not cut a second time.
  const bool again = hwnd_ && ui::IsWindow(hwnd_) && hwnd_ == ui::GetDlgItem(parent, id);
  hook_.Release();
  // Arrows from an earlier attachment are destroyed first, otherwise a second set would be created
  // over them.
  if (spin_) spin_->Destroy();
  if (pair_) pair_->Destroy();
  CScopeCtrl::Subclass(parent, id);
  if (record_ && !UsableContinuous(record_)) record_ = nullptr;  // stays passive
  if (!hwnd_) return;
  hook_.Hook(hwnd_, [this](UINT m, WPARAM w, LPARAM l, LRESULT* r) { return OnMessage(m, w, l, r); });
  const int32_t width = StripWidth();
  const bool beside = !IsAlignedArrowStyle(style_);
  RECT uncut = FieldRect();
  // Gives back the width cut last time, so the cut below lands in the same place. With style 4 a
  // field from 100 to 200 is cut to 180; attached again, 180 + 20 makes 200 and the cut ends at
  // 180 once more.
  if (again && beside) uncut.right += width;
  initial_ = whole_ = uncut;
  if (beside) Place(uncut.left, uncut.top, uncut.right - uncut.left - width, uncut.bottom - uncut.top);
  const RECT f = FieldRect();
  const bool shortStrip = style_ == kStyleHorizontalBeside || style_ == kStyleArrowsHorizontal;
  // The strip starts where the cut field ends. Two of the horizontal styles make it one pixel
  // shorter than the field.
  RECT strip{f.right, f.top, f.right + width, f.bottom - (shortStrip ? 1 : 0)};
  if (!beside) strip = Offset(strip, -width, 0);
  // The arrows relative to the strip.
  const LONG w = strip.right - strip.left, h = strip.bottom - strip.top;
  // Slot 0 is the leader, slot 1 the partner and slot 2 the middle button, which stays empty when
  // there is none.
  arrowRects_ = {};
  if (!IsHorizontalArrowStyle(style_)) {
    // In a vertical strip the middle button takes the full height at the left, and the two arrows
    // share what remains, one above the other.
    const LONG x = middle_ ? kMiddleWidth : 0;
    arrowRects_[0] = {x, 0, w, h / 2};
    arrowRects_[1] = {x, h / 2, w, h};
    if (middle_) arrowRects_[2] = {0, 0, kMiddleWidth, h};
  } else if (middle_) {
    // Whole pixels only: a strip 50 wide gives three buttons of 16 and leaves 2 pixels free at the
    // right. The middle button lies between the arrows, hence slot 2 before slot 1.
    const LONG third = w / 3;
    arrowRects_[0] = {0, 0, third, h};
    arrowRects_[2] = {third, 0, 2 * third, h};
    arrowRects_[1] = {2 * third, 0, 3 * third, h};
  } else {
    arrowRects_[0] = {0, 0, w / 2, h};
    arrowRects_[1] = {w / 2, 0, w, h};
  }
  // The same places in the parent's coordinates, kept for MoveHome.
  for (size_t k = 0; k < arrowRects_.size(); ++k) arrowHome_[k] = Offset(arrowRects_[k], strip.left, strip.top);
  if (pair_) {
    pair_->Create(parent, strip);
    const bool horizontal = IsHorizontalArrowStyle(style_);
    pair_->SetImages(horizontal ? kLeftImage : kUpImage, horizontal ? kRightImage : kDownImage);
    pair_->SetDisabledImages(horizontal ? kLeftDisabled : kUpDisabled,
                             horizontal ? kRightDisabled : kDownDisabled);
  } else if (spin_) {
    spin_->Create(parent, strip, this);
  }
  whole_ = initial_;
  if (!beside) whole_.right = std::max(whole_.right, strip.right);
  // The new arrow windows know nothing of an earlier Show, so the last state is applied again,
  // with the read-only look it implies.
  Show(shownState_);
  UpdateFromRecord();
}

void CScopeContinuous::Unsubclass() {
  // The arrows are created as children of the dialog, not of the field, so they would stay behind
  // if they were not destroyed here.
  if (spin_) spin_->Destroy();
  if (pair_) pair_->Destroy();
  hook_.Release();
  CScopeCtrl::Unsubclass();
}

// The order matters: GetRect numbers the arrows from it and MoveHome matches it to the stored
// places. Members without a window are left out.
std::vector<HWND> CScopeContinuous::ArrowWindows() const {
  std::vector<HWND> windows;
  if (spin_ && spin_->Hwnd()) windows.push_back(spin_->Hwnd());
  if (pair_)
    for (CScopeCustomSpin* m : pair_->Members())
      if (m->Hwnd()) windows.push_back(m->Hwnd());
  return windows;
}

void CScopeContinuous::ShowArrows() {
  // Whichever kind of arrows exists is handled through the common base class.
  CScopeCtrl* arrows = spin_ ? static_cast<CScopeCtrl*>(spin_.get()) : pair_.get();
  if (!arrows) return;
  if (!arrowsShown_ || shownState_ == kShowHidden)
    arrows->Show(kShowHidden);
  else
    arrows->Show(readOnly_ || shownState_ != kShowLive ? kShowGreyed : kShowLive);
}

// The flag outlasts later calls of Show. Hiding the arrows also stops the wheel, since OnKnob
// tests the same flag.
void CScopeContinuous::ShowSpin(int32_t flag) {
  arrowsShown_ = flag;
  ShowArrows();
}

void CScopeContinuous::Show(int32_t state) {
  shownState_ = state;
  // State 2 is the read-only state. It is kept apart from shownState_ because input, colours and
  // arrows each ask for it.
  readOnly_ = state == 2;
  // A read-only field stays enabled (it shows its value plainly); it only takes no input.
  CScopeCtrl::Show(readOnly_ ? kShowLive : state);
  if (hwnd_) ui::SendMessage(hwnd_, EM_SETREADONLY, readOnly_ ? TRUE : FALSE, 0);
  ApplyFieldColours();
  ShowArrows();
}

// Pictures can be replaced only where the arrows are buttons; for the spin styles 0 comes back and
// nothing changes.
int32_t CScopeContinuous::SetArrowImages(uint32_t leader, uint32_t partner) {
  if (!pair_) return 0;
  pair_->SetImages(leader, partner);
  return 1;
}

int32_t CScopeContinuous::SetArrowStates(uint32_t leaderDisabled, uint32_t partnerDisabled) {
  if (!pair_) return 0;
  pair_->SetDisabledImages(leaderDisabled, partnerDisabled);
  return 1;
}

int32_t CScopeContinuous::SetKeypadOnClick(int32_t flag) {
  const int32_t previous = keypadOnClick_;
  keypadOnClick_ = flag;
  return previous;
}

// A stored -1 means no colour was chosen, so the default applies.
int32_t CScopeContinuous::ReadOnlyTextColor() const {
  return readOnlyText_ == -1 ? kReadOnlyText : readOnlyText_;
}
int32_t CScopeContinuous::ReadOnlyBkColor() const {
  return readOnlyBack_ == -1 ? kReadOnlyBack : readOnlyBack_;
}

int32_t CScopeContinuous::SetReadOnlyTextColor(int32_t index) {
  // Taken through the getter, so the caller receives the colour in effect and not the -1 marker.
  const int32_t previous = ReadOnlyTextColor();
  readOnlyText_ = index;
  ApplyFieldColours();
  return previous;
}

int32_t CScopeContinuous::SetReadOnlyBkColor(int32_t index) {
  const int32_t previous = ReadOnlyBkColor();
  readOnlyBack_ = index;
  ApplyFieldColours();
  return previous;
}

void CScopeContinuous::ApplyFieldColours() {
  if (readOnly_) {
    // The normal colours are saved on entry to the read-only look and not again. Without the flag,
    // changing a read-only colour while it shows would save the read-only colours as the normal
    // ones.
    if (!roColoursShown_) {
      savedText_ = GetTextColor();
      savedBack_ = GetBkColor();
      savedBrush_ = GetBrushColor();
      roColoursShown_ = true;
    }
    SetTextColor(ReadOnlyTextColor());
    SetBkColor(ReadOnlyBkColor(), true);
  } else if (roColoursShown_) {
    // Runs only if the read-only colours were put on, so a field that was never read-only keeps
    // what its owner set.
    roColoursShown_ = false;
    SetTextColor(savedText_);
    SetBkColor(savedBack_);
    SetBrushColor(savedBrush_);
  }
}

void CScopeContinuous::UpdateFromRecord() {
  if (!hwnd_) return;
  if (!record_) {
    SetText("");
    return;
  }
  char text[kFieldTextSize] = "";
  // The alternate bit is added only for values that ask for it: the flags are 0x80, or 0x82 when
  // the value has 0x8 set.
  const uint32_t flags = kFieldFormat | ((record_->value->continuous.valueFlags & kValueAlternateForm)
                                             ? kFieldFormatAlternate
                                             : 0);
  FormatContinuousValue(record_, text, sizeof text, flags, maxDigits_);
  if (entryMode_ == kEntryHex) {
    // Hexadecimal is made from the decimal text, reading up to the first character that is not a
    // digit: 255 becomes FFh, and 12.5 becomes Ch.
    const long value = std::strtol(text, nullptr, 10);
    std::snprintf(text, sizeof text, "%lXh", static_cast<unsigned long>(value));
  }
  // The units go on last, because the hexadecimal form above rewrites the whole buffer.
  AppendUnits(record_, text, sizeof text);
  SetText(text);
  // Paints at once instead of waiting for the next paint message, so the field keeps up while
  // steps follow each other.
  ui::UpdateWindow(hwnd_);
  RestartDialogTimeout();
}

void CScopeContinuous::Redraw() {
  CScopeCtrl::Redraw();
  if (spin_) spin_->Redraw();
  if (pair_) pair_->Redraw();
}

void CScopeContinuous::NotifyValueChanged() {
  if (CDlgInterface* dialog = GetParentDialog()) dialog->OnValueChanged(this);
  CloseUndoDialog();
}

void CScopeContinuous::StepFromArrow(int32_t direction, bool shift) {
  if (!record_) return;
  if (shift) {
    const bool inverted = (record_->value->continuous.valueFlags & kValInvertSteps) != 0;
    // Shift goes to the limit the arrow points at, and inverted steps swap the two. Direction 1
    // means the maximum normally, but with inversion true != true is false and the minimum is set.
    const bool toMax = (direction > 0) != inverted;
    SetToLimit(record_, toMax ? kCmdSetToMax : kCmdSetToMin);
  } else {
    UiStepControl(record_, direction, 0);
  }
  NotifyValueChanged();
}

bool CScopeContinuous::OnKnob(uint32_t, int32_t delta, int32_t, int32_t) {
  // False leaves the turn to others: a field with no record, hidden arrows or a read-only state
  // does not use the wheel.
  if (!record_ || !arrowsShown_ || readOnly_) return false;
  // Horizontal arrows turn the sign of the wheel round. What does not fill a detent is carried
  // over: 180 gives one step and keeps 60.
  wheelRemainder_ += IsHorizontal() ? -delta : delta;
  const int32_t detents = wheelRemainder_ / WHEEL_DELTA;
  wheelRemainder_ -= detents * WHEEL_DELTA;
  if (detents != 0) {
    UiStepControl(record_, detents, 0);
    NotifyValueChanged();
  }
  // A turn too small for a step still counts as used, since its remainder was taken.
  return true;
}

// Serves both the greying of the menu and the WM_COMMAND filter, so a command that shows grey is
// also refused when sent.
bool CScopeContinuous::IsMenuCommandEnabled(UINT command) const {
  switch (command) {
    case kCmdSetToDefault:
    case kCmdSetToMax:
    case kCmdFieldMenuSpare:
    case kCmdSetToMin:
      return !readOnly_;
    default:
      return false;
  }
}

void CScopeContinuous::OnMenuCommand(UINT command) {
  // The spare command appears in the menu but has no action of its own, so it must not reach
  // SetToLimit, which would pause and commit for nothing.
  if (!record_ || readOnly_ || command == kCmdFieldMenuSpare) return;
  SetToLimit(record_, command);
}

void CScopeContinuous::ShowContextMenu() {
  HMENU bar = LoadMenuResource(kFieldContextMenu);
  if (!bar) return;
  // The popup belongs to the loaded bar and goes with it, so only the bar is destroyed below.
  HMENU menu = ui::GetSubMenu(bar, 0);
  if (menu) {
    for (UINT command : {kCmdSetToDefault, kCmdSetToMax, kCmdFieldMenuSpare, kCmdSetToMin})
      ui::EnableMenuItem(menu, command, MF_BYCOMMAND | (IsMenuCommandEnabled(command) ? MF_ENABLED : MF_GRAYED));
    POINT at{};
    ui::GetCursorPos(&at);
    // The choice comes back as the return value and is carried out here; 0 means the menu was
    // dismissed.
    const auto command = static_cast<UINT>(
        ui::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD, at.x, at.y, 0, hwnd_, nullptr));
    if (command) OnMenuCommand(command);
  }
  ui::DestroyMenu(bar);
}

bool CScopeContinuous::WantsValueCursor() const {
  CDlgInterface* dialog = GetParentDialog();
  // The hand cursor promises that a click opens the keypad, so each thing that would prevent it is
  // tested, down to the dialog manager letting this dialog become active.
  return dialog && !readOnly_ && hwnd_ && ui::IsWindowEnabled(hwnd_) && keypadOnClick_ &&
         (!g_pDlgMgr || g_pDlgMgr->CanActivate(dialog->GetDialogId(1), false));
}

void CScopeContinuous::OnPointer(POINT client) {
  RECT r{};
  ui::GetClientRect(hwnd_, &r);
  const bool inside = client.x >= r.left && client.x < r.right && client.y >= r.top && client.y < r.bottom;
  // Capture lets the field see the pointer after it has left. The first move outside restores the
  // arrow cursor and gives the capture back.
  if (ui::GetCapture() == hwnd_) {
    if (!inside) {
      ui::SetCursor(ui::LoadCursor(nullptr, IDC_ARROW));
      ui::ReleaseCapture();
    }
    return;
  }
  if (inside && WantsValueCursor()) {
    ui::SetCapture(hwnd_);
    ui::SetCursor(ValueFieldCursor());
  }
}

void CScopeContinuous::OnLeftButtonDown() {
  CDlgInterface* dialog = GetParentDialog();
  if (readOnly_ || !keypadOnClick_ || !record_ || !dialog) return;
  if (g_pDlgMgr && !g_pDlgMgr->CanActivate(dialog->GetDialogId(0), true)) return;
  // The capture taken for the hand cursor must end before a keypad opens, or the mouse would still
  // report to this field.
  if (ui::GetCapture() == hwnd_) {
    ui::SetCursor(ui::LoadCursor(nullptr, IDC_ARROW));
    ui::ReleaseCapture();
  }
  // A click with Shift sets the default value and opens no keypad.
  if (ShiftKeyHeld()) {
    SetToLimit(record_, kCmdSetToDefault);
    return;
  }
  OpenKeypad();
}

void CScopeContinuous::OpenKeypad() {
  CDlgInterface* dialog = GetParentDialog();
  const int32_t keypad = entryMode_ == kEntryHex ? kHexKeypadId : kNumericKeypadId;
  if (!g_pDlgMgr || !dialog || !g_pDlgMgr->GetDialog(keypad)) return;  // no keypad: nothing
  // The request must be complete before OpenDialog, because the keypad runs inside that call.
  g_keypadRequest.owner = this;
  // The rectangle covers field and arrows in the dialog's client coordinates and is turned into
  // screen coordinates for the keypad.
  RECT whole = whole_;
  POINT a{whole.left, whole.top}, b{whole.right, whole.bottom};
  ui::ClientToScreen(dialog_, &a);
  ui::ClientToScreen(dialog_, &b);
  g_keypadRequest.field = RECT{a.x, a.y, b.x, b.y};
  char title[kFieldTextSize] = "";
  if (record_->name && *record_->name) CapitalizeWords(title, sizeof title, *record_->name, false);
  g_keypadRequest.title = title;
  const int32_t text = SetTextColor(kKeypadOpenText);
  // Background and brush are read before the next call changes them. The text colour needs no such
  // step, as its setter returns the old one.
  const int32_t back = GetBkColor(), brush = GetBrushColor();
  SetBkColor(kKeypadOpenBack, true);
  // The dialog's timeout rests while the keypad is open, so the dialog beneath is not closed by
  // waiting; it starts afresh afterwards.
  StopDialogTimeout();
  g_pDlgMgr->OpenDialog(keypad, dialog->GetDialogId(0), cDlgMgr::kModal, cDlgMgr::kUserTimeout, IDCANCEL);
  SetTextColor(text);
  SetBkColor(back);
  SetBrushColor(brush);
  RestartDialogTimeout();
  // Emptied so that no pointer to this control outlives the call.
  g_keypadRequest = sKeypadRequest{};
  NotifyValueChanged();
}

bool CScopeContinuous::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (msg) {
    case WM_GETDLGCODE: {
      if (readOnly_) return false;
      // Every key is the field's but Escape, which it has no use for: that one is the dialog's
      // Cancel, so that a dialog whose keyboard rests on a field still closes with it.
      const MSG* key = reinterpret_cast<const MSG*>(lParam);
      if (key && key->message == WM_KEYDOWN && key->wParam == VK_ESCAPE) return false;
      *result = DLGC_WANTALLKEYS;
      return true;
    }
    // Swallowing these keeps the edit control from inserting typed characters or showing a caret,
    // so values come in through the keypad and not by typing.
    case WM_CHAR:
    case WM_SETFOCUS:
      *result = 0;
      return true;
    case WM_LBUTTONDOWN:
      OnLeftButtonDown();
      *result = 0;
      return true;
    case WM_RBUTTONUP:
      ShowContextMenu();
      *result = 0;
      return true;
    // An edit control asks for its colours with the static message when it is read-only or
    // disabled, so both messages get the same answer.
    case OCM_CTLCOLOREDIT:
    case OCM_CTLCOLORSTATIC:
      *result = reinterpret_cast<LRESULT>(ApplyColors(reinterpret_cast<HDC>(wParam)));
      return true;
    case WM_SETCURSOR:
      // Answering TRUE stops the default handling from putting the class cursor back.
      if (ui::GetCapture() == hwnd_ || WantsValueCursor()) {
        ui::SetCursor(WantsValueCursor() ? ValueFieldCursor() : ui::LoadCursor(nullptr, IDC_ARROW));
        *result = TRUE;
        return true;
      }
      return false;
    case WM_MOUSEMOVE:
      OnPointer(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      TrackPointer();
      return false;
    case WM_COMMAND:
      // A zero lParam marks a command from a menu, as opposed to a control's notification.
      if (lParam == 0 && IsMenuCommandEnabled(LOWORD(wParam))) {
        OnMenuCommand(LOWORD(wParam));
        *result = 0;
        return true;
      }
      return false;
    default:
      return false;
  }
}

// ---- positioning: the arrows go with the field

RECT CScopeContinuous::GetRect(int32_t member) const {
  if (member == kAllMembers) return whole_;
  if (member == 0) return FieldRect();
  const std::vector<HWND> arrows = ArrowWindows();
  // Arrow members count from 1. Member 0 was answered above, and a number beyond the windows that
  // exist gives an empty rectangle.
  const auto k = static_cast<size_t>(member - 1);
  return k < arrows.size() ? ParentRect(arrows[k]) : RECT{};
}

void CScopeContinuous::MoveArrows(int32_t dx, int32_t dy, int32_t dw, int32_t dh) {
  for (HWND h : ArrowWindows()) {
    const RECT r = ParentRect(h);
    // Arrows keep their width whatever the field does; a change of height moves their bottom edge
    // alone.
    PlaceWindow(h, RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy + dh});
    (void)dw;
  }
}

void CScopeContinuous::MoveTo(int32_t x, int32_t y, int32_t) {
  const RECT f = FieldRect();
  // The target is the field's top left corner, and the arrows follow by the same distance.
  MoveBy(x - f.left, y - f.top);
}

void CScopeContinuous::MoveBy(int32_t dx, int32_t dy, int32_t) {
  const RECT f = FieldRect();
  Place(f.left + dx, f.top + dy, f.right - f.left, f.bottom - f.top);
  MoveArrows(dx, dy, 0, 0);
  // whole_ has to move as well, since GetRect and the keypad's position are taken from it.
  whole_ = Offset(whole_, dx, dy);
}

void CScopeContinuous::Resize(int32_t width, int32_t height, int32_t) {
  const RECT f = FieldRect();
  // The wanted size is that of the field without its arrows. From 80 by 20 to 100 by 24 is a
  // growth of 20 and 4.
  const int32_t dw = width - (f.right - f.left), dh = height - (f.bottom - f.top);
  Grow(dw, dh);
}

void CScopeContinuous::Grow(int32_t dx, int32_t dy, int32_t) {
  const RECT f = FieldRect();
  Place(f.left, f.top, f.right - f.left + dx, f.bottom - f.top + dy);
  // The field grows to the right, so its extra width becomes a shift of the arrows, which keeps
  // them at its edge.
  MoveArrows(dx, 0, 0, dy);
  whole_.right += dx;
  whole_.bottom += dy;
}

void CScopeContinuous::MoveHome(int32_t) {
  CScopeCtrl::MoveHome();
  const std::vector<HWND> arrows = ArrowWindows();
  // The arrows' first places, in the order the windows were made.
  if (spin_ && !arrows.empty()) {
    // The spin control is one window, so its place is the two arrow halves joined: the top left of
    // the first, the bottom right of the second.
    RECT strip = arrowHome_[0];
    strip.right = arrowHome_[1].right;
    strip.bottom = arrowHome_[1].bottom;
    PlaceWindow(arrows[0], strip);
  } else {
    // The button windows come as leader, middle, partner, while the slots hold the middle last.
    // Slot 2 is passed over when there is no middle button, so k stays in step with the windows.
    const size_t order[] = {0, 2, 1};
    size_t k = 0;
    for (size_t slot : order) {
      if (slot == 2 && !middle_) continue;
      if (k < arrows.size()) PlaceWindow(arrows[k++], arrowHome_[slot]);
    }
  }
  whole_ = initial_;
  const RECT f = FieldRect();
  // Widened if the field at home plus its strip reaches further right than the rectangle first
  // recorded.
  whole_.right = std::max(whole_.right, f.right + (IsAlignedArrowStyle(style_) ? 0 : StripWidth()));
}

// Returns the position only; size stays as it is, and the arrows come along through MoveTo.
void CScopeContinuous::MoveHomePos(int32_t) {
  const RECT home = GetHomeRect();
  MoveTo(home.left, home.top);
}

void CScopeContinuous::InitHomeRect() {
  // Home is the field's own place (the arrows keep theirs).
  const RECT home = GetHomeRect();
  // A home rectangle that already has an extent is kept, so calling this again after the field has
  // moved does not replace it.
  if (home.left != home.right || home.top != home.bottom) return;
  SetHomeRect(FieldRect());
}
