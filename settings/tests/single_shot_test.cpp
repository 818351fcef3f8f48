// Single-shot probes: the acquisition's trigger answer on each family, the comparator side, and
// the DAC transition search.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/instrument_info.h"
#include "platform/os/sync.h"
#include "settings/acquisition_settings.h"
#include "settings/single_shot.h"
#include "settings/tests/control_test_kit.h"

namespace {

int g_reads = 0;

class SingleShot : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSingleShotNeighbours();
    g_reads = 0;
  }
  void TearDown() override {
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
  }
};

TEST_F(SingleShot, KandorGivesUpOnAStatusThatIsNeverDone) {
  g_InstrumentInfo.SetForcedModelId(5);
  g_InstrumentInfo.SelectModel();
  ASSERT_TRUE(g_InstrumentInfo.IsKandorModel());
  auto& n = SingleShotNeighbours();
  n.readStatus = [] {
    ++g_reads;
    return uint32_t{1};
  };
  n.isDone = [](uint32_t) { return false; };
  n.isTriggered = [](uint32_t s) { return s == 1; };
  EXPECT_EQ(WaitAcquisitionIdle(), 1);
  EXPECT_EQ(g_reads, kStatusReadLimit);

  // Done on the third read, not triggered: the comparator decides.
  g_reads = 0;
  n.isDone = [](uint32_t) { return g_reads >= 3; };
  n.isTriggered = [](uint32_t) { return false; };
  n.comparatorSet = [](int32_t source, int32_t) { return source == 2; };
  EXPECT_EQ(ProbeTriggerComparator(2, 0), -1);
  EXPECT_EQ(ProbeTriggerComparator(1, 0), 1);
  n.isTriggered = [](uint32_t) { return true; };
  EXPECT_EQ(ProbeTriggerComparator(2, 0), 0);
}

TEST_F(SingleShot, VelmarRunsAnAbortablePass) {
  g_InstrumentInfo.SetForcedModelId(22);
  g_InstrumentInfo.SelectModel();
  settings_test::StartDatabase();
  auto& n = SingleShotNeighbours();
  n.isTriggered = [](uint32_t) { return true; };
  g_DigitizeDoneEvent = plat::Event::Create(false, true);
  g_DigitizeResult = 400;
  EXPECT_EQ(WaitAcquisitionIdle(), 1);
  g_DigitizeDoneEvent->Set();
  g_DigitizeResult = 2;  // ended without an acquisition
  EXPECT_EQ(WaitAcquisitionIdle(), 0);
}

// A register whose bit reads 1 below the transition code (and half the time at `half`).
struct Model {
  int32_t code = 123;
  int32_t transition = 300;
  int32_t half = -1;
  int32_t reads = 0;
};
uint32_t ReadBit(void* ctx) {
  auto* m = static_cast<Model*>(ctx);
  if (m->code == m->half) return (m->reads++ % 2) ? 4u : 0u;
  return m->code < m->transition ? 4u : 0u;
}
sTestDac Dac(Model& m) {
  return sTestDac{1023, 0, [](void* c) { return static_cast<Model*>(c)->code; },
                  [](void* c, int32_t v) { static_cast<Model*>(c)->code = v; },
                  [](void*) { return true; }, &m};
}

TEST(DacTransition, FindsTheToggleAndRestoresTheDac) {
  for (int32_t t : {1, 300, 511, 700, 1000}) {
    Model m;
    m.transition = t;
    const int32_t r = FindDacTransition(0, ReadBit, 4, Dac(m));
    EXPECT_LE(std::abs(r - t), 1) << t;
    EXPECT_EQ(m.code, 123);
  }
}

TEST(DacTransition, AnExactHalfAtTheFirstProbeWins) {
  Model m;
  m.transition = 512;
  m.half = 512;  // the first probe: 0 + (1023 + 0 + 1) / 2
  EXPECT_EQ(FindDacTransition(0, ReadBit, 4, Dac(m)), 512);
}

TEST(DacTransition, WhenTheStartNeverMovesItWinsTies) {
  Model m;
  m.transition = -10;  // the bit never reads 1
  EXPECT_EQ(FindDacTransition(0, ReadBit, 4, Dac(m)), 0);
  EXPECT_EQ(m.code, 123);
  EXPECT_EQ(FindDacTransition(0, nullptr, 4, Dac(m)), 0);
}

}  // namespace
