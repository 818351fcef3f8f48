// The settings-change bracket: every change of a setting is made while the acquisition loop and
// the analyzer are held idle (PauseAcquisition), and committed afterwards (CommitSettingChange,
// which runs the control update pass and lets them run again through ResumeAcquisition).
//
// Also here: the setters the screen and the front panel use (refused while the instrument is
// under remote control; they apply, commit and save the current state), the front-panel code
// dispatch, and the knob and spin-button steppers with their acceleration.
//
// Locking: one recursive settings lock (SettingsLock, or the cSettingsScope guard) is held by
// every bracket entry (the UI setters, the panel dispatch, the commit); remote handlers that
// change settings take it too, so a remote thread and the GUI never run the bracket at the same
// time. Flags read by other threads are atomics.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "acquisition/acq_events.h"
#include "core/pool_list.h"
#include "core/run_state.h"
#include "platform/os/wintypes.h"

namespace plat {
class Event;
}
struct sControl;
struct sControlRequest;

// Bracket flags (g_AcqEnabled, g_AcqRunning, g_AnalyzerRunning: core/run_state.h).
extern std::atomic<int32_t> g_RemoteMode;       // the instrument is under remote control
extern std::atomic<int32_t> g_CommitBusy;       // CommitSettingChange is in its update pass
extern std::atomic<int32_t> g_UiChange;         // a user-interface setter is applying a change

// The knob-driven selection list: current and previous position.
extern int32_t g_KnobSelection;
extern int32_t g_KnobSelectionPrev;

// The knob entries waiting to be applied (10 entries of 8 bytes, made at start-up).
extern cPoolList g_PendingKnobEntries;

// g_AcqIdleEvent and g_AcqResumeEvent (acquisition/acq_events.h): signalled by the acquisition
// thread when its loop has stopped after a stop request, and here to release the loop again.
// Made by InitSettingsBracket.

// Signalled when another thread asks the waveform pane to repaint; a pause repaints the pane
// while it waits (set by the main window; may be null).
extern std::shared_ptr<plat::Event> g_WaveformRepaintEvent;

// What the bracket needs of the analyzer, the main view and the setup slots. The application
// installs their implementation at start-up; until it does, the defaults stand in for an
// instrument without a view: the analyzer counts as running, nothing is repainted, saved or
// posted, and there is no main frame.
class cBracketNeighbours {
 public:
  virtual ~cBracketNeighbours() = default;
  // The analyzer's hold: long analyses give up while it is raised (the analyzer is below the
  // settings: these call it themselves).
  virtual void SetAnalyzerHold(int32_t hold);
  // The analyzer's run flag: set around analyses that a settings pause may cancel.
  virtual int32_t AnalyzerRunFlag();
  virtual void RepaintWaveformPane() {}
  virtual void RefreshTextPanels() {}
  // Saves the current state after a committed change.
  virtual void SaveCurrentSetup() {}
  // Runs CommitSettingChange(save) later (WM_USER+18 to the view).
  virtual void PostDeferredCommit(int32_t /*save*/) {}
  virtual bool MainFrameExists() { return false; }
  // The view's signed 16-bit knob delta.
  virtual int32_t KnobDelta() { return 0; }
};
cBracketNeighbours& BracketNeighbours();  // never null
void InstallBracketNeighbours(std::unique_ptr<cBracketNeighbours> impl);  // null: defaults

// The settings lock.
std::recursive_mutex& SettingsLock();
using cSettingsScope = std::lock_guard<std::recursive_mutex>;

// A pause gives up waiting for the acquisition loop after this long (the fault is logged), so a
// stuck acquisition thread cannot freeze the instrument; the time the thread spends on its own
// start (g_AcqThreadStarting, acquisition/acq_events.h) is not counted. While the scope runs, the loop is then
// left running, its stop taken back, and the pause answers WAIT_TIMEOUT; while it is stopped,
// the stop stays and the loop parks when it answers it.
constexpr DWORD kPauseWatchdogMs = 10000;
// How long a pause waits out the acquisition thread's own set-up before its watchdog counts
// (the chips' power-up is bounded by its own timer; this bounds a set-up that never ends).
constexpr DWORD kAcqThreadStartWatchdogMs = 120000;

// Start-up: makes the two events (once) and resets the knob selection, the remote mode, the
// stepper state and the shared change request.
void InitSettingsBracket();

