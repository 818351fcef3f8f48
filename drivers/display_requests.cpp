/*
 * Turns display calls into requests on the open scope device. Send carries those that only pass
 * data in, while the frame period query makes its own call because it needs a reply.
 */
#include "drivers/display_requests.h"

#include <cstring>

#include "drivers/scope_device.h"
#include "drivers/scope_ioctl.h"
#include "platform/device/region.h"

namespace {

constexpr double kTickSeconds = 5e-7;

bool Send(DWORD code, const void* in, DWORD size) {
  if (!g_hScopeDevice) return false;
  DWORD returned = 0;
  return plat::device::Control(g_hScopeDevice, code, in, size, nullptr, 0, &returned) != FALSE;
}

}  // namespace

uint8_t* ResolveDisplayWindow() {
  if (!g_hScopeDevice) return nullptr;
  return static_cast<uint8_t*>(
      plat::device::Resolve(g_ScopeAddressTable[kScopeSlotDisplay], kDisplayWindowSize));
}

double ReadDisplayFramePeriod(double fallback) {
  if (!g_hScopeDevice) return fallback;
  uint32_t ticks = 0;
  DWORD returned = 0;
  // A failed call, a reply that is not four bytes long and a zero count all give the fallback. A
  // count of 40000 gives 40000 x 5e-7 = 0.02 s.
  if (!plat::device::Control(g_hScopeDevice, IOCTL_DISPLAY_READ_TICKS, nullptr, 0, &ticks, 4,
                             &returned) ||
      returned != 4 || ticks == 0)
    return fallback;
  return ticks * kTickSeconds;
}

bool SendDisplayPersistence(uint32_t command) {
  return Send(IOCTL_DISPLAY_PERSISTENCE, &command, sizeof command);
}

// Shares its control code with SendDisplayPersistence, with 16 bytes instead of 4. The size is
// written out because `words` is a pointer here, so sizeof would give the pointer's size.
bool SendDisplayDecay(const uint32_t words[4]) {
  return Send(IOCTL_DISPLAY_PERSISTENCE, words, 16);
}

bool SendDisplayArea(int32_t height, int32_t width) {
  const uint32_t words[4] = {0, static_cast<uint32_t>(height), 0, static_cast<uint32_t>(width)};
  return Send(IOCTL_DISPLAY_AREA, words, sizeof words);
}

bool SendDisplayBackground(uint8_t red, uint8_t green, uint8_t blue) {
  uint8_t bytes[8] = {red, green, blue, 0, 0, 0, 0, 0};
  return Send(IOCTL_DISPLAY_COLOUR, bytes, sizeof bytes);
}
