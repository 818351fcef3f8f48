// The acquisition board's control bits (the front-panel lamps and the board's other control
// bits), switched through the scope driver. Without the scope device nothing is sent.
#pragma once
#include <cstdint>

// Sets or clears board control bit `bit`; the driver's answer (non-zero: done), 0 without the
// device.
int32_t ScopeSetControlBit(int32_t bit);
int32_t ScopeClearControlBit(int32_t bit);
