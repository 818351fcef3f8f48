// A progress bar in the scope colours; callers set its range, position and step. It never
// binds a setting.
#pragma once
#include <cstdint>

#include "gui/ctrl_hook.h"
#include "gui/scope_ctrl.h"

class CScopeProgress : public CScopeCtrl {
 public:
  CScopeProgress();
  ~CScopeProgress() override;
  // The range low..high, then the position, then the step, in that order.
  void SetRange(int32_t low, int32_t high, int32_t position, int32_t step);
  void Subclass(HWND parent, int32_t id) override;
  void Unsubclass() override;

 private:
  bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);

  cCtrlHook hook_;
};
