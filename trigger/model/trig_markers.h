// The trigger-level markers, the front-panel level knob and the trigger LEDs: which markers the
// current trigger mode shows (with which source and level), which level control the knob turns
// (the level index TrigKnobLevel), the source, slope, mode and sweep LEDs, the display names of
// the level controls, the five-second marker timer and the roll-mode suspension. Drawing the
// markers belongs to the markers; the trigger model reaches them through cTrigMarkerNeighbours.
#pragma once
#include <cstdint>
#include <memory>

constexpr int32_t kTrigMarkerSlots = 16;
constexpr int32_t kTrigLevelIndexCount = 15;
// Level indexes without a channel: the external level, no level (line or none), the digital
// threshold.
constexpr int32_t kLevelIndexExternal = 12, kLevelIndexNone = 13, kLevelIndexDigital = 14;
// The front-panel level knob and its binding mode.
constexpr int32_t kTrigLevelKnobKey = 224;
constexpr int32_t kTrigLevelKnobMode = 0x40000;
// The markers disappear this long after the last level change.
constexpr uint32_t kTrigMarkerTimeoutMs = 5000;
// Handle identifiers of the waveform window: an ordinary level, the second threshold of a
// two-level qualifier, the setup/hold clock; other sources source + 12.
constexpr int32_t kHandleLevel = 12, kHandleSecondThreshold = 13, kHandleClock = 14;

// Front-panel LEDs of the trigger (board control bits).
constexpr int32_t kLedSingle = 0, kLedTriggered = 1, kLedAuto = 2;
constexpr int32_t kLedAdvanced = 28, kLedGlitch = 29, kLedEdge = 30;
constexpr int32_t kLedFirstSource = 31, kLedLastSource = 36;
constexpr int32_t kLedFalling = 37, kLedRising = 38;

// What the trigger model needs of the markers, the waveform window, the views and the timer
// window. The defaults draw nothing: the trigger model keeps the marker state itself.
class cTrigMarkerNeighbours {
 public:
  virtual ~cTrigMarkerNeighbours() = default;
  // Draws the line or handle of a slot at `level` on `source`; `first` the first-level kind.
  virtual void PlaceTriggerMarker(int32_t /*slot*/, int32_t /*source*/, bool /*first*/,
                                  float /*level*/) {}
  // Moves a slot's marker to `level` (nothing while the slot is off).
  virtual void SetTriggerLevelMarker(int32_t /*slot*/, int32_t /*source*/, float /*level*/) {}
  virtual void EraseTriggerMarker(int32_t /*slot*/) {}
  // The waveform window's drag handle of a slot. The default is right: the hit test finds a line
  // slot in the marker table that PlaceTriggerMarker fills, and the pointer's level objects name
  // the channel and level of each slot by its place.
  virtual void RegisterMarkerHandle(int32_t /*slot*/, int32_t /*handleId*/, int32_t /*channel*/,
                                    int32_t /*role*/) {}
  // The analyzer runs an analysis pass (a marker is not erased under it unless forced).
  virtual bool IsAnalyzerBusy() { return false; }
  // Timer 2 of the timer window; its expiry presses the level-markers key (420).
  virtual void StartMarkerTimer(uint32_t /*ms*/) {}
  virtual void KillMarkerTimer() {}
  virtual bool IsMarkerTimerRunning() { return false; }
  // The trigger setup dialog is open.
  virtual bool IsTriggerSetupOpen() { return false; }
  // The graticule bar's level readout of (source, role); (-1, 0) none.
  virtual void PostLevelReadout(int32_t /*source*/, int32_t /*role*/) {}
  // Roll mode: the trigger dialogs close, the family's roll-mode hooks run.
  virtual void EnterRollMode() {}
  // Leaving roll mode has nothing to do; the default is right: no family dialog has roll-mode
  // hooks.
  virtual void LeaveRollMode() {}
};
cTrigMarkerNeighbours& TrigMarkerNeighbours();                                  // never null
void InstallTrigMarkerNeighbours(std::unique_ptr<cTrigMarkerNeighbours> impl);  // null: defaults

// One marker slot: slot c is the first-level line of channel c, c + 4 the second-level line,
// (s + 8) mod 16 the handle of line slot s.
struct sTrigMarkerSlot {
  bool on = false;
  int32_t source = -1;
  bool firstLevel = true;
  float level = 0;
  int32_t handleId = 0;
};
// The slot (null outside 0-15).
const sTrigMarkerSlot* GetTrigMarkerSlot(int32_t slot);
// On and not suppressed.
bool IsTrigMarkerOn(int32_t slot);
void SetTrigMarkersSuppressed(bool suppressed);
// Every slot off, the knob not bound since start-up (the group's initialisation).
void ResetTrigMarkers();
bool IsLevelKnobBound();

// False only when the slot is on, not forced, and the analyzer is busy; the on flag stays.
bool RemoveTrigLevelMarker(int32_t slot, bool force);
void RemoveAllTrigLevelMarkers();
void SwitchOffTrigLevelMarker(int32_t slot);
void PlaceTrigLevelMarker(int32_t source, int32_t slot, bool bind, int32_t role, int32_t handleId,
                          bool isHandle);
// The line (role 2: the second level) and handle of a channel.
void ShowTrigLevelMarkers(int32_t role, int32_t source, bool bind, int32_t handleId,
                          bool useHandleId);
void ShowPatternMarkers();
void ShowViolationMarkers();
void ShowDelayMarkers();
void ShowTvMarkers();
// The markers of the current mode.
void RebuildTrigMarkers();
// The line slots of the current mode's sources, without handles or knob binding.
void ShowActiveTrigMarkers();
void HideSourceMarkers(int32_t source);
void RefreshSourceMarkers(int32_t source);
void RefreshAllTrigMarkers();
// A new grid layout: every shown level line takes its level's row in the new grids. Nothing else
// changes: no analysis is asked for and the markers' timer runs on as it does.
void MoveShownTrigMarkers();
void RefreshMarkerRow(int32_t row);
void RefreshMarkerRows();
// Unless roll mode is on.
void StartMarkerTimer();

// The waveform window's drag of a trigger level: level index 0-3 the first level of channels
// 1-4, 4-7 their second level. Begin answers 0 when the current mode shows no such level (no
// drag), else holds the markers on screen while the drag lasts; at the end they go after their
// time, unless their timer already runs.
int32_t BeginTriggerLevelDrag(int32_t levelIndex);
void EndTriggerLevelDrag();

// Explicit binding (bind != 0) to a source's first or second level, or re-binding from
// TrigKnobLevel (bind 0).
void SetLevelKnob(int32_t bind, int32_t source, int32_t second);
// The level index the knob addresses in the current mode for a requested index.
int32_t ResolveKnobLevelIndex(int32_t index);

void ShowSourceLeds(int32_t source);
void ShowGlitchPolarityLeds();
// The mode LEDs (edge, glitch, advanced) and the sweep LEDs.
void ShowModeLeds(int32_t mode);
void ShowSweepLeds(int32_t sweep);
// The display names of the level and time controls by mode.
void AssignTrigLevelNames();
void SuspendTrigUi();
// Leaving roll mode: the markers' roll-mode exit (LeaveTrigRoll), then the trigger panel's refresh
// (RefreshTrigPanel), which runs only while the UI is suspended and ends the suspension.
void ResumeTrigUi();
void LeaveTrigRoll();
void RefreshTrigPanel();
