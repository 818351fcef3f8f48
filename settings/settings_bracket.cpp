#include "settings/settings_bracket.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "acquisition/acq_cycles.h"
#include "acquisition/acq_if.h"
#include "core/contract.h"
#include "core/key_bindings.h"
#include "core/options.h"
#include "core/run_state.h"
#include "core/startup_trace.h"
#include "core/user_messages.h"
#include "platform/os/clock.h"
#include "platform/os/sync.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/neighbours.h"
#include "settings/timebase.h"
#include "signals/analyzer.h"

std::atomic<int32_t> g_RemoteMode{0};
std::atomic<int32_t> g_CommitBusy{0};
std::atomic<int32_t> g_UiChange{0};
cPoolList g_PendingKnobEntries;
int32_t g_KnobSelection = 0;
int32_t g_KnobSelectionPrev = 0;
std::shared_ptr<plat::Event> g_WaveformRepaintEvent;
std::atomic<int64_t> g_KnobElapsedMicros{0};
std::atomic<int32_t> g_LastPanelCode{0};
std::atomic<int32_t> g_KnobStepReady{1};
std::atomic<int32_t> g_KnobHoldExpired{0};

namespace {

constexpr int32_t kGotoLocalGroup = 43;
constexpr int32_t kGotoLocalId = 12;
constexpr int32_t kRemoteMessage = 30;
constexpr int32_t kAtLimitMessage = 23;
constexpr int32_t kSelectionCode = 240;

cContract<cBracketNeighbours> g_settingsBracketNeighbours;

// Stepper state: the spin buttons and the knobs each keep the control and direction of their
// current sequence.
struct Stepper {
  int32_t group = -1, id = -1, direction = 0;
  int64_t value = 0;  // spin: step value; knob: running sum
  int32_t restart = 1;
};
Stepper g_spin, g_knob;
// The step-run-started flag: the timer thread may end a run too.
std::atomic<int32_t> g_suppressRestart{0};
// The hold began with the first step of a turn.
std::atomic<int32_t> g_knobOneStep{0};

bool IsGotoLocal(const sControl* c) {
  return c && c->group == kGotoLocalGroup && c->id == kGotoLocalId;
}

int32_t Pref(int32_t id, int32_t fallback) {
  return FindControl(kGroupPreferences, id) ? GetControlInt(kGroupPreferences, id) : fallback;
}

// Starts a new sequence when the control or the direction changed or a restart was asked for.
// Returns true for the first step of a sequence.
bool Sequence(Stepper& s, const sControl* c, int32_t direction) {
  if (s.group != c->group || s.id != c->id || s.direction != direction || s.restart) {
    s.group = c->group;
    s.id = c->id;
    s.direction = direction;
    s.restart = 0;
    return true;
  }
  return false;
}

// The pause's wait for the analyzer. Once the program closes (at once for a close that comes
// while the wait is under way), it gives up after kPauseWatchdogMs on the layer's clock, the fault
// logged, so that an analysis that never ends cannot hold the close for ever: WAIT_TIMEOUT then.
DWORD WaitForIdleAnalyzer(cAnalyzer& analyzer) {
  bool closing = false;
  DWORD closeSeen = 0;
  const bool idle = analyzer.WaitIdleUnless([&] {
    if (!g_AppExiting.load()) return false;
    const DWORD now = plat::GetTickCount();
    if (!closing) {
      closing = true;
      closeSeen = now;
    }
    return now - closeSeen >= kPauseWatchdogMs;
  });
  if (idle) return 0;
  std::fprintf(stderr, "PauseAcquisition: the analyzer did not go idle within %u ms of the close\n",
               static_cast<unsigned>(kPauseWatchdogMs));
  return WAIT_TIMEOUT;
}

}  // namespace

void cBracketNeighbours::SetAnalyzerHold(int32_t hold) {
  cAnalyzer* analyzer = g_pAnalyzer;
  if (analyzer == nullptr) return;
  if (hold)
    analyzer->RaiseHold();
  else
    analyzer->LowerHold();
}

int32_t cBracketNeighbours::AnalyzerRunFlag() {
  const cAnalyzer* analyzer = g_pAnalyzer;
  return analyzer != nullptr ? analyzer->GetRunFlag() : 0;
}

