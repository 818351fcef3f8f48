// A Velmar input's DAC chip over recording registers, with the scope hardware present, and a
// calibration block with the family's defaults.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "acquisition/dac.h"
#include "core/options.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_chan_dacs.h"
#include "families/velmar/velmar_channel_hw.h"
#include "families/velmar/velmar_gain.h"
#include "families/velmar/velmar_offset.h"
#include "families/velmar/velmar_trig_level.h"
#include "testing/hw_reg_fake.h"

namespace velmar_test {

// Transfer of the test chips: 0 .. 0x3FFF over -10 .. +10 V.
constexpr double kDacOffset = -10.0, kDacSlope = 20.0 / 16383;

struct Chip {
  fake::RecordingReg data, status;
  cAD5532Dac chip{sSignalSet(), 0.0, &data, 0, 8192, &status, 0, kDacOffset, kDacSlope};
  // Marks every channel unwritten, so that Written() shows what comes next.
  void Forget() { chip.ResetCodeCache(); }
  bool Written(int32_t channel) const {
    return chip.GetChannelCode(channel) != cAD5532Dac::kUnknownCode;
  }
  int32_t Code(int32_t channel) const { return chip.GetChannelCode(channel); }
  int32_t CodeOf(double volts) const { return chip.VoltsToCode(volts); }
};

class HwPresent {
 public:
  HwPresent() : held_(g_HwPresent.exchange(1)) {}
  ~HwPresent() { g_HwPresent.store(held_); }

 private:
  int32_t held_;
};

// One input with its block, DAC block and drivers, on board revision `revision`.
struct Input {
  explicit Input(int32_t channel = 0, int32_t revision = 6) : dacs(&chip.chip, revision) {
    block = std::make_unique<Velmar::sVelmarCalBlock>();
    for (int32_t c = 0; c < Velmar::kVelmarChannels; ++c) {
      Velmar::cVelmarFtEndDriver::SetChannelDefaults(*block, c, revision);
      Velmar::cVelmarOffsetDriver::SetNullDefault(*block, c);
      Velmar::cVelmarOffsetDriver::SetScaleDefaults(*block, c);
      Velmar::cVelmarTrigLvlDriver::SetLevelDefaults(*block, c);
      Velmar::cVelmarTrigLvlDriver::SetHystDefaults(*block, c);
    }
    Velmar::cVelmarTrigLvlDriver::SetAuxDefaults(*block);
    hw.dacs = &dacs;
    hw.block = block.get();
    hw.boardReg0 = &reg0;
    hw.setCorrectionTable = [this](int32_t, const int16_t* t, int32_t n) {
      table.assign(t, t + n);
    };
    hw.setVerticalIncrement = [this](int32_t, double v) { increment = v; };
    this->channel = channel;
  }
  HwPresent present;
  Chip chip;
  Velmar::cVelmarChanDacs dacs;
  std::unique_ptr<Velmar::sVelmarCalBlock> block;
  fake::RecordingReg reg0;
  Velmar::sVelmarChannelHw hw;
  std::vector<int16_t> table;
  double increment = 0;
  int32_t channel = 0;
};

}  // namespace velmar_test
