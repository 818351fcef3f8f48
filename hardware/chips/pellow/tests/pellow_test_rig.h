// A Pellow chip over recording registers and a DAC chip on plain memory, with the calibration
// log in a window of its own; the serial writes count as verified (no scope hardware) unless a
// test answers the status register itself.
#pragma once
#include <string>
#include <vector>

#include "acquisition/dac.h"
#include "acquisition/hw_reg.h"
#include "calibration/cal_step.h"
#include "core/options.h"
#include "core/signal_set.h"
#include "display/text_win.h"
#include "hardware/chips/pellow/pellow_chip.h"
#include "testing/hw_reg_fake.h"

namespace pellowtest {

using cRecordingReg = fake::RecordingReg;

struct PellowRig {
  static constexpr double kDacOffset = -10.0, kDacSlope = 0.0012816;
  explicit PellowRig(double dacOffset = kDacOffset, int32_t channel = 1)
      : log(60, 100),
        dac(sSignalSet(4, 0), 0.0, &dacData, 0xE, 8192, &dacStatus, 0x10, dacOffset, kDacSlope),
        chip(&dac, &control, &status, channel) {
    hwPresent = g_CmdSwitches.hwPresent;
    hwFlag = g_HwPresent.load();
    g_CmdSwitches.hwPresent = 0;
    g_HwPresent = 1;
    SetCalLogWindow(&log);
  }
  ~PellowRig() {
    UseCalLogTextWin2();
    g_CmdSwitches.hwPresent = hwPresent;
    g_HwPresent = hwFlag;
  }
  // The strobed writes of a register: their data.
  std::vector<int32_t> Strobed(int32_t reg) const {
    std::vector<int32_t> out;
    for (unsigned int w : control.writes)
      if ((w & cPellowChip::kStrobe) && static_cast<int32_t>((w >> 6) & 7) == reg)
        out.push_back(static_cast<int32_t>(w & 0x3F));
    return out;
  }
  bool Logged(const std::string& text) const {
    for (int32_t r = 0; r < log.Rows(); ++r)
      if (std::string(log.RowText(r)).find(text) != std::string::npos) return true;
    return false;
  }

  sTextWin log;
  cRecordingReg dacData, dacStatus, control, status;
  cAD5532Dac dac;
  cPellowChip chip;
  int32_t hwPresent = 1, hwFlag = 1;
};

}  // namespace pellowtest
