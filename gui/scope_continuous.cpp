#include "gui/scope_continuous.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/string_helpers.h"
#include "core/thread_control.h"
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
#include "settings/panel_repeat.h"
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
constexpr int32_t kMiddleWidth = 15;
// The arrows' pictures: leader, partner, their disabled looks (styles 4 and 5), the middle.
constexpr uint32_t kUpImage = 221, kDownImage = 222, kUpDisabled = 235, kDownDisabled = 232;
constexpr uint32_t kLeftImage = 220, kRightImage = 219, kLeftDisabled = 233, kRightDisabled = 234;
constexpr uint32_t kZeroImage = 387, kZeroDisabled = 389;
// The arrows' face.
constexpr int32_t kArrowFaceColour = 41;
// Colours: the field, its read-only look, and the field while its keypad is open.
constexpr int32_t kFieldText = 0, kFieldBack = 19;
constexpr int32_t kReadOnlyText = 0, kReadOnlyBack = 41;
constexpr int32_t kKeypadOpenText = 19, kKeypadOpenBack = 4;
// Formatting: the field's flags, and the value flag that adds the alternate form.
constexpr uint32_t kFieldFormat = 0x80;
constexpr uint32_t kFieldFormatAlternate = 2;
constexpr uint32_t kValueAlternateForm = 0x8;
constexpr size_t kFieldTextSize = 128;

bool IsHorizontalStyle(int32_t style) {
  return style == kStyleHorizontalAligned || style == kStyleHorizontalBeside ||
         style == kStyleArrowsHorizontal;
}
bool UsesArrowButtons(int32_t style) {
  return style == kStyleArrowsVertical || style == kStyleArrowsHorizontal;
}
// Whether a continuous record has what the field reads: a value, its cell and its limits.
bool UsableContinuous(const sControl* record) {
  return IsContinuous(record) && record->value && record->value->continuous.current &&
         record->value->continuous.limits;
}

