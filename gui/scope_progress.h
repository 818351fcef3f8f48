// A progress bar in the scope colours; callers set its range, position and step. It never
// binds a setting.
#pragma once
#include <cstdint>

#include "gui/scope_hooked_ctrl.h"

class CScopeProgress : public CScopeHookedCtrl {
 public:
  // The range low..high, then the position, then the step, in that order.
  void SetRange(int32_t low, int32_t high, int32_t position, int32_t step);
};
