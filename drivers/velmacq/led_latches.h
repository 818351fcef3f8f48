// The front panel's LEDs: 43 of them on 12 latch bytes. Latch i is sent to the panel as
// (i << 4) | its lit bits. Guarded by its owner.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

namespace velmacq {

class cLedLatches {
 public:
  static constexpr int32_t kLedCount = 43;
  static constexpr int32_t kLatchCount = 12;
  static constexpr int32_t kLatchShift = 4;

  // Lights or darkens an LED and gives the latch byte to send; nothing for an index outside the
  // table.
  std::optional<uint8_t> Set(int32_t index, bool lit);
  bool IsLit(int32_t index) const;
  // Latch i dark: its byte to send.
  uint8_t Reset(int32_t latch);

 private:
  std::array<uint8_t, kLatchCount> latches_{};
};

}  // namespace velmacq
