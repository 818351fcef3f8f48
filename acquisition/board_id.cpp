#include "acquisition/board_id.h"

#include <atomic>
#include <cstring>

#include "drivers/scope_device.h"
#include "drivers/scope_ioctl.h"
#include "platform/device/device.h"

namespace {
std::atomic<int32_t> g_boardId{64};
std::atomic<int32_t> g_boardRevision{16};

// Reads the flag word and the board kind; false when the device is not open or a request failed
// or came back short.
bool ReadBoardIdentity() {
  plat::device::FileHandle device = g_hScopeDevice;
  if (!device) return false;
  uint16_t flags = 0;
  uint32_t kind = 0;
  DWORD n = 0;
  if (!plat::device::Control(device, IOCTL_SCOPE_GET_BOARD_FLAGS, nullptr, 0, &flags, 2, &n) ||
      n != 2)
    return false;
  if (!plat::device::Control(device, IOCTL_SCOPE_GET_BOARD_KIND, nullptr, 0, &kind, 4, &n) ||
      n != 4)
    return false;
  g_boardId = (flags & 0x3F) + (kind == 0 ? 8 : 0);
  g_boardRevision = (flags >> 6) & 0xF;
  return true;
}
}  // namespace

int32_t GetAcqBoardId() {
  if (g_boardId.load() == 64) ReadBoardIdentity();
  return g_boardId.load();
}

int32_t GetAcqBoardRevision() {
  if (g_boardRevision.load() == 16) ReadBoardIdentity();
  return g_boardRevision.load();
}

void ResetAcqBoardIdentity() {
  g_boardId = 64;
  g_boardRevision = 16;
}
