// The trigger-level driver of one Velmar input: turns a trigger level in volts into the settings
// of the input's two trigger comparators (comparator 0 carries trigger level 1, comparator 1
// trigger level 2) through the calibrated cubic of the scale, hysteresis mode and slope, and the
// calibrated hysteresis codes. It holds the trigger-level defaults of the block.
#pragma once
#include <cstdint>

#include "calibration/frame_cal_header.h"
#include "families/velmar/velmar_channel_hw.h"

namespace Velmar {

class cVelmarFtEndDriver;
class cVelmarOffsetDriver;
struct sVelmarCalBlock;

// What a comparator is programmed with.
struct sVelmarComparator {
  int32_t on = 0;
  int32_t slopeBit = 0;   // 1 for slope index 0
  int32_t mainBit = 0;    // the main-trigger flag when the record was built
  int32_t hystBit = 0;    // hysteresis on
  int32_t levelCode = 0;  // 0-0x3FFF
  int32_t hystCode = 0;
};

class cVelmarTrigLvlDriver {
 public:
  static constexpr int32_t kOffLevelCode = 0x3FFF;
  static constexpr int32_t kParkedLevelCode = 0x800;
  static constexpr int32_t kNoHystCode = 0x2000;

  cVelmarTrigLvlDriver(int32_t channel, const sVelmarChannelHw& hw, cVelmarFtEndDriver* gain);
  virtual ~cVelmarTrigLvlDriver() = default;

  // The trigger-level step's defaults (5344 codes across full scale, 8192 at 0 V, falling with
  // rising level), the hysteresis step's (2048) and the aux trigger step's (8192 + 810 / V).
  static void SetLevelDefaults(sVelmarCalBlock& block, int32_t channel);
  static void SetHystDefaults(sVelmarCalBlock& block, int32_t channel);
  static void SetAuxDefaults(sVelmarCalBlock& block);

  void SetLevel1(int32_t slopeIndex, double level, int32_t off) {
    SetComparatorLevel(0, slopeIndex, level, off);
  }
  void SetLevel2(int32_t slopeIndex, double level, int32_t off) {
    SetComparatorLevel(1, slopeIndex, level, off);
  }
  void SetComparatorLevel(int32_t comparator, int32_t slopeIndex, double level, int32_t off);
  void ProgramComparator(const sVelmarComparator& record, int32_t comparator);
  // 0 hysteresis off, 1 calibrated hysteresis; takes effect at the next level.
  void SetHystMode(int32_t mode);
  int32_t GetHystMode() const { return hystMode_; }
  void SetMainTrigger(int32_t flag) { mainTrigger_ = flag; }
  int32_t GetMainTrigger() const { return mainTrigger_; }
  const sVelmarComparator& GetComparator(int32_t comparator) const { return comp_[comparator & 1]; }
  // The held level of a comparator (re-applied after calibration).
  double GetLevel(int32_t comparator) const { return level_[comparator & 1]; }
  int32_t GetChannel() const { return channel_; }

  virtual int32_t TriggerSeen();
  virtual void ResetTrigger();
  // Routes comparator 0 or 1 of the input to the primary trigger chip.
  virtual void SelectComparator(int32_t comparator);

  // ---- the trigger-level calibrations (velmar_trig_level_cals.cpp)
  // What a trip search programs and between which stimulus volts it searches.
  struct sTripSearch {
    sVelmarComparator record;
    int32_t comparator = 0;
    double v1 = 0, v2 = 0;
    double division = 0;  // volts of one division at the scale under calibration
  };
  static constexpr int32_t kVoteTrials = 5, kVotesNeeded = 3;

  void SetOffsetDriver(cVelmarOffsetDriver* offset) { offset_ = offset; }
  // Calibrator DC at 0 V, the offset path marked in use.
  virtual void PrepareStimulus();
  // Puts `volts` on the comparator's input: through the offset driver (minus the volts) with
  // `useOffset`, else as the calibrator's level; the path not in use is left at 0 V.
  virtual void SetStimulus(double volts, bool useOffset);
  // The offset driver's volts per offset-DAC code (0 without one).
  virtual double GetOffsetStep() const;
  // The channel at the full scale of `scale` with offset 0; the full scale.
  virtual double SetCalRange(int32_t scale);
  // The calibrator's volts per level code near the middle of its range.
  virtual double CalibratorStep() const;

  // True when at least 3 of 5 trials from v1 to v2 trip the selected comparator.
  bool TriggerVote(double v1, double v2, bool useOffset);
  // The stimulus volts at which the record's comparator trips on the way from v1 to v2: 0, or 1
  // when it never trips.
  int32_t FindTripLevel(double* level, sTripSearch search, bool useOffset);
  // The calibrator volts at which the aux trigger trips for the slope (0 rising, 1 falling).
  int32_t FindCalibratorTrip(double* level, int32_t slopeIndex);
  // The hysteresis code nearest the target hysteresis (volts) of the comparator at 1.6 V full
  // scale: 0 with *code the closest code, 1 when a trip point was not found twice.
  int32_t FindHystDac(int32_t comparator, double target, int32_t* code);
  // Trip volts over the level codes start..end, fitted into *cubic (x^0..x^3); a fit of fewer
  // than four points keeps the cubic as it was.
  int32_t SweepLevelDac(sTripSearch search, sPackedF64* cubic, int32_t start, int32_t end);
  // The level cubics of one comparator at one scale: both hysteresis modes and slopes.
  int32_t CalLevelRange(int32_t comparator, int32_t scale);
  int32_t CalLevelComparator(int32_t comparator);
  int32_t CalLevels();
  int32_t CalHysteresis();
  int32_t CalAuxTrigger();

 private:
  // One trip measurement, tried again from the kept volts when a narrowed one fails.
  bool SweepPoint(sTripSearch& search, double keptV1, double keptV2, bool useOffset,
                  int32_t code, bool* lastGood, double* lastTrip);

  cVelmarOffsetDriver* offset_ = nullptr;
  int32_t offsetStimulus_ = 1;
  int32_t channel_;
  sVelmarChannelHw hw_;
  cVelmarFtEndDriver* gain_;
  sVelmarComparator comp_[2];
  double level_[2] = {};
  int32_t hystMode_ = 1;
  int32_t mainTrigger_ = 0;
};

}  // namespace Velmar
