// The simulated Tolvi inputs against the instrument's own drivers: the front-end driver, the
// offset driver and the Pellow chip program the simulated Pellow ports and AD5532 channels, and
// the inputs decode to the range and offset asked for.
#include "sim/tolvi_input_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "families/tolvi/tests/tolvi_front_end_rig.h"
#include "families/tolvi/tolvi_ftend_driver.h"
#include "families/tolvi/tolvi_offset_driver.h"
#include "families/velmar/hs_channel_outputs.h"
#include "sim/ad5532_ports.h"
#include "sim/pellow_ports.h"

namespace {

using namespace Tolvi;

struct BoardWords : sim::cBoardAccess {
  uint32_t Word(uint32_t offset) const override {
    auto it = words.find(offset);
    return it == words.end() ? 0 : it->second;
  }
  void SetWord(uint32_t offset, uint32_t value) override { words[offset] = value; }
  std::map<uint32_t, uint32_t> words;
};

// A register of the simulated board reached through its handler.
class BoardReg final : public cHwReg<unsigned int> {
 public:
  BoardReg(sim::cBoardRegisterHandler& h, uint32_t offset, BoardWords& board)
      : cHwReg<unsigned int>(&spare_, 0), h_(h), offset_(offset), board_(board) {}
  unsigned int Write(unsigned int v) override {
    const uint32_t old = board_.Word(offset_);
    board_.SetWord(offset_, v);
    h_.Write(offset_, v, old, board_);
    return v;
  }
  unsigned int Read() override { return h_.Read(offset_, board_.Word(offset_), board_); }

