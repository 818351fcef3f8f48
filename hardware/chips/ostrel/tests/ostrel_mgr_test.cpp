#include "hardware/chips/ostrel/ostrel_mgr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <string>
#include <vector>

#include "acquisition/acq_hw_vars.h"
#include "acquisition/hs/hs_muxing_config.h"
#include "acquisition/hs/hs_window_template.h"
#include "acquisition/hw_faults.h"
#include "acquisition/scope_timer.h"
#include "acquisition/shift_reg.h"
#include "hardware/chips/ostrel/ostrel_cal_mgr.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/chips/ostrel/ostrel_if.h"
#include "hardware/chips/ostrel/tests/ostrel_fake_bus.h"
#include "hardware/chips/ostrel/tests/ostrel_test_env.h"
#include "hardware/chips/ostrel_access.h"
#include "platform/os/clock.h"

namespace ostrel_mgr_test {

using Log = std::vector<std::string>;

// A control line over a plain word whose writes go into the bus log ("bist2=1").
class cSpyLine : public cLatchBits<unsigned int> {
 public:
  cSpyLine(cFakeOstrelBus& bus, std::string name)
      : cLatchBits<unsigned int>(&word_, &shadow_, 1u, 0), bus_(bus), name_(std::move(name)) {}
  unsigned int Write(unsigned int value) override {
    bus_.log.push_back(name_ + "=" + std::to_string(value));
    return cLatchBits<unsigned int>::Write(value);
  }

 private:
  cFakeOstrelBus& bus_;
  std::string name_;
  unsigned int word_ = 0;
  unsigned int shadow_ = 0;
};

class OstrelMgr : public cOstrelTestEnv {
 protected:
  void SetUp() override {
    cOstrelTestEnv::SetUp();
    g_pOstrelMgr = &mgr;
    for (int32_t n = 0; n < 4; ++n) {
      const std::string id = std::to_string(n);
      toggle.push_back(std::make_unique<cSpyLine>(bus, "toggle" + id));
      bist.push_back(std::make_unique<cSpyLine>(bus, "bist" + id));
      ptest.push_back(std::make_unique<cSpyLine>(bus, "ptest" + id));
    }
  }
  void CreateChips() {
    for (int32_t n = 0; n < 4; ++n) {
      auto chip = std::make_unique<cOstrelChip>(n, &bus.data, &bus.addr, &bus.second);
      auto ostrelIf = std::make_unique<cOstrelIF>(n);
      auto cal = std::make_unique<cOstrelCalMgr>(ostrelIf.get(), chip.get());
      mgr.AddChip(n, std::move(chip), toggle[n].get(), bist[n].get(), ptest[n].get(),
                  std::move(ostrelIf), std::move(cal));
    }
    bus.log.clear();
  }
  // The chip answers its memory self test with every done bit and no bad bit.
  void BistPasses() {
    for (int32_t g = 0; g < 8; ++g) bus.regs[kOstrelMemBist][36 * g] = 1;
    for (int32_t g = 0; g < 8; ++g) bus.regs[kOstrelMemBist][36 * g + 1] = 1;
  }

