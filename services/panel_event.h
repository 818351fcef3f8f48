// A front-panel event of the automation interface: the control it names and what to do to it.
// A Momentary control is pressed, a OneofN set to `value`, a Continuous set to `number`
// (absolute) or stepped by `value` steps. The view takes them by value, at most 64 waiting.
#pragma once
#include <cstdint>

struct sPanelEvent {
  int32_t group = 0;
  int32_t id = 0;
  int32_t value = 0;
  int32_t absolute = 0;
  double number = 0;
};
