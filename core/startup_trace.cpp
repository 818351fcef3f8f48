/*
 * Passes the name of each traced call to one replaceable listener, with an atomic flag in front so
 * that a run without a listener takes no lock.
 */
#include "core/startup_trace.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace {

// Recursive, so the listener can make a traced call itself without blocking on its own thread.
std::recursive_mutex& TraceLock() {
  static std::recursive_mutex lock;
  return lock;
}

StartupTraceSink& Sink() {
  static StartupTraceSink sink;
  return sink;
}

// Read without the lock on the fast path: most runs have no listener.
std::atomic<bool> g_active{false};

}  // namespace

StartupTraceSink SetStartupTraceSink(StartupTraceSink sink) {
  std::lock_guard<std::recursive_mutex> hold(TraceLock());
  StartupTraceSink previous = std::move(Sink());
  Sink() = std::move(sink);
  g_active.store(static_cast<bool>(Sink()), std::memory_order_release);
  return previous;
}

void TraceStartupCall(const char* call) {
  if (!g_active.load(std::memory_order_acquire)) return;
  std::lock_guard<std::recursive_mutex> hold(TraceLock());
  // Tested again under the lock, as the listener may have gone since the flag was read.
  if (Sink()) Sink()(call);
}
