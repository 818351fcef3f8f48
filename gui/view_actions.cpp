// The view's action table: 528 entries, codes 0 to 527, filled from the action list at
// construction (every code the list does not name runs NoActionHandler), and the handlers.
#include <cstdio>
#include <iterator>
#include <string>

#include "core/instrument_info.h"
#include "core/options.h"
#include "core/system_action.h"
#include "core/thread_control.h"
#include "core/user_messages.h"
#include "gui/main_frame.h"
#include "gui/scope_view.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/message_box.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/quick_key_controls.h"
#include "settings/settings_bracket.h"
#include "signals/acq_allowed_check.h"
#include "signals/removal_set.h"

namespace {

// Settings the actions read.
constexpr int32_t kGroupRollMode = 1, kRollModeId = 5;
constexpr int32_t kDelayedSweepId = 2;
constexpr int32_t kMemoryDepthId = 3, kMemoryDepthAuto = 1;
// Settings of channel n, counted from 0, lie in group 9 + n.
constexpr int32_t kFirstChannelGroup = 9, kChannelDisplayId = 0, kChannelOffsetId = 4;
constexpr int32_t kFirstChannelColour = 21;

// Codes with handlers of their own.
constexpr uint32_t kQuickMeasureCode = 38;
constexpr uint32_t kRefreshCode = 445;
// The position in this array is the channel number, so 96 belongs to channel 2, shown to the user
// as "Channel 3".
constexpr uint32_t kOffsetKnobCodes[] = {64, 80, 96, 112};
constexpr uint32_t kDigitalOptionOffsetCode = 112;
constexpr uint32_t kTimerTwoCode = 420;
constexpr uint32_t kWaveformRefreshCodes[] = {436, 437};
constexpr uint32_t kPausingRefreshCode = 436;
constexpr uint32_t kBeginCaptureCode = 426;
constexpr uint32_t kFirstProgressCode = 450;

// Dialogs.
constexpr int32_t kViewActionsModeDialog = 554, kTopBar = 139, kBottomBar = 140, kMiddleBar = 291;
constexpr int32_t kOperationDialog = 2300;
constexpr int32_t kPanelDialogMode = 3;
constexpr int32_t kOperationDialogMode = 2;

// Timer 2 of the timer service window after action 420 in a synchronous send.
constexpr UINT_PTR kTimerTwo = 2;
constexpr UINT kTimerTwoMs = 5000;

constexpr int32_t kLowMemoryMessage = 97;
constexpr const char* kNoHandlerText = "No handler for that key";

bool RollModeOn() { return GetControlInt(kGroupRollMode, kRollModeId) != 0; }
// Only the value 1 counts as on; any other value of the setting is taken as off.
bool DelayedSweepOn() { return GetControlInt(kGroupTimebase, kDelayedSweepId) == 1; }

struct sActionEntry {
  uint32_t code;
  CScopeView::Action action;
};

}  // namespace

