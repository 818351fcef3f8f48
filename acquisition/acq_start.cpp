/*
 * Drives the hardware through one acquisition: a start waits for the sources' settling timers,
 * starts the chips and sets the software auto-trigger timer, and an abort stops the chips and
 * leaves the status ready for another start. The stopwatch links one acquisition to the next, as
 * the wait it measured is scaled into the chips' trigger time-out at the following start. Its
 * words are separate atomics, so the order in which they are written matters. Waits on the chips
 * and on the abort are bounded by a poll count, not by time; the settling wait ends with its
 * timers or a stop request.
 */
#include "acquisition/acq_start.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "acquisition/acq_cycles.h"
#include "acquisition/acq_loop.h"
#include "acquisition/acq_status.h"
#include "acquisition/hw_faults.h"
#include "acquisition/scope_timer.h"
#include "acquisition/window_template.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "core/user_messages.h"
#include "platform/os/clock.h"
#include "signals/acq_allowed_check.h"
#include "trigger/trig_driver.h"

std::atomic<int32_t> g_AcqAborted{0};
std::atomic<int32_t> g_AcqAbortTimedOut{0};

namespace {

// The chips' trigger time-out: 0.3 of what the last trigger took plus the record time, within
// these bounds.
constexpr double kTimeoutShare = 0.3;
constexpr double kTimeoutMin = 1e-5;
constexpr double kTimeoutMax = 0.1;
// One unit of the chips' trigger time-out.
constexpr double kTimeoutUnit = 16e-9;
// The kind of critical-error box of an acquisition that cannot be stopped or forced.
constexpr uint32_t kFatalKind = 2;

struct sStopwatch {
  std::atomic<bool> enabled{false};
  std::atomic<bool> running{false};
  std::atomic<uint64_t> startNs{0};
  std::atomic<double> elapsed{0};
};
sStopwatch g_stopwatch;
std::atomic<bool> g_chipsStartedSinceTaken{false};

// Stores the time since the stopwatch started.
void StoreElapsed() {
  const uint64_t now = plat::clock::NowNs();
  const uint64_t start = g_stopwatch.startNs.load();
  // The guard matters because the difference is unsigned: a start later than `now` would wrap to a
  // huge time.
  g_stopwatch.elapsed.store(now >= start ? static_cast<double>(now - start) * 1e-9 : 0.0);
}

double RecordTime(const sAcqRecord* record) {
  return record && record->windowRecord ? record->windowRecord->recordTime : 0.0;
}

bool AllExpired(const sSignalSet& timers) { return g_ScopeTimerTable.AreAllExpired(timers) != 0; }

}  // namespace

bool AutoTriggerEnabled() { return AutoTriggerOverrideState().type != 0; }
double AutoTriggerExtra() { return AutoTriggerOverrideState().seconds; }

bool SweepWaitsForTrigger() {
  if (AutoTriggerEnabled()) return false;
  const sWindowRecord* w = g_pWindowTemplate ? g_pWindowTemplate->GetWindowRecord(0) : nullptr;
  return w == nullptr || !w->rollFlag;
}

sSignalSet BuildSourceTimerSet(const sSignalSet& sources) {
  sSignalSet timers = TimerSet();
  sSignalSet set = sources;
  sSignalSetIter it(set);
  int32_t id = 0;
  while (it.Next(id)) {
    if (id >= 0 && id <= 3) {
      timers.Add(id);
    } else {
      // The digital pods' timers: the pod number is the source's bit number.
      const int32_t timer = (id - 4) / 8 + 31;
      // Source 12 gives (12 - 4) / 8 + 31 = 32. A source whose number falls past the table's end
      // adds no timer and is not waited for.
      if (timer < cScopeTimerTable::kTimerCount) timers.Add(timer);
    }
  }
  return timers;
}

