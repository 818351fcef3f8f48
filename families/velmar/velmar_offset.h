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

 private:
  double OffsetScale() const;

  int32_t channel_;
  sVelmarChannelHw hw_;
  cVelmarFtEndDriver* gain_;
  double offset_ = 0;
  int32_t code_ = kCentreCode;
};

}  // namespace Velmar