  cFakeOstrelBus bus;
  cTestOstrelMgr mgr{&bus};
  std::vector<std::unique_ptr<cSpyLine>> toggle, bist, ptest;
};

const Log kMemBistRead{"A21", "R21", "D21"};
Log Join(std::initializer_list<Log> parts) {
  Log all;
  for (const Log& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(OstrelMgr, ChipsAreFoundByNumberAndChannel) {
  EXPECT_EQ(mgr.GetChipForChannel(1), nullptr);  // nothing made yet
  CreateChips();
  for (int32_t n = 0; n < 4; ++n) {
    EXPECT_EQ(mgr.GetChip(n)->GetChipIndex(), n);
    EXPECT_TRUE(mgr.IsChipCreated(n));
    EXPECT_EQ(mgr.GetInterface(n)->GetChipIndex(), n);
    EXPECT_EQ(mgr.GetCalMgr(n)->GetChip(), mgr.GetChip(n));
  }
  EXPECT_EQ(mgr.GetChipForChannel(2), mgr.GetChip(2));
  EXPECT_EQ(mgr.GetCalMgrForChannel(3), mgr.GetCalMgr(3));
  EXPECT_EQ(mgr.GetChipForChannel(5), mgr.GetChip(0));  // no chip was mapped to channel 5
  EXPECT_EQ(mgr.GetChipForChannel(6), nullptr);
  EXPECT_EQ(mgr.GetChipForChannel(-1), nullptr);
  EXPECT_EQ(mgr.GetChip(4), nullptr);
  EXPECT_EQ(mgr.GetSpareFlag(), 0);
  // The base manager makes no chip itself.
  EXPECT_EQ(mgr.CreateChip(0, 0, &bus.data, &bus.addr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr),
            nullptr);
}

TEST_F(OstrelMgr, DeleteChipsKeepsTheInterfaces) {
  mgr.DeleteChips();  // nothing made: nothing happens
  CreateChips();
  mgr.DeleteChips();
  for (int32_t n = 0; n < 4; ++n) {
    EXPECT_EQ(mgr.GetChip(n), nullptr);
    EXPECT_EQ(mgr.GetCalMgr(n), nullptr);
    EXPECT_FALSE(mgr.IsChipCreated(n));
    EXPECT_NE(mgr.GetInterface(n), nullptr);
  }
  EXPECT_EQ(mgr.GetChipForChannel(1), nullptr);
  EXPECT_EQ(mgr.PowerUpChips(4, 0), 0);  // no chips: nothing read, none answered
}

TEST_F(OstrelMgr, PowerUpOfOneChipTouchesOnlyItsLines) {
  CreateChips();
  const struct {
    int32_t kind;
    Log log;
  } cases[] = {
      {0, Join({{"clk", "bist2=1"}, kMemBistRead, {"bist2=0"}, kMemBistRead})},
      {1, Join({{"clk", "ptest2=1"}, kMemBistRead, {"ptest2=0"}, kMemBistRead})},
      // Both: MEM_BIST is read after the Ptest phase only, and once more for the verdict.
      {2, Join({{"clk", "bist2=1", "bist2=0", "ptest2=1"}, kMemBistRead, {"ptest2=0"},
                kMemBistRead})},
      {7, Join({{"clk"}, kMemBistRead})},
  };
  for (const auto& c : cases) {
    bus.log.clear();
    EXPECT_EQ(mgr.PowerUpChips(2, c.kind), 0) << c.kind;  // nothing done: chip 2 is silent
    EXPECT_EQ(bus.log, c.log) << c.kind;
  }
  BistPasses();
  EXPECT_EQ(mgr.PowerUpChips(2, 2), 1 << 2);
  EXPECT_EQ(mgr.PowerUpAll(), 0xF);
}

TEST_F(OstrelMgr, PowerUpOfAllChipsAnswersTheChipsThatPassed) {
  CreateChips();
  BistPasses();
  EXPECT_EQ(mgr.PowerUpChips(4, 0), 0xF);
  bus.regs[kOstrelMemBist][36 * 2 + 3] = 1;  // two bad bits in one bank
  bus.regs[kOstrelMemBist][36 * 2 + 4] = 1;
  EXPECT_EQ(mgr.PowerUpChips(9, 2), 0);  // every chip reads the same answer here
  bus.log.clear();
  EXPECT_EQ(mgr.PowerUpChips(-1, 0), 0);  // a negative selector is refused
  EXPECT_TRUE(bus.log.empty());
}

// A board whose timer never ticks (the hardware is there, but no timer thread serves it): each
// wait of the self test gives up once its time and the grace have passed on the clock, says so,
// and the results are still read.
TEST_F(OstrelMgr, MemoryBistGivesUpOnATimerThatNeverExpires) {
  CreateChips();
  BistPasses();
  const struct {
    int32_t kind, waits;
  } cases[] = {{cOstrelMgr::kBist, 1}, {cOstrelMgr::kPtest, 1}, {cOstrelMgr::kBistAndPtest, 2}};
  for (const auto& c : cases) {
    plat::clock::VirtualClock clock;
    g_HwPresent.store(1);
    const uint64_t before = HwTimeoutCount(eHwTimeout::kOstrelBist);
    auto run = std::async(std::launch::async, [&] { return mgr.PowerUpChips(1, c.kind); });
    for (int32_t w = 0; w < c.waits; ++w) {
      ASSERT_TRUE(plat::clock::VirtualClock::AwaitBlocked(1)) << c.kind;
      // Just short of the bound the wait goes on; at it, it gives up.
      const double bound = (c.kind == cOstrelMgr::kPtest || w == 1 ? cOstrelMgr::kPtestSeconds
                                                                   : cOstrelMgr::kBistSeconds) +
                           cOstrelMgr::kBistTimerGraceSeconds;
      const uint64_t ms = static_cast<uint64_t>(std::ceil(bound * 1e3));
      clock.Advance(ms - 1);
      ASSERT_TRUE(plat::clock::VirtualClock::AwaitBlocked(1)) << c.kind;
      EXPECT_EQ(HwTimeoutCount(eHwTimeout::kOstrelBist), before + w) << c.kind;
      clock.Advance(1);
    }
    ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready) << c.kind;
    EXPECT_EQ(run.get(), 1 << 1) << c.kind << ": the passing results were read";
    EXPECT_EQ(HwTimeoutCount(eHwTimeout::kOstrelBist), before + c.waits) << c.kind;
    EXPECT_TRUE(g_ScopeTimerTable.IsExpired(cOstrelMgr::kBistTimer)) << "the timer was stopped";
    g_HwPresent.store(0);
  }
}

TEST_F(OstrelMgr, ToggleTwiceLeavesTheLineAsItWas) {
  CreateChips();
  toggle[1]->Write(1);
  mgr.ToggleChipLatch(1);
  EXPECT_EQ(toggle[1]->GetValue(), 0u);
  mgr.ToggleChipLatch(1);
  EXPECT_EQ(toggle[1]->GetValue(), 1u);
  EXPECT_EQ(toggle[0]->GetValue(), 0u);
  mgr.ToggleChipLatch(4);
  for (int32_t n = 0; n < 4; ++n) EXPECT_EQ(toggle[n]->GetValue(), n == 1 ? 0u : 1u);
  bus.log.clear();
  mgr.ToggleChipLatch(-2);
  EXPECT_TRUE(bus.log.empty());
}

TEST_F(OstrelMgr, ProgramAllChipsClearsTheLinesFirst) {
  CreateChips();
  for (int32_t n = 0; n < 4; ++n) {
    bist[n]->Write(1);
    mgr.GetChip(n)->SetAbsTime(3);
  }
  bus.log.clear();
  mgr.ProgramAllChips();
  const Log lines{"toggle3=0", "bist3=0", "ptest3=0", "A1"};
  auto at = std::search(bus.log.begin(), bus.log.end(), lines.begin(), lines.end());
  EXPECT_NE(at, bus.log.end());
  EXPECT_EQ(bus.log.front(), "toggle0=0");
  for (int32_t n = 0; n < 4; ++n) {
    EXPECT_EQ(bist[n]->GetValue(), 0u);
    EXPECT_EQ(mgr.GetChip(n)->GetAbsTime(), 127);
  }
  EXPECT_EQ(mgr.restarts, 8);  // two per chip
}

TEST_F(OstrelMgr, MuxingModeAndTheGlobalManager) {
  mgr.SetMuxingMode(3);
  mgr.SetMuxingOn(5);
  EXPECT_EQ(mgr.GetMuxingMode(), 3);
  EXPECT_EQ(mgr.IsMuxingOn(), 1);
  {
    cTestOstrelMgr other;
    g_pOstrelMgr = &other;
  }
  EXPECT_EQ(g_pOstrelMgr, nullptr);
}

// The HS layer holds the manager's view: the muxing configuration's notices and the window
// template's reads land on the real manager and chips, and the chips' chains go out.
TEST_F(OstrelMgr, TheHsLayerReachesTheRealChipsThroughTheManagersView) {
  CreateChips();
  cOstrelMgrAccess* access = mgr.Access();
  ASSERT_NE(access, nullptr);
  cAcqHwVars vars;
  cHSMuxingConfig mux{&vars, 1, 1000000, nullptr, access};
  mux.OnMuxingModeChange(2);
  EXPECT_EQ(mgr.GetMuxingMode(), 2);
  EXPECT_EQ(mgr.IsMuxingOn(), 1);
  mux.OnMuxingModeChange(0);
  EXPECT_EQ(mgr.IsMuxingOn(), 0);

  cSourceTimingTable timing;
  cHSWindowTemplate t{&timing, &vars, &mux, nullptr, access};
  t.st.windowMode = 1;  // the converters' path
  ASSERT_TRUE(mgr.GetChip(2)->WriteField(38, 5));
  EXPECT_EQ(t.GetSourceRecordPoints(2), 400) << "80 samples per readout block of chip 2";

  cOstrelChipAccess* adc = access->GetChip(3);
  ASSERT_NE(adc, nullptr);
  adc->SetSampleMode(2, 1);
  EXPECT_EQ(mgr.GetChip(3)->GetSampleMode(), 2);
  EXPECT_EQ(mgr.GetChip(3)->GetSubMode(), 1);
  adc->WriteField(39, 321);
  EXPECT_EQ(mgr.GetChip(3)->GetReadoutStart(), 321u);
  bus.log.clear();
  adc->WriteReadoutChain();
  Log sent{"A7"};
  sent.insert(sent.end(), 8, "D7");  // ACQ_CTL goes out eight times
  EXPECT_EQ(bus.log, sent);
  EXPECT_EQ(adc->GetTimeStep(), mgr.GetChip(3)->GetTimeStep());

  EXPECT_EQ(access->GetChip(6), nullptr);
  mgr.DeleteChips();
  EXPECT_EQ(access->GetChip(3), nullptr) << "no view outlives its chip";
}

}  // namespace
