// The arrows of the value field (declared in gui/scope_continuous.h): the up-down arrows with
// their step gate, and the drawn arrow buttons with their repeat and the middle button.
#include <vector>

#include "core/thread_control.h"
#include "gui/control_support.h"
#include "gui/scope_bitmap.h"
#include "gui/scope_continuous.h"
#include "gui/scope_palette_dc.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/window.h"
#include "settings/panel_repeat.h"
#include "settings/settings_bracket.h"

namespace {

// The middle button's pictures, and the arrows' face.
constexpr uint32_t kZeroImage = 387, kZeroDisabled = 389;
constexpr int32_t kArrowFaceColour = 41;

// Ends a front-panel repeat that runs: its timer on the timer thread's window and its flag.
// The knob-limit hold runs on the same timer; a hold that the stopped timer can no longer end
// ends here, or the knobs would stay dead until a panel knob's end of turn.
void StopPanelRepeat() {
  // Without a timer window there is no timer to kill, but the flag and a pending hold are still
  // dealt with below.
  if (HWND timers = GetTimerWindow()) ui::KillTimer(timers, kPanelTimerId);
  g_PanelTimerFlag = 0;
  if (!g_KnobStepReady && !g_KnobHoldExpired) OnKnobHoldTimer();
}

// Set once the class is known to exist, so that later calls skip the lookup and the registration.
int32_t g_arrowClassRegistered = 0;

// Copies the system button class under the arrows' own name, so the windows keep the button's
// behaviour (owner drawing, BN_CLICKED). Without CS_DBLCLKS the second of two quick presses
// arrives as another WM_LBUTTONDOWN and steps like the first.
bool RegisterArrowClass() {
  if (g_arrowClassRegistered) return true;
  WNDCLASS wc;
  if (!ui::GetClassInfo(WC_BUTTON, &wc)) return false;
  wc.style &= ~CS_DBLCLKS;
  wc.lpszClassName = kArrowWindowClass;
  // Registration also fails when the class already exists; that case counts as success, so only a
  // class that cannot be found either makes the call fail.
  if (!ui::RegisterClass(wc)) {
    WNDCLASS existing;
    if (!ui::GetClassInfo(kArrowWindowClass, &existing)) return false;
  }
  g_arrowClassRegistered = 1;
  return true;
}

}  // namespace

// ---- the up-down arrows

CScopeSpinButton::~CScopeSpinButton() { Destroy(); }

bool CScopeSpinButton::IsHorizontal() const { return IsHorizontalArrowStyle(style_); }

// Replaces earlier arrows with new ones in the strip. A null field is accepted: the control then
// gets no buddy, and OnDeltaPos finds no record and steps nothing.
bool CScopeSpinButton::Create(HWND parent, const RECT& strip, CScopeContinuous* field) {
  Destroy();
  field_ = field;
  DWORD style = WS_CHILD | WS_VISIBLE | WS_GROUP | UDS_ARROWKEYS;
  if (IsAlignedArrowStyle(style_)) style |= UDS_ALIGNRIGHT;
  if (IsHorizontalArrowStyle(style_)) style |= UDS_HORZ;
  const HWND h = ui::CreateWindowEx(0, UPDOWN_CLASS, "", style, strip.left, strip.top,
                                    strip.right - strip.left, strip.bottom - strip.top, parent,
                                    ui::ChildId(kSpinButtonId), nullptr, nullptr);
  if (!h) return false;
  hwnd_ = h;
  dialog_ = parent;
  id_ = kSpinButtonId;
  if (field && field->Hwnd()) ui::SendMessage(h, UDM_SETBUDDY, HwndToWParam(field->Hwnd()), 0);
  ui::SendMessage(h, UDM_SETPOS32, 0, 0);
  // The hook goes in after the buddy and the position are set, so those two messages do not pass
  // through OnMessage.
  hook_.Hook(h, [this](UINT m, WPARAM w, LPARAM l, LRESULT* r) { return OnMessage(m, w, l, r); });
  return true;
}

// The delay timer is stopped while the window still exists, and the hook goes before the window,
// so that OnMessage is not called during the destruction. A second call finds no window and does
// nothing.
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

// Turns one notification of the up-down control into at most one step. Traced for a held button:
// the press sets g_ArrowStepDone, the first notification steps and closes the gate, later ones are
// dropped until WM_TIMER sets g_RepeatDelay, and the next notification then steps again.
void CScopeSpinButton::OnDeltaPos(const NMUPDOWN& change) {
  // The gate: after a step, the next one waits for the repeat delay.
  if (!g_ArrowStepDone && !g_RepeatDelay) return;
  // The exchange uses the elapsed delay up, so one run of the timer lets one step through.
  if (g_RepeatDelay.exchange(0)) {
    g_ArrowStepDone = 1;
    g_KnobStepDone = 1;
    RestartSpinSequence();
  }
  // The record is looked up for each step. Without one the method returns before the gate is
  // closed and before a timer is started.
  sControl* record = field_ ? field_->GetControlRecord() : nullptr;
  if (!record) return;
  // The arrows' delta is +1 for up (and right), -1 for down (and left).
  UiStepControl(record, change.iDelta, 0);
  // The notification follows the step, so whoever handles it finds the new value in the record.
  field_->NotifyValueChanged();
  // A step that may repeat: the gate closes until the delay has passed.
  g_ArrowStepDone = 0;
  g_KnobStepDone = 0;
  if (hwnd_) ui::SetTimer(hwnd_, kDelayTimerId, kSpinRepeatDelayMs, nullptr);
}

