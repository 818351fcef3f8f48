// Device-clear callbacks: work that a remote device clear must end at once (an on-demand
// acquisition pass waiting for its record, for example) registers a callback here for as long
// as it runs; the remote sessions run every registered callback when a client sends a device
// clear.
#pragma once
#include <cstdint>

using DeviceClearCallback = void (*)(void* context);

// The callbacks that can be registered at the same time.
inline constexpr int32_t kDeviceClearPoolSize = 20;

// Registers a callback; the handle releases it. A null callback gives a null handle, and so does
// a full pool: the caller then runs without being stopped by a device clear.
void* RegisterDeviceClearCallback(DeviceClearCallback callback, void* context);
// Releases a callback; once this returns the callback no longer runs. A null or unknown handle
// changes nothing.
void UnregisterDeviceClearCallback(void* handle);
// Runs every registered callback (the sessions' device-clear path). Returns how many ran.
// Callbacks run under the registry lock: they must be short and must not register or release.
int32_t RunDeviceClearCallbacks();

// The work a thread runs for a remote client that may have left (the callback `departed` says
// whether it has): while it has, a callback the thread registers runs once at once, after it is
// registered, so that the waits of a departed client's later commands end as its departure ended
// the wait it interrupted. What the commands set still happens; nobody waits for their answers.
// Scopes nest on one thread: the inner one holds until it ends.
class cDepartureWatch {
 public:
  cDepartureWatch(bool (*departed)(void* context), void* context);
  ~cDepartureWatch();
  cDepartureWatch(const cDepartureWatch&) = delete;
  cDepartureWatch& operator=(const cDepartureWatch&) = delete;

 private:
  bool (*savedDeparted_)(void*);
  void* savedContext_;
};
