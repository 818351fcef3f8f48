#include "settings/single_shot.h"

#include <cstdlib>

#include "core/instrument_info.h"
#include "settings/acquisition_settings.h"

namespace {

void Nothing() {}
uint32_t NoStatus() { return 0; }
bool Done(uint32_t) { return true; }
bool NotTriggered(uint32_t) { return false; }
bool NotSet(int32_t, int32_t) { return false; }
sSingleShotNeighbours g_n{Nothing, Nothing, NoStatus, Done, NotTriggered, NotSet};

// Distance from half of 100 reads: reads with a bit of the mask set, minus 50.
int32_t Probe(const sTestDac& dac, int32_t code, uint32_t (*read)(void*), uint32_t mask) {
  dac.set(dac.context, code);
  // The settle timers are software timers: bounded so that a stopped timer cannot hang the search.
  for (int32_t i = 0; i < kStatusReadLimit && dac.settled && !dac.settled(dac.context); ++i) {
  }
  int32_t ones = 0;
  for (int32_t i = 0; i < 100; ++i)
    if (read(dac.context) & mask) ++ones;
  return ones - 50;
}

}  // namespace

sSingleShotNeighbours& SingleShotNeighbours() { return g_n; }
void ResetSingleShotNeighbours() {
  g_n = {Nothing, Nothing, NoStatus, Done, NotTriggered, NotSet};
}

int32_t WaitAcquisitionIdle() {
  if (g_InstrumentInfo.IsVelmarModel() || g_InstrumentInfo.IsTolviModel()) {
    if (RunAcquisitionAbortable(10) != 0) return 0;
    return g_n.isTriggered(g_n.readStatus()) ? 1 : 0;
  }
  g_n.abortAcquisition();
  g_n.runMemCtlAcquisition();
  uint32_t status = g_n.readStatus();
  // A board that never reports done is given up after a bounded number of reads.
  for (int32_t i = 1; i < kStatusReadLimit && !g_n.isDone(status); ++i) status = g_n.readStatus();
  return g_n.isTriggered(status) ? 1 : 0;
}

int32_t ProbeTriggerComparator(int32_t source, int32_t selector) {
  if (WaitAcquisitionIdle()) return 0;
  return g_n.comparatorSet(source, selector) ? -1 : 1;
}

int32_t FindDacTransition(int32_t direction, uint32_t (*readRegister)(void*), uint32_t mask,
                          const sTestDac& dac) {
  if (!readRegister || !dac.set || !dac.code) return 0;
  const int32_t saved = dac.code(dac.context);
  int32_t step = (dac.rangeA + dac.rangeB + 1) / 2;
  int32_t start = 0;
  if (direction == 1) {
    step = -step;
    start = dac.rangeA;
  }
  const int32_t first = start;
  int32_t best = 50, result = 0;
  while (step != 0) {
    const int32_t code = start + step;
    int32_t d = Probe(dac, code, readRegister, mask);
    if (d > 0) {
      start = code;
    } else {
      d = -d;
    }
    if (d <= best) {
      best = d;
      result = code;
    }
    if (step < 0) ++step;
    step /= 2;
  }
  if (start == first) {
    const int32_t d = std::abs(Probe(dac, start, readRegister, mask));
    if (d <= best) result = start;
  }
  dac.set(dac.context, saved);
  return result;
}