void CScopeView::FillActionTable() {
// The action list: (code, handler) pairs; a code named twice takes its first pair.
#define VIEW_ACTION(code, handler) \
  sActionEntry { code, &CScopeView::handler }
  static const sActionEntry kActionList[] = {
      // The two fine knobs (their codes lie below 32).
      VIEW_ACTION(0, KeyPress),
      VIEW_ACTION(16, KeyPress),
      // Keys.
      VIEW_ACTION(32, KeyPress),
      VIEW_ACTION(33, KeyPress),
      VIEW_ACTION(34, KeyPress),
      VIEW_ACTION(35, KeyPress),
      VIEW_ACTION(36, KeyPress),
      VIEW_ACTION(37, KeyPress),
      VIEW_ACTION(38, QuickMeasureKey),
      VIEW_ACTION(39, KeyPress),
      VIEW_ACTION(40, KeyPress),
      VIEW_ACTION(41, KeyPress),
      VIEW_ACTION(42, KeyPress),
      VIEW_ACTION(43, KeyPress),
      VIEW_ACTION(44, KeyPress),
      VIEW_ACTION(45, KeyPress),
      // Run, Stop, Clear Display; Default Setup; Autoscale.
      VIEW_ACTION(48, KeyPress),
      VIEW_ACTION(49, KeyPress),
      VIEW_ACTION(50, KeyPress),
      VIEW_ACTION(51, DefaultSetupKey),
      VIEW_ACTION(52, AutoscaleKey),
      VIEW_ACTION(54, KeyPress),
      VIEW_ACTION(55, KeyPress),
      VIEW_ACTION(56, KeyPress),
      VIEW_ACTION(57, KeyPress),
      VIEW_ACTION(58, KeyPress),
      VIEW_ACTION(59, KeyPress),
      VIEW_ACTION(60, KeyPress),
      VIEW_ACTION(61, KeyPress),
      VIEW_ACTION(62, KeyPress),
      // The coarse knobs: the channel offsets with their popup, the rest.
      VIEW_ACTION(64, OffsetKnob),
      VIEW_ACTION(80, OffsetKnob),
      VIEW_ACTION(96, OffsetKnob),
      VIEW_ACTION(112, OffsetKnob),
      VIEW_ACTION(128, KeyPress),
      VIEW_ACTION(144, KeyPress),
      VIEW_ACTION(160, KeyPress),
      VIEW_ACTION(176, KeyPress),
      VIEW_ACTION(192, DelayedSweepKnob),
      VIEW_ACTION(208, KeyPress),
      VIEW_ACTION(224, RollGuardedKey),
      VIEW_ACTION(240, KeyPress),
      VIEW_ACTION(512, KeyPress),
      // System events of the acquisition, measurement, marker, mask, zoom, display and memory code.
      VIEW_ACTION(400, SilentPress),
      VIEW_ACTION(401, SilentPress),
      VIEW_ACTION(402, SilentPress),
      VIEW_ACTION(403, SilentPress),
      VIEW_ACTION(404, SilentPress),
      VIEW_ACTION(405, SilentPress),
      VIEW_ACTION(406, SilentPress),
      VIEW_ACTION(407, SilentPress),
      VIEW_ACTION(409, SilentPress),
      VIEW_ACTION(410, SilentPress),
      VIEW_ACTION(411, SilentPress),
      VIEW_ACTION(412, SilentPress),
      VIEW_ACTION(413, SilentPress),
      VIEW_ACTION(414, SilentPress),
      VIEW_ACTION(415, SilentPress),
      VIEW_ACTION(416, SilentPress),
      VIEW_ACTION(418, SilentPress),
      VIEW_ACTION(419, SilentPress),
      VIEW_ACTION(420, AcquisitionDone),
      VIEW_ACTION(422, SilentPress),
      VIEW_ACTION(423, SilentPress),
      VIEW_ACTION(425, ClockTick),
      VIEW_ACTION(426, CaptureColors),
      VIEW_ACTION(427, CaptureColors),
      VIEW_ACTION(428, ClockTick),
      VIEW_ACTION(429, MathDialogRefresh),
      VIEW_ACTION(430, RebuildPanels),
      VIEW_ACTION(431, RebuildPanels),
      VIEW_ACTION(433, SilentPress),
      VIEW_ACTION(434, SilentPress),
      VIEW_ACTION(435, Nothing),
      VIEW_ACTION(436, WaveformRefresh),
      VIEW_ACTION(437, WaveformRefresh),
      VIEW_ACTION(443, SilentPress),
      VIEW_ACTION(445, QuickMeasureKey),
      VIEW_ACTION(446, SilentPress),
      VIEW_ACTION(447, SilentPress),
      VIEW_ACTION(448, OpenOperationDialog),
      VIEW_ACTION(449, CountOperationDown),
      VIEW_ACTION(450, OperationProgress),
      VIEW_ACTION(451, OperationProgress),
      VIEW_ACTION(452, LowMemory),
      VIEW_ACTION(453, OutOfMemory),
      VIEW_ACTION(454, SilentPress),
      VIEW_ACTION(455, SilentPress),
      VIEW_ACTION(456, SilentPress),
  };
#undef VIEW_ACTION
  // Every slot gets the default handler before the list is searched, so the table holds no null
  // entry and RunAction can call without a check. Code 53, for example, is not in the list and
  // keeps the default.
  for (uint32_t code = 0; code < kActionCount; ++code) {
    actions_[code] = &CScopeView::NoActionHandler;
    for (const sActionEntry& e : kActionList) {
      if (e.code != code) continue;
      actions_[code] = e.action;
      break;
    }
  }
}