RECT Offset(const RECT& r, int32_t dx, int32_t dy) {
  return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// The window's rectangle in its parent's client coordinates.
RECT ParentRect(HWND h) {
  RECT r{};
  if (!ui::IsWindow(h) || !ui::GetWindowRect(h, &r)) return RECT{};
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  const HWND parent = ui::GetParent(h);
  ui::ScreenToClient(parent, &a);
  ui::ScreenToClient(parent, &b);
  return RECT{a.x, a.y, b.x, b.y};
}

void PlaceWindow(HWND h, const RECT& r) {
  if (ui::IsWindow(h))
    ui::SetWindowPos(h, HWND(), r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

bool ShiftHeld() { return ui::GetKeyState(VK_SHIFT) < 0; }

// Ends a front-panel repeat that runs: its timer on the timer thread's window and its flag.
void StopPanelRepeat() {
  if (HWND timers = GetTimerWindow()) ui::KillTimer(timers, kPanelTimerId);
  g_PanelTimerFlag = 0;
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

sKeypadRequest g_keypadRequest;
int32_t g_arrowClassRegistered = 0;

bool RegisterArrowClass() {
  if (g_arrowClassRegistered) return true;
  WNDCLASS wc;
  if (!ui::GetClassInfo(WC_BUTTON, &wc)) return false;
  wc.style &= ~CS_DBLCLKS;
  wc.lpszClassName = kArrowWindowClass;
  if (!ui::RegisterClass(wc)) {
    WNDCLASS existing;
    if (!ui::GetClassInfo(kArrowWindowClass, &existing)) return false;
  }
  g_arrowClassRegistered = 1;
  return true;
}

}  // namespace

const sKeypadRequest& CurrentKeypadRequest() { return g_keypadRequest; }

HCURSOR ValueFieldCursor() { return ui::LoadCursor(nullptr, IDC_HAND); }

// ---- the up-down arrows

CScopeSpinButton::~CScopeSpinButton() { Destroy(); }

bool CScopeSpinButton::IsHorizontal() const { return IsHorizontalStyle(style_); }

bool CScopeSpinButton::Create(HWND parent, const RECT& strip, CScopeContinuous* field) {
  Destroy();
  field_ = field;
  DWORD style = WS_CHILD | WS_VISIBLE | WS_GROUP | UDS_ARROWKEYS;
  if (style_ == kStyleVerticalAligned || style_ == kStyleHorizontalAligned) style |= UDS_ALIGNRIGHT;
  if (IsHorizontalStyle(style_)) style |= UDS_HORZ;
  const HWND h = ui::CreateWindowEx(0, UPDOWN_CLASS, "", style, strip.left, strip.top,
                                    strip.right - strip.left, strip.bottom - strip.top, parent,
                                    ui::ChildId(kSpinButtonId), nullptr, nullptr);
  if (!h) return false;
  hwnd_ = h;
  dialog_ = parent;
  id_ = kSpinButtonId;
  if (field && field->Hwnd()) ui::SendMessage(h, UDM_SETBUDDY, HwndToWParam(field->Hwnd()), 0);
  ui::SendMessage(h, UDM_SETPOS32, 0, 0);
  hook_.Hook(h, [this](UINT m, WPARAM w, LPARAM l, LRESULT* r) { return OnMessage(m, w, l, r); });
  return true;
}

void CScopeSpinButton::Destroy() {
  StopDelay();
  hook_.Release();
  if (hwnd_ && ui::IsWindow(hwnd_)) ui::DestroyWindow(hwnd_);
  hwnd_ = HWND();
}

void CScopeSpinButton::Unsubclass() {
  hook_.Release();
  CScopeCtrl::Unsubclass();
}

void CScopeSpinButton::StopDelay() {
  if (hwnd_ && ui::IsWindow(hwnd_)) ui::KillTimer(hwnd_, kDelayTimerId);
}

void CScopeSpinButton::OnDeltaPos(const NMUPDOWN& change) {
  // The gate: after a step, the next one waits for the repeat delay.
  if (!g_ArrowStepDone && !g_RepeatDelay) return;
  if (g_RepeatDelay.exchange(0)) {
    g_ArrowStepDone = 1;
    g_KnobStepDone = 1;
    RestartSpinSequence();
  }
  sControl* record = field_ ? field_->GetControlRecord() : nullptr;
  if (!record) return;
  // The arrows' delta is +1 for up (and right), -1 for down (and left).
  UiStepControl(record, change.iDelta, 0);
  field_->NotifyValueChanged();
  // A step that may repeat: the gate closes until the delay has passed.
  g_ArrowStepDone = 0;
  g_KnobStepDone = 0;
  if (hwnd_) ui::SetTimer(hwnd_, kDelayTimerId, kSpinRepeatDelayMs, nullptr);
}

bool CScopeSpinButton::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (msg) {
    case OCM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      if (!hdr || hdr->code != UDN_DELTAPOS) return false;
      OnDeltaPos(*reinterpret_cast<const NMUPDOWN*>(lParam));
      *result = 0;
      return true;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (g_RepeatDelay.exchange(0)) StopDelay();
      g_ArrowStepDone = 1;
      CloseUndoDialog();
      return false;
    case WM_LBUTTONUP:
      StopDelay();
      g_RepeatDelay = 0;
      g_ArrowStepDone = 1;
      g_KnobStepDone = 1;
      RestartSpinSequence();
      return false;
    case WM_TIMER:
      if (wParam != kDelayTimerId) return false;
      StopDelay();
      g_RepeatDelay = 1;
      *result = 0;
      return true;
    case WM_MOUSEMOVE:
      TrackPointer();
      return false;
    default:
      return false;
  }
}

// ---- the drawn arrows

CScopeCustomSpin::CScopeCustomSpin(bool leader, int32_t orientation, CScopeContinuous* owner,
                                   bool middle)
    : leader_(leader), orientation_(orientation), middle_flag_(middle && !leader), owner_(owner) {
  if (!leader) return;
  partner_ = std::make_unique<CScopeCustomSpin>(false, orientation, owner, false);
  if (middle) middle_ = std::make_unique<CScopeCustomSpin>(false, orientation, owner, true);
}

CScopeCustomSpin::~CScopeCustomSpin() { Destroy(); }

int32_t CScopeCustomSpin::Direction() const {
  return (leader_ ? 1 : 0) == orientation_ ? -1 : 1;
}

std::vector<CScopeCustomSpin*> CScopeCustomSpin::Members() {
  std::vector<CScopeCustomSpin*> all{this};
  if (middle_) all.push_back(middle_.get());
  if (partner_) all.push_back(partner_.get());
  return all;
}

HWND CScopeCustomSpin::MakeWindow(HWND parent, int32_t id, const RECT& r) {
  const HWND h = ui::CreateWindowEx(0, kArrowWindowClass, "",
                                    WS_CHILD | WS_VISIBLE | WS_GROUP | BS_OWNERDRAW, r.left, r.top,
                                    r.right - r.left, r.bottom - r.top, parent, ui::ChildId(id),
                                    nullptr, nullptr);
  if (!h) return h;
  hwnd_ = h;
  dialog_ = parent;
  id_ = id;
  hook_.Hook(h, [this](UINT m, WPARAM w, LPARAM l, LRESULT* res) { return OnMessage(m, w, l, res); });
  InitHomeRect();
  return h;
}

bool CScopeCustomSpin::Create(HWND parent, const RECT& strip) {
  if (!leader_ || !RegisterArrowClass()) return false;
  Destroy();
  const LONG l = strip.left, t = strip.top, r = strip.right, b = strip.bottom;
  const LONG my = t + (b - t) / 2, mx = l + (r - l) / 2, third = (r - l) / 3;
  RECT lead{}, part{}, mid{};
  if (!orientation_ && !middle_) {
    lead = {l, t, r, my};
    part = {l, my, r, 2 * my - t};
  } else if (orientation_ && !middle_) {
    lead = {l, t, mx, b};
    part = {mx, t, 2 * mx - l, b};
  } else if (!orientation_) {
    lead = {l + kMiddleWidth, t, r, my};
    part = {l + kMiddleWidth, my, r, 2 * my - t};
    mid = {l, t, l + kMiddleWidth, 2 * my - t};
  } else {
    lead = {l, t, l + third, b};
    mid = {l + third, t, l + 2 * third, b};
    part = {l + 2 * third, t, l + 3 * third, b};
  }
  bool made = static_cast<bool>(MakeWindow(parent, kLeaderArrowId, lead));
  if (middle_) {
    made = made && middle_->MakeWindow(parent, kMiddleArrowId, mid);
    middle_->imageId_ = kZeroImage;
    middle_->disabledImageId_ = kZeroDisabled;
  }
  made = made && partner_->MakeWindow(parent, kPartnerArrowId, part);
  return made;
}

void CScopeCustomSpin::Release() {
  if (repeatTimer_ && ui::IsWindow(hwnd_)) ui::KillTimer(hwnd_, kArrowRepeatTimerId);
  repeatTimer_ = 0;
}

void CScopeCustomSpin::Destroy() {
  Release();
  hook_.Release();
  if (hwnd_ && ui::IsWindow(hwnd_)) ui::DestroyWindow(hwnd_);
  hwnd_ = HWND();
  if (partner_) partner_->Destroy();
  if (middle_) middle_->Destroy();
}

void CScopeCustomSpin::Unsubclass() {
  Release();
  hook_.Release();
  CScopeCtrl::Unsubclass();
  if (partner_) partner_->Unsubclass();
  if (middle_) middle_->Unsubclass();
}

void CScopeCustomSpin::SetImages(uint32_t leader, uint32_t partner) {
  if (imageId_ != leader && hwnd_) ui::InvalidateRect(hwnd_, nullptr, TRUE);
  imageId_ = leader;
  if (partner_) {
    if (partner_->imageId_ != partner && partner_->hwnd_) ui::InvalidateRect(partner_->hwnd_, nullptr, TRUE);
    partner_->imageId_ = partner;
  }
}

void CScopeCustomSpin::SetDisabledImages(uint32_t leader, uint32_t partner) {
  disabledImageId_ = leader;
  if (partner_) partner_->disabledImageId_ = partner;
  for (CScopeCustomSpin* m : Members())
    if (m->hwnd_ && !ui::IsWindowEnabled(m->hwnd_)) ui::InvalidateRect(m->hwnd_, nullptr, TRUE);
}

void CScopeCustomSpin::SetHelpId(int32_t, int32_t mode) {
  for (CScopeCustomSpin* m : Members()) m->CScopeCtrl::SetHelpId(m->id_, mode);
}

void CScopeCustomSpin::Show(int32_t state) {
  CScopeCtrl::Show(state);
  if (partner_) partner_->Show(state);
  if (middle_) middle_->Show(state);
}

void CScopeCustomSpin::Redraw() {
  CScopeCtrl::Redraw();
  if (partner_) partner_->Redraw();
  if (middle_) middle_->Redraw();
}

void CScopeCustomSpin::MoveBy(int32_t dx, int32_t dy, int32_t member) {
  CScopeCtrl::MoveBy(dx, dy, member);
  if (partner_) partner_->MoveBy(dx, dy, member);
  if (middle_) middle_->MoveBy(dx, dy, member);
}

void CScopeCustomSpin::Step(bool shift) {
  if (!owner_ || middle_flag_) return;
  owner_->StepFromArrow(Direction(), shift);
}

bool CScopeCustomSpin::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (msg) {
    case OCM_DRAWITEM:
      if (lParam) DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      *result = TRUE;
      return true;
    case OCM_COMMAND:
      // The middle button sets zero; the arrows step on the press instead.
      if (middle_flag_ && HIWORD(wParam) == BN_CLICKED && owner_ && owner_->GetControlRecord()) {
        UiSetControlToZero(owner_->GetControlRecord());
        owner_->NotifyValueChanged();
      }
      *result = 0;
      return true;
    case WM_RBUTTONUP:
      if (owner_ && owner_->Hwnd()) ui::SendMessage(owner_->Hwnd(), WM_RBUTTONUP, wParam, lParam);
      *result = 0;
      return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (middle_flag_) return false;
      // The screen takes over from a front-panel repeat.
      StopPanelRepeat();
      g_StepIdle = 1;
      Step(ShiftHeld());
      if (!repeatTimer_) repeatTimer_ = ui::SetTimer(hwnd_, kArrowRepeatTimerId, kArrowRepeatMs, nullptr);
      pressed_ = 1;
      return false;
    case WM_TIMER: {
      if (wParam != kArrowRepeatTimerId || middle_flag_) return false;
      *result = 0;
      RECT r{};
      POINT at{};
      ui::GetWindowRect(hwnd_, &r);
      ui::GetCursorPos(&at);
      const bool inside = at.x >= r.left && at.x < r.right && at.y >= r.top && at.y < r.bottom;
      if (!inside || ui::GetAsyncKeyState(VK_LBUTTON) >= 0) {
        POINT client = at;
        ui::ScreenToClient(hwnd_, &client);
        ui::SendMessage(hwnd_, WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));
        return true;
      }
      if (!g_StepIdle && !g_PanelTimerFlag) return true;
      if (g_PanelTimerFlag.exchange(0)) {
        g_StepIdle = 1;
        g_RepeatEnded = 1;
        RestartSpinSequence();
      }
      Step(false);
      return true;
    }
    case WM_LBUTTONUP:
      if (middle_flag_) return false;
      StopPanelRepeat();
      g_KeepRun = 0;
      g_StepIdle = 1;
      g_RepeatEnded = 1;
      RestartSpinSequence();
      Release();
      pressed_ = 0;
      return false;
    case WM_MOUSEMOVE:
      if (!middle_flag_ && pressed_ && (wParam & MK_LBUTTON)) {
        RECT r{};
        ui::GetClientRect(hwnd_, &r);
        const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
          if (!repeatTimer_) repeatTimer_ = ui::SetTimer(hwnd_, kArrowRepeatTimerId, kArrowRepeatMs, nullptr);
        } else {
          Release();
        }
      }
      TrackPointer();
      return false;
    case WM_DESTROY:
      Release();
      return false;
    default:
      return false;
  }
}

