/*
 * Restarts the ADC clocks through the memory-controller utility on each step, and counts its live
 * objects in an atomic.
 */
#include "families/velmar/velmar_self_cal.h"

#include <atomic>

#include "hardware/memctl/quillon_util.h"

namespace Velmar {

namespace {
std::atomic<int32_t> g_velmarSelfCalLiveCount{0};
}

cVelmarSelfCal::cVelmarSelfCal() { ++g_velmarSelfCalLiveCount; }
cVelmarSelfCal::~cVelmarSelfCal() { --g_velmarSelfCalLiveCount; }
int32_t cVelmarSelfCal::LiveCount() { return g_velmarSelfCalLiveCount.load(); }

int32_t cVelmarSelfCal::RunReport(char* text) {
  if (text) text[0] = '\0';
  return 1;
}

int32_t cVelmarSelfCal::RunStep(int32_t /*force*/) {
  // Without a utility the restart is skipped and the step still answers 1.
  if (g_pQuillonUtil) g_pQuillonUtil->RestartAdcClocks();
  return 1;
}

}  // namespace Velmar
