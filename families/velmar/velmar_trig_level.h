// The trigger-level driver of one Velmar input: turns a trigger level in volts into the settings
// of the input's two trigger comparators (comparator 0 carries trigger level 1, comparator 1
// trigger level 2) through the calibrated cubic of the scale, hysteresis mode and slope, and the
// calibrated hysteresis codes. It holds the trigger-level defaults of the block.
#pragma once
#include <cstdint>

#include "families/velmar/velmar_channel_hw.h"

namespace Velmar {

class cVelmarFtEndDriver;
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

 private:
  int32_t channel_;
  sVelmarChannelHw hw_;
  cVelmarFtEndDriver* gain_;
  sVelmarComparator comp_[2];
  double level_[2] = {};
  int32_t hystMode_ = 1;
  int32_t mainTrigger_ = 0;
};

}  // namespace Velmar
