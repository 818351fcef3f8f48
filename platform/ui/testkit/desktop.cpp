/*
 * Turns one gesture into the series of input events a mouse or keyboard would produce, then pumps
 * the calling thread once at its end. All events of a gesture are therefore injected before the
 * pump starts. Probe and Png ask the presenter for a frame, so they show the effect of what has
 * been pumped by then.
 */
#include "platform/ui/testkit/desktop.h"

#include <algorithm>
#include <cstdlib>

#include "platform/ui/testkit/ui_testkit.h"

namespace ui::testkit {

void Desktop::Click(POINT at, input::Button button) {
  input::MouseMove(at);
  input::MouseButton(at, button, true);
  input::MouseButton(at, button, false);
  Pump();
}

void Desktop::Drag(POINT from, POINT to, int steps) {
  // With no steps the pointer would be released at the target without having moved there.
  steps = std::max(steps, 1);
  input::MouseMove(from);
  input::MouseButton(from, input::Button::kLeft, true);
  for (int i = 1; i <= steps; ++i) {
    // Multiplying before dividing keeps the last step exactly on the target: from x = 10 to 20 in
    // 4 steps the moves go to 12, 15, 17 and 20.
    input::MouseMove(POINT{from.x + (to.x - from.x) * i / steps,
                           from.y + (to.y - from.y) * i / steps});
  }
  input::MouseButton(to, input::Button::kLeft, false);
  Pump();
}

void Desktop::Wheel(POINT at, int steps) {
  // Each step is an event of its own: -3 sends three events of -WHEEL_DELTA.
  const int one = steps >= 0 ? WHEEL_DELTA : -WHEEL_DELTA;
  for (int i = 0; i < std::abs(steps); ++i) input::MouseWheel(at, one);
  Pump();
}

void Desktop::Key(UINT virtualKey, uint8_t ch) {
  // The character goes with the press only; the release carries none.
  input::Key(virtualKey, true, ch);
  input::Key(virtualKey, false);
  Pump();
}

size_t Desktop::Pump() { return PumpUntilIdle(); }

COLORREF Desktop::Probe(int x, int y) { return presenter_.PresentFrame().GetPixel(x, y); }

std::vector<uint8_t> Desktop::Png() { return presenter_.FramePng(); }

}  // namespace ui::testkit
