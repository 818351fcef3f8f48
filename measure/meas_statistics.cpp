/*
 * Accumulates measurement values into statistics, tests them against limits and decides when a run
 * has reached its target. UpdateMeasurementStatistics folds a value into a block and posts mean,
 * deviation, extremes and count to readouts and cells. UpdateLimitTest counts passes, failures and
 * missing values in a limit block and marks it updated. CheckRunUntil then reads the limit blocks
 * of five slots, clears those marks and stops the acquisition when a waveform or failure target is
 * met. Restart flags in the blocks stay set until a usable value arrives.
 */
#include "measure/meas_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/contract.h"
#include "core/readout_digits.h"
#include "core/system_action.h"
#include "measure/meas_instances.h"
#include "measure/result_units.h"

namespace {

constexpr double kTwoTo32 = 4294967296.0;
constexpr int32_t kStopAcquisitionAction = 413;
constexpr int32_t kWaveformUnit = 23;  // "wfm"

cContract<cRunUntilNeighbours> g_runUntil;

// Variance of the running-mean mode.
double RunningVariance(const sMeasStatisticsBlock& b) {
  // In this mode sum and sumSquares hold means, so this is the mean square minus the squared mean,
  // scaled by kStatCountLimit / 2^32.
  return (b.sumSquares - b.sum * b.sum) * static_cast<double>(kStatCountLimit) / kTwoTo32;
}

// Mean and variance from the sums of a block in normal mode.
void MeanAndVariance(const sMeasStatisticsBlock& b, double* mean, double* variance) {
  *variance = 0.0;
  if (b.count == 0) {
    *mean = 0.0;
    return;
  }
  // A single value has no spread, and the formula below would divide by n - 1 = 0.
  if (b.count < 2) {
    *mean = b.sum;
    return;
  }
  // Taken as double so that the products cannot overflow an integer. Values 1, 2, 3 give sum 6 and
  // sumSquares 14, hence mean 2 and variance (42 - 36) / (2 * 3) = 1.
  const double n = b.count;
  *mean = b.sum / n;
  *variance = (n * b.sumSquares - b.sum * b.sum) / ((n - 1) * n);
}

void PostStatistics(sMeasStatisticsBlock& b, const sMeasStatisticsOwner& o, double mean,
                    double deviation) {
  const int32_t status = b.count == 0 ? 4 : b.status;
  const int32_t adjust = MeasTypeTraits(o.type).digitsAdjust;
  // The digits adjustment of the mean and deviation drops by 1 from 10 values and by 2 from 1000,
  // so a count of 250 gives adjust - 1.
  const int32_t meanAdjust = adjust + (b.count < 10 ? 0 : b.count < 1000 ? -1 : -2);
  const int32_t countStatus = b.status >= 4 ? b.status : 0;
  const int32_t countAdjust = MeasTypeTraits(kMeasTypeStatCount).digitsAdjust;
  const double count = b.count;
  auto post = [&](int32_t type, int32_t st, int32_t offset2, int32_t offset, double v,
                  const sUnits* units, int32_t digits) {
    // A key2 of -1 means there is no second readout. The two keys number their readouts
    // differently, hence the two offsets.
    if (o.key2 != -1)
      PostReadout(o.source1, o.source2, type, st, kPostToReadout, o.key2 + offset2, v, nullptr,
                  units, digits);
    PostReadout(o.source1, o.source2, type, st, kPostToReadout, o.key + offset, v, nullptr, units,
                digits);
  };
  auto cell = [&](int32_t type, int32_t st, int32_t index, double v, const sUnits* units,
                  int32_t digits) {
    if (o.cells != nullptr)
      PostReadout(o.source1, o.source2, type, st, kPostToCell, 0, v, &o.cells[index], units,
                  digits);
  };
  if (o.outputs & kStatsToSlotReadouts) {
    post(o.type, status, 1, kReadoutMean, mean, o.unitOverride, meanAdjust);
    post(o.type, status, 5, kReadoutDeviation, deviation, o.unitOverride, meanAdjust);
    // Must come before the minimum and maximum posts, which overwrite lastMinimum and lastMaximum
    // and would hide the change.
    if (b.minimum != b.lastMinimum || b.maximum != b.lastMaximum || status != b.lastStatus)
      post(o.type, status, 4, kReadoutRange, b.maximum - b.minimum, o.unitOverride, adjust);
    if (b.minimum != b.lastMinimum || status != b.lastStatus) {
      post(o.type, status, 2, kReadoutMinimum, b.minimum, o.unitOverride, adjust);
      b.lastMinimum = b.minimum;
    }
    if (b.maximum != b.lastMaximum || status != b.lastStatus) {
      post(o.type, status, 3, kReadoutMaximum, b.maximum, o.unitOverride, adjust);
      b.lastMaximum = b.maximum;
    }
    post(kMeasTypeStatCount, countStatus, 6, kReadoutCount, count, &kCountUnits, countAdjust);
    b.lastStatus = status;
  }
  if (o.outputs & kStatsMeanToCells) {
    cell(o.type, status, kCellMean, mean, o.unitOverride, meanAdjust);
    cell(o.type, status, kCellDeviation, deviation, o.unitOverride, meanAdjust);
    cell(kMeasTypeStatCount, countStatus, kCellCount, count, &kCountUnits, countAdjust);
  }
  if (o.outputs & kStatsMinMaxToCells) {
    cell(o.type, status, kCellMinimum, b.minimum, o.unitOverride, adjust);
    cell(o.type, status, kCellMaximum, b.maximum, o.unitOverride, adjust);
    b.lastMinimum = b.minimum;
    b.lastMaximum = b.maximum;
    // The count was already written if the mean cells were requested.
    if (!(o.outputs & kStatsMeanToCells))
      cell(kMeasTypeStatCount, countStatus, kCellCount, count, &kCountUnits, countAdjust);
  }
}

}  // namespace

