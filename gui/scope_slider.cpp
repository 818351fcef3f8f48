/*
 * Maps a bound setting onto a slider and back, and gives both bar controls their hooked message
 * handling. Subclass attaches the window, then routes its messages to OnMessage, where a returned
 * scroll notification ends in OnScrolled. Limits gathers the inputs for both directions:
 * UpdateFromRecord turns the setting into a position, OnScrolled turns the position into a
 * setting. A slider without a usable record does neither.
 */
#include "gui/scope_slider.h"

#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"

// The product is widened to 64 bits before the division. With limits -50..50 on 0..100, value 30
// gives 80 * 100 / 100 = 80, or 100 - 80 = 20 when vertical. Equal limits give lo (hi when
// vertical) instead of dividing by zero.
int32_t SliderPositionOf(int32_t value, int32_t min, int32_t max, int32_t lo, int32_t hi, bool vertical) {
  int32_t position = lo;
  if (max != min)
    position = static_cast<int32_t>(lo + static_cast<int64_t>(value - min) * (hi - lo) / (max - min));
  return vertical ? lo + hi - position : position;
}

// The vertical mirror is undone first, so position 20 on 0..100 becomes 80 and, with limits
// -50..50, value 30. Truncation shows on coarse settings: position 33 with limits 0..3 gives 99 /
// 100 = 0.
int32_t SliderValueOf(int32_t position, int32_t min, int32_t max, int32_t lo, int32_t hi, bool vertical) {
  const int32_t p = vertical ? lo + hi - position : position;
  if (hi == lo) return min;
  return static_cast<int32_t>(min + static_cast<int64_t>(p - lo) * (max - min) / (hi - lo));
}

// ---- scroll bar

void CScopeScroll::Subclass(HWND parent, int32_t id) {
  hook_.Release();
  CScopeCtrl::Subclass(parent, id);
  if (hwnd_)
    hook_.Hook(hwnd_, [this](UINT m, WPARAM w, LPARAM l, LRESULT* r) { return OnMessage(m, w, l, r); });
}

void CScopeScroll::Unsubclass() {
  hook_.Release();
  CScopeCtrl::Unsubclass();
}

bool CScopeScroll::OnKnob(uint32_t keyFlags, int32_t delta, int32_t x, int32_t y) {
  // Calls the default handling directly, so this wheel step does not pass through OnMessage and
  // ForwardWheel again.
  if (hook_.IsHooked())
    hook_.Default(WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(keyFlags), static_cast<WORD>(delta)),
                  MAKELPARAM(x, y));
  return true;
}

bool CScopeScroll::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (msg) {
    case WM_MOUSEWHEEL:
      // The view first (the wheel may belong to what lies under the pointer).
      if (!ForwardWheel(LOWORD(wParam), GET_WHEEL_DELTA_WPARAM(wParam), GET_X_LPARAM(lParam),
                        GET_Y_LPARAM(lParam)))
        return false;
      *result = 0;
      return true;
    case OCM_CTLCOLORSCROLLBAR:
      *result = reinterpret_cast<LRESULT>(ApplyColors(reinterpret_cast<HDC>(wParam)));
      return true;
    case OCM_HSCROLL:
    case OCM_VSCROLL:
      OnScrolled();
      *result = 0;
      return true;
    case WM_MOUSEMOVE:
      TrackPointer();
      return false;
    default:
      return false;
  }
}

// ---- slider

void CScopeSlider::Subclass(HWND parent, int32_t id) {
  CScopeScroll::Subclass(parent, id);
  // Only a continuous setting with limits moves a slider; anything else leaves it passive.
  if (record_ && (!IsContinuous(record_) || !record_->value || !record_->value->continuous.limits))
    record_ = nullptr;
  if (!hwnd_) return;
  // The range must be set before UpdateFromRecord, because Limits reads it back from the control.
  ui::SendMessage(hwnd_, TBM_SETRANGE, FALSE, MAKELPARAM(kRangeMin, kRangeMax));
  ui::SendMessage(hwnd_, TBM_SETPAGESIZE, 0, kPageSize);
  UpdateFromRecord();
}

bool CScopeSlider::IsVertical() const {
  return hwnd_ && (ui::GetWindowLongPtr(hwnd_, GWL_STYLE) & TBS_VERT) != 0;
}

// False means no window or no record, and the outputs are then untouched. The limits are cut to
// whole numbers, so -0.5..0.5 becomes 0..0. *value is written only when the setting can be read,
// so callers initialise it.
bool CScopeSlider::Limits(int32_t* lo, int32_t* hi, int32_t* min, int32_t* max, int32_t* value) const {
  if (!hwnd_ || !record_) return false;
  *lo = static_cast<int32_t>(ui::SendMessage(hwnd_, TBM_GETRANGEMIN, 0, 0));
  *hi = static_cast<int32_t>(ui::SendMessage(hwnd_, TBM_GETRANGEMAX, 0, 0));
  double limits[3] = {};
  GetContinuousLimits(record_, limits);
  *min = static_cast<int32_t>(limits[0]);
  *max = static_cast<int32_t>(limits[1]);
  double current = 0;
  if (value && GetContinuousAsDouble(record_, &current)) *value = static_cast<int32_t>(current);
  return true;
}

void CScopeSlider::UpdateFromRecord() {
  int32_t lo = 0, hi = 0, min = 0, max = 0, value = 0;
  if (!Limits(&lo, &hi, &min, &max, &value)) return;
  // TBM_SETPOS sends no scroll notification, so showing the setting does not write it back through
  // OnScrolled.
  ui::SendMessage(hwnd_, TBM_SETPOS, TRUE, SliderPositionOf(value, min, max, lo, hi, IsVertical()));
}

void CScopeSlider::OnScrolled() {
  int32_t lo = 0, hi = 0, min = 0, max = 0;
  if (!Limits(&lo, &hi, &min, &max, nullptr)) return;  // unbound: the slider keeps its place
  const auto position = static_cast<int32_t>(ui::SendMessage(hwnd_, TBM_GETPOS, 0, 0));
  UiSetControlWord(record_, SliderValueOf(position, min, max, lo, hi, IsVertical()));
}