// Runs one action in place. False means either that the code is 528 or more, or that only the
// default handler ran; callers cannot tell the two apart from the result.
bool CScopeView::RunAction(uint32_t code) {
  if (code >= kActionCount) {
    std::fprintf(stderr, "Vantor: action %u lies outside the action table: ignored\n", code);
    return false;
  }
  const Action action = actions_[code];
  // A counter and not a flag, because a handler can put up a message box or open a dialog, during
  // which another action may run inside this one. The count then goes 1, 2, 1, 0 and reaches zero
  // only when the outermost handler has returned.
  ++busy_;
  (this->*action)(code);
  --busy_;
  return action != &CScopeView::NoActionHandler;
}

void CScopeView::OnSystemAction(uint32_t code) {
  // Copies of the refresh still in the queue are dropped, but the one in hand runs below, so the
  // refresh is not lost.
  if (code == kRefreshCode && PanelWordWaiting()) DropQueued445s();
  RunAction(code);
}

// ---- handlers

void CScopeView::NoActionHandler(uint32_t) { ui::MessageBox(hwnd_, kNoHandlerText, "", MB_OK); }

// A key press: a running screen saver takes the key; otherwise the key's binding runs with the
// message line cleared. (There is no screen-saver time-out to restart here.)
void CScopeView::KeyPress(uint32_t code) {
  if (ViewNeighbours().WakeFromScreenSaver()) return;
  ViewNeighbours().PressKey(static_cast<int32_t>(code), 1);
}

// Runs the same binding as a key press but passes 0 for 1 and skips the screen saver check, so a
// system event neither ends a running screen saver nor is swallowed by it.
void CScopeView::SilentPress(uint32_t code) {
  ViewNeighbours().PressKey(static_cast<int32_t>(code), 0);
}

// Serves the key (38) and the refresh event (445). Both end in the binding of code 38, whatever
// code came in; in macro mode the quick key's action runs instead, without the screen saver check
// of KeyPress.
void CScopeView::QuickMeasureKey(uint32_t) {
  if (QuickKeyMode() == kQuickMacro) {
    ViewNeighbours().RunQuickKeyAction();
    return;
  }
  KeyPress(kQuickMeasureCode);
}

void CScopeView::DefaultSetupKey(uint32_t code) {
  // The undo slot first, so that Undo Default Setup finds the setup before the key.
  ViewNeighbours().SaveUndoSetup();
  KeyPress(code);
  undoDefaultSetup_ = 1;
  const CMainFrame* frame = g_pMainFrame;
  if (frame && frame->HasUiFlags(UI_GRAPHICAL)) ui::ReleaseCapture();
}

void CScopeView::AutoscaleKey(uint32_t code) {
  // Without the hardware the key's binding is not run. The undo offer depends on whether the last
  // autoscale succeeded, not on the press itself.
  if (g_CmdSwitches.hwPresent) KeyPress(code);
  undoAutoscale_ = 1;
  if (ViewNeighbours().LastAutoscaleSucceeded()) ViewNeighbours().OfferAutoscaleUndo();
}

