// The trigger driver: the one object through which the rest of the program programs the trigger
// hardware. The board family makes it at bring-up (a primary-chip driver over the primary trigger
// chip and the logic trigger, or a driver with the secondary chip), keeps it in g_pTrigDriver,
// and the application deletes it at shutdown.
//
// Setters change register images only; Apply writes them to the chips. Trigger levels, coupling
// and hysteresis go to the front end of the source at once. The driver has no lock: the settings
// bracket serialises the settings threads, and the acquisition thread calls only
// SetAlternateSlope and ReArm.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// Trigger source numbers: 0-3 the analog inputs, 4-35 the digital channels D0-D31, the external
// trigger input, the source without a level (line), the auxiliary input served by the fourth
// front end; -1 none. The driver keeps per-source settings for 0-39.
constexpr int32_t kTrigSourceFirstDigital = 4;
constexpr int32_t kTrigSourceLastDigital = 35;
constexpr int32_t kTrigSourceExternal = 36;
constexpr int32_t kTrigSourceLine = 37;
constexpr int32_t kTrigSourceAux = 39;
constexpr int32_t kTrigSourceNone = -1;
constexpr int32_t kTrigSourceSlots = 40;

// What the trigger driver needs of the modules above it: the front ends of the inputs (index
// 0-3), the board's trigger-path latch bit, the calibration framework's running flag, and the
// settings' texts for the debug dump. The defaults: no front end, no latch, no calibration, no
// texts.
class cTrigDriverNeighbours {
 public:
  virtual ~cTrigDriverNeighbours() = default;
  virtual void SetTrigCoupling(int32_t /*frontEnd*/, int32_t /*coupling*/, int32_t /*source*/) {}
  virtual void SetTrigHysteresis(int32_t /*frontEnd*/, int32_t /*source*/, int32_t /*mode*/) {}
  virtual void SetTrigLevels(int32_t /*frontEnd*/, int32_t /*source*/, float /*level1*/,
                             int32_t /*slope*/, float /*level2*/, int32_t /*dual*/) {}
  // The user calibration runs (re-arm does nothing then).
  virtual bool IsCalibrationRunning() { return false; }
  // The hold time of the setup/hold violation, seconds.
  virtual double HoldTime() { return 0; }
  // The settings part of the debug dump: the trigger mode description (first line) and the
  // display texts of the trigger controls that describe the mode (second line).
  virtual std::string DescribeTriggerMode() { return {}; }
  virtual std::string DescribeTriggerControls(int32_t /*violationType*/) { return {}; }
  // Shows the debug dump to the user.
  virtual void ShowDumpText(const std::string& /*text*/) {}
  // Shows a driver's notice in a message box and waits for it to close.
  virtual void ShowNotice(const std::string& /*text*/) {}
  // Where the numbered debug dumps are written ("" writes none, as a driver without the
  // instrument's folders does).
  virtual std::string DumpFileStem() { return {}; }
};
cTrigDriverNeighbours& TrigDriverNeighbours();                                  // never null
void InstallTrigDriverNeighbours(std::unique_ptr<cTrigDriverNeighbours> impl);  // null: defaults

// The auto-trigger state the acquisition start reads: `type` non-zero while auto trigger is on,
// `seconds` the time after the start at which an acquisition without trigger triggers by itself.
// Only the driver's SetAutoTrigger (or SetAutoTrigger below without a driver) writes it.
struct sAutoTriggerOverride {
  int32_t type = 0;
  double seconds = 0;
};
sAutoTriggerOverride& AutoTriggerOverrideState();

// The debug flag beside the driver pointer: non-zero makes Apply dump the registers.
extern std::atomic<int32_t> g_TrigDebugFlag;

class cTrigDriver {
 public:
  virtual ~cTrigDriver() = default;

  // ---- the trigger input path, to the front ends at once
  // Remembers the coupling; sources 0-3 reach their front end, 39 the fourth one.
  virtual void SetCoupling(int32_t coupling, int32_t source);
  // Stores the mode for a source 0-39 (others are ignored); sources 0-3 and 39 reach the front end.
  virtual void SetHysteresis(int32_t source, int32_t mode);
  // The levels of a source with its slope code; sources other than 0-3 and 39 (the external
  // input among them) go to the first front end.
  virtual void SetLevels(int32_t source, float level1, float level2, int32_t dual);

