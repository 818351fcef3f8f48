/*
 * Gathers event bits in one atomic word, so raises from several threads merge without a lock.
 */
#include "core/system_events.h"

#include <atomic>

namespace {
std::atomic<uint32_t> g_pendingSystemEvents{0};
}  // namespace

void RaiseSystemEvent(uint32_t bits) { g_pendingSystemEvents.fetch_or(bits); }
uint32_t PendingSystemEvents() { return g_pendingSystemEvents.load(); }
// Read and cleared in one step, so a bit raised meanwhile is not lost.
uint32_t TakeSystemEvents() { return g_pendingSystemEvents.exchange(0); }