cBracketNeighbours& BracketNeighbours() { return g_settingsBracketNeighbours.Get(); }
void InstallBracketNeighbours(std::unique_ptr<cBracketNeighbours> impl) {
  g_settingsBracketNeighbours.Install(std::move(impl));
}

std::recursive_mutex& SettingsLock() {
  static std::recursive_mutex lock;
  return lock;
}

void InitSettingsBracket() {
  if (!g_AcqIdleEvent) g_AcqIdleEvent = plat::Event::Create(false, false);
  if (!g_AcqResumeEvent) g_AcqResumeEvent = plat::Event::Create(false, false);
  g_KnobSelection = 0;
  g_KnobSelectionPrev = 0;
  g_RemoteMode = 0;
  g_spin = Stepper{};
  g_knob = Stepper{};
  g_suppressRestart = 0;
  g_KnobElapsedMicros = 0;
  g_LastPanelCode = 0;
  g_KnobStepReady = 1;
  g_KnobHoldExpired = 0;
  g_knobOneStep = 0;
  g_SharedChangeRequest = sControlRequest{};
}

static DWORD PauseLoopAndAnalyzer();

DWORD PauseAcquisition() {
  // Whatever this pause is for may change what the roll acquires: its record starts afresh.
  g_RollHoldRequest.store(0);
  return PauseLoopAndAnalyzer();
}

DWORD PauseAcquisitionToRead() {
  // Only a running loop can keep its record; one already paused has ended its cycle.
  if (g_AcqRunning) RequestStopToRead();
  return PauseLoopAndAnalyzer();
}

namespace {

// The divisions the timebase's scale spans across the screen: a roll record's span.
constexpr double kScreenDivisions = 10.0;
constexpr double kMsPerSecond = 1000.0;
// No roll record takes longer than this to fill (a span beyond it is a setting gone wrong).
constexpr double kLongestRollSpanMs = 3600.0 * kMsPerSecond;

bool CanRollOnHeld() {
  return RollRecordHeld() && g_RollHoldRequest.load() != 0 && GetRunState() != 0;
}

// Lets the held roll go on after `askHold` asked the loop to hold again (at the end of a pass, or
// once whole), waits up to `bound` for it to take the hold back and hold again, and pauses to read.
bool RollOnHeld(void (*askHold)(), DWORD bound) {
  // The loop takes the hold back as it rolls on and holds again where it was asked to (a stop sent
  // at once would meet it before that pass and end its cycle); the pause that follows finds it
  // held. The hold it takes then is counted: it may roll on and hold again before this thread
  // looks, so the hold is told from the one before by its count, not by a moment between them.
  const uint32_t holds = RollHoldsTaken();
  askHold();
  ResumeAcquisition();
  const DWORD start = plat::GetTickCount();
  while (RollHoldsTaken() == holds || !RollRecordHeld()) {
    if (plat::GetTickCount() - start >= bound) break;
    plat::Sleep(1);
  }
  CancelRollHoldAfterPass();
  PauseAcquisitionToRead();
  return RollRecordHeld();
}

}  // namespace

bool TakeHeldRollPass() {
  if (!CanRollOnHeld()) return false;
  return RollOnHeld(RequestRollHoldAfterPass, kPauseWatchdogMs);
}

bool TakeHeldRollUntilWhole() {
  if (RollRecordHeld()) {
    if (RollRecordWhole()) return true;
    if (!CanRollOnHeld()) return false;
  } else if (!g_AcqEnabled || !AcqRecordRolls() || g_RollHoldRequest.load() == 0 ||
             GetRunState() == 0) {
    return false;
  }
  // A read that met the rolling run between its cycles (right after the run started, before the
  // loop's first pass) holds no record yet: the run rolls on from where it is and is held once
  // whole, rather than the read taking a record of its own, after which the run would start the
  // roll afresh and the next read wait for a whole record again.
  const double spanMs =
      GetControlDouble(kGroupTimebase, kTbScale) * kScreenDivisions * kMsPerSecond;
  const double fill = std::isfinite(spanMs) ? std::clamp(spanMs, 0.0, kLongestRollSpanMs) : 0.0;
  const DWORD bound = kPauseWatchdogMs + static_cast<DWORD>(fill);
  return RollOnHeld(RequestRollHoldOnceWhole, bound) && RollRecordWhole();
}