void CScopeCustomSpin::DrawItem(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  if (!dc) return;
  const RECT r = item.rcItem;
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  dc->FillSolidRect(r, PaletteColorRef(kArrowFaceColour));
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  const uint32_t image = disabled && disabledImageId_ ? disabledImageId_ : imageId_;
  CScopeBitmap picture;
  if (image && picture.LoadResource(image)) {
    const SIZE size = picture.GetSize();
    const int32_t shift = pressed && !disabled ? 1 : 0;
    picture.Draw(*dc, r.left + (r.right - r.left - size.cx) / 2 + shift,
                 r.top + (r.bottom - r.top - size.cy) / 2 + shift);
  }
  DrawFaceFrame(dc, r, pressed);
}

// ---- the field

CScopeContinuous::CScopeContinuous(int32_t style, int32_t entryMode, int32_t maxDigits)
    : style_(style & ~kMiddleButtonStyle),
      middle_((style & kMiddleButtonStyle) && UsesArrowButtons(style & ~kMiddleButtonStyle) ? 1 : 0),
      styleWord_(style),
      entryMode_(entryMode),
      maxDigits_(maxDigits) {
  SetDefaultColours(kFieldText, kFieldBack, kFieldBack);
  if (UsesArrowButtons(style_))
    pair_ = std::make_unique<CScopeCustomSpin>(true, IsHorizontalStyle(style_) ? 1 : 0, this, middle_ != 0);
  else
    spin_ = std::make_unique<CScopeSpinButton>(style_);
}