// True means the message is answered here with *result set; false leaves it to the control, which
// needs the mouse messages for its own pressing and repeating.
bool CScopeSpinButton::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (msg) {
    // The control's notification to its parent comes back here reflected. Codes other than
    // UDN_DELTAPOS are left alone, and the cast to NMUPDOWN is valid for that code alone.
    case OCM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      if (!hdr || hdr->code != UDN_DELTAPOS) return false;
      OnDeltaPos(*reinterpret_cast<const NMUPDOWN*>(lParam));
      *result = 0;
      return true;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // A delay left over from earlier stepping is dropped, and the gate is opened, so that the
      // first step of a new press comes at once.
      if (g_RepeatDelay.exchange(0)) StopDelay();
      g_ArrowStepDone = 1;
      CloseUndoDialog();
      return false;
    // The release returns the gate to its resting state: no timer, no elapsed delay, both step
    // flags set.
    case WM_LBUTTONUP:
      StopDelay();
      g_RepeatDelay = 0;
      g_ArrowStepDone = 1;
      g_KnobStepDone = 1;
      RestartSpinSequence();
      return false;
    case WM_TIMER:
      // The control may run timers of its own, so other ids pass through. Ours is killed at its
      // first tick and thus works as a one-shot; OnDeltaPos starts it again after the next step.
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
  // The leader owns the other buttons. They are built with leader false and stop here, so the
  // construction ends after one level.
  if (!leader) return;
  partner_ = std::make_unique<CScopeCustomSpin>(false, orientation, owner, false);
  if (middle) middle_ = std::make_unique<CScopeCustomSpin>(false, orientation, owner, true);
}

CScopeCustomSpin::~CScopeCustomSpin() { Destroy(); }

// Gives +1 for the arrow that raises the value. With orientation 0 (stacked) the leader on top
// gives +1 and the partner -1; with orientation 1 (side by side) the leader on the left gives -1
// and the partner +1.
int32_t CScopeCustomSpin::Direction() const {
  return (leader_ ? 1 : 0) == orientation_ ? -1 : 1;
}

// The pointers are borrowed: the leader keeps ownership through partner_ and middle_. Called on a
// partner or middle button, the list holds just that button.
std::vector<CScopeCustomSpin*> CScopeCustomSpin::Members() {
  std::vector<CScopeCustomSpin*> all{this};
  if (middle_) all.push_back(middle_.get());
  if (partner_) all.push_back(partner_.get());
  return all;
}

// Makes the window of one button and hooks it. On failure the members stay as they were and the
// null handle is returned.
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