// Picks the formula by the meaning of the sums: means once overflow is 2, plain totals before
// that. A variance that rounding pushes below zero gives deviation 0.
void ComputeEdgeStatistics(const sMeasStatisticsBlock* block, double* mean,
                           double* standardDeviation) {
  double variance = 0.0;
  if (block->overflow == 2) {
    *mean = block->sum;
    variance = RunningVariance(*block);
  } else {
    MeanAndVariance(*block, mean, &variance);
  }
  *standardDeviation = variance > 0 ? std::sqrt(variance) : 0.0;
}

void UpdateMeasurementStatistics(sMeasStatisticsBlock& b, const sMeasStatisticsOwner& o, double x,
                                 int32_t s) {
  const bool noValue = !o.changed || s >= 4;
  double mean = 0.0, variance = 0.0, deviation = 0.0;
  bool deviationDone = false;
  // A restart takes x even when o.changed is false, since noValue is not consulted here.
  if (b.restart) {
    if (s < 4 || s == kMeasStatusCountsAsGood) {
      b.restart = 0;
      b.status = s < 1 || s == kMeasStatusCountsAsGood ? 0 : 1;
      if (!o.allEdges) {
        b.count = 1;
        b.overflow = 0;
        b.minimum = b.maximum = b.sum = x;
        b.sumSquares = x * x;
        b.lastMinimum = b.lastMaximum = -x;
        mean = x;
      } else {
        // With allEdges the block's sums are only read, never added to, so x does not enter them.
        ComputeEdgeStatistics(&b, &mean, &deviation);
        deviationDone = true;
      }
    } else {
      // restart stays set on this path, so the block remains empty until a usable status arrives.
      b.minimum = b.maximum = b.sum = b.sumSquares = 0.0;
      b.count = 0;
      b.overflow = 0;
      b.status = 4;
      b.lastMinimum = b.lastMaximum = DBL_MAX;
      mean = 0.0;
    }
    // A value PostStatistics never posts as status, so the next slot post writes the range,
    // minimum and maximum even if they look unchanged.
    b.lastStatus = -3;
  } else if (o.allEdges) {
    ComputeEdgeStatistics(&b, &mean, &deviation);
    deviationDone = true;
  } else if (b.overflow == 0) {
    if (!noValue) {
      const bool first = b.count == 0;
      ++b.count;
      b.sum += x;
      b.sumSquares += x * x;
      if (first) {
        b.minimum = b.maximum = x;
      } else {
        b.minimum = std::min(b.minimum, x);
        b.maximum = std::max(b.maximum, x);
      }
      if (b.count == kStatCountOverflowAt) b.overflow = 1;
    }
    MeanAndVariance(b, &mean, &variance);
  } else {
    if (!noValue) {
      b.minimum = std::min(b.minimum, x);
      b.maximum = std::max(b.maximum, x);
      // The first value after the count limit turns the totals into means, which the weighted
      // update below depends on. From then on the count stays at kStatCountLimit.
      if (b.overflow == 1) {
        b.count = kStatCountLimit;
        b.overflow = 2;
        b.sum /= kTwoTo32;
        b.sumSquares /= kTwoTo32;
      }
      const double keep = kStatCountOverflowAt, all = kStatCountLimit;
      // The old mean weighs kStatCountOverflowAt / kStatCountLimit and the new value 1 /
      // kStatCountLimit.
      b.sum = (b.sum * keep + x) / all;
      b.sumSquares = (b.sumSquares * keep + x * x) / all;
    }
    mean = b.sum;
    variance = RunningVariance(b);
  }
  if (!deviationDone) deviation = variance > 0 ? std::sqrt(variance) : 0.0;
  // The mark stays until a restart, so one such value flags the whole series.
  if (s > 0 && s != kMeasStatusCountsAsGood) b.status = 1;
  PostStatistics(b, o, mean, deviation);
}

