// The front end of one Velmar input, on the HS front end: it owns the input's gain, offset and
// trigger-level drivers and turns the channel settings (full-scale range, offset, trigger levels)
// into driver calls.
#pragma once
#include <cstdint>
#include <memory>

#include "acquisition/front_end.h"
#include "families/velmar/velmar_channel_hw.h"

namespace Velmar {

class cVelmarFtEndDriver;
class cVelmarOffsetDriver;
class cVelmarTrigLvlDriver;

class cVelmarFrontEnd : public cHSFrontEnd {
 public:
  // Scales closer than this to the held one, with the same probe, change nothing.
  static constexpr double kSameScale = 1e-05;

  cVelmarFrontEnd(int32_t input, int32_t group, const sVelmarChannelHw& hw);
  ~cVelmarFrontEnd() override;

  // Coupling 0 (DC) turns the calibrated hysteresis on, 3 (LF reject) off.
  void SetTrigCoupling(int32_t coupling, int32_t source) override;
  // `kind` is the primary trigger chip's setting word of the source.
  void SetTrigLevels(int32_t source, float level1, int32_t kind, float level2,
                     int32_t dual) override;
  void InitTables() override;

  // Full-scale range in volts at the probe tip; `mode` 1 selects the wider decade constant.
  void SetScale(double scale, int32_t mode);
  // The offset of the working settings.
  void SetOffset();
  // The trigger driver's main mode: comparators then feed the main trigger.
  void SetMainTrigger(int32_t flag);
  void ResetChannelDacs();
  // The next scale request reaches the hardware even when the scale is unchanged (the DACs were
  // reset under it).
  void MarkForReprogram() { reprogram_ = update_ = forceUpdate_ = 1; }
  // After calibration: the gain setting, the held offset and both comparators again.
  void ReapplyAll();

  cVelmarFtEndDriver* GetGainDriver() const { return gain_.get(); }
  cVelmarOffsetDriver* GetOffsetDriver() const { return offset_.get(); }
  cVelmarTrigLvlDriver* GetTrigLvlDriver() const { return trigLvl_.get(); }
  int32_t GetDecadeExponentAttr() const { return decadeExponent_; }
  int32_t GetMainTrigger() const { return mainTrigger_; }
  const sVelmarChannelHw& Hw() const { return hw_; }

 private:
  sVelmarChannelHw hw_;
  std::unique_ptr<cVelmarFtEndDriver> gain_;
  std::unique_ptr<cVelmarOffsetDriver> offset_;
  std::unique_ptr<cVelmarTrigLvlDriver> trigLvl_;
  int32_t mainTrigger_ = 0;
  int32_t forceUpdate_ = 1;
  int32_t reprogram_ = 0, update_ = 0;
  double heldScale_ = 0;
  int32_t decadeExponent_ = 0;
};

}  // namespace Velmar
