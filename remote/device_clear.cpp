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

// The calling thread's watch for the departure of the client its work is for.
thread_local bool (*t_departed)(void*) = nullptr;
thread_local void* t_departedContext = nullptr;

}  // namespace

void* RegisterDeviceClearCallback(DeviceClearCallback callback, void* context) {
  if (!callback) return nullptr;
  void* handle = nullptr;
  {
    std::lock_guard<std::mutex> hold(Lock());
    if (Entries().size() >= static_cast<size_t>(kDeviceClearPoolSize)) return nullptr;
    Entries().push_back({callback, context});
    handle = &Entries().back();
  }
  // Looked at once registered: a departure noticed before has run the callbacks registered then
  // and is seen here; one noticed later runs this callback with the others.
  if (t_departed && t_departed(t_departedContext)) callback(context);
  return handle;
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

cDepartureWatch::cDepartureWatch(bool (*departed)(void*), void* context)
    : savedDeparted_(t_departed), savedContext_(t_departedContext) {
  t_departed = departed;
  t_departedContext = context;
}

cDepartureWatch::~cDepartureWatch() {
  t_departed = savedDeparted_;
  t_departedContext = savedContext_;
}
