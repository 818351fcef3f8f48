// The front-end DAC calibration of one chip over a model of its front-end node: the test DAC's
// volts on the chip's own transfer, moved down by the offset register, against the node's
// reference. The search finds the offset code that puts the node at -0.5 V at mid-code, the line
// the test DAC's transfer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "calibration/cal_step.h"
#include "display/text_win.h"
#include "families/velmar/tests/velmar_test_board.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_fedac_cal.h"

namespace velmar_fedac_cal_test {

using Velmar::cVelmarFEDACCal;

constexpr double kVoltsPerCode = 0.0012816, kOffsetVoltsPerCode = 0.0009175;
constexpr double kReference = -10.0 + kVoltsPerCode * 8192 + 0.5;

// A chip with its own offset (volts) and volts-per-code error.
struct NodeModel {
  double offsetVolts = 0, gain = 0;
  double Volts(const cAD5532Dac& chip) const {
    return -10.0 + offsetVolts + kVoltsPerCode * (1 + gain) * chip.GetChannelCode(28) -
           kOffsetVoltsPerCode * (chip.GetOffsetCode() - 9557) - kReference;
  }
  // The offset code that puts mid-code at -0.5 V.
  double NullCode() const {
    return 9557 + (offsetVolts + kVoltsPerCode * gain * 8192) / kOffsetVoltsPerCode;
  }
};

struct FeDacRig {
  FeDacRig() { SetCalLogWindow(&log); }
  ~FeDacRig() { SetCalLogWindow(nullptr); }
  bool Logged(const std::string& text) const {
    for (int32_t r = 0; r < log.Rows(); ++r)
      if (log.RowText(r).find(text) != std::string::npos) return true;
    return false;
  }
  velmar_test::Input input;
  sTextWin log{200, 60};
};

TEST(VelmarFEDACCal, FindsEachChipsOffsetCodeAndLine) {
  struct Case {
    double offsetVolts, gain;
  };
  for (const Case& c : {Case{0, 0}, Case{0.2, 0}, Case{-0.35, 0.02}, Case{0.1, -0.03}}) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offsetVolts << " gain " << c.gain);
    FeDacRig rig;
    const NodeModel model{c.offsetVolts, c.gain};
    Velmar::sVelmarVertChanCal& cal = rig.input.block->vert[2];
    cVelmarFEDACCal::SetChannelDefaults(cal);
    cAD5532Dac& chip = rig.input.chip.chip;
    int32_t readings = 0;
    ASSERT_EQ(cVelmarFEDACCal::CalibrateChip(chip, cal, 2,
                                             [&] {
                                               ++readings;
                                               return model.Volts(chip);
                                             }),
              kCalPassed);
    EXPECT_NEAR(cal.fedacOffset, model.NullCode(), 1.0);
    EXPECT_NEAR(cal.ftEndDac[1], kVoltsPerCode * (1 + c.gain), 1e-9);
    // The line goes through the node's -0.5 V at mid-code with the code found.
    const double atMid = cal.ftEndDac[0] + cal.ftEndDac[1] * 8192;
    EXPECT_NEAR(atMid, -0.5, kOffsetVoltsPerCode);
    EXPECT_EQ(chip.GetOffsetCode(), cal.fedacOffset);
    // Fourteen passes of two readings each, then five points of the line.
    EXPECT_EQ(readings, 14 * 2 + 5);
    EXPECT_TRUE(rig.Logged("Offset Dac Chan 3 : 0x")) << "numbered from 1";
    if (c.offsetVolts == 0 && c.gain == 0) {
      EXPECT_EQ(cal.fedacOffset, 9557);
    }
  }
}

// A node that never reaches -0.5 V (a dead test point, a chip out of reach) keeps the stored
// offset code and line.
TEST(VelmarFEDACCal, ANodeOutOfReachKeepsTheStoredValues) {
  struct Case {
    const char* what;
    double node;
  };
  for (const Case& c : {Case{"stuck high", 2.0}, Case{"stuck low", -10.0}, Case{"nan", NAN}}) {
    SCOPED_TRACE(c.what);
    FeDacRig rig;
    Velmar::sVelmarVertChanCal& cal = rig.input.block->vert[0];
    cal.fedacOffset = 9600;
    cal.ftEndDac[0] = -10.5;
    cal.ftEndDac[1] = 0.00128;
    EXPECT_EQ(cVelmarFEDACCal::CalibrateChip(rig.input.chip.chip, cal, 0, [&] { return c.node; }),
              kCalFailed);
    EXPECT_EQ(cal.fedacOffset, 9600);
    EXPECT_EQ(static_cast<double>(cal.ftEndDac[0]), -10.5);
    EXPECT_EQ(static_cast<double>(cal.ftEndDac[1]), 0.00128);
  }
}

}  // namespace velmar_fedac_cal_test
