// The offset driver of one Velmar input: sets the vertical offset through the input's offset DAC
// from the calibrated centring code and codes per volt of the current gain setting, and keeps
// the input-bias null DAC at its calibrated code. It holds the offset defaults of the block.
#pragma once
#include <cstdint>

#include "families/velmar/velmar_channel_hw.h"

namespace Velmar {

class cVelmarFtEndDriver;
struct sVelmarCalBlock;

class cVelmarOffsetDriver {
 public:
  static constexpr int32_t kDefaultNull = 8608;
  static constexpr int32_t kCentreCode = 8192;

  cVelmarOffsetDriver(int32_t channel, const sVelmarChannelHw& hw, cVelmarFtEndDriver* gain);
  virtual ~cVelmarOffsetDriver() = default;

  // The defaults of the null step and of the offset step for the input.
  static void SetNullDefault(sVelmarCalBlock& block, int32_t channel);
  static void SetScaleDefaults(sVelmarCalBlock& block, int32_t channel);

  virtual void SetOffset(double volts);
  void ReapplyOffset() { SetOffset(offset_); }
  // Writes the offset DAC (limited to its range) and keeps the code.
  void WriteOffsetCode(int32_t code);
  int32_t GetOffsetCode() const { return code_; }
  double GetOffsetVolts() const;
  double GetVoltsPerCode() const;
  double GetHeldOffset() const { return offset_; }

  // ---- the zero search the gain calibration takes (velmar_offset_cals.cpp)
  // The mean code of a raw record (100000 points when `longAcquisition`, else 20000) to six
  // significant digits; a mean between 124.5 and 126.5 is averaged with three more. Status as
  // cVelmarFtEndDriver::MeasureMeanCode's, clipped below 1 and above 254.
  int32_t MeasureCode(double* out, bool longAcquisition);
  // The offset code that puts the mean code nearest 127.5 (a binary search from 8192): 0, or 1
  // when no measurement came within 256 codes ("Couldnt' Find Center Point") or failed.
  int32_t FindCenterCode(int32_t* out, bool longAcquisition);
  // The fractional offset code at which the mean code is 127.5, from a line through the codes
  // about the centre: 0, or 1.
  int32_t FindZeroCode(double* out, bool longAcquisition);
  // Centres a signal by the extremes of raw records of `points` points: a halving search of the
  // offset code from 8192 (steps 4096 down to 1) that brings the lowest code off 0 and keeps the
  // highest below 255 about the middle. 0 with the span (highest - lowest code of the last
  // record) and the code written; 1 when a record could not be taken.
  static constexpr int32_t kCentringPoints = 490000;
  int32_t CenterSignal(int32_t* span, int32_t* code, int32_t points = kCentringPoints);

  // ---- the offset calibrations (velmar_offset_cals.cpp)
  // The calibrator's DC level alone (no offset assistance); the level it applies.
  double SetCalLevel(double volts);
  // The body of "Null Offset" for this input: the mean code swept over the INull DAC with the
  // input open and then shorted (prompt 261 between); the INull code where the two lines cross
  // becomes the input's null. 0, 1 (logged) or 3 (cancelled at the prompt).
  int32_t RunNullOffsetCal();
  // The body of "Offset": every scale's offset codes per volt, from the zero codes of the
  // calibrator levels across one and a half times the scale's range. 0, 1, or the progress
  // callback's cancel.
  int32_t RunOffsetCal(int32_t (*progress)(int32_t));
  // One scale of it.
  int32_t OffsetCalRange(int32_t scale, int32_t (*progress)(int32_t));

 private:
  double OffsetScale() const;

  int32_t channel_;
  sVelmarChannelHw hw_;
  cVelmarFtEndDriver* gain_;
  double offset_ = 0;
  int32_t code_ = kCentreCode;
};

}  // namespace Velmar