CScopeContinuous::~CScopeContinuous() { hook_.Release(); }

int32_t CScopeContinuous::StripWidth() const {
  if (style_ < 0 || style_ > kStyleArrowsHorizontal) return 0;
  return kStripWidths[style_] + (middle_ ? kMiddleWidth : 0);
}

bool CScopeContinuous::IsHorizontal() const {
  return spin_ ? spin_->IsHorizontal() : pair_ && pair_->IsHorizontal();
}

RECT CScopeContinuous::FieldRect() const { return CScopeCtrl::GetRect(0); }

void CScopeContinuous::Subclass(HWND parent, int32_t id) {
  hook_.Release();
  if (spin_) spin_->Destroy();
  if (pair_) pair_->Destroy();
  CScopeCtrl::Subclass(parent, id);
  if (record_ && !UsableContinuous(record_)) record_ = nullptr;  // stays passive
  if (!hwnd_) return;
  hook_.Hook(hwnd_, [this](UINT m, WPARAM w, LPARAM l, LRESULT* r) { return OnMessage(m, w, l, r); });
  initial_ = whole_ = FieldRect();
  const int32_t width = StripWidth();
  const bool beside = style_ != kStyleVerticalAligned && style_ != kStyleHorizontalAligned;
  if (beside) {
    const RECT f = FieldRect();
    Place(f.left, f.top, f.right - f.left - width, f.bottom - f.top);
  }
  const RECT f = FieldRect();
  const bool shortStrip = style_ == kStyleHorizontalBeside || style_ == kStyleArrowsHorizontal;
  RECT strip{f.right, f.top, f.right + width, f.bottom - (shortStrip ? 1 : 0)};
  if (!beside) strip = Offset(strip, -width, 0);
  // The arrows relative to the strip.
  const LONG w = strip.right - strip.left, h = strip.bottom - strip.top;
  arrowRects_ = {};
  if (!IsHorizontalStyle(style_)) {
    const LONG x = middle_ ? kMiddleWidth : 0;
    arrowRects_[0] = {x, 0, w, h / 2};
    arrowRects_[1] = {x, h / 2, w, h};
    if (middle_) arrowRects_[2] = {0, 0, kMiddleWidth, h};
  } else if (middle_) {
    const LONG third = w / 3;
    arrowRects_[0] = {0, 0, third, h};
    arrowRects_[2] = {third, 0, 2 * third, h};
    arrowRects_[1] = {2 * third, 0, 3 * third, h};
  } else {
    arrowRects_[0] = {0, 0, w / 2, h};
    arrowRects_[1] = {w / 2, 0, w, h};
  }
  for (size_t k = 0; k < arrowRects_.size(); ++k) arrowHome_[k] = Offset(arrowRects_[k], strip.left, strip.top);
  if (pair_) {
    pair_->Create(parent, strip);
    const bool horizontal = IsHorizontalStyle(style_);
    pair_->SetImages(horizontal ? kLeftImage : kUpImage, horizontal ? kRightImage : kDownImage);
    pair_->SetDisabledImages(horizontal ? kLeftDisabled : kUpDisabled,
                             horizontal ? kRightDisabled : kDownDisabled);
  } else if (spin_) {
    spin_->Create(parent, strip, this);
  }
  whole_ = initial_;
  if (!beside) whole_.right = std::max(whole_.right, strip.right);
  Show(shownState_);
  UpdateFromRecord();
}