// Stops the acquisition loop and the analysis and waits until both are idle. Returns
// WAIT_TIMEOUT when the loop's wait gave up, else the analyzer wait's result when the analyzer
// was running (WAIT_TIMEOUT when it gave up: once the program closes, g_AppExiting, the wait for
// the analyzer is bounded by kPauseWatchdogMs too), else 0. A pause with both running flags
// clear does nothing, so pauses nest and repeat freely.
DWORD PauseAcquisition();
// The pause of work that only reads the acquired records (a measurement on demand): as
// PauseAcquisition, but a rolling acquisition keeps its record through it and rolls on after
// the resume (g_RollHoldRequest, acquisition/acq_cycles.h), unless a plain pause or a stop comes
// before the resume.
DWORD PauseAcquisitionToRead();
// The read of a roll record that finds changes still waiting for a record: the record the pause
// held already runs under the settings in force (a change that alters it restarts the roll through
// its own plain pause), so its next pass takes them up. The held roll goes on for that one pass
// and is held again at its end, the record kept. False when no roll record was held, or it was
// not held again (a stop or a plain pause came meanwhile): the reader then takes a record of its
// own.
bool TakeHeldRollPass();
// The read of a held roll record that is not whole yet (the roll restarted with a change or with
// roll mode itself): the held roll goes on until every source holds a whole record, at most the
// record's own span and the pause's watchdog after it, and is held again, the record kept. A read
// that met the rolling run between its cycles (no record held yet) lets the run roll on the same
// way. True when a whole record is held; false as for TakeHeldRollPass, or when it did not fill in
// time.
bool TakeHeldRollUntilWhole();
// The wait of a reader of records (a waveform download, a text export): a paused analyzer is
// still given work (the re-analysis a commit asks for on a stopped instrument, a redraw, a
// measurement), and a pass under way rewrites the records and the functions on them. Returns once
// the analyzer has no pass under way or asked for; gives up after kPauseWatchdogMs on the layer's
// clock (the fault logged) or at once when the program closes: false then, and the reader goes
// on with what the records hold. True without an analyzer.
bool WaitForAnalysisPass();
// Lets the analyzer and, while the scope runs, the acquisition loop go again.
void ResumeAcquisition();
// Sets the stop request and clears the acquisition-running flag without waiting.
void RequestAcquisitionStop();
// Runs the control update pass and resumes; `save` also saves the current state. A commit that
// arrives while one is running on this thread is re-posted as WM_USER+18.
void CommitSettingChange(int32_t save);

// What a commit would find, noted before a piece of work (a remote unit): the controls set so
// far, the run flags and the run state.
struct sSettingsMark {
  uint64_t controlSets;
  int32_t acqRunning;
  int32_t analyzerRunning;
  int32_t runState;
};
sSettingsMark MarkSettings();
// Whether a commit after the work noted by `before` has anything to do: a control was set, a
// group is waiting for the update pass, the acquisition or the analyzer was paused, resumed or
// left held, or the run state changed. A query that changed nothing needs no commit.
bool CommitPendingSince(const sSettingsMark& before);

// The setters of the screen and the front panel. Refused (0, message 30) while remote, except
// for "Goto Local" (43/12).
uint16_t SetControlFromUi(sControl* control, sControlRequest* request);
uint16_t UiSetControl(sControl* control);
uint16_t UiSetControlValue(sControl* control, int32_t value);
uint16_t UiSetControlById(int32_t group, int32_t id, int32_t value);
uint16_t UiSetControlWord(sControl* control, int32_t value);
uint16_t UiSetControlUnsigned(sControl* control, uint32_t value);
uint16_t UiSetControlWordAlt(sControl* control, float value);
uint16_t UiSetControlDouble(sControl* control, double value);
uint16_t UiSetControlToZero(sControl* control);
uint16_t UiSelectNthChoice(sControl* control, int32_t n);
uint16_t UiSelectNextChoice(sControl* control);
uint16_t UiSelectNextChoiceById(int32_t group, int32_t id);
// The n-th allowed entry (every entry when the record's style has flag 2) and the next allowed
// entry after the current one (wrapping); found 0 when there is none.
int32_t FindNthAllowedChoice(const sControl* control, int32_t n, int32_t* found);
int32_t FindNextAllowedChoice(const sControl* control, int32_t* found);

// One step of an on-screen spin or arrow control.
void UiStepControl(sControl* control, int32_t direction, int32_t fine);
void RestartSpinSequence();
void RestartKnobSequence();
// The next restart request is ignored once (set by code that steps on purpose).
void SuppressNextRestart();

// Front-panel codes: runs the control bound to the code.
void DispatchPanelCode(int32_t code, int32_t clearMessage);
void CyclePanelChoice(sControl* control);
void HandleKnobTurn(sControl* control, int32_t kindWord, int32_t code);
// Microseconds since the previous knob event (added up by the view; cleared after each step).
extern std::atomic<int64_t> g_KnobElapsedMicros;

// The knob-limit hold. A knob step that stops at a snap value (or the first step of a fine knob)
// holds the knob there for a moment: StartKnobHold clears "step ready" and "hold expired" and
// arms the hold timer (SettingsNeighbours().StartKnobHoldTimer); while both flags are clear the
// view drops the knob's turns. The timer's expiry sets "hold expired" (OnKnobHoldTimer, any
// thread); the view then ends the hold with EndKnobHold before it dispatches the knob again.
extern std::atomic<int32_t> g_KnobStepReady;    // 1 at start
extern std::atomic<int32_t> g_KnobHoldExpired;  // 0 at start
// `atKnobStart`: the hold follows the first step of a turn (that step counts as the one step).
void StartKnobHold(int32_t atKnobStart);
void OnKnobHoldTimer();
// Ends a hold: forgets the one step of a turn's start, or else makes the next knob step start a
// new sequence (its direction forgotten).
void EndKnobHold();
// The code of the last Momentary control pressed through the front panel.
extern std::atomic<int32_t> g_LastPanelCode;
