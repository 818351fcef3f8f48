// Single-shot probes: the acquisition's trigger answer on each family, the comparator side, and
// the DAC transition search.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "acquisition/acq_if.h"
#include "core/instrument_info.h"
#include "platform/os/sync.h"
#include "settings/acquisition_settings.h"
#include "settings/single_shot.h"
#include "settings/tests/control_test_kit.h"
#include "testing/acq_status_fake.h"
#include "trigger/trig_driver.h"

namespace single_shot_test {

int g_reads = 0;

class SingleShot : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSingleShotNeighbours(nullptr);
    g_reads = 0;
  }
  void TearDown() override {
    InstallSingleShotNeighbours(nullptr);
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
  }
};

// A Kandor board as a test scripts it: every status read is counted and reads 1, done from the
// `doneAfter`-th read on (0: never), the trigger bit as `triggered` says, source 2's comparator
// set.
struct ScriptedKandor : cSingleShotNeighbours {
  uint32_t ReadStatus() override {
    ++g_reads;
    return uint32_t{1};
  }
  bool IsDone(uint32_t) override { return doneAfter > 0 && g_reads >= doneAfter; }
  bool IsTriggered(uint32_t s) override { return triggered && s == 1; }
  bool ComparatorSet(int32_t source, int32_t) override { return source == 2; }
  int doneAfter = 0;
  bool triggered = true;
};

TEST_F(SingleShot, KandorGivesUpOnAStatusThatIsNeverDone) {
  g_InstrumentInfo.SetForcedModelId(5);
  g_InstrumentInfo.SelectModel();
  ASSERT_TRUE(g_InstrumentInfo.IsKandorModel());
  auto board = std::make_unique<ScriptedKandor>();
  ScriptedKandor& n = *board;
  InstallSingleShotNeighbours(std::move(board));
  // Given up: a record that never completed did not trigger, whatever its trigger bit says.
  EXPECT_EQ(WaitAcquisitionIdle(), 0);
  EXPECT_EQ(g_reads, kStatusReadLimit);

  // Done on the third read, not triggered: the comparator decides.
  g_reads = 0;
  n.doneAfter = 3;
  n.triggered = false;
  EXPECT_EQ(ProbeTriggerComparator(2, 0), -1);
  EXPECT_EQ(ProbeTriggerComparator(1, 0), 1);
  n.triggered = true;
  EXPECT_EQ(ProbeTriggerComparator(2, 0), 0);
}

TEST_F(SingleShot, VelmarRunsAnAbortablePass) {
  g_InstrumentInfo.SetForcedModelId(22);
  g_InstrumentInfo.SelectModel();
  settings_test::StartDatabase();
  struct AlwaysTriggered : cSingleShotNeighbours {
    bool IsTriggered(uint32_t) override { return true; }
  };
  InstallSingleShotNeighbours(std::make_unique<AlwaysTriggered>());
  g_DigitizeDoneEvent = plat::Event::Create(false, true);
  g_DigitizeResult = 400;
  EXPECT_EQ(WaitAcquisitionIdle(), 1);
  g_DigitizeDoneEvent->Set();
  g_DigitizeResult = 2;  // ended without an acquisition
  EXPECT_EQ(WaitAcquisitionIdle(), 0);
}

// The board objects answer by default: the status word, the memory controller's run and the
// trigger driver's comparator.
struct ScriptedStatus : fake::MemoryAcqStatus {
  ScriptedStatus() { word = 0x88; }
};
struct ScriptedTrigger : cTrigDriver {
  bool ProbeComparator(int32_t source, int32_t selector) override {
    return source == 1 && selector == 1;
  }
};
int32_t g_memCtlArgs[4];
struct RecordingMemCtl : cSingleShotNeighbours {
  int32_t RunMemCtlAcquisition(int32_t a, int32_t b, void* c, int32_t d) override {
    g_memCtlArgs[0] = a;
    g_memCtlArgs[1] = b;
    g_memCtlArgs[2] = c ? 1 : 0;
    g_memCtlArgs[3] = d;
    return 0;
  }
};

TEST_F(SingleShot, KandorReadsTheBoardObjectsByDefault) {
  g_InstrumentInfo.SetForcedModelId(5);
  g_InstrumentInfo.SelectModel();
  ScriptedStatus status;
  ScriptedTrigger trigger;
  g_pAcqStatus = &status;
  g_pTrigDriver = &trigger;
  InstallSingleShotNeighbours(std::make_unique<RecordingMemCtl>());
  struct Case {
    uint32_t word;
    int32_t source, selector, expected;
  } cases[] = {
      {0x80, 1, 1, 0},   // done, a real trigger
      {0x88, 1, 1, -1},  // done, auto-triggered: the comparator is set
      {0x88, 1, 0, 1},   // ... or not
      {0x88, 7, 1, 1},
  };
  for (const Case& c : cases) {
    status.word = c.word;
    EXPECT_EQ(ProbeTriggerComparator(c.source, c.selector), c.expected) << c.word << " " << c.source;
  }
  EXPECT_EQ(g_memCtlArgs[0], 1);
  EXPECT_EQ(g_memCtlArgs[1], 0);
  EXPECT_EQ(g_memCtlArgs[2], 0);
  EXPECT_EQ(g_memCtlArgs[3], 1);
  // A latched stop is never done: given up, no trigger.
  status.word = 0x80;
  status.SetStopRequest(1);
  EXPECT_EQ(WaitAcquisitionIdle(), 0);
  g_pAcqStatus = nullptr;
  g_pTrigDriver = nullptr;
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

}  // namespace single_shot_test