void CScopeContinuous::Unsubclass() {
  if (spin_) spin_->Destroy();
  if (pair_) pair_->Destroy();
  hook_.Release();
  CScopeCtrl::Unsubclass();
}

std::vector<HWND> CScopeContinuous::ArrowWindows() const {
  std::vector<HWND> windows;
  if (spin_ && spin_->Hwnd()) windows.push_back(spin_->Hwnd());
  if (pair_)
    for (CScopeCustomSpin* m : pair_->Members())
      if (m->Hwnd()) windows.push_back(m->Hwnd());
  return windows;
}

void CScopeContinuous::ShowArrows() {
  CScopeCtrl* arrows = spin_ ? static_cast<CScopeCtrl*>(spin_.get()) : pair_.get();
  if (!arrows) return;
  if (!arrowsShown_ || shownState_ == kShowHidden)
    arrows->Show(kShowHidden);
  else
    arrows->Show(readOnly_ || shownState_ != kShowLive ? kShowGreyed : kShowLive);
}

void CScopeContinuous::ShowSpin(int32_t flag) {
  arrowsShown_ = flag;
  ShowArrows();
}

void CScopeContinuous::Show(int32_t state) {
  shownState_ = state;
  readOnly_ = state == 2;
  // A read-only field stays enabled (it shows its value plainly); it only takes no input.
  CScopeCtrl::Show(readOnly_ ? kShowLive : state);
  if (hwnd_) ui::SendMessage(hwnd_, EM_SETREADONLY, readOnly_ ? TRUE : FALSE, 0);
  ApplyFieldColours();
  ShowArrows();
}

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

