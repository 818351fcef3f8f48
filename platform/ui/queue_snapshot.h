// A read-only look into the window system's state, for tests and diagnostics: what waits in a
// thread's queue, which timers it has and how deep its modal loops nest. Every answer is a
// snapshot taken under the window system's lock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ui/windef.h"
#include "platform/ui/winuser.h"

namespace ui::inspect {

struct TimerInfo {
  HWND hwnd;
  UINT_PTR id = 0;
  UINT periodMs = 0;
  uint64_t dueMs = 0;  // on plat::clock::Now()'s scale
  bool hasProc = false;
};

struct QueueInfo {
  bool exists = false;
  std::vector<MSG> posted;  // oldest first
  size_t pendingSends = 0;  // sent by other threads, not yet handled
  bool quitPending = false;
  int quitCode = 0;
  std::vector<TimerInfo> timers;
  size_t modalDepth = 0;
};

QueueInfo Queue(uint64_t threadId);
// The number of live windows (the desktop not counted).
size_t WindowCount();
// The live windows a thread owns.
std::vector<HWND> WindowsOfThread(uint64_t threadId);

}  // namespace ui::inspect
