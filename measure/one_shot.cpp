/*
 * Measures on demand and leaves the results in the shared OneShotResult: group 0 for a single
 * request, group k for slot k when the placed slots are measured together. A request is a
 * slot-shaped record that the prepare hook completes. Its sources are acquired afresh if needed,
 * the record at hand is evaluated, and further acquisitions run only while the value cell still
 * reports no result yet. Scope objects hold the one-shot mode word and the device-clear callback,
 * so early returns give both back.
 */
#include "measure/one_shot.h"

#include <atomic>

#include "measure/meas_definitions.h"
#include "measure/meas_evaluation.h"
#include "measure/meas_instances.h"
#include "measure/meas_parameters.h"
#include "measure/meas_slot_neighbours.h"
#include "measure/meas_statistics.h"
#include "measure/measurement_slots.h"
#include "signals/measurement_state.h"

namespace {

constexpr int32_t kOneShotOwnerKey = 0;
constexpr int32_t kDigitalClass = 2;
constexpr int32_t kOneShotDatabaseKind = 7;
// Marks a cell without a value and also bounds the usable statuses: PostSlotStatistics posts
// statistics of status 0 to 3 and leaves out those of 4 and up.
constexpr int32_t kOneShotStatusNoValue = 4;

// Set by a remote device clear while an on-demand measurement waits.
std::atomic<bool> g_deviceCleared{false};
// Only raises the flag; the wait itself ends through the failing acquisition call, after which
// FailureStatus reads the flag.
void OnDeviceClear(void*) { g_deviceCleared.store(true); }

// Registers the device-clear callback for its lifetime.
class cDeviceClearWatch {
 public:
  cDeviceClearWatch() {
    // Cleared before the callback is registered: a clear left from an earlier measurement must not
    // count, and one arriving right after registration must not be wiped.
    g_deviceCleared.store(false);
    handle_ = MeasSlotNeighbours().RegisterDeviceClear(OnDeviceClear, nullptr);
  }
  ~cDeviceClearWatch() { MeasSlotNeighbours().UnregisterDeviceClear(handle_); }
  cDeviceClearWatch(const cDeviceClearWatch&) = delete;
  cDeviceClearWatch& operator=(const cDeviceClearWatch&) = delete;

 private:
  void* handle_ = nullptr;
};

// Tells a device clear from any other failed acquisition. The flag is reset only when a
// cDeviceClearWatch is built, so the callers build one before their first acquisition.
int32_t FailureStatus() {
  return g_deviceCleared.load() ? kMeasStatusDeviceClear : kMeasStatusAcqFailed;
}

bool OneShotValidSource(int32_t s) { return s >= 0 && s < kMeasSourceNone; }

// Sets the one-shot mode word for its lifetime and gives back the old one on every way out.
class cOneShotMode {
 public:
  cOneShotMode() : previous_(g_MeasAnalysisFlags.oneShotRun) { g_MeasAnalysisFlags.oneShotRun = 1; }
  ~cOneShotMode() { g_MeasAnalysisFlags.oneShotRun = previous_; }
  cOneShotMode(const cOneShotMode&) = delete;
  cOneShotMode& operator=(const cOneShotMode&) = delete;
  int32_t previous() const { return previous_; }

 private:
  int32_t previous_;
};

// Measures the request on the record there is, at the edges its settings name (as a measurement
// added for the next record is).
void Evaluate(const sMeasurementSlot& r, sMeasResultCell* cells) {
  // Both blocks are built for the same kind, one from each source's edge settings.
  sMeasCallerParams b1, b2;
  BuildParamBlock(r.w.kind, &r.params1, &b1);
  BuildParamBlock(r.w.kind, &r.params2, &b2);
  EvaluateMeasurement(r.w.source1, r.w.source2, 0, r.w.kind, r.w.words[0], r.w.words[1],
                      r.params1.auxMode, cells, &b1, &b2);
}

// A figure of the statistics or the limit test, at the value's resolution.
void OneShotPost(sMeasResultCell& cell, double value, int32_t status, int32_t digits) {
  cell.value = value;
  cell.status = status;
  cell.digits = digits;
}

}  // namespace