int32_t CScopeContinuous::ReadOnlyTextColor() const {
  return readOnlyText_ == -1 ? kReadOnlyText : readOnlyText_;
}
int32_t CScopeContinuous::ReadOnlyBkColor() const {
  return readOnlyBack_ == -1 ? kReadOnlyBack : readOnlyBack_;
}

int32_t CScopeContinuous::SetReadOnlyTextColor(int32_t index) {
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
    if (!roColoursShown_) {
      savedText_ = GetTextColor();
      savedBack_ = GetBkColor();
      savedBrush_ = GetBrushColor();
      roColoursShown_ = true;
    }
    SetTextColor(ReadOnlyTextColor());
    SetBkColor(ReadOnlyBkColor(), true);
  } else if (roColoursShown_) {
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
  const uint32_t flags = kFieldFormat | ((record_->value->continuous.valueFlags & kValueAlternateForm)
                                             ? kFieldFormatAlternate
                                             : 0);
  FormatContinuousValue(record_, text, sizeof text, flags, maxDigits_);
  if (entryMode_ == kEntryHex) {
    const long value = std::strtol(text, nullptr, 10);
    std::snprintf(text, sizeof text, "%lXh", static_cast<unsigned long>(value));
  }
  AppendUnits(record_, text, sizeof text);
  SetText(text);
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
    const bool toMax = (direction > 0) != inverted;
    SetToLimit(record_, toMax ? kCmdSetToMax : kCmdSetToMin);
  } else {
    UiStepControl(record_, direction, 0);
  }
  NotifyValueChanged();
}