// Turns the offset first and then decides whether to open the adjustment popup, so each early
// return below drops only the popup and never the knob's turn.
void CScopeView::OffsetKnob(uint32_t code) {
  KeyPress(code);
  // The search has no end test and relies on the code being one of the four in the array. Binding
  // a further code to this handler means adding it there too, or the index runs past the end.
  int32_t channel = 0;
  while (kOffsetKnobCodes[channel] != code) ++channel;
  // With two analog channels, the knobs of channels 2 and 3 open no popup. Channel 0 is exempt
  // from the count.
  if (channel > 0 && channel >= g_InstrumentInfo.GetAnalogChannelCount()) return;
  if (code == kDigitalOptionOffsetCode && g_CmdSwitches.digital) return;
  // The channel dialog already shows this channel's offset.
  if (ViewNeighbours().ChannelDialogChannel() == channel) return;
  const int32_t group = kFirstChannelGroup + channel;
  if (GetControlInt(group, kChannelDisplayId) == 0) return;
  // Code 80 gives channel 1, hence group 10, colour 22 and the title "Channel 2 Offset".
  ViewNeighbours().OpenKnobAdjust(group, kChannelOffsetId, kFirstChannelColour + channel,
                                  "Channel " + std::to_string(channel + 1) + " Offset");
}

void CScopeView::DelayedSweepKnob(uint32_t code) {
  // The check is asked for only while the delayed sweep is off; once it is on, the knob always
  // gets through.
  if (!DelayedSweepOn() && NeedsAcqAllowedCheck()) return;
  KeyPress(code);
}

void CScopeView::RollGuardedKey(uint32_t code) {
  // Tested ahead of KeyPress, so in roll mode the key does not end a screen saver either.
  if (RollModeOn()) return;
  KeyPress(code);
}

// Outside a synchronous send this is an ordinary silent press. Within one the binding is not run;
// a five-second timer is started instead, except in roll mode. Setting the same timer id again
// restarts the wait and adds no second timer.
void CScopeView::AcquisitionDone(uint32_t code) {
  if (!IsSendingSystemAction()) {
    SilentPress(code);
    return;
  }
  if (RollModeOn()) return;
  if (HWND timers = GetTimerWindow()) ui::SetTimer(timers, kTimerTwo, kTimerTwoMs, nullptr);
}

void CScopeView::ClockTick(uint32_t) {
  if (CMainFrame* frame = g_pMainFrame) frame->UpdateClockItem();
}

void CScopeView::CaptureColors(uint32_t code) {
  if (code == kBeginCaptureCode) {
    ViewNeighbours().BeginCaptureColors();
  } else {
    ViewNeighbours().EndCaptureColors();
  }
}

void CScopeView::MathDialogRefresh(uint32_t) {
  constexpr int32_t kMathDialog = 128;
  if (ViewNeighbours().IsDialogOpen(kMathDialog)) ViewNeighbours().RefreshMathDialog();
}

// Closes the bars, runs the binding while they are gone and opens them again, so that they are
// built anew from the state the binding leaves.
void CScopeView::RebuildPanels(uint32_t code) {
  cViewNeighbours& n = ViewNeighbours();
  // Read once, ahead of the binding, so that the middle bar is reopened exactly when it was
  // closed, even if the binding changes the delayed sweep.
  const bool middle = DelayedSweepOn();
  for (int32_t id : {kViewActionsModeDialog, kTopBar, kBottomBar}) n.CloseDialog(id);
  if (middle) n.CloseDialog(kMiddleBar);
  SilentPress(code);
  for (int32_t id : {kViewActionsModeDialog, kTopBar, kBottomBar})
    n.OpenDialog(id, kPanelDialogMode);
  if (middle) n.OpenDialog(kMiddleBar, kPanelDialogMode);
}

void CScopeView::Nothing(uint32_t) {}

void CScopeView::WaveformRefresh(uint32_t code) {
  if (ViewNeighbours().UserCalibrationRunning()) return;
  // A refresh still queued does the work.
  if (FirstQueuedActionIs(kWaveformRefreshCodes[0], kWaveformRefreshCodes[1])) return;
  // Code 436 passes true and 437 false; the redraw is otherwise the same.
  ViewNeighbours().RedrawWaveformArea(code == kPausingRefreshCode);
}

void CScopeView::OpenOperationDialog(uint32_t) {
  if (!ViewNeighbours().IsDialogOpen(kOperationDialog))
    ViewNeighbours().OpenDialog(kOperationDialog, kOperationDialogMode);
}

