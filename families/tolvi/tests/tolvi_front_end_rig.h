// A Tolvi input's drivers over a Pellow chip on recording registers and a calibration block of
// their own with the default calibration, the outputs caught.
#pragma once
#include <memory>
#include <vector>

#include "families/tolvi/tolvi_cal_block.h"
#include "families/tolvi/tolvi_channel_hw.h"
#include "families/tolvi/tolvi_ftend_driver.h"
#include "families/tolvi/tolvi_offset_driver.h"
#include "hardware/chips/pellow/tests/pellow_test_rig.h"

namespace tolvitest {

// The base comes first and supplies the chip and the DAC that hw points to. The callbacks keep
// this, so a rig has to stay where it was built.
struct FrontEndRig : pellowtest::PellowRig {
  explicit FrontEndRig(int32_t channel = 0)
      : pellowtest::PellowRig(kDacOffset, channel), block(std::make_unique<Tolvi::sTolviCalBlock>()) {
    hw.pellow = &chip;
    hw.dac = &dac;
    hw.block = block.get();
    hw.setCorrectionTable = [this](int32_t, const int16_t* t, int32_t n) { table.assign(t, t + n); };
    hw.setVerticalIncrement = [this](int32_t, double inc) { increment = inc; };
    // Hands out the queued means in order, one per call. An empty queue is a failed measurement,
    // so a test sets the point of failure by how many it queues.
    hw.acquireMean = [this](int32_t, int32_t, double* mean) {
      if (means.empty()) return false;
      *mean = means.front();
      means.erase(means.begin());
      return true;
    };
    hw.acquireMinMax = [this](int32_t, int32_t, int32_t* low, int32_t* high) {
      *low = lowHigh.first;
      *high = lowHigh.second;
      ++records;
      return true;
    };
    // These two drivers live only for the constructor; they are used to put the gain, offset and
    // 10P defaults in place. The gain driver comes first because the offset driver is built on it.
    Tolvi::cTolviFtEndDriver defaults(channel, hw);
    defaults.SetGainDefaults(Tolvi::cTolviFtEndDriver::kSet20);
    defaults.SetGainDefaults(Tolvi::cTolviFtEndDriver::kSet40);
    defaults.LoadScaleList(nullptr);
    Tolvi::cTolviOffsetDriver offsets(channel, hw, &defaults);
    offsets.SetOffsetDefaults();
    offsets.Set10PDefault();
  }
  Tolvi::sTolviVertCal& Vert() { return block->chan[hw.pellow->GetChannel()].vert; }

  std::unique_ptr<Tolvi::sTolviCalBlock> block;
  Tolvi::sTolviChannelHw hw;
  std::vector<int16_t> table;
  double increment = 0;
  std::vector<double> means;
  std::pair<int32_t, int32_t> lowHigh{100, 150};
  int32_t records = 0;
};

}  // namespace tolvitest