void PostLimitState(int32_t status, int32_t mode, int32_t readoutId, sMeasResultCell* cell,
                    int32_t result) {
  if (mode & kPostToReadout) MeasReadoutNeighbours().ShowLimitState(readoutId, result, status);
  if ((mode & kPostToCell) && cell != nullptr) {
    cell->value = result;
    cell->units = kCountUnits;
    cell->status = status;
    cell->format = 1;
    cell->digits = 0;
  }
}

void UpdateLimitTest(sMeasLimitBlock* L, int32_t type, int32_t otherSource, int32_t source,
                     uint32_t limitOutputs, int32_t readoutBase, sMeasResultCell* cells, double x,
                     int32_t s, int32_t changed) {
  if (L == nullptr) return;
  bool round = true;
  int32_t postStatus = 0;
  auto clearCounts = [L] {
    L->result = kLimitPass;
    L->failuresA = L->failuresB = L->missing = L->tested = 0;
    L->failureTotal = L->total = 0;
  };
  if (L->restart) {
    clearCounts();
    // Without a usable value the counts are cleared but restart stays pending, and status 4 is
    // posted. Otherwise changed is forced on, so that the first value after a restart is counted.
    if (s == 17 || s == 4) {
      L->restarted = 0;
      round = false;
      postStatus = 4;
    } else {
      L->restart = 0;
      L->restarted = 1;
      changed = 1;
    }
  } else if (changed) {
    L->restarted = 0;
  }
  // The test uses the value as displayed: if the readout rounds 1.0004 to 1.000, an upper limit of
  // 1 is not exceeded.
  if (round && s < 4) {
    const sMeasTypeTraits t = MeasTypeTraits(type);
    const int32_t digits = GetReadoutDigits(source, otherSource, type, t.digitsAdjust, x);
    x = RoundToReadoutDigits(x, digits, std::min(t.readoutFormat, 10));
  }
  // The low three bits are the policy for the slot readouts, the next three for the cells. In each
  // group the lowest set bit wins: 17 gives policy 1 for the slot and 2 for the cells.
  const int32_t slotPolicy = limitOutputs & 7;
  const int32_t otherPolicy = (limitOutputs >> 3) & 7;
  auto policyOf = [](int32_t bits) { return bits & 1 ? 1 : bits & 2 ? 2 : bits & 4 ? 3 : 0; };
  if (s != 17 && g_LimitTestSettings.running && changed) {
    if (s < 4) {
      ++L->tested;
      int32_t r = kLimitPass;
      switch (L->failMode) {
        case kFailInside:
          // Both comparisons are strict, so a value equal to a limit passes in either mode.
          if (L->lower < x && x < L->upper) r = kLimitFailInside;
          break;
        case kFailOutside:
          r = x < L->lower ? kLimitFailBelow : x > L->upper ? kLimitFailAbove : kLimitPass;
          break;
        case kFailAlways: r = kLimitFailed; break;
        default: break;
      }
      // failuresB counts values above the upper limit only; all other failures go to failuresA.
      if (r == kLimitFailAbove)
        ++L->failuresB;
      else if (r != kLimitPass)
        ++L->failuresA;
      L->result = r;
    } else {
      ++L->missing;
      if (L->failMode == kFailNever) {
        L->result = kLimitPass;
      } else if (L->failMode == kFailAlways) {
        L->result = kLimitFailed;
      } else if ((slotPolicy != 0) != (otherPolicy != 0)) {
        // With just one policy set, policy 1 makes a missing value a failure and the others a
        // pass. With both or neither set, the previous result stands.
        L->result = policyOf(slotPolicy | otherPolicy) == 1 ? kLimitFailed : kLimitPass;
      }
    }
    L->updated = 1;
  }
  const int32_t stateStatus = L->failMode == kFailNever ? 4 : postStatus;
  auto post = [&](int32_t policy, int32_t mode) {
    // Policy 1 counts missing values as failures, policy 2 leaves them out, and policy 3 adds them
    // to the total only. With 8 tested, 2 failed and 3 missing that gives 5 of 11, 2 of 8 and 2 of
    // 11.
    L->failureTotal = L->failuresA + L->failuresB + (policy == 1 ? L->missing : 0);
    L->total = L->tested + (policy == 2 ? 0 : L->missing);
    sMeasResultCell* c = cells;
    PostReadout(source, otherSource, kMeasTypeLimitFailures, postStatus, mode,
                readoutBase + kReadoutLimitFailures, L->failureTotal,
                c ? &c[kCellFailureTotal] : nullptr, nullptr,
                MeasTypeTraits(kMeasTypeLimitFailures).digitsAdjust);
    PostReadout(source, otherSource, kMeasTypeLimitTotal, postStatus, mode,
                readoutBase + kReadoutLimitTotal, L->total, c ? &c[kCellTotal] : nullptr, nullptr,
                MeasTypeTraits(kMeasTypeLimitTotal).digitsAdjust);
    PostLimitState(stateStatus, mode, readoutBase + kReadoutLimitState,
                   c ? &c[kCellLimitState] : nullptr, L->result);
  };
  const int32_t p1 = policyOf(slotPolicy), p2 = policyOf(otherPolicy);
  // Differing policies need separate posts. Each post rewrites failureTotal and total, so the
  // cells' policy, posted last, decides what CheckRunUntil reads.
  if (p1 != 0 && p1 == p2) {
    post(p1, kPostToReadout | kPostToCell);
  } else {
    if (p1 != 0) post(p1, kPostToReadout);
    if (p2 != 0) post(p2, kPostToCell);
  }
  if (p2 != 0 && cells != nullptr) {
    const int32_t a = MeasTypeTraits(kMeasTypeLimitFailures).digitsAdjust;
    PostReadout(source, otherSource, kMeasTypeLimitFailures, postStatus, kPostToCell, 0,
                L->failuresA, &cells[kCellFailuresA], nullptr, a);
    PostReadout(source, otherSource, kMeasTypeLimitFailures, postStatus, kPostToCell, 0,
                L->failuresB, &cells[kCellFailuresB], nullptr, a);
  }
}

