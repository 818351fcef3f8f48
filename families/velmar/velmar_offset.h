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

 private:
  double OffsetScale() const;

  int32_t channel_;
  sVelmarChannelHw hw_;
  cVelmarFtEndDriver* gain_;
  double offset_ = 0;
  int32_t code_ = kCentreCode;
};

}  // namespace Velmar
