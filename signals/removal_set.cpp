/*
 * Keeps one process-wide set of signal ids behind a mutex.
 */
#include "signals/removal_set.h"

#include <mutex>

namespace {

constexpr int32_t kSignalIds = 56;
std::mutex g_lock;
sSignalSet g_toRemove(kSignalIds);

}  // namespace

void MarkSignalForRemoval(int32_t id) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_toRemove.Add(id);
}

sSignalSet TakeSignalsToRemove() {
  std::lock_guard<std::mutex> hold(g_lock);
  // Copying and emptying under one lock means a concurrent mark is never lost.
  const sSignalSet taken = g_toRemove;
  g_toRemove = sSignalSet(kSignalIds);
  return taken;
}
