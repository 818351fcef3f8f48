/*
 * Keeps one process-wide atomic flag, off at start, readable without a lock.
 */
#include "signals/acq_allowed_check.h"

#include <atomic>

namespace {
std::atomic<bool> g_askEveryLoop{false};
}  // namespace

bool NeedsAcqAllowedCheck() { return g_askEveryLoop.load(); }
void SetAcqAllowedCheck(bool on) { g_askEveryLoop.store(on); }
