// The front end of one Velmar input, on the HS front end: it owns the input's gain, offset and
// trigger-level drivers and turns the channel settings (full-scale range, offset, trigger levels)
// into driver calls.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "acquisition/front_end.h"
#include "families/velmar/velmar_channel_hw.h"

namespace Velmar {

class cVelmarFtEndDriver;
class cVelmarOffsetDriver;
class cVelmarTrigLvlDriver;

// Set at each level change when any analog trigger source's primary-chip setting word is 5 (both
// comparators of the source in use).
extern std::atomic<int32_t> g_BothComparators;

class cVelmarFrontEnd : public cHSFrontEnd {
 public:
  // Scales closer than this to the held one, with the same probe, change nothing.
  static constexpr double kSameScale = 1e-05;

  cVelmarFrontEnd(int32_t input, int32_t group, const sVelmarChannelHw& hw);
  ~cVelmarFrontEnd() override;

  // Coupling 0 (DC) turns the calibrated hysteresis on, 3 (LF reject) off.
  void SetTrigCoupling(int32_t coupling, int32_t source) override;
  // `kind` is the primary trigger chip's setting word of the source. The levels of a channel
  // are volts at the input; its comparators take them relative to the held offset, and again
  // whenever the offset moves.
  void SetTrigLevels(int32_t source, float level1, int32_t kind, float level2,
                     int32_t dual) override;
  void InitTables() override;

  // The channel settings' vertical apply: the span and sampling mode are held, and the apply
  // sets the scale from them and the offset of the working settings.
  void SetVerticalSpan(double span, int32_t samplingMode, int32_t flag) override;
  void ApplyVertical() override;
  // Full-scale range in volts at the probe tip; `mode` 1 selects the wider decade constant.
  void SetScale(double scale, int32_t mode);
  // The offset of the working settings: the screen centre's volts at the input, which the
  // input puts at the converter's mid-scale.
  void SetOffset();
  // The trigger driver's main mode: comparators then feed the main trigger.
  void SetMainTrigger(int32_t flag);
  // Both comparators off (level 0 on path 1): the input is no trigger source.
  void DisableComparators();
  void ResetChannelDacs();
  // The next scale request reaches the hardware even when the scale is unchanged (the DACs were
  // reset under it).
  void MarkForReprogram() {
    reprogram_ = update_ = forceUpdate_ = 1;
    comparatorsParked_ = false;
  }
  // After calibration: the gain setting, the held offset and both comparators again.
  void ReapplyAll();

  cVelmarFtEndDriver* GetGainDriver() const { return gain_.get(); }
  cVelmarOffsetDriver* GetOffsetDriver() const { return offset_.get(); }
  cVelmarTrigLvlDriver* GetTrigLvlDriver() const { return trigLvl_.get(); }
  int32_t GetDecadeExponentAttr() const { return decadeExponent_; }
  int32_t GetMainTrigger() const { return mainTrigger_; }
  const sVelmarChannelHw& Hw() const { return hw_; }

 private:
  // The input's own trigger levels as last set, with the comparator path they took.
  struct sHeldLevels {
    bool held = false;
    int32_t path = 0;
    float level1 = 0;
    int32_t kind = 0;
    float level2 = 0;
    int32_t dual = 0;
  };
  // Both comparators from the held levels and the held offset.
  void ProgramComparators();
  // The probe interface chip's offset of the input.
  void SetProbeOffset(double value);

  sVelmarChannelHw hw_;
  std::unique_ptr<cVelmarFtEndDriver> gain_;
  std::unique_ptr<cVelmarOffsetDriver> offset_;
  std::unique_ptr<cVelmarTrigLvlDriver> trigLvl_;
  int32_t mainTrigger_ = 0;
  int32_t forceUpdate_ = 1;
  int32_t reprogram_ = 0, update_ = 0;
  double heldScale_ = 0;
  double levelOffset_ = 0;  // the scope offset the settings last set
  double verticalSpan_ = 0;
  int32_t samplingMode_ = 1;
  int32_t decadeExponent_ = 0;
  sHeldLevels levels_;
  // Both comparators are off as DisableComparators left them: disabling again changes nothing on
  // the board (every trigger-level change disables the inputs that are no trigger source).
  bool comparatorsParked_ = false;
};

}  // namespace Velmar