void PostSlotStatistics(int32_t slot, sMeasResultCell* records) {
  // Starts at the minimum cell, so the value cell keeps its result while figures of an earlier run
  // stop counting as valid. A slot without a keeper ends with these cells in that state.
  for (int32_t k = kCellMinimum; k < kResultCellCount; ++k)
    records[k].status = kOneShotStatusNoValue;
  // A two-source pair keeps its statistics and limit test in the part that runs second.
  const sMeasInstance* i = FindSlotKeeper(slot);
  if (i == nullptr) return;
  const sMeasStatisticsBlock& b = i->statistics;
  // Taken from the value cell, so the slot's value has to be evaluated before its statistics are
  // posted.
  const int32_t digits = records[kCellValue].digits;
  if (b.count > 0 && b.status < kOneShotStatusNoValue) {
    double mean = 0.0, deviation = 0.0;
    ComputeEdgeStatistics(&b, &mean, &deviation);
    OneShotPost(records[kCellMinimum], b.minimum, b.status, digits);
    OneShotPost(records[kCellMaximum], b.maximum, b.status, digits);
    OneShotPost(records[kCellMean], mean, b.status, digits);
    OneShotPost(records[kCellDeviation], deviation, b.status, digits);
    // The count is a whole number and takes 0 digits instead of the value's resolution.
    OneShotPost(records[kCellCount], static_cast<double>(b.count), b.status, 0);
  }
  // Posted even when no statistics have been gathered, because the limit block stands apart from
  // the count test above.
  const sMeasLimitBlock& l = i->limit;
  OneShotPost(records[kCellFailureTotal], l.failureTotal, 0, 0);
  OneShotPost(records[kCellTotal], l.total, 0, 0);
  OneShotPost(records[kCellLimitState], l.result, 0, 0);
}

// Builds a request from the current measurement with the type and sources replaced. On false,
// `request` is left untouched, since the record is assembled in a local and copied only at the
// end. The type's range is tested before the type is looked up.
bool MakeOneShotRequest(int32_t type, int32_t source1, int32_t source2, sMeasurementSlot* request) {
  if (request == nullptr || type < 0 || type >= kMeasTypeCount || !OneShotValidSource(source1))
    return false;
  const bool two = IsTwoSourceMeasurement(type);
  if (two && !OneShotValidSource(source2)) return false;
  sMeasurementSlot r{};
  r.w = g_MeasurementSettings.current;
  r.w.kind = type;
  r.w.source1 = source1;
  // A one-source type repeats its source, so code that looks at both sources sees a usable second
  // one.
  r.w.source2 = two ? source2 : source1;
  r.w.option = 0;
  RunPrepareHook(1, &r);
  *request = r;
  return true;
}

// Returns 0 when the pass succeeded and also when none was run: acquisition is off, no record is
// sure to come, or the sources are up to date. Otherwise it returns the failure status for the
// value cell.
int32_t EnsureFreshAcquisition(int32_t source1, int32_t source2, int32_t timeout) {
  cMeasSlotNeighbours& n = MeasSlotNeighbours();
  if (!n.AcquisitionEnabled() || !n.RecordSureToCome() || !n.SourcesNeedAcquisition(source1, source2))
    return 0;
  // The pass is the measurement's own: with the digitize pass counter raised, the analysis of each
  // acquired channel ends the pass's record once it holds new data. Without it a channel whose
  // record was evaluated keeps the record pending, and the pass acquires record after record
  // until its time limit (60 s without one) ends it as failed.
  ++g_DigitizePassCounter;
  const int32_t r = n.RunAcquisitionPass(timeout);
  // Lowered before the result is looked at, so a failed pass leaves the counter balanced too.
  --g_DigitizePassCounter;
  return r == 0 ? 0 : FailureStatus();
}

