// What the two trigger drivers of the primary trigger chip share: the primary chip model they
// own, the chip's analog clock and data delays, the trigger mode and its qualifiers as last set,
// the settings that pass straight to the primary chip, which modes start the counters, and the
// register dump files.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "trigger/drivers/vex_primary.h"
#include "trigger/trig_driver.h"

// The trigger modes and sub-modes as the drivers receive them.
namespace vex_trig {
enum : int32_t { kEdge = 0, kGlitch = 1, kAdvanced = 2 };
enum : int32_t { kPattern = 0, kState = 1, kDelay = 2, kViolation = 3, kTv = 4, kSerial = 5 };
enum : int32_t { kRunt = 0, kSetupHold = 1, kTransition = 2, kPulseWidth = 3 };
}  // namespace vex_trig

class cVexDriverBase : public cTrigDriver {
 public:
  explicit cVexDriverBase(std::unique_ptr<cVexIIPrimaryTrigger> primary);
  ~cVexDriverBase() override;

  void ClearChipBanks() override;
  void SetViolationSource(int32_t source) override;
  void SetWidthCompare(int32_t less) override { widthCompare_ = less; }
  void SetRuntPolarity(int32_t polarity) override;
  void SetRuntTimeQual(int32_t on) override;
  void SetSetupHoldMode(int32_t mode) override;
  void SetTransitionCompare(int32_t greater) override;
  void SetTransitionDirection(int32_t direction) override;
  void SetSetupHoldClock(int32_t source) override;
  void SetViolationType(int32_t type) override { violationType_ = type; }
  void SetClockDelay(double seconds, int32_t offsetMode) override;
  void SetDataDelay(double seconds, int32_t offsetMode) override;
  void SetAlternateSlope(int32_t phase) override;
  int32_t GetSourceSlope(int32_t source) override;

  // What the tests, the calibration steps and the register debug screen read.
  cVexIIPrimaryTrigger& Primary() { return *primary_; }
  int32_t Mode() const { return mode_; }
  int32_t SubMode() const { return subMode_; }
  bool Counted() const { return counted_ != 0; }
  float ClockDelayTime() const { return clockDelayTime_; }
  int32_t ClockDelayCode() const { return clockDelayCode_; }
  float DataDelayTime() const { return dataDelayTime_; }
  int32_t DataDelayCode() const { return dataDelayCode_; }
  // The number of the next debug dump file.
  static int32_t NextDumpNumber();
  // A delay DAC code for time t (already offset) from its record.
  static int32_t DelayCode(const sVexDelayCoefficients& r, double t);

 protected:
  // The delay offset of a setup-and-hold violation trigger; 0 in the other violation types.
  float SetupHoldDelayOffset() const;
  // The counters time the trigger in this mode (counted glitch, pulse width and pattern, delay
  // and TV).
  bool CountersRun(int32_t mode, int32_t subMode) const;
  // The clock and data delays as one line of a dump.
  std::string DelayDumpLine() const;
  // Writes a dump to the next dump file; a file that cannot be opened (no such drive) is skipped.
  static void WriteDumpFile(const std::string& text);

  std::unique_ptr<cVexIIPrimaryTrigger> primary_;
  float clockDelayTime_ = 0;
  int32_t clockDelayCode_ = 0;
  float dataDelayTime_ = 0;
  int32_t dataDelayCode_ = 0;
  int32_t mode_ = 3;
  int32_t subMode_ = 6;
  int32_t modeArg_ = 0;
  int32_t counted_ = 0;
  int32_t violationType_ = 0;
  int32_t widthCompare_ = 0;
  int32_t logicType_ = 0;
  int32_t patternTimed_ = 0;
};

// The primary chip's analog delays as the drivers program them: the time kept (the offset one for
// the data delay) and the DAC code written.
struct sVexDelaySetting {
  float time = 0;
  int32_t code = 0;
};
double OffsetVexDelay(const cVexIIPrimaryTrigger& primary, double t, int32_t offsetMode);
sVexDelaySetting ProgramClockDelay(cVexIIPrimaryTrigger& primary, double seconds,
                                   int32_t offsetMode);
sVexDelaySetting ProgramDataDelay(cVexIIPrimaryTrigger& primary, double seconds,
                                  int32_t offsetMode);