 private:
  unsigned int spare_ = 0;
  sim::cBoardRegisterHandler& h_;
  uint32_t offset_;
  BoardWords& board_;
};

// Input 2's chips on the simulated ports, with the board present (each write verified).
struct SimRig {
  SimRig()
      : dacData(dacs, sim::cAd5532Ports::kRegData, words),
        dacStatus(dacs, sim::cAd5532Ports::kRegStatus, words),
        control(pellow, sim::cPellowPorts::kRegControl, words),
        status(pellow, sim::cPellowPorts::kRegStatus, words),
        dac(sSignalSet(4, 2), 0.0, &dacData, 0xB, 8192, &dacStatus, 0x10, -10.0, 0.0012816),
        chip(&dac, &control, &status, kInput),
        block(std::make_unique<sTolviCalBlock>()) {
    hwPresent = g_CmdSwitches.hwPresent;
    hwFlag = g_HwPresent.load();
    g_CmdSwitches.hwPresent = 1;
    g_HwPresent = 1;
    hw.pellow = &chip;
    hw.dac = &dac;
    hw.block = block.get();
    cTolviFtEndDriver defaults(kInput, hw);
    defaults.SetGainDefaults(cTolviFtEndDriver::kSet20);
    defaults.SetGainDefaults(cTolviFtEndDriver::kSet40);
    defaults.LoadScaleList(nullptr);
    cTolviOffsetDriver offsets(kInput, hw, &defaults);
    offsets.SetOffsetDefaults();
    offsets.Set10PDefault();
  }
  ~SimRig() {
    g_CmdSwitches.hwPresent = hwPresent;
    g_HwPresent = hwFlag;
  }
  static constexpr int32_t kInput = 2;
  sim::cAd5532Ports dacs;
  sim::cPellowPorts pellow;
  BoardWords words;
  BoardReg dacData, dacStatus, control, status;
  cAD5532Dac dac;
  cPellowChip chip;
  std::unique_ptr<sTolviCalBlock> block;
  sTolviChannelHw hw;
  int32_t hwPresent = 1, hwFlag = 1;
};

TEST(TolviInputModel, DecodesTheRangeAndOffsetTheDriversProgrammed) {
  struct sCase {
    double range, offset;
  };
  // 5 mV/div .. 1 V/div, offsets within each range's limits.
  const sCase cases[] = {{0.04, 0.0},  {0.08, 0.01}, {0.4, -0.1}, {0.8, 0.3},
                         {1.6, 0.3},   {1.6, -1.0},  {4.0, 2.0},  {8.0, -3.0}};
  for (const sCase& c : cases) {
    SimRig rig;
    cTolviFtEndDriver gain(SimRig::kInput, rig.hw);
    cTolviOffsetDriver offset(SimRig::kInput, rig.hw, &gain);
    gain.SetRange(c.range, 1.0);
    offset.SetOffset(c.offset);
    const sim::sVelmarInput in = sim::DecodeTolviInput(rig.dacs, rig.pellow, SimRig::kInput, 1e9);
    ASSERT_TRUE(in.programmed) << in.why;
    EXPECT_TRUE(in.connected);
    // Within one vernier step and one offset code.
    EXPECT_NEAR(in.fullScale, c.range, c.range * 1e-3) << c.range;
    EXPECT_NEAR(in.offset, c.offset, 1.0 / 140) << c.range << " " << c.offset;
    EXPECT_NEAR(in.voltsPerCode * 245, gain.GetEffectiveRange(), c.range * 1e-3);
    EXPECT_TRUE(rig.chip.LastWriteVerified());
  }
}

// The uncalibrated instrument reads what the input carries: the converter code of each level,
// through the default linearity's correction table, the vertical increment and the vertical
// offset of the channel's signal, gives the level back; only the offset DAC's own step (what the
// decode's offset says the DAC made of the offset asked for) may stand between them.
TEST(TolviInputModel, AnUncalibratedInputReadsTheVoltsItCarries) {
  struct sCase {
    double range, offset;
  };
  const sCase cases[] = {{0.04, 0.0}, {0.4, -0.1}, {1.6, 0.3}, {8.0, 0.0}, {8.0, -3.0}};
  for (const sCase& c : cases) {
    SimRig rig;
    std::vector<int16_t> table;
    double increment = 0;
    rig.hw.setCorrectionTable = [&](int32_t, const int16_t* t, int32_t n) { table.assign(t, t + n); };
    rig.hw.setVerticalIncrement = [&](int32_t, double inc) { increment = inc; };
    cTolviFtEndDriver gain(SimRig::kInput, rig.hw);
    cTolviOffsetDriver offset(SimRig::kInput, rig.hw, &gain);
    gain.SetRange(c.range, 1.0);
    offset.SetOffset(c.offset);
    ASSERT_GE(table.size(), 256u);
    const sim::sVelmarInput in = sim::DecodeTolviInput(rig.dacs, rig.pellow, SimRig::kInput, 1e9);
    const double verticalOffset = Velmar::VerticalOffsetOf(c.offset, increment, 0);
    for (double share : {-0.4, -0.1, 0.0, 0.2, 0.45}) {
      const double volts = c.offset + share * c.range;
      const double code = in.CodeOf(volts);
      const int32_t below = static_cast<int32_t>(std::floor(code));
      const double counts =
          table[static_cast<size_t>(below)] +
          (code - below) * (table[static_cast<size_t>(below) + 1] - table[static_cast<size_t>(below)]);
      const double read = counts * increment + verticalOffset;
      EXPECT_NEAR(read, volts - in.offset + c.offset, 0.05 * in.voltsPerCode)
          << c.range << " V offset " << c.offset << " at " << share;
    }
  }
}

TEST(TolviInputModel, AnInputWithBothOutputsOffReachesNoConverter) {
  SimRig rig;
  cTolviFtEndDriver gain(SimRig::kInput, rig.hw);
  gain.SetRange(1.6, 1.0);
  gain.SetOutputsEnabled(0);
  const sim::sVelmarInput in = sim::DecodeTolviInput(rig.dacs, rig.pellow, SimRig::kInput, 1e9);
  EXPECT_FALSE(in.connected);
  EXPECT_DOUBLE_EQ(in.CodeOf(0.5), 127.5);
  const sim::sVelmarInput never = sim::DecodeTolviInput(rig.dacs, rig.pellow, 0, 1e9);
  EXPECT_FALSE(never.programmed) << "input 1's chip was never written";
}

TEST(TolviInputModel, SerialLinkOfTheSimulatedBoard) {
  struct sCase {
    uint32_t faults;
    bool passed;
    double least, most;
  };
  const sCase cases[] = {{0, true, 100, 100},
                         {sim::cPellowPorts::kFaultWrongEcho, false, 0, 99.99},
                         {sim::cPellowPorts::kFaultBrokenLink, false, 0, 99.99}};
  for (const sCase& c : cases) {
    SimRig rig;
    rig.pellow.SetFaults(c.faults);
    double percent = -1;
    EXPECT_EQ(rig.chip.SerialLinkTest(&percent), c.passed) << c.faults;
    EXPECT_GE(percent, c.least) << c.faults;
    EXPECT_LE(percent, c.most) << c.faults;
  }
}

// Each chip's version pin reads by the revision on input 7 of its input's multiplexer (select
// 8n + 6) and on no other input.
TEST(TolviInputModel, ThePellowVersionPinsReadTheRevision) {
  struct sCase {
    uint32_t select;
    int32_t revision;
    std::optional<double> volts;
  };
  const sCase cases[] = {{6, 2, 1.3},          {8 * 3 + 6, 1, 0.05},      {8 * 1 + 6, 0, 0.0},
                         {8 * 2 + 5, 2, std::nullopt}, {6 | 0x20, 2, std::nullopt},
                         {6, 3, std::nullopt}};
  for (const sCase& c : cases)
    EXPECT_EQ(sim::PellowVersionAdcVolts(c.select, c.revision), c.volts)
        << c.select << " rev " << c.revision;
}

}  // namespace