// Unlike BuildSourceTimerSet, sources 20 to 35 add no timer here, and 36 has one of its own.
sSignalSet BuildChannelTimerSet(const sSignalSet& sources) {
  sSignalSet timers = TimerSet();
  sSignalSet set = sources;
  sSignalSetIter it(set);
  int32_t id = 0;
  while (it.Next(id)) {
    if (id >= 0 && id <= 3)
      timers.Add(id);
    else if (id >= 4 && id <= 11)
      timers.Add(31);
    else if (id >= 12 && id <= 19)
      timers.Add(32);
    else if (id == 36)
      timers.Add(4);
  }
  return timers;
}

int32_t ArmAcqStatusIfIdle(sAcqRecord*, int32_t) {
  if (g_pAcqStatus && g_pAcqStatus->GetArmedWord() == 0) g_pAcqStatus->Arm(1);
  return 1;
}

void StartTriggeredAcquisition(sAcqRecord* record) {
  if (!g_pAcqStatus || g_pAcqStatus->GetArmedWord() != 0) return;
  if (g_stopwatch.running.load()) StoreElapsed();
  SetAutoTrigTimeout(RecordTime(record));
  // The timer stops before the force request is cleared; the other way round, a late callback
  // could force a trigger in the new acquisition.
  g_ScopeTimerTable.Stop(kTimerAutoTrigger);
  g_pAcqStatus->ClearForceTrigger();
  if (record) {
    const sSignalSet timers = BuildSourceTimerSet(record->sources);
    // A pause request ends the wait: the cycle then aborts and starts again after the resume.
    while (!AllExpired(timers) && g_pAcqStatus->GetStopRequest() == 0) {
    }
  }
  StartAcquisitionBoards();
  if (AutoTriggerEnabled())
    g_ScopeTimerTable.Start(kTimerAutoTrigger,
                            GetTriggerTimeoutPeriod() + RecordTime(record) + AutoTriggerExtra(),
                            AutoTrigTimerProc);
  if (NeedsAcqAllowedCheck()) g_pAcqStatus->SetArmedWord(1);
}

void StartAcquisitionBoards() {
  cAcqLoopNeighbours& n = AcqLoopNeighbours();
  n.StartChips();
  g_chipsStartedSinceTaken.store(true);
  int32_t polls = 0;
  // A missing status, or one that stops running, ends the loop early and passes as a normal start;
  // only a used-up poll count is reported.
  while (polls < kAcqPollLimit && g_pAcqStatus && g_pAcqStatus->IsRunning() && n.AnyChipBusy())
    ++polls;
  if (polls < kAcqPollLimit) return;
  // The chips never came ready: keep going (the inner loop's time-outs apply), but say so.
  ReportHwTimeout(eHwTimeout::kStart, "the memory-controller chips stayed busy after the start");
}

void ClearAcqAbortWords() {
  g_AcqAborted.store(0);
  g_AcqAbortTimedOut.store(0);
}

bool ChipsStartedSinceRecordTaken() { return g_chipsStartedSinceTaken.load(); }
void NoteRecordTaken() { g_chipsStartedSinceTaken.store(false); }

void AbortAcquisition() {
  g_AcqAborted.store(1);
  if (g_pAcqStatus && g_InstrumentInfo.IsAbortHandshakeEnabled()) {
    g_pAcqStatus->Abort();
    int32_t polls = 0;
    while (polls < kAcqPollLimit && g_pAcqStatus->IsAbortPending() && g_pAcqStatus->IsBusy())
      ++polls;
    if (polls >= kAcqPollLimit) {
      g_AcqAbortTimedOut.store(1);
      char text[80];
      std::snprintf(text, sizeof text, "Timeout attempting to abort acquisition, AcqStatus: 0x%X",
                    g_pAcqStatus->ReadStatus());
      ShowFatalError(text, kFatalKind);
    }
  }
  AcqLoopNeighbours().StopChips();
  if (g_pAcqStatus) {
    // Clearing comes last, so the armed word ends at 0 whatever Arm does to it;
    // StartTriggeredAcquisition returns at once while it is not 0.
    g_pAcqStatus->Arm(1);
    g_pAcqStatus->SetArmedWord(0);
  }
  g_ScopeTimerTable.Stop(kTimerAbort);
}

