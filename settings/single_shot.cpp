#include "settings/single_shot.h"

#include <cstdlib>

#include "acquisition/acq_if.h"
#include "acquisition/acq_loop.h"
#include "core/instrument_info.h"
#include "settings/acquisition_settings.h"
#include "trigger/trig_driver.h"

namespace {

uint32_t StatusRead() { return g_pAcqStatus ? g_pAcqStatus->Read() : 0x88u; }
bool StatusDone(uint32_t status) { return !g_pAcqStatus || g_pAcqStatus->IsDone(status) != 0; }
bool StatusTriggered(uint32_t status) { return cHSAcqStatus::IsTriggered(status) != 0; }
int32_t NoMemCtl(int32_t, int32_t, void*, int32_t) { return 0; }
bool DriverComparator(int32_t source, int32_t selector) {
  return g_pTrigDriver && g_pTrigDriver->GetComparatorState(source, selector) != 0;
}
constexpr sSingleShotNeighbours kDefaults{AbortAcquisition, NoMemCtl,         StatusRead,
                                          StatusDone,       StatusTriggered, DriverComparator};
sSingleShotNeighbours g_n = kDefaults;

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
void ResetSingleShotNeighbours() { g_n = kDefaults; }

int32_t WaitAcquisitionIdle() {
  if (g_InstrumentInfo.IsVelmarModel() || g_InstrumentInfo.IsTolviModel()) {
    if (RunAcquisitionAbortable(10) != 0) return 0;
    return g_n.isTriggered(g_n.readStatus()) ? 1 : 0;
  }
  g_n.abortAcquisition();
  g_n.runMemCtlAcquisition(1, 0, nullptr, 1);
  uint32_t status = g_n.readStatus();
  // A board that never reports done is given up after a bounded number of reads: a record that
  // never completed is no trigger, whatever its trigger bit says.
  bool done = g_n.isDone(status);
  for (int32_t i = 1; i < kStatusReadLimit && !done; ++i) done = g_n.isDone(status = g_n.readStatus());
  return done && g_n.isTriggered(status) ? 1 : 0;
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