void cRunUntilNeighbours::PostStopAction() { PostSystemAction(kStopAcquisitionAction); }

// The pointer leads into the keeper instance and must not outlive it; null means the slot has no
// keeper.
sMeasLimitBlock* cRunUntilNeighbours::SlotLimitBlock(int32_t slot) {
  sMeasInstance* keeper = FindSlotKeeper(slot);
  return keeper != nullptr ? &keeper->limit : nullptr;
}

cRunUntilNeighbours& RunUntilNeighbours() { return g_runUntil.Get(); }
void InstallRunUntilNeighbours(std::unique_ptr<cRunUntilNeighbours> impl) {
  g_runUntil.Install(std::move(impl));
}

int32_t CheckRunUntil() {
  sRunUntilState& r = g_RunUntilState;
  const sLimitTestSettings& set = g_LimitTestSettings;
  cRunUntilNeighbours& n = RunUntilNeighbours();
  int32_t withTest = 0, restarted = 0, largest = 0, failures = 0;
  for (int32_t k = 0; k < 5; ++k) {
    sMeasLimitBlock* L = n.SlotLimitBlock(k);
    if (L == nullptr) continue;
    ++withTest;
    // A block still waiting to restart adds nothing to the totals but keeps the run unfinished.
    if (L->restart) {
      r.unfinished = 1;
      continue;
    }
    if (L->updated) {
      r.unfinished = 1;
      // Clearing the mark makes each result count once, however often this check runs.
      L->updated = 0;
      if (L->restarted) ++restarted;
      if (L->result != kLimitPass) r.failed = 1;
    }
    largest = std::max(largest, L->total);
    failures += L->failureTotal;
  }
  r.largestTotal = largest;
  r.failureSum = failures;
  // Holds only if every slot with a limit block delivered its first result after a restart in this
  // same check.
  if (withTest > 0 && restarted == withTest) r.allRestarted = 1;

  bool stop = false;
  char text[64];
  if (set.runUntilFlags & kRunUntilWaveforms) {
    if (r.showCounts) {
      std::snprintf(text, sizeof text, "%d %s%10s", largest, GetUnitShortName(kWaveformUnit), "");
      n.ShowRunUntilCount(text);
    }
    // Slots with totals 40 and 55 give largest 55, which meets a target of 50. Clearing unfinished
    // prevents a second stop until a new result or a pending restart sets it again.
    if (largest >= set.waveformTarget && r.unfinished) {
      r.failed = 1;
      r.unfinished = 0;
      stop = true;
    }
  }
  if (set.runUntilFlags & kRunUntilFailures) {
    if (r.showCounts) {
      std::snprintf(text, sizeof text, "%d Fail%10s", failures, "");
      n.ShowRunUntilCount(text);
    }
    if (failures >= set.failureTarget && r.unfinished) {
      r.unfinished = 0;
      stop = true;
    }
  }
  // Only a reached limit stops: a failing result alone ends no run (a run "forever" goes on, and
  // one until N failures goes on until the N-th).
  if (!stop) return kRunUntilGoOn;
  // Outside a digitize cycle the stop goes through a posted action; inside one the digitize is
  // ended directly, and the caller is told to stop only while the limit test is running.
  if (!n.IsDigitizeCycle()) {
    n.PostStopAction();
    return kRunUntilStop;
  }
  n.StopDigitize();
  return set.running ? kRunUntilStop : kRunUntilGoOn;
}
