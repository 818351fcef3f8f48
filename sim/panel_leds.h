// The front panel's LEDs: 43 of them on 12 latch bytes. Latch i is sent to the panel as
// (i << 4) | its lit bits.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

namespace sim {

class cPanelLeds {
 public:
  static constexpr int32_t kLedCount = 43;
  static constexpr int32_t kLatchCount = 12;

  // Lights or darkens an LED and gives the latch byte to send; nothing for an index outside the
  // table.
  std::optional<uint8_t> Set(int32_t index, bool lit);
  bool IsLit(int32_t index) const;
  // All latches dark.
  void Reset() { latches_.fill(0); }

 private:
  std::array<uint8_t, kLatchCount> latches_{};
};

}  // namespace sim