bool AbortFindsRecordComplete() {
  if (!g_pAcqStatus) return false;
  // Abort first, then read: a record completing between an earlier read and the abort would be
  // missed.
  g_pAcqStatus->Abort();
  return g_pAcqStatus->IsRecordComplete(g_pAcqStatus->ReadStatus());
}

void StartAutoTrigStopwatch() {
  if (!g_stopwatch.enabled.load() || g_stopwatch.running.load()) return;
  // The start time is stored before `running`, so whoever sees the stopwatch running does not
  // measure from an old start.
  g_stopwatch.startNs.store(plat::clock::NowNs());
  g_stopwatch.running.store(true);
}

void StopAutoTrigStopwatch() {
  if (g_stopwatch.running.load()) StoreElapsed();
}

void SetAutoTrigTimeout(double seconds) {
  if (!g_stopwatch.running.load()) return;
  // An elapsed 0.05 s plus a 0.01 s record gives 0.06 x 0.3 = 0.018 s; a sum of 1 s would give 0.3
  // and is held to 0.1.
  const double t =
      std::clamp((g_stopwatch.elapsed.load() + seconds) * kTimeoutShare, kTimeoutMin, kTimeoutMax);
  AcqLoopNeighbours().SetTriggerTimeout(t);
  g_stopwatch.running.store(false);
}

void DisarmAutoTrigTimeout(bool enable) {
  AcqLoopNeighbours().SetTriggerTimeout(0);
  if (g_stopwatch.running.load()) StoreElapsed();
  g_stopwatch.running.store(false);
  g_stopwatch.enabled.store(enable);
}

double GetAutoTrigElapsed() { return g_stopwatch.elapsed.load(); }

// The mask keeps the shift within 0 to 31: exponent 10 gives 1024 x 16 ns = 16.384 us, and 32
// wraps to 0 and gives 16 ns.
double TriggerTimeoutPeriod(int32_t exponent) { return std::ldexp(kTimeoutUnit, exponent & 31); }

double GetTriggerTimeoutPeriod() {
  return TriggerTimeoutPeriod(AcqLoopNeighbours().TriggerTimeoutExponent());
}

bool IsRepetitiveAcquisition() {
  cAcqLoopNeighbours& n = AcqLoopNeighbours();
  return !(GetAcqCycle() == SingleAcqCycle && n.SingleShotMode() == 1 &&
           n.SingleShotOverride() == 0);
}

void StatusTimeoutTimerProc() {
  if (g_pAcqStatus) g_pAcqStatus->SetTimeoutBit(1);
}

void RestartStatusTimeout(double seconds) {
  // Stopping first keeps the old period's callback from setting the flag again after it is
  // cleared, which would time the new record out early.
  g_ScopeTimerTable.Stop(kTimerStatusTimeout);
  if (g_pAcqStatus) g_pAcqStatus->SetTimeoutBit(0);
  g_ScopeTimerTable.Start(kTimerStatusTimeout, seconds, StatusTimeoutTimerProc);
}

void AutoTrigTimerProc() {
  cAcqStatus* status = g_pAcqStatus;
  if (!status || status->IsTriggerSeen()) return;
  if (g_CmdSwitches.testQuillonPci) {
    // Read once, so both tests and the message speak of the same status word. The check only
    // reports; the trigger is forced either way.
    const uint32_t s = status->ReadStatus();
    if (!status->IsTrigArmed(s) && !status->IsQuiet(s)) {
      char text[80];
      std::snprintf(text, sizeof text, "Trig not armed when autotrig bit set, AcqStatus: 0x%X", s);
      ShowFatalError(text, kFatalKind);
    }
  }
  status->ForceTrigger();
}