static DWORD PauseLoopAndAnalyzer() {
  TraceStartupCall("PauseAcquisition");
  cBracketNeighbours& n = BracketNeighbours();
  DWORD result = 0;
  if (g_AcqRunning) {
    if (g_pAcqStatus) g_pAcqStatus->SetStopRequest(1);
    const bool hold = n.AnalyzerRunFlag() != 0;
    if (hold) n.SetAnalyzerHold(1);
    bool gaveUp = false;
    if (g_AcqIdleEvent) {
      // Wait for the loop to go idle, repainting the waveform pane whenever another thread
      // asks for it. The watchdog ends a wait that would never end.
      const DWORD begun = plat::GetTickCount();
      DWORD start = begun;
      for (;;) {
        // The thread's own start is no loop that fails to stop: the watchdog counts from its end
        // (a set-up that outlasts its own bound counts as a loop that does not stop).
        const DWORD now = plat::GetTickCount();
        if (g_AcqThreadStarting.load() && now - begun < kAcqThreadStartWatchdogMs) start = now;
        const DWORD spent = plat::GetTickCount() - start;
        if (spent >= kPauseWatchdogMs) {
          std::fprintf(stderr, "PauseAcquisition: the acquisition loop did not stop within %u ms\n",
                       static_cast<unsigned>(kPauseWatchdogMs));
          gaveUp = true;
          break;
        }
        const DWORD left = kPauseWatchdogMs - spent;
        DWORD r;
        if (g_WaveformRepaintEvent)
          r = plat::WaitForAny({g_AcqIdleEvent, g_WaveformRepaintEvent}, left);
        else
          r = plat::WaitFor(g_AcqIdleEvent, left);
        if (g_WaveformRepaintEvent && r == WAIT_OBJECT_0 + 1) {
          n.RepaintWaveformPane();
          continue;
        }
        if (r == WAIT_TIMEOUT) continue;  // the watchdog test above ends it
        break;                            // idle, or the wait failed
      }
    }
    if (hold) n.SetAnalyzerHold(0);
    if (gaveUp && GetRunState() != 0) {
      // The loop still runs: the pause takes its stop back and leaves the loop running and
      // marked so, rather than marked paused behind a stop it would answer later, with nothing
      // to resume it then. A loop that parked just now is woken to run on (it clears its idle
      // signal as it does). A stopped instrument keeps the stop: the loop parks when it answers.
      if (g_pAcqStatus) g_pAcqStatus->SetStopRequest(0);
      if (g_AcqResumeEvent) g_AcqResumeEvent->Set();
      result = WAIT_TIMEOUT;
    } else {
      g_AcqRunning = 0;
    }
  }
  if (g_AnalyzerRunning) {
    const bool hold = n.AnalyzerRunFlag() != 0;
    if (hold) n.SetAnalyzerHold(1);
    const DWORD analyzed = g_pAnalyzer ? WaitForIdleAnalyzer(*g_pAnalyzer) : 0;
    if (hold) n.SetAnalyzerHold(0);
    g_AnalyzerRunning = 0;
    return result != 0 ? result : analyzed;
  }
  return result;
}

bool WaitForAnalysisPass() {
  cAnalyzer* analyzer = g_pAnalyzer;
  if (analyzer == nullptr) return true;
  const DWORD begun = plat::GetTickCount();
  bool timedOut = false;
  const bool idle = analyzer->WaitIdleUnless([&] {
    timedOut = plat::GetTickCount() - begun >= kPauseWatchdogMs;
    return timedOut || g_AppExiting.load() != 0;
  });
  if (timedOut)
    std::fprintf(stderr, "WaitForAnalysisPass: the analysis did not end within %u ms\n",
                 static_cast<unsigned>(kPauseWatchdogMs));
  return idle;
}

