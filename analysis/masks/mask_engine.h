// The mask test engine: switching mask testing on and off (the setup before it is kept in
// PreMaskEnable.set and offered back when it is switched off), the reaction to a failure that
// stops the run, the run counter readout and clearing the mask.
#pragma once
#include <cstdint>

// System events the mask test raises.
constexpr uint32_t kMaskRunEvents = 0x10038FF;
constexpr uint32_t kMaskOnEvents = 0x10018FF;
constexpr uint32_t kMaskDisplayEvent = 0x2000;
constexpr uint32_t kMaskRedrawEvent = 0x800;
// Remote status events of a run's end.
constexpr int32_t kMaskFailureEvent = 312;
constexpr int32_t kMaskRunEndEvent = 313;
// Messages of the engine.
constexpr int32_t kMsgMaskFailureStop = 127;  // "A mask test failure occurred at %. ..."
constexpr int32_t kMsgGigabitHoldoff = 90;

// The installed result set (the mask results).
constexpr int32_t kMaskResultsNone = 0, kMaskResultsNormal = 1, kMaskResultsMargins = 2;

struct sMaskEngineState {
  bool display = false;         // the mask test is drawn
  bool running = false;         // a mask test run is in progress
  bool preMaskSetup = false;    // PreMaskEnable.set holds the setup before mask testing
  bool displayChanged = false;  // the mask's drawing must be renewed
  int32_t installedResults = kMaskResultsNone;
  int32_t eyeBits = 0;          // the PCI Express bits the real-time eye shows (kEyeBits...)
};
sMaskEngineState& MaskEngineState();

// Mask test switched on or off (23, 0); `suppressPrompts`: no pre-mask setup is saved and no
// restore question asked (a remote change, a recall, a load).
void ApplyMaskTestState(bool suppressPrompts);
// The reset of the mask-related settings before a load and at a clear.
void ResetMaskSettings();
// A failure stopped the run (`failed`), or the run ended otherwise.
void MaskFailureStop(bool failed);
// The mask counter readout follows the waveform count of the run.
void UpdateMaskCounterDisplay();
// Removes the mask.
void ClearMask();
// The failure stop of a run is taken once (true the first time after a start).
bool TakeMaskFailureStop();
void RearmMaskFailureStop();
// Whether the title names the Gigabit Ethernet standard and the trigger holdoff is still its.
bool GigabitHoldoffStillSet();
