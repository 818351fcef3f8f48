// The scroll bar and the slider in the scope colours. The scroll bar takes the wheel as its own
// window does; the slider follows a continuous setting (its position maps the setting's limits
// onto the slider's range, offsets included) and dragging it sets the setting.
#pragma once
#include <cstdint>

#include "gui/ctrl_hook.h"
#include "gui/scope_ctrl.h"

// The slider position of a setting value: value in min..max maps onto lo..hi (a vertical
// slider shows the maximum at the top), and back. Integer arithmetic, truncated toward zero.
int32_t SliderPositionOf(int32_t value, int32_t min, int32_t max, int32_t lo, int32_t hi, bool vertical);
int32_t SliderValueOf(int32_t position, int32_t min, int32_t max, int32_t lo, int32_t hi, bool vertical);

class CScopeScroll : public CScopeCtrl {
 public:
  void Subclass(HWND parent, int32_t id) override;
  void Unsubclass() override;
  // The wheel goes to the scroll bar's own handling.
  bool OnKnob(uint32_t keyFlags, int32_t delta, int32_t x, int32_t y) override;
  // The bar moved (its scroll notification came back to it).
  virtual void OnScrolled() {}

 protected:
  bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
  cCtrlHook hook_;
};

class CScopeSlider : public CScopeScroll {
 public:
  // The slider's range and page.
  static constexpr int32_t kRangeMin = 0;
  static constexpr int32_t kRangeMax = 100;
  static constexpr int32_t kPageSize = 10;

  void Subclass(HWND parent, int32_t id) override;
  void UpdateFromRecord() override;
  // The slider moved: the setting follows.
  void OnScrolled() override;

 protected:
  bool BindsByItemId() const override { return true; }

 private:
  bool Limits(int32_t* lo, int32_t* hi, int32_t* min, int32_t* max, int32_t* value) const;
  bool IsVertical() const;
};