void ResumeAcquisition() {
  if (!g_AcqEnabled) return;
  if (!g_AnalyzerRunning) {
    if (g_pAnalyzer) g_pAnalyzer->Run();
    g_AnalyzerRunning = 1;
  }
  if (g_AcqRunning) return;
  if (GetRunState() == 0) {
    // Stopped: a full analysis of what is on screen; the acquisition loop stays held.
    SettingsNeighbours().ResetAnalyzer(1);
    if (g_pAnalyzer) g_pAnalyzer->Run();
    return;
  }
  if (!g_pAcqIF || !g_pAcqIF->KeepsAnalyzerOnResume()) {
    SettingsNeighbours().ResetAnalyzer(1);
    if (g_pAnalyzer) g_pAnalyzer->Run();
  }
  // The loop signals idle afresh when it stops again; an idle left over from before must not
  // end the next pause early.
  if (g_AcqIdleEvent) g_AcqIdleEvent->Reset();
  if (g_pAcqStatus) g_pAcqStatus->SetStopRequest(0);
  if (g_AcqResumeEvent) g_AcqResumeEvent->Set();
  g_AcqRunning = 1;
}

void RequestAcquisitionStop() {
  g_RollHoldRequest.store(0);
  if (g_pAcqStatus) g_pAcqStatus->SetStopRequest(1);
  g_AcqRunning = 0;
}

void CommitSettingChange(int32_t save) {
  cSettingsScope lock(SettingsLock());
  cBracketNeighbours& n = BracketNeighbours();
  if (g_CommitBusy) {
    // A commit further up this thread's stack: run this one after it.
    n.PostDeferredCommit(save);
    return;
  }
  g_CommitBusy = 1;
  UpdateControls(0, 44);
  n.RefreshTextPanels();
  UpdateControls(0, 44);
  if (!g_AcqRunning || !g_AnalyzerRunning) ResumeAcquisition();
  if (save) n.SaveCurrentSetup();
  g_CommitBusy = 0;
}

sSettingsMark MarkSettings() {
  return {ControlSetCount(), g_AcqRunning.load(), g_AnalyzerRunning.load(), GetRunState()};
}

bool CommitPendingSince(const sSettingsMark& before) {
  const sSettingsMark now = MarkSettings();
  if (now.controlSets != before.controlSets || now.acqRunning != before.acqRunning ||
      now.analyzerRunning != before.analyzerRunning || now.runState != before.runState)
    return true;
  if (AnyControlPending()) return true;
  // Nothing of the acquisition runs while it is disabled.
  if (!g_AcqEnabled) return false;
  // The acquisition as a commit leaves it: the analyzer released and, while the scope runs, the
  // loop too. A stopped instrument's commit adds nothing to that for the screen: its analysis
  // pass has no record to replay and no signal asked for, so it draws nothing.
  return !(now.analyzerRunning && (now.acqRunning || now.runState == 0));
}

// ---- User-interface setters

uint16_t SetControlFromUi(sControl* control, sControlRequest* request) {
  if (!control || !request) return 0;
  cSettingsScope lock(SettingsLock());
  if (g_RemoteMode) {
    ShowUserMessage(0);
    if (IsGotoLocal(control)) return SetControl(control, request);
    ShowUserMessage(kRemoteMessage);
    return 0;
  }
  g_UiChange = 1;
  ShowUserMessage(0);
  if (IsControlTraceOn()) ResetControlTrace(control);
  const uint16_t r = SetControl(control, request);
  CommitSettingChange(1);
  g_UiChange = 0;
  return r;
}

uint16_t UiSetControl(sControl* control) {
  sControlRequest r{};
  return SetControlFromUi(control, &r);
}

uint16_t UiSetControlValue(sControl* control, int32_t value) {
  sControlRequest r{};
  r.value.i = value;
  return SetControlFromUi(control, &r);
}

uint16_t UiSetControlById(int32_t group, int32_t id, int32_t value) {
  return UiSetControlValue(FindControl(group, id), value);
}

uint16_t UiSetControlWord(sControl* control, int32_t value) { return UiSetControlValue(control, value); }

uint16_t UiSetControlUnsigned(sControl* control, uint32_t value) {
  sControlRequest r{};
  r.value.u = value;
  return SetControlFromUi(control, &r);
}

uint16_t UiSetControlWordAlt(sControl* control, float value) {
  sControlRequest r{};
  r.value.f = value;
  return SetControlFromUi(control, &r);
}

uint16_t UiSetControlDouble(sControl* control, double value) {
  sControlRequest r{};
  r.value.d = value;
  return SetControlFromUi(control, &r);
}

