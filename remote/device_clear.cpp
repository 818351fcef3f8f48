#include "remote/device_clear.h"

#include <list>
#include <mutex>

namespace {

struct sEntry {
  DeviceClearCallback callback;
  void* context;
};

std::mutex& Lock() {
  static std::mutex m;
  return m;
}
// A list: handles are the entries' addresses and stay valid while others come and go.
std::list<sEntry>& Entries() {
  static std::list<sEntry> e;
  return e;
}

}  // namespace

void* RegisterDeviceClearCallback(DeviceClearCallback callback, void* context) {
  if (!callback) return nullptr;
  std::lock_guard<std::mutex> hold(Lock());
  if (Entries().size() >= static_cast<size_t>(kDeviceClearPoolSize)) return nullptr;
  Entries().push_back({callback, context});
  return &Entries().back();
}

void UnregisterDeviceClearCallback(void* handle) {
  if (!handle) return;
  std::lock_guard<std::mutex> hold(Lock());
  Entries().remove_if([handle](const sEntry& e) { return &e == handle; });
}

int32_t RunDeviceClearCallbacks() {
  std::lock_guard<std::mutex> hold(Lock());
  int32_t n = 0;
  for (const sEntry& e : Entries()) {
    e.callback(e.context);
    ++n;
  }
  return n;
}
