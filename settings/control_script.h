// Control scripts: fixed sequences of control settings kept as data. Each step sets one control
// (group, id) to a number; a script runs its steps in order, each through the control's own
// apply and notify as a user setting would.
#pragma once
#include <cstdint>
#include <span>

struct sControlStep {
  int32_t group;
  int32_t id;
  double value;
};

// Writes a number into a control by the control's kind and subtype: a double, float or unsigned
// Continuous control takes it as such (an unsigned one the nearest non-negative integer), every
// other control the nearest integer. The settings model's result; its "no control" result when
// (group, id) names none.
uint16_t SetControlNumber(int32_t group, int32_t id, double value, uint16_t flags = 0);

// Sets every step's control to its value, in order (no request flags).
void RunControlScript(std::span<const sControlStep> steps);
