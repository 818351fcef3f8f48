#include "platform/ui/beep.h"

#include <mutex>

namespace ui {
namespace {

// Tones kept for a reader; older ones are dropped beyond this many.
constexpr size_t kKeptTones = 256;

std::mutex g_lock;
std::vector<sTone> g_tones;
int32_t g_pendingBells = 0;

}  // namespace

BOOL Beep(DWORD frequency, DWORD durationMs) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_tones.size() >= kKeptTones) g_tones.erase(g_tones.begin());
  g_tones.push_back(sTone{frequency, durationMs});
  ++g_pendingBells;
  return TRUE;
}

std::vector<sTone> TakeSoundedTones() {
  std::lock_guard<std::mutex> hold(g_lock);
  std::vector<sTone> out;
  out.swap(g_tones);
  return out;
}

int32_t TakePendingBells() {
  std::lock_guard<std::mutex> hold(g_lock);
  const int32_t n = g_pendingBells;
  g_pendingBells = 0;
  return n;
}

}  // namespace ui