// Measures one request into group 0. Refused input, a source that is off and a failed fresh
// acquisition each end early with a final value cell carrying the reason; only the last also sets
// outcome.acquisition. With `reacquire` 0 the first evaluation stands, whatever its status.
sOneShotOutcome MeasureOnce(const sMeasurementSlot& request, int32_t timeout, int32_t reacquire) {
  cMeasSlotNeighbours& n = MeasSlotNeighbours();
  sOneShotOutcome outcome;
  // Read before cOneShotMode overwrites the word further down, so the caller learns the mode that
  // was in force.
  outcome.previousMode = g_MeasAnalysisFlags.oneShotRun;
  sOneShotGroup& g = OneShotResult.groups[0];
  sMeasResultCell& value = g.records[kCellValue];
  const int32_t type = request.w.kind;
  const bool two = IsTwoSourceMeasurement(type);
  // Bad input from outside is refused before anything runs.
  if (type < 0 || type >= kMeasTypeCount || !OneShotValidSource(request.w.source1) ||
      (two && !OneShotValidSource(request.w.source2))) {
    value = sMeasResultCell{};
    value.status = kMeasStatusRefused;
    g.final[kCellValue] = 1;
    return outcome;
  }
  n.PauseAcquisitionToRead();
  const int32_t source2 = two ? request.w.source2 : request.w.source1;
  if (!n.IsSignalDisplayed(request.w.source1) || !n.IsSignalDisplayed(source2)) {
    value = sMeasResultCell{};
    value.status = kMeasStatusSourceOff;
    g.final[kCellValue] = 1;
    return outcome;
  }
  cDeviceClearWatch watch;
  const int32_t fresh = EnsureFreshAcquisition(request.w.source1, source2, timeout);
  if (fresh != 0) {
    value = sMeasResultCell{};
    value.status = fresh;
    g.final[kCellValue] = 1;
    outcome.acquisition = fresh;
    return outcome;
  }
  // Entered only after the fresh acquisition, which therefore still runs under the previous mode.
  cOneShotMode mode;
  OneShotPending = 0;
  OneShotGroupCount = 0;
  for (int32_t k = 0; k < kOneShotRecords; ++k) {
    // The two failure cells keep their status here; the others lose theirs, so old figures are not
    // taken for results of this run.
    if (k != kCellFailuresA && k != kCellFailuresB) g.records[k].status = kOneShotStatusNoValue;
    g.final[k] = 1;
  }
  Evaluate(request, g.records);
  const bool notDigital = n.SignalClass(request.w.source1) != kDigitalClass ||
                          (two && n.SignalClass(source2) != kDigitalClass);
  // Waiting for another record makes sense only if the evaluation found no result yet, acquisition
  // is on and a record is sure to come. Requests whose sources are all digital do not wait.
  if (reacquire && n.AcquisitionEnabled() && value.status == kMeasStatusNoResultYet && notDigital &&
      n.RecordSureToCome()) {
    const int32_t sources[4] = {request.w.source1, source2, kMeasSourceNone, kMeasSourceNone};
    sMeasCallerParams b1, b2;
    BuildParamBlock(type, &request.params1, &b1);
    BuildParamBlock(type, &request.params2, &b2);
    sLimitSettings limits;
    limits.upper = request.limits.upper;
    limits.lower = request.limits.lower;
    // The request is registered under its own owner kind and key, apart from the placed slots,
    // with group 0's cells as its result cells. That is why the loop below can watch value.status
    // after each acquisition.
    AddMeasurement(sources, 0, type, g_MeasurementSettings.statisticsSelect, kMeasOwnedByOther, 0,
                   kOneShotOwnerKey, -1, request.w.words[0], request.w.words[1],
                   request.params1.auxMode, g.records, &b1, &b2, &limits);
    // Not final while the acquisitions run; set back to 1 on both ways out of the loop.
    g.final[kCellValue] = 0;
    OneShotGroupCount = 1;
    for (;;) {
      OneShotPending = 1;
      outcome.acquisition = n.DigitizeOnce(timeout);
      if (outcome.acquisition != 0) {
        // The owner kind and key must match those given to AddMeasurement, or the instance would
        // outlive the failed wait.
        RemoveMeasurementOwner(kMeasOwnedByOther, kOneShotOwnerKey, g.records, 0);
        value.status = FailureStatus();
        break;
      }
      const bool database = n.SignalDataKind(request.w.source1) == kOneShotDatabaseKind ||
                            n.SignalDataKind(source2) == kOneShotDatabaseKind;
      // Ordinary sources get one pass, and its status stands even if it is still no result yet.
      // Passes repeat only while a histogram is defined, a source has data kind 7 and no result
      // has come; there is no limit on their number here, only `timeout` for each.
      if (!n.HistogramDefined() || value.status != kMeasStatusNoResultYet || !database) break;
    }
    OneShotPending = 0;
    g.final[kCellValue] = 1;
  }
  return outcome;
}

void MeasureSettingsOnce() {
  cMeasSlotNeighbours& n = MeasSlotNeighbours();
  n.PauseAcquisitionToRead();
  sMeasurementSettings& m = g_MeasurementSettings;
  // The current measurement takes the one-shot sources first because CheckSlotSettings judges the
  // current settings. They stay in place afterwards.
  m.current.source1 = m.oneShotSources[0];
  m.current.source2 = m.oneShotSources[1];
  if (m.current.source1 == kHistogramSignal || m.current.source2 == kHistogramSignal)
    m.current.option = 0;
  sOneShotGroup& g = OneShotResult.groups[0];
  // With 0 a placed slot holding the same measurement is kept.
  if (CheckSlotSettings(0) != 0) {
    g.records[kCellValue].status = kOneShotStatusNoValue;
    g.final[kCellValue] = 1;
    return;
  }
  sMeasurementSlot request{};
  request.w = m.current;
  RunPrepareHook(1, &request);
  MeasureOnce(request, kOneShotNoTimeout, 1);
}