// Takes one step per run and posts itself again, so other queued actions can run between the
// steps. From a count of 3 it posts at 2 and at 1, then closes the dialog at 0. A count already at
// 0 drops to -1, is set back to 0 and closes the dialog too.
void CScopeView::CountOperationDown(uint32_t code) {
  if (--operationCount_ > 0) {
    PostSystemAction(static_cast<int32_t>(code));
    return;
  }
  operationCount_ = 0;
  ViewNeighbours().CloseDialog(kOperationDialog);
}

void CScopeView::OperationProgress(uint32_t code) {
  // Code 450 reports 0 and 451 reports 1; with the dialog closed the progress is dropped.
  if (ViewNeighbours().IsDialogOpen(kOperationDialog))
    ViewNeighbours().UpdateOperationProgress(static_cast<int32_t>(code - kFirstProgressCode));
}

// Finds the setting that switches a signal off when it is set to 0. Signal 2 gives (11, 0), signal
// 41 gives (25, 3) and signal 48, the fifth function, gives control 0 of its own function group.
// Every number outside the three ranges falls through to the single digital display switch.
sControlId RemovalControlOf(int32_t signal) {
  constexpr int32_t kLastChannel = 3;
  constexpr int32_t kFirstMemory = 40, kLastMemory = 43, kGroupMemories = 25, kMemoryShift = 38;
  constexpr int32_t kFirstFunction = 44, kLastFunction = 51;
  constexpr int32_t kGroupMeasureSetup = 35;
  // Indexed by function for signals 44 to 47. Signals 45 and 46 share control 117, so removing
  // either one switches off both.
  constexpr int32_t kAnalysisFunctionControls[] = {120, 117, 117, 119};
  constexpr int32_t kGroupDigitalDisplay = 30;
  if (signal >= 0 && signal <= kLastChannel)
    return {kFirstChannelGroup + signal, kChannelDisplayId};
  if (signal >= kFirstMemory && signal <= kLastMemory)
    return {kGroupMemories, signal - kMemoryShift};
  if (signal >= kFirstFunction && signal <= kLastFunction) {
    const int32_t index = signal - kFirstFunction;
    if (index < static_cast<int32_t>(std::size(kAnalysisFunctionControls)))
      return {kGroupMeasureSetup, kAnalysisFunctionControls[index]};
    return {FunctionGroup(index), 0};
  }
  return {kGroupDigitalDisplay, 0};
}

// Pauses the acquisition before any signal is switched off, and commits once after the whole set
// instead of once per signal. An empty set still shows the message and commits.
void CScopeView::LowMemory(uint32_t) {
  PauseAcquisition();
  const sSignalSet marked = TakeSignalsToRemove();
  sSignalSetIter it(marked);
  // Next writes the signal number into the variable and returns false at the end, so the initial 0
  // is never taken for a signal. Several signals may map to one control; writing 0 to it again
  // changes nothing.
  for (int32_t signal = 0; it.Next(signal);) {
    const sControlId c = RemovalControlOf(signal);
    SetControlIntById(c.group, c.id, 0);
  }
  ShowUserMessage(kLowMemoryMessage);
  CommitSettingChange(1);
}

// Out of memory: automatic memory depth, the marked signals gone, then the box and an orderly
// end of the instrument (nothing here restarts the host).
void CScopeView::OutOfMemory(uint32_t code) {
  // Set ahead of LowMemory, whose closing commit then comes after this change as well.
  SetControlIntById(kGroupAcquisition, kMemoryDepthId, kMemoryDepthAuto);
  LowMemory(code);
  ui::MessageBox(hwnd_,
                 "Lumetra has run out of system memory and needs to be restarted.  Your memory "
                 "depth has been set to Automatic.  Please press OK to end Lumetra.",
                 "", MB_OK | MB_ICONEXCLAMATION);
  // Reached only when the box has been answered, so the user sees the reason before the shutdown
  // is requested.
  ViewNeighbours().RequestShutdown();
}
