/*
 * Sends a progress bar its range before its position, because the control clamps a position to the
 * range in force.
 */
#include "gui/scope_progress.h"

#include "platform/ui/controls.h"
#include "platform/ui/message.h"

void CScopeProgress::SetRange(int32_t low, int32_t high, int32_t position, int32_t step) {
  if (!hwnd_) return;
  ui::SendMessage(hwnd_, PBM_SETRANGE32, static_cast<WPARAM>(low), high);
  ui::SendMessage(hwnd_, PBM_SETPOS, static_cast<WPARAM>(position), 0);
  ui::SendMessage(hwnd_, PBM_SETSTEP, static_cast<WPARAM>(step), 0);
}
