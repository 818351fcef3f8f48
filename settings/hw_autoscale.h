// The hardware-assisted autoscale of instruments with the digital-channel hardware. Instead of
// searching with trigger levels it reads the level detectors of the acquisition hardware through
// the memory-controller debug controls of group 41: the lowest and highest 8-bit ADC code of each
// analog channel, and a word that tells which digital channels were low, high or both during the
// reading. In rounds of at most 20 the analog channels are rescaled until their codes fit, each
// digital pod's threshold is searched (settings/pod_threshold_search.h) and the external trigger
// input is tried against the logic-family levels. Afterwards the digital channels are classified
// and shown, the trigger source is chosen and the horizontal range is found from the secondary
// trigger chip's counters and from measurements.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "core/signal_set.h"
#include "settings/pod_threshold_search.h"

// The path exists when all hardware is present and the secondary trigger chip is fitted.
int32_t IsHardwareAutoscaleAvailable();

// Search rounds of one autoscale.
constexpr int32_t kHwAutoscaleRounds = 20;
// A digital channel that does not toggle counts as static low at or below this level of its
// pod's threshold, static high at or above kHwStaticHighLimit.
constexpr float kHwStaticLowLimit = -0.5f;
constexpr float kHwStaticHighLimit = 0.5f;

// Level states of an analog reading.
constexpr int32_t kLevelTopClipped = 0;     // max > 253
constexpr int32_t kLevelBottomClipped = 1;  // min = 0
constexpr int32_t kLevelBothClipped = 2;
constexpr int32_t kLevelInRange = 3;

// Results of AdjustChannelFromLevels.
constexpr int32_t kHwChannelSettled = 0;
constexpr int32_t kHwChannelNoSignal = 1;
constexpr int32_t kHwChannelAdjusting = 2;
constexpr int32_t kHwChannelDc = 4;
constexpr int32_t kHwChannelSmall = 5;

class cDigitalAutoscale {
 public:
  // The values after the program starts: pod states FINAL_STATE, debug selections 4, 5, 10,
  // saved modes user-defined, saved scales 1 and offsets 0; all result sets empty.
  void Reset();
  // Saved scale and offset := those of every installed analog channel.
  void SaveChannelSettings();
  // The saved scale and offset go back to every installed analog channel not in `set`.
  void RestoreUnfoundChannels(const sSignalSet& set);
  // The search over the analog channels of `analog` (with the installed ones), the pods and the
  // external input. 1 when neither an analog channel nor a pod was found, else 0.
  int32_t Run(const sSignalSet& analog);

  // 1 while an autoscale runs: the offset DAC drivers then skip their own settling waits.
  int32_t IsActive() const { return active.load(std::memory_order_relaxed); }
  void SetActive(int32_t on) { active.store(on, std::memory_order_relaxed); }

  // ---- state (in the order the system keeps it)
  std::atomic<int32_t> active{0};
  sPodSearch pods[4];
  int32_t savedSelections[3] = {4, 5, 10};  // 41/7, 41/9, 41/8 before the search
  float podSavedLevel[4] = {0, 0, 0, 0};
  int32_t podSavedMode[4] = {6, 6, 6, 6};
  int32_t channelFlags[4][8] = {};  // 1 for each digital channel to be shown
  int32_t currentPod = 0;
  int32_t extCandidate = 6;  // the threshold preset being tried on the external input
  int32_t extLatched = 0;    // the primary trigger chip latched at the last reading
  uint32_t minCode[4] = {}, maxCode[4] = {}, swing[4] = {}, centre[4] = {};
  int32_t levelState[4] = {3, 3, 3, 3};
  float savedScale[4] = {1, 1, 1, 1};
  float savedOffset[4] = {0, 0, 0, 0};
  float staticLowLimit = kHwStaticLowLimit;
};

// The one instance (never null).
extern cDigitalAutoscale* const g_pDigitalAutoscale;

// Result sets of the last search (cleared at the start of each search).
extern sSignalSet gHwAnalogFound;       // analog channels with a signal (settled or small)
extern sSignalSet gHwAnalogDc;          // analog channels carrying only a DC level
extern sSignalSet gHwAnalogSettled;
extern sSignalSet gHwAnalogSmall;       // a small signal at the smallest scale
extern sSignalSet gHwPodsDone;          // pods whose threshold search reached FINAL_STATE
extern sSignalSet gHwExtFound;          // the external trigger source when it triggered
extern sSignalSet gHwDigitalToggling;
extern sSignalSet gHwDigitalStatic;     // at their pod's expected static level
extern sSignalSet gHwDigitalShown;      // toggling or static: the channels to show
extern sSignalSet gHwPodsToggling;
extern sSignalSet gHwPodsQuiet;         // classified without a toggling channel
extern sSignalSet gHwExtCandidates;     // threshold presets still to try on the external input

// Takes one digital reading (41/7 must select the digital state): for each of the 16 channels,
// bit i of `toggling` when it was both low and high, bit i of `high` when it stayed high. 0 when
// the reading failed (the masks are then untouched), else 1.
int32_t ReadDigitalStateWord(uint32_t* toggling, uint32_t* high);
// Rescales analog channel n from its last reading; one of the kHwChannel results.
int32_t AdjustChannelFromLevels(int32_t n);

// After a search that found something: the trigger source and level.
void SelectTriggerAfterHardwareSearch();
// The horizontal range from the trigger period, then the horizontal search over `set`.
void AutoscaleDigitalTimebase(const sSignalSet& set);
// The horizontal search by measurement over the channels of `set`.
void AutoscaleDigitalHorizontal(const sSignalSet& set);
// The horizontal range and position from the time span of channel n.
void SetHorizontalFromTimeSpan(int32_t n);
// The trigger period in seconds from the secondary trigger chip's counters (0.03 s without it).
double MeasureTriggerPeriod();

// What the search needs of the secondary trigger chip (installed by the board family; the
// defaults count nothing, which gives the 0.03 s default period).
class cHwAutoscaleNeighbours {
 public:
  virtual ~cHwAutoscaleNeighbours() = default;
  // Starts the chip's two 36-bit down-counters (events and 10 ns time counts).
  virtual void StartTriggerCounters() {}
  // Reads both counters; false when the chip cannot be read.
  virtual bool ReadTriggerCounters(uint64_t* /*events*/, uint64_t* /*time*/) { return false; }
};
cHwAutoscaleNeighbours& HwAutoscaleNeighbours();  // never null
// Null puts the defaults back.
void InstallHwAutoscaleNeighbours(std::unique_ptr<cHwAutoscaleNeighbours> impl);