uint16_t UiSetControlToZero(sControl* control) {
  if (!control || !control->value) return 0;
  switch (control->value->continuous.subtype) {
    case kSubtypeDouble: return UiSetControlDouble(control, 0.0);
    case kSubtypeFloat: return UiSetControlWordAlt(control, 0.0f);
    case kSubtypeUInt: return UiSetControlUnsigned(control, 0);
    default: return UiSetControlWord(control, 0);
  }
}

namespace {
bool EntryAllowed(const sOneOfNValue& v, int32_t value) {
  if (!v.allowed) return true;
  return value >= 0 && v.allowed->Contains(value);
}
}  // namespace

int32_t FindNthAllowedChoice(const sControl* control, int32_t n, int32_t* found) {
  if (found) *found = 0;
  if (!IsOneOfN(control) || !control->value || !control->value->oneofn.entries) return 0;
  const sOneOfNValue& v = control->value->oneofn;
  if (v.style & kOneOfNShowAll) {
    if (n < 0 || n >= v.count) return 0;
    if (found) *found = 1;
    return v.entries[n].value;
  }
  int32_t k = 0;
  for (int32_t i = 0; i < v.count; ++i) {
    if (!EntryAllowed(v, v.entries[i].value)) continue;
    if (k++ == n) {
      if (found) *found = 1;
      return v.entries[i].value;
    }
  }
  return 0;
}

int32_t FindNextAllowedChoice(const sControl* control, int32_t* found) {
  if (found) *found = 0;
  if (!IsOneOfN(control) || !control->value || !control->value->oneofn.entries) return 0;
  const sOneOfNValue& v = control->value->oneofn;
  if (v.count <= 0 || !v.current) return 0;
  const int32_t at = FindOneOfNEntry(v.entries, *v.current, v.count);
  for (int32_t step = 1; step <= v.count; ++step) {
    const int32_t i = ((at < 0 ? -1 : at) + step) % v.count;
    const int32_t value = v.entries[i < 0 ? i + v.count : i].value;
    if (EntryAllowed(v, value)) {
      if (found) *found = 1;
      return value;
    }
  }
  return 0;
}

uint16_t UiSelectNthChoice(sControl* control, int32_t n) {
  int32_t found = 0;
  const int32_t value = FindNthAllowedChoice(control, n, &found);
  return found ? UiSetControlValue(control, value) : 0;
}

uint16_t UiSelectNextChoice(sControl* control) {
  int32_t found = 0;
  const int32_t value = FindNextAllowedChoice(control, &found);
  return found ? UiSetControlValue(control, value) : 0;
}

uint16_t UiSelectNextChoiceById(int32_t group, int32_t id) {
  return UiSelectNextChoice(FindControl(group, id));
}

// ---- Steppers

void RestartSpinSequence() {
  if (g_suppressRestart.exchange(0)) return;
  g_spin.restart = 1;
}

void RestartKnobSequence() {
  if (g_suppressRestart.exchange(0)) return;
  g_knob.restart = 1;
}

void SuppressNextRestart() { g_suppressRestart = 1; }

void StartKnobHold(int32_t atKnobStart) {
  g_KnobStepReady = 0;
  g_KnobHoldExpired = 0;
  g_knobOneStep = atKnobStart ? 1 : 0;
  SettingsNeighbours().StartKnobHoldTimer();
}

void OnKnobHoldTimer() { g_KnobHoldExpired = 1; }

void EndKnobHold() {
  if (g_knobOneStep.exchange(0)) return;
  g_knob.restart = 1;
}

void UiStepControl(sControl* control, int32_t direction, int32_t fine) {
  if (!control) return;
  const int32_t dir = direction < 0 ? -1 : 1;
  sControlRequest r{};
  r.flags = fine ? 0xC11 : 0x811;
  r.value.i = dir;
  const int32_t stepPref = Pref(16, 1);
  if (Sequence(g_spin, control, dir)) {
    g_spin.value = stepPref;
    r.knobStarted = 1;
  } else {
    g_spin.value += stepPref;  // additive acceleration
    r.knobStarted = 0;
  }
  r.knobSpeed = static_cast<int32_t>(g_spin.value);
  if (SetControlFromUi(control, &r) == kResultUnchanged) {
    const std::string name = ControlName(control);
    SettingsNeighbours().ShowMessage(kAtLimitMessage, name.c_str());
  }
}