int32_t MeasureAllSlotsOnce() {
  cMeasSlotNeighbours& n = MeasSlotNeighbours();
  n.PauseAcquisitionToRead();
  sMeasurementSettings& m = g_MeasurementSettings;
  // CheckSlotSettings works on the current measurement, so each slot is copied there in turn and
  // the user's own settings are put back after the loop.
  const sMeasurementWords saved = m.current;
  cDeviceClearWatch watch;
  const int32_t count = MeasurementSlotCount();
  // A record taken before the last change of a source's settings would measure the old samples
  // with the new scales: the slots' sources are acquired afresh first.
  int32_t fresh[kOneShotGroups] = {};
  // A failure is kept per slot and reported later, so one slot's failed acquisition does not stop
  // the others.
  for (int32_t i = 0; i < count && i < kOneShotGroups; ++i) {
    const sMeasurementSlot& s = *GetMeasurementSlot(i);
    if (n.IsSignalDisplayed(s.w.source1) && n.IsSignalDisplayed(s.w.source2))
      fresh[i] = EnsureFreshAcquisition(s.w.source1, s.w.source2, kOneShotNoTimeout);
  }
  cOneShotMode mode;
  OneShotGroupCount = count;
  bool pending = false;
  for (int32_t i = 0; i < count; ++i) {
    const sMeasurementSlot& s = *GetMeasurementSlot(i);
    sOneShotGroup& g = OneShotResult.groups[i];
    // Cells count as final from the start; only a slot that has to wait takes its value cell back
    // to 0 below.
    for (int32_t k = 0; k < kOneShotRecords; ++k) g.final[k] = 1;
    sMeasResultCell& value = g.records[kCellValue];
    if (!n.IsSignalDisplayed(s.w.source1) || !n.IsSignalDisplayed(s.w.source2)) {
      value.status = kMeasStatusSourceOff;
      continue;
    }
    m.current = s.w;
    if (CheckSlotSettings(0) != 0) {
      value.status = kOneShotStatusNoValue;
      continue;
    }
    if (fresh[i] != 0) {
      value.status = fresh[i];
      continue;
    }
    Evaluate(s, g.records);
    // Only a first source of data kind 7 makes a slot wait here. Any other slot without a result
    // keeps that status as its final answer.
    if (value.status == kMeasStatusNoResultYet &&
        n.SignalDataKind(s.w.source1) == kOneShotDatabaseKind) {
      g.final[kCellValue] = 0;
      pending = true;
    }
  }
  m.current = saved;
  while (pending && n.AcquisitionEnabled()) {
    OneShotPending = 1;
    if (n.DigitizeOnce(kOneShotNoTimeout) != 0) {
      // Slots that already have their result keep it; only the waiting ones take the failure.
      for (int32_t i = 0; i < count; ++i)
        if (!OneShotResult.groups[i].final[kCellValue])
          OneShotResult.groups[i].records[kCellValue].status = FailureStatus();
      break;
    }
    // Worked out anew after each pass. With slots 0 and 2 waiting, a pass that completes slot 0
    // makes it final, slot 2 raises the flag again, and the next pass evaluates slot 2 alone.
    pending = false;
    for (int32_t i = 0; i < count; ++i) {
      sOneShotGroup& g = OneShotResult.groups[i];
      if (g.final[kCellValue]) continue;
      Evaluate(*GetMeasurementSlot(i), g.records);
      if (g.records[kCellValue].status == kMeasStatusNoResultYet)
        pending = true;
      else
        g.final[kCellValue] = 1;
    }
  }
  OneShotPending = 0;
  // Done last, when the value cells and their digits have settled.
  for (int32_t i = 0; i < count; ++i) PostSlotStatistics(i, OneShotResult.groups[i].records);
  return count;
}

int32_t MeasureTypeOnce(int32_t type, int32_t source1, int32_t source2, int32_t timeout,
                        sMeasResultCell* out) {
  sMeasurementSlot request{};
  int32_t status = kMeasStatusRefused;
  sMeasResultCell cell;
  // Stands as the answer when the request cannot be built, so the caller's cell and the returned
  // status agree.
  cell.status = status;
  if (MakeOneShotRequest(type, source1, source2, &request)) {
    MeasureOnce(request, timeout, 1);
    // Copied out because the next one-shot measurement writes group 0 again.
    cell = OneShotResult.groups[0].records[kCellValue];
    status = cell.status;
  }
  if (out != nullptr) *out = cell;
  return status;
}
