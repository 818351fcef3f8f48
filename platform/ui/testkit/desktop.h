// A test desktop on the headless presenter: clicks, drags, wheel steps and keys fed in as a
// person would, pumping the calling thread until idle after each; pixel probes and PNG frames
// of the composed screen.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/input.h"
#include "platform/ui/presenter.h"

namespace ui::testkit {

class Desktop {
 public:
  void Click(POINT at, input::Button button = input::Button::kLeft);
  // Press at `from`, moves in `steps` even steps, release at `to`.
  void Drag(POINT from, POINT to, int steps = 4);
  void Wheel(POINT at, int steps);  // positive: forward
  void Key(UINT virtualKey, uint8_t ch = 0);
  size_t Pump();
  // The composed screen's pixel (CLR_INVALID off the screen).
  COLORREF Probe(int x, int y);
  std::vector<uint8_t> Png();

 private:
  HeadlessPresenter presenter_;
};

}  // namespace ui::testkit