bool CScopeContinuous::OnKnob(uint32_t, int32_t delta, int32_t, int32_t) {
  if (!record_ || !arrowsShown_ || readOnly_) return false;
  wheelRemainder_ += IsHorizontal() ? -delta : delta;
  const int32_t detents = wheelRemainder_ / WHEEL_DELTA;
  wheelRemainder_ -= detents * WHEEL_DELTA;
  if (detents != 0) {
    UiStepControl(record_, detents, 0);
    NotifyValueChanged();
  }
  return true;
}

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
  if (!record_ || readOnly_ || command == kCmdFieldMenuSpare) return;
  SetToLimit(record_, command);
}

void CScopeContinuous::ShowContextMenu() {
  HMENU bar = LoadMenuResource(kFieldContextMenu);
  if (!bar) return;
  HMENU menu = ui::GetSubMenu(bar, 0);
  if (menu) {
    for (UINT command : {kCmdSetToDefault, kCmdSetToMax, kCmdFieldMenuSpare, kCmdSetToMin})
      ui::EnableMenuItem(menu, command, MF_BYCOMMAND | (IsMenuCommandEnabled(command) ? MF_ENABLED : MF_GRAYED));
    POINT at{};
    ui::GetCursorPos(&at);
    const auto command = static_cast<UINT>(
        ui::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD, at.x, at.y, 0, hwnd_, nullptr));
    if (command) OnMenuCommand(command);
  }
  ui::DestroyMenu(bar);
}

bool CScopeContinuous::WantsValueCursor() const {
  CDlgInterface* dialog = GetParentDialog();
  return dialog && !readOnly_ && hwnd_ && ui::IsWindowEnabled(hwnd_) && keypadOnClick_ &&
         (!g_pDlgMgr || g_pDlgMgr->CanActivate(dialog->GetDialogId(1), false));
}

void CScopeContinuous::OnPointer(POINT client) {
  RECT r{};
  ui::GetClientRect(hwnd_, &r);
  const bool inside = client.x >= r.left && client.x < r.right && client.y >= r.top && client.y < r.bottom;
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
  if (ui::GetCapture() == hwnd_) {
    ui::SetCursor(ui::LoadCursor(nullptr, IDC_ARROW));
    ui::ReleaseCapture();
  }
  if (ShiftHeld()) {
    SetToLimit(record_, kCmdSetToDefault);
    return;
  }
  OpenKeypad();
}

void CScopeContinuous::OpenKeypad() {
  CDlgInterface* dialog = GetParentDialog();
  const int32_t keypad = entryMode_ == kEntryHex ? kHexKeypadId : kNumericKeypadId;
  if (!g_pDlgMgr || !dialog || !g_pDlgMgr->GetDialog(keypad)) return;  // no keypad: nothing
  g_keypadRequest.owner = this;
  RECT whole = whole_;
  POINT a{whole.left, whole.top}, b{whole.right, whole.bottom};
  ui::ClientToScreen(dialog_, &a);
  ui::ClientToScreen(dialog_, &b);
  g_keypadRequest.field = RECT{a.x, a.y, b.x, b.y};
  char title[kFieldTextSize] = "";
  if (record_->name && *record_->name) CapitalizeWords(title, sizeof title, *record_->name, false);
  g_keypadRequest.title = title;
  const int32_t text = SetTextColor(kKeypadOpenText);
  const int32_t back = GetBkColor(), brush = GetBrushColor();
  SetBkColor(kKeypadOpenBack, true);
  StopDialogTimeout();
  g_pDlgMgr->OpenDialog(keypad, dialog->GetDialogId(0), cDlgMgr::kModal, cDlgMgr::kUserTimeout, IDCANCEL);
  SetTextColor(text);
  SetBkColor(back);
  SetBrushColor(brush);
  RestartDialogTimeout();
  g_keypadRequest = sKeypadRequest{};
  NotifyValueChanged();
}