  // ---- register images (nothing reaches the chips before Apply unless said)
  virtual void ClearChipBanks() {}  // writes at once
  virtual void DumpState() {}
  virtual void ClearSources() {}
  virtual void SetEdgeSource(int32_t /*source*/, int32_t /*slope*/) {}
  virtual void SetDelayEvents(int32_t /*count*/) {}
  virtual void SetQualSource(int32_t /*source*/, int32_t /*value*/) {}
  virtual void SetDelayTime(double /*seconds*/) {}
  virtual void SetPatternSource(int32_t /*source*/, int32_t /*value*/) {}
  virtual void SetFrameHoldoffQual(int32_t /*source*/, int32_t /*value*/) {}
  virtual void SetQualInput(int32_t /*source*/, int32_t /*value*/) {}
  virtual void SetLogicInput(int32_t /*source*/, int32_t /*code*/) {}
  // One bound of the time qualifier: upper 1 the less-than bound, 0 the greater-than bound;
  // single 1 this bound alone.
  virtual void SetQualifierTime(int32_t /*upper*/, int32_t /*single*/, double /*seconds*/) {}
  virtual void SetPatternLogic(int32_t /*type*/) {}
  virtual void SetStateLogicType(int32_t /*logic*/) {}
  virtual void SetWidthTime(double seconds, int32_t upper) { SetQualifierTime(upper, 1, seconds); }
  // Sweep 0 or 1: auto trigger off (the time stays); 2 on with `seconds`; 3 on with 0.02 s; 4 on
  // with 1.0 s. Returns 1.
  virtual int32_t SetAutoTrigger(int32_t sweep, float seconds);
  virtual void SetViolationSource(int32_t /*source*/) {}
  virtual void SetMode(int32_t /*mode*/, int32_t /*subMode*/, int32_t /*extra*/) {}
  virtual void SetPatternTimeQual(int32_t /*on*/) {}
  virtual void SetSingleEdgeSource(int32_t /*source*/, int32_t /*slope*/) {}
  virtual void SetWidthCompare(int32_t /*less*/) {}
  virtual void SetSourcePattern(int32_t /*source*/, int32_t /*value*/) {}
  virtual void SetRuntPolarity(int32_t /*polarity*/) {}
  virtual void SetRuntTimeQual(int32_t /*on*/) {}
  virtual void SetSetupHoldMode(int32_t /*mode*/) {}
  // Slope of a source (1 rising, 0 falling, 2 either) without changing the selection.
  virtual void SetSourceSlope(int32_t /*source*/, int32_t /*slope*/) {}
  virtual void SelectSingleSource(int32_t /*source*/) {}
  virtual void SetTransitionCompare(int32_t /*greater*/) {}
  virtual void SetTransitionDirection(int32_t /*direction*/) {}
  virtual void SetSetupHoldClock(int32_t /*source*/) {}
  virtual void SetViolationType(int32_t /*type*/) {}
  virtual void SetHoldoffEvents(int32_t /*count*/) {}
  virtual void SetHoldoffTime(double /*seconds*/) {}
  virtual void SetLogicAuxControl(int32_t /*value*/) {}  // writes at once
  // Analog delays of the primary chip; offset mode 0 none, 1 + offset A, 2 - offset A, 3 + B.
  virtual void SetClockDelay(double /*seconds*/, int32_t /*offsetMode*/) {}
  virtual void SetDataDelay(double /*seconds*/, int32_t /*offsetMode*/) {}
  // Whether the comparator of source 0-4 shows `expected` (1 high, 0 low).
  virtual bool ProbeComparator(int32_t /*source*/, int32_t /*expected*/) { return false; }
  // Writes every image for the mode and starts the trigger logic.
  virtual void Apply(int32_t /*mode*/, int32_t /*subMode*/) {}
  virtual float GetTrigDelayOffset() { return 0; }
  // Re-arms the logic part after an acquisition (delay and TV sub-modes).
  virtual void ReArm() {}
  // Rewrites the source bits for phase 0 or 1 of the alternating slope; writes at once.
  virtual void SetAlternateSlope(int32_t /*phase*/) {}
  // The slope code the chip model holds for a source (0 rising, 1 falling, 5 either).
  virtual int32_t GetSourceSlope(int32_t /*source*/) { return 0; }
  // The calibration-signal source the calibrator's output mode selects for the trigger chip.
  virtual void SetCalibrationSource(int32_t value) { calibrationSource_ = value; }
  int32_t GetCalibrationSource() const { return calibrationSource_; }

  int32_t GetHysteresis(int32_t source) const;
  int32_t GetCoupling() const { return coupling_; }
  void EnableReArm() { rearm_ = 1; }
  void DisableReArm() { rearm_ = 0; }
  bool IsReArmEnabled() const { return rearm_ != 0; }

 private:
  int32_t hysteresis_[kTrigSourceSlots] = {};
  int32_t coupling_ = 0;
  int32_t rearm_ = 1;
  int32_t calibrationSource_ = 0;
};

extern cTrigDriver* g_pTrigDriver;

// The driver's SetAutoTrigger, or without a driver the same change of the auto-trigger state.
int32_t SetAutoTrigger(int32_t sweep, float seconds);

// The alternate-trigger flag of the trigger settings.
extern std::atomic<int32_t> g_AlternateTrigger;
// The trigger set-up modes the trigger search follows: the reference-source mode and the
// second-source mode, each with its source index.
struct sTrigSetupModes {
  std::atomic<int32_t> referenceMode{0};
  std::atomic<int32_t> referenceSource{0};
  std::atomic<int32_t> secondMode{0};
  std::atomic<int32_t> secondSource{0};
};
extern sTrigSetupModes g_TrigSetupModes;

// Deletes the trigger driver when it exists (shutdown).
void DeleteTriggerDriver();