// Works on the leader alone, which lays out and makes the windows of its group. When one window
// fails, the later ones are not tried, and those already made remain until Destroy.
bool CScopeCustomSpin::Create(HWND parent, const RECT& strip) {
  if (!leader_ || !RegisterArrowClass()) return false;
  Destroy();
  const LONG l = strip.left, t = strip.top, r = strip.right, b = strip.bottom;
  // Integer division gives the buttons equal sizes and leaves a remainder unused: a strip from 0
  // to 21 has my = 10 and the partner ends at 2 * 10 - 0 = 20; a width of 20 gives thirds of 6,
  // which cover 18.
  const LONG my = t + (b - t) / 2, mx = l + (r - l) / 2, third = (r - l) / 3;
  RECT lead{}, part{}, mid{};
  if (!orientation_ && !middle_) {
    lead = {l, t, r, my};
    part = {l, my, r, 2 * my - t};
  } else if (orientation_ && !middle_) {
    lead = {l, t, mx, b};
    part = {mx, t, 2 * mx - l, b};
  } else if (!orientation_) {
    // The middle button takes a column of fixed width at the left, as high as both arrows
    // together.
    lead = {l + CScopeContinuous::kMiddleButtonWidth, t, r, my};
    part = {l + CScopeContinuous::kMiddleButtonWidth, my, r, 2 * my - t};
    mid = {l, t, l + CScopeContinuous::kMiddleButtonWidth, 2 * my - t};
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

// Stops the repeat timer. The id is cleared even when the window is gone, so that a later press
// can start a new timer.
void CScopeCustomSpin::Release() {
  if (repeatTimer_ && ui::IsWindow(hwnd_)) ui::KillTimer(hwnd_, kArrowRepeatTimerId);
  repeatTimer_ = 0;
}

// With the hook released first, WM_DESTROY no longer reaches OnMessage, so the timer is stopped
// explicitly before. The partner and middle objects survive and get new windows at the next
// Create.
void CScopeCustomSpin::Destroy() {
  Release();
  hook_.Release();
  if (hwnd_ && ui::IsWindow(hwnd_)) ui::DestroyWindow(hwnd_);
  hwnd_ = HWND();
  if (partner_) partner_->Destroy();
  if (middle_) middle_->Destroy();
}

// The timer has to stop first, because its ticks would no longer reach OnMessage once the hook is
// gone.
void CScopeCustomSpin::Unsubclass() {
  Release();
  hook_.Release();
  CScopeCtrl::Unsubclass();
  if (partner_) partner_->Unsubclass();
  if (middle_) middle_->Unsubclass();
}

void CScopeCustomSpin::SetImages(uint32_t leader, uint32_t partner) {
  // Invalidating just marks the window for a later paint, which then finds the id stored on the
  // next line. An unchanged picture causes no repaint.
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
  // Enabled buttons do not show these pictures, so they need no repaint.
  for (CScopeCustomSpin* m : Members())
    if (m->hwnd_ && !ui::IsWindowEnabled(m->hwnd_)) ui::InvalidateRect(m->hwnd_, nullptr, TRUE);
}

void CScopeCustomSpin::SetHelpId(int32_t, int32_t mode) {
  // Each button uses its own window id in place of the argument. The call names the base class
  // because the override would walk through Members again without end.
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

// The middle button has no direction, so it does not step.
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
        // The record was tested in the condition above; it is set to zero before the field reports
        // the change.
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
      // The middle button does not repeat; the button class turns its press into the BN_CLICKED
      // handled above.
      if (middle_flag_) return false;
      // The screen takes over from a front-panel repeat.
      StopPanelRepeat();
      // Marks stepping as idle, so that the first tick of the repeat is not held back. Shift
      // counts for this first step alone; the repeated ones pass false.
      g_StepIdle = 1;
      Step(ShiftKeyHeld());
      if (!repeatTimer_) repeatTimer_ = ui::SetTimer(hwnd_, kArrowRepeatTimerId, kArrowRepeatMs, nullptr);
      // Remembers the press while the pointer is outside, so WM_MOUSEMOVE can resume the repeat
      // when it returns.
      pressed_ = 1;
      return false;
    case WM_TIMER: {
      if (wParam != kArrowRepeatTimerId || middle_flag_) return false;
      *result = 0;
      RECT r{};
      POINT at{};
      ui::GetWindowRect(hwnd_, &r);
      ui::GetCursorPos(&at);
      // The right and bottom edges lie outside: with left 100 and right 110, x = 109 is inside and
      // 110 is not.
      const bool inside = at.x >= r.left && at.x < r.right && at.y >= r.top && at.y < r.bottom;
      // A negative key state means that the button is down. A release that did not arrive as a
      // message is noticed here.
      if (!inside || ui::GetAsyncKeyState(VK_LBUTTON) >= 0) {
        POINT client = at;
        ui::ScreenToClient(hwnd_, &client);
        // The release goes through the window, so both the branch below and the button class see
        // it. It clears pressed_, and the repeat then needs a new press.
        ui::SendMessage(hwnd_, WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));
        return true;
      }
      // A tick that finds the last step still unfinished is skipped, unless a front-panel repeat
      // has set its flag; that flag is taken over below and the step goes ahead.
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
        // The coordinates are read as signed values, since a captured pointer left of or above the
        // window gives negative ones.
        const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
          if (!repeatTimer_) repeatTimer_ = ui::SetTimer(hwnd_, kArrowRepeatTimerId, kArrowRepeatMs, nullptr);
        } else {
          // Leaving the arrow stops the timer but keeps pressed_.
          Release();
        }
      }
      TrackPointer();
      return false;
    // Covers a window destroyed from elsewhere, such as with its parent, while the hook is still
    // in place.
    case WM_DESTROY:
      Release();
      return false;
    default:
      return false;
  }
}

// Paints in layers: face, picture, then the frame, which therefore lies over the picture's edges.
void CScopeCustomSpin::DrawItem(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  if (!dc) return;
  const RECT r = item.rcItem;
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  dc->FillSolidRect(r, PaletteColorRef(kArrowFaceColour));
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  // A disabled arrow without a picture of its own for that state shows the normal one.
  const uint32_t image = disabled && disabledImageId_ ? disabledImageId_ : imageId_;
  CScopeBitmap picture;
  // The picture is loaded for each paint, so it takes the palette's present colours.
  if (image && picture.LoadResource(image)) {
    const SIZE size = picture.GetSize();
    const int32_t shift = pressed && !disabled ? 1 : 0;
    // Centres the picture: 9 pixels in a width of 20 start at (20 - 9) / 2 = 5, and at 6 while
    // pressed.
    picture.Draw(*dc, r.left + (r.right - r.left - size.cx) / 2 + shift,
                 r.top + (r.bottom - r.top - size.cy) / 2 + shift);
  }
  DrawFaceFrame(dc, r, pressed);
}