bool CScopeContinuous::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (msg) {
    case WM_GETDLGCODE:
      if (readOnly_) return false;
      *result = DLGC_WANTALLKEYS;
      return true;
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
    case OCM_CTLCOLOREDIT:
    case OCM_CTLCOLORSTATIC:
      *result = reinterpret_cast<LRESULT>(ApplyColors(reinterpret_cast<HDC>(wParam)));
      return true;
    case WM_SETCURSOR:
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
  const auto k = static_cast<size_t>(member - 1);
  return k < arrows.size() ? ParentRect(arrows[k]) : RECT{};
}

void CScopeContinuous::MoveArrows(int32_t dx, int32_t dy, int32_t dw, int32_t dh) {
  for (HWND h : ArrowWindows()) {
    const RECT r = ParentRect(h);
    PlaceWindow(h, RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy + dh});
    (void)dw;
  }
}

void CScopeContinuous::MoveTo(int32_t x, int32_t y, int32_t) {
  const RECT f = FieldRect();
  MoveBy(x - f.left, y - f.top);
}

void CScopeContinuous::MoveBy(int32_t dx, int32_t dy, int32_t) {
  const RECT f = FieldRect();
  Place(f.left + dx, f.top + dy, f.right - f.left, f.bottom - f.top);
  MoveArrows(dx, dy, 0, 0);
  whole_ = Offset(whole_, dx, dy);
}

void CScopeContinuous::Resize(int32_t width, int32_t height, int32_t) {
  const RECT f = FieldRect();
  const int32_t dw = width - (f.right - f.left), dh = height - (f.bottom - f.top);
  Grow(dw, dh);
}

void CScopeContinuous::Grow(int32_t dx, int32_t dy, int32_t) {
  const RECT f = FieldRect();
  Place(f.left, f.top, f.right - f.left + dx, f.bottom - f.top + dy);
  MoveArrows(dx, 0, 0, dy);
  whole_.right += dx;
  whole_.bottom += dy;
}

void CScopeContinuous::MoveHome(int32_t) {
  CScopeCtrl::MoveHome();
  const std::vector<HWND> arrows = ArrowWindows();
  // The arrows' first places, in the order the windows were made.
  if (spin_ && !arrows.empty()) {
    RECT strip = arrowHome_[0];
    strip.right = arrowHome_[1].right;
    strip.bottom = arrowHome_[1].bottom;
    PlaceWindow(arrows[0], strip);
  } else {
    const size_t order[] = {0, 2, 1};
    size_t k = 0;
    for (size_t slot : order) {
      if (slot == 2 && !middle_) continue;
      if (k < arrows.size()) PlaceWindow(arrows[k++], arrowHome_[slot]);
    }
  }
  whole_ = initial_;
  const RECT f = FieldRect();
  whole_.right = std::max(whole_.right, f.right + ((style_ == kStyleVerticalAligned || style_ == kStyleHorizontalAligned) ? 0 : StripWidth()));
}

void CScopeContinuous::MoveHomePos(int32_t) {
  const RECT home = GetHomeRect();
  MoveTo(home.left, home.top);
}

void CScopeContinuous::InitHomeRect() {
  // Home is the field's own place (the arrows keep theirs).
  const RECT home = GetHomeRect();
  if (home.left != home.right || home.top != home.bottom) return;
  SetHomeRect(FieldRect());
}
