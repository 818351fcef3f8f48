// The offset DACs the acquisition floor writes are the Kandor board's own offset channels, through
// the application's wiring: volts become the channel's code over the offset scale, a channel
// outside the board's four writes nothing, and without a Kandor DAC table nothing is written.
#include "app/offset_dac_wiring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "acquisition/offset_dac.h"
#include "acquisition/scope_timer.h"
#include "acquisition/tests/fake_timer_counter.h"
#include "core/options.h"
#include "families/kandor/kandor_dacs.h"
#include "families/kandor/tests/kandor_test_window.h"

namespace offset_dac_wiring_test {

class OffsetDacWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    g_HwPresent = 1;
    g_pTimerIF = &counter;
    InstallOffsetDacContracts();
  }
  void TearDown() override {
    Kandor::DeleteDacs();
    InstallOffsetDacNeighbours(nullptr);
    for (int id = 0; id < cScopeTimerTable::kTimerCount; ++id) g_ScopeTimerTable.Stop(id);
    g_pTimerIF = nullptr;
    g_HwPresent = 0;
  }
  fake_timer::FakeCounter counter;
  kandor_test::Map map{1};
};

TEST_F(OffsetDacWiring, VoltsReachTheKandorBoardsOffsetChannel) {
  EXPECT_EQ(OffsetDacNeighbours().OffsetDac(0), nullptr) << "no Kandor DAC table yet";
  Kandor::CreateDacs(map.Base(), 1);
  struct sCase {
    int32_t channel;
    double volts;
  };
  const sCase cases[] = {{0, 0.0}, {1, 2.5}, {3, -4.0}};
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.channel);
    SetOffsetDacVolts(c.channel, c.volts);
    const sOffsetDacScale scale = GetOffsetDacScale(c.channel);
    const auto code = static_cast<int32_t>(c.volts * scale.gain + scale.offset + 0.5);
    EXPECT_EQ(Kandor::g_pDacs->offset[c.channel]->GetLastCode(), code);
  }
  EXPECT_EQ(OffsetDacNeighbours().OffsetDac(-1), nullptr);
  EXPECT_EQ(OffsetDacNeighbours().OffsetDac(Kandor::kChannels), nullptr);
  SetOffsetDacVolts(Kandor::kChannels, 1.0);  // ignored, never indexed
}

}  // namespace offset_dac_wiring_test
