/*
 * Turns a change to one LED into the byte that updates its whole latch. A constant table maps the
 * index to a latch and a bit, and the lit bits remembered for each latch let one LED change
 * without disturbing the others that share its byte.
 */
#include "drivers/velmacq/led_latches.h"

namespace velmacq {
namespace {

struct sLed {
  uint8_t latch;
  uint8_t mask;
};

// Index -> latch and bit.
constexpr sLed kLeds[cLedLatches::kLedCount] = {
    {0, 1},  {0, 2},  {0, 4},  {0, 8},                     // 0-3
    {1, 1},  {1, 2},  {1, 4},                              // 4-6
    {2, 1},  {2, 2},  {2, 4},  {2, 8},                     // 7-10
    {3, 1},  {3, 2},  {3, 4},  {3, 8},                     // 11-14
    {4, 1},  {4, 2},  {4, 4},  {4, 8},                     // 15-18
    {5, 1},  {5, 2},  {5, 4},  {5, 8},                     // 19-22
    {6, 1},  {6, 2},  {6, 4},  {6, 8},                     // 23-26
    {7, 1},  {7, 2},  {7, 4},  {7, 8},                     // 27-30
    {8, 1},  {8, 2},  {8, 4},  {8, 8},                     // 31-34
    {9, 1},  {9, 2},  {9, 4},  {9, 8},                     // 35-38
    {1, 8},                                                // 39
    {10, 1}, {10, 2}, {10, 4},                             // 40-42
};

bool Known(int32_t index) { return index >= 0 && index < cLedLatches::kLedCount; }

}  // namespace

std::optional<uint8_t> cLedLatches::Set(int32_t index, bool lit) {
  if (!Known(index)) return std::nullopt;
  const sLed& led = kLeds[index];
  uint8_t& latch = latches_[led.latch];
  latch = lit ? static_cast<uint8_t>(latch | led.mask) : static_cast<uint8_t>(latch & ~led.mask);
  // Index 39 while index 4 is lit: latch 1 holds 1, mask 8 makes it 9, and the byte is (1 << 4) |
  // 9 = 0x19.
  return static_cast<uint8_t>((led.latch << kLatchShift) | latch);
}

uint8_t cLedLatches::Reset(int32_t latch) {
  // The caller must pass 0 to 11. Latch 11 has no LED in the table, yet its dark byte is 0xB0.
  latches_[static_cast<size_t>(latch)] = 0;
  return static_cast<uint8_t>(latch << kLatchShift);
}

bool cLedLatches::IsLit(int32_t index) const {
  if (!Known(index)) return false;
  return (latches_[kLeds[index].latch] & kLeds[index].mask) != 0;
}

}  // namespace velmacq
