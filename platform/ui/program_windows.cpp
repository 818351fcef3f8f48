/*
 * Holds a mutex-guarded list of process ids, filled by requests and emptied whole by whoever takes
 * them.
 */
#include "platform/ui/program_windows.h"

#include <algorithm>
#include <mutex>

namespace ui {

namespace {

// A headless run never takes the requests: they are bounded.
constexpr size_t kKeptRequests = 8;

std::mutex g_lock;
std::vector<uint32_t> g_requests;

}  // namespace

void RequestRaiseProcessWindows(uint32_t pid) {
  std::lock_guard<std::mutex> hold(g_lock);
  // A repeated pid moves to the newest place instead of filling a second slot.
  g_requests.erase(std::remove(g_requests.begin(), g_requests.end(), pid), g_requests.end());
  if (g_requests.size() >= kKeptRequests) g_requests.erase(g_requests.begin());
  g_requests.push_back(pid);
}

std::vector<uint32_t> TakeRaiseRequests() {
  std::lock_guard<std::mutex> hold(g_lock);
  std::vector<uint32_t> taken;
  taken.swap(g_requests);
  return taken;
}

}  // namespace ui
