// What a setting change sends to the Ostrel converters of the simulated Velmar board, counted as
// the bits shifted into their chains: a change that sets the acquisition window up again programs
// each converter's read-out (ACQ_CTL) and sends the decimator, memory-control and readout-order
// chains (with their clock restart) only when their images differ from what the chip holds; a
// trigger level alone programs no converter.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "app/tests/live_channel2.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "acquisition/shift_reg.h"
#include "hardware/chips/ostrel/ostrel_mgr.h"
#include "sim/ostrel_bus.h"

namespace live_converter_programming_test {

using namespace vantor::testing::live_channel2;

constexpr int32_t kConverterChips = 4;
constexpr int32_t kControlChains[] = {kOstrelDecCtl, kOstrelMemCtl, kOstrelReadout};

class LiveConverterProgramming : public vantor::testing::live_channel2::LiveChannel2Test {
 protected:
  uint64_t Bits(std::initializer_list<int32_t> addresses) const {
    const sim::cOstrelBus& bus = *device->VelmarRegisters().ostrel;
    uint64_t bits = 0;
    for (int32_t chip = 0; chip < kConverterChips; ++chip)
      for (int32_t a : addresses) bits += bus.BitsShifted(chip, a);
    return bits;
  }
  uint64_t ControlChainBits() const {
    return Bits({kControlChains[0], kControlChains[1], kControlChains[2]});
  }
  uint64_t AcqCtlBits() const { return Bits({kOstrelAcqCtl}); }
};

// Changes through the command session: whether the window is set up again (the converters'
// ACQ_CTL goes out) and whether their control chains go out with it.
TEST_F(LiveConverterProgramming, OnlyChangedConverterChainsAreSent) {
  ASSERT_NE(g_pOstrelMgr, nullptr);
  cOstrelChip* chip = g_pOstrelMgr->GetChipForChannel(kChannel1);
  ASSERT_NE(chip, nullptr);
  const uint32_t nxSync = chip->GetField(eOstrelField::kNXsync);
  struct sCase {
    const char* what;
    const char* command;
    std::function<void()> before;  // image changes that no chain has carried yet
    bool programsWindow, sendsControlChains;
  } cases[] = {
      {"a trigger level", ":TRIG:LEV CHAN2,0.1", nullptr, false, false},
      {"the trigger source", ":TRIG:EDGE:SOUR CHAN2", nullptr, true, false},
      {"the trigger source with a converter's chain image changed", ":TRIG:EDGE:SOUR CHAN1",
       [&] { ASSERT_TRUE(chip->SetNXsync(nxSync ^ 1)); }, true, true},
      {"the trigger source once that image went out", ":TRIG:EDGE:SOUR CHAN2", nullptr, true,
       false},
  };
  for (const sCase& c : cases) {
    if (c.before) c.before();
    const uint64_t control = ControlChainBits(), acq = AcqCtlBits();
    EXPECT_EQ(Query(std::string(c.command) + ";*OPC?"), "1") << c.what;
    EXPECT_EQ(AcqCtlBits() > acq, c.programsWindow) << c.what;
    EXPECT_EQ(ControlChainBits() > control, c.sendsControlChains) << c.what;
  }
  chip->SetNXsync(nxSync);
}

}  // namespace live_converter_programming_test
