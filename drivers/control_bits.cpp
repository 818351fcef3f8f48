/*
 * Both calls pass the bit number as one 32-bit word under their own control code and return the
 * driver call's result unchanged, or 0 without a device.
 */
#include "drivers/control_bits.h"

#include "drivers/scope_device.h"
#include "drivers/scope_ioctl.h"

namespace {

int32_t SendControlBit(DWORD code, int32_t bit) {
  if (!g_hScopeDevice) return 0;
  const uint32_t word = static_cast<uint32_t>(bit);
  DWORD returned = 0;
  return plat::device::Control(g_hScopeDevice, code, &word, sizeof word, nullptr, 0, &returned);
}

}  // namespace

int32_t ScopeSetControlBit(int32_t bit) { return SendControlBit(IOCTL_ACQ_SET_LED, bit); }

int32_t ScopeClearControlBit(int32_t bit) { return SendControlBit(IOCTL_ACQ_CLEAR_LED, bit); }
