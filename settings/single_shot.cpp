#include "settings/single_shot.h"

#include <cstdlib>

#include "acquisition/acq_if.h"
#include "acquisition/acq_start.h"
#include "core/contract.h"
#include "core/instrument_info.h"
#include "settings/acquisition_settings.h"
#include "trigger/trig_driver.h"

namespace {

cContract<cSingleShotNeighbours> g_singleShotNeighbours;
cSingleShotNeighbours& SingleShotN() { return g_singleShotNeighbours.Get(); }

// Distance from half of 100 reads: reads with a bit of the mask set, minus 50.
int32_t SingleShotProbe(const sTestDac& dac, int32_t code, uint32_t (*read)(void*), uint32_t mask) {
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

cSingleShotNeighbours& SingleShotNeighbours() { return g_singleShotNeighbours.Get(); }
void InstallSingleShotNeighbours(std::unique_ptr<cSingleShotNeighbours> impl) {
  g_singleShotNeighbours.Install(std::move(impl));
}

// The defaults: the board objects' acquisition status, abort and trigger driver.
void cSingleShotNeighbours::AbortAcquisition() { ::AbortAcquisition(); }
uint32_t cSingleShotNeighbours::ReadStatus() {
  return g_pAcqStatus ? g_pAcqStatus->ReadStatus() : 0x88u;
}
bool cSingleShotNeighbours::IsDone(uint32_t status) {
  return !g_pAcqStatus || g_pAcqStatus->IsAcqDone(status);
}
bool cSingleShotNeighbours::IsTriggered(uint32_t status) {
  return g_pAcqStatus ? g_pAcqStatus->IsTriggeredNormally(status) : (status & 0x8u) == 0;
}
bool cSingleShotNeighbours::ComparatorSet(int32_t source, int32_t selector) {
  return g_pTrigDriver && g_pTrigDriver->ProbeComparator(source, selector);
}

int32_t WaitAcquisitionIdle() {
  cSingleShotNeighbours& n = SingleShotN();
  if (g_InstrumentInfo.IsVelmarModel() || g_InstrumentInfo.IsTolviModel()) {
    if (RunAcquisitionAbortable(10) != 0) return 0;
    return n.IsTriggered(n.ReadStatus()) ? 1 : 0;
  }
  n.AbortAcquisition();
  n.RunMemCtlAcquisition(1, 0, nullptr, 1);
  uint32_t status = n.ReadStatus();
  // A board that never reports done is given up after a bounded number of reads: a record that
  // never completed is no trigger, whatever its trigger bit says.
  bool done = n.IsDone(status);
  for (int32_t i = 1; i < kStatusReadLimit && !done; ++i) done = n.IsDone(status = n.ReadStatus());
  return done && n.IsTriggered(status) ? 1 : 0;
}

int32_t ProbeTriggerComparator(int32_t source, int32_t selector) {
  if (WaitAcquisitionIdle()) return 0;
  return SingleShotN().ComparatorSet(source, selector) ? -1 : 1;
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
    int32_t d = SingleShotProbe(dac, code, readRegister, mask);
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
    const int32_t d = std::abs(SingleShotProbe(dac, start, readRegister, mask));
    if (d <= best) result = start;
  }
  dac.set(dac.context, saved);
  return result;
}
