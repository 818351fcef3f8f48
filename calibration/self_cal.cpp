/*
 * Keeps the process-wide due flag of the periodic step: making a driver or the timer's expiry sets
 * it, and Rearm clears it.
 */
#include "calibration/self_cal.h"

#include <atomic>

#include "acquisition/scope_timer.h"
#include "signals/acq_allowed_check.h"

cSelfCal* g_pSelfCal = nullptr;

namespace {
// The first acquisition pass runs a step.
std::atomic<bool> g_selfCalDue{true};

void SelfCalTimerExpired() { OnSelfCalTimer(); }
}  // namespace

bool IsSelfCalDue() { return g_selfCalDue.load(); }
void SetSelfCalDue(bool due) { g_selfCalDue.store(due); }

int32_t OnSelfCalTimer() {
  const bool checking = NeedsAcqAllowedCheck();
  if (!checking) SetSelfCalDue(true);
  return checking ? 1 : 0;
}

cSelfCal::cSelfCal() { SetSelfCalDue(true); }

bool cSelfCal::Rearm(int32_t force) {
  const int32_t result = RunStep(force);
  // Cleared after the step, which drops an expiry that came while it ran, and before Start, so the
  // new period's expiry is kept.
  SetSelfCalDue(false);
  g_ScopeTimerTable.Stop(kTimerId);
  if (!NeedsAcqAllowedCheck())
    g_ScopeTimerTable.Start(kTimerId, RepeatPeriod(), &SelfCalTimerExpired);
  return result != 0;
}
