/*
 * Turns a wait in seconds into a polled software timer on hardware, or into one time step for the
 * simulator.
 */
#include "hardware/memctl/quillon_timer.h"

#include <chrono>

#include "acquisition/scope_timer.h"
#include "hardware/memctl/sim/quillon_sim_client.h"

void cQuillonHwTimer::Wait(double seconds) {
  const double s = seconds > 0.0 ? seconds : 0.0;
  g_ScopeTimerTable.Stop(kTimerId);
  g_ScopeTimerTable.Start(kTimerId, s, nullptr);
  // From 3600 s up the deadline stays at 3601 s, so even a longer wait ends there.
  const auto giveUp = std::chrono::steady_clock::now() +
                      std::chrono::duration<double>(s < 3600.0 ? s + 1.0 : 3601.0);
  while (!g_ScopeTimerTable.IsExpired(kTimerId)) {
    if (std::chrono::steady_clock::now() > giveUp) {
      g_ScopeTimerTable.Stop(kTimerId);
      break;
    }
  }
}

void cQuillonSimTimer::Wait(double seconds) {
  const double ns = seconds / 1e-9;
  // Below 1 ns, negative or NaN gives 0; the upper bound keeps the cast in range.
  const uint32_t n = ns >= 1.0 && ns < 4294967295.0 ? static_cast<uint32_t>(ns)
                     : ns >= 4294967295.0          ? 0xFFFFFFFFu
                                                   : 0u;
  if (client_) client_->AdvanceTime(n);
}