void HandleKnobTurn(sControl* control, int32_t kindWord, int32_t code) {
  const int32_t delta = kindWord == kBindKnob ? static_cast<int16_t>(BracketNeighbours().KnobDelta()) : 0;
  if (!control || delta == 0) {
    g_KnobElapsedMicros = 0;
    return;
  }
  if (control->kind == kControlOneOfN) {
    // Knobs on a choice move the selection list, not the setting.
    const int32_t d = -delta;
    const sKeyBinding sel = GetKeyBinding(kSelectionCode);
    int32_t count = 0;
    if (IsOneOfN(sel.control) && sel.control->value) {
      const sOneOfNValue& v = sel.control->value->oneofn;
      if (v.allowed && !(v.style & kOneOfNShowAll)) {
        for (int32_t i = 0; i < v.count && v.entries; ++i)
          if (EntryAllowed(v, v.entries[i].value)) ++count;
      } else {
        count = v.count;
      }
    }
    g_KnobSelectionPrev = g_KnobSelection;
    if (d > 0 && g_KnobSelection < count - 1) ++g_KnobSelection;
    if (d < 0 && g_KnobSelection > 0) --g_KnobSelection;
  } else if (control->kind == kControlContinuous) {
    sControlRequest r{};
    r.flags = code <= 31 ? 0x851 : 0x11;
    r.value.i = delta;
    if (Sequence(g_knob, control, delta < 0 ? -1 : 1)) {
      r.knobStarted = 1;
      r.knobSpeed = 0;
    } else {
      r.knobStarted = 0;
      if (code <= 31) {
        g_knob.value += static_cast<int64_t>(Pref(17, 1)) * g_knob.direction * delta;
        r.knobSpeed = static_cast<int32_t>(g_knob.value);
      } else {
        const int64_t us = g_KnobElapsedMicros;
        const double rate = us > 0 ? std::fabs(static_cast<double>(delta)) / us * 1000000.0 : 100.0;
        const double speed = rate * Pref(15, 1);
        r.knobSpeed = static_cast<int32_t>(std::lround(std::fmin(speed, 2147483647.0)));
      }
    }
    if (SetControl(control, &r) == kResultUnchanged) {
      const std::string name = ControlName(control);
      SettingsNeighbours().ShowMessage(kAtLimitMessage, name.c_str());
    }
  }
  g_KnobElapsedMicros = 0;
}

void CyclePanelChoice(sControl* control) {
  if (!IsOneOfN(control) || !control->value || !control->value->oneofn.entries) return;
  const sOneOfNValue& v = control->value->oneofn;
  if (v.count <= 0 || !v.current) return;
  if (v.allowed && v.allowed->IsEmpty()) return;
  const int32_t at = FindOneOfNEntry(v.entries, *v.current, v.count);
  for (int32_t step = 1; step <= v.count; ++step) {
    const int32_t i = (at + step) % v.count;
    const int32_t value = v.entries[i < 0 ? i + v.count : i].value;
    if (v.allowed && (value < 0 || static_cast<uint32_t>(value) > v.allowed->highest ||
                      !v.allowed->Contains(value)))
      continue;
    sControlRequest r{};
    r.value.i = value;
    SetControl(control, &r);
    return;
  }
}

void DispatchPanelCode(int32_t code, int32_t clearMessage) {
  const sKeyBinding b = GetKeyBinding(code);
  cSettingsScope lock(SettingsLock());
  if (g_RemoteMode) {
    if (IsGotoLocal(b.control)) {
      if (clearMessage) ShowUserMessage(0);
      sControlRequest r{};
      SetControl(b.control, &r);
    } else {
      ShowUserMessage(0);
      ShowUserMessage(kRemoteMessage);
    }
    return;
  }
  g_UiChange = 1;
  if (clearMessage) ShowUserMessage(0);
  if (b.mode == kBindKnob) {
    HandleKnobTurn(b.control, kBindKnob, code);
  } else if (b.control) {
    switch (b.control->kind) {
      case kControlMomentary: {
        g_LastPanelCode = code;
        sControlRequest r = g_SharedChangeRequest;
        SetControl(b.control, &r);
        break;
      }
      case kControlOneOfN: CyclePanelChoice(b.control); break;
      default: break;
    }
  }
  if (BracketNeighbours().MainFrameExists()) CommitSettingChange(clearMessage);
  g_UiChange = 0;
}
