// A read of a rolling record on the simulated Velmar board, through the program's own owners: a
// measurement that finds a change waiting on its source lets the held roll record take it up in
// its next pass and keeps the record, where a record no pause holds asks for a record of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>

#include "acquisition/acq_cycles.h"
#include "app/tests/live_board_app.h"
#include "core/run_state.h"
#include "measure/meas_slot_neighbours.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace live_roll_hold_test {

constexpr int32_t kChannel1 = 0;
// "Cfg RollMode" and the timebase scale (s/div): the fastest roll while running.
constexpr int32_t kRollModeConfigId = 5;
constexpr int32_t kTbScaleId = 9;
constexpr double kRollScale = 0.2;
// The channel's vertical data changed (its filter, its scale): waits for the record that applies it.
constexpr uint32_t kVerticalDataChanged = 1;

class RollHoldLive : public vantor::testing::LiveBoardAppTest {
 protected:
  // The board's run rolling since, 0 when its ring does not roll.
  uint64_t RollRun() {
    std::lock_guard<std::mutex> hold(device->Acquisition().Mutex());
    const sim::cSimAcquisition::sSegment& ring = device->Acquisition().Segment(0);
    return ring.rolling ? ring.acquisition : 0;
  }
};

TEST_F(RollHoldLive, AReadFindingAChangePendingKeepsTheHeldRollRecord) {
  cScopeSignal* channel = g_pSignalMgr->Signal(kChannel1);
  ASSERT_NE(channel, nullptr);
  SetControlIntById(kGroupDisplayConfig, kRollModeConfigId, 1);
  SetControlNumber(kGroupTimebase, kTbScaleId, kRollScale);
  CommitSettingChange(0);
  struct sCase {
    const char* pause;
    bool toRead;
    bool needsRecord;
  };
  const sCase cases[] = {
      {"a read's pause holds the roll record", true, false},
      {"a plain pause ends it", false, true},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.pause);
    const uint64_t before = RollRun();
    ASSERT_TRUE(device->InjectKey(kRunKey));
    ASSERT_TRUE(PumpUntil([&] {
      return GetRunState() != 0 && RollRun() > before && channel->GetAcquisitionCount() > 0;
    }));
    // The loop is within its rolling cycle: a read's pause holds the record wherever in the pass
    // it meets the loop, a plain pause ends the cycle.
    if (c.toRead)
      PauseAcquisitionToRead();
    else
      PauseAcquisition();
    EXPECT_EQ(RollRecordHeld(), c.toRead);
    const uint64_t run = RollRun();
    channel->SetVerticalChangeBitsOr(kVerticalDataChanged, kContextIncomingCurrent);
    const bool needs = MeasSlotNeighbours().SourcesNeedAcquisition(kChannel1, kChannel1);
    if (c.needsRecord) {
      EXPECT_TRUE(needs) << "no record held: the read takes one of its own";
    } else {
      EXPECT_TRUE(RollRecordHeld());
      EXPECT_FALSE(needs) << "the held record's next pass took the change up";
      EXPECT_EQ(RollRun(), run) << "the roll record was not started afresh";
      EXPECT_GT(channel->GetAcquisitionCount(), 0);
    }
    channel->SetVerticalChangeBits(0, kContextIncomingCurrent);
    ResumeAcquisition();
    ASSERT_TRUE(device->InjectKey(kStopKey));
    ASSERT_TRUE(PumpUntil([] { return GetRunState() == 0; }));
    ui::testkit::PumpUntilIdle();
  }
  SetControlIntById(kGroupDisplayConfig, kRollModeConfigId, 0);
  CommitSettingChange(0);
}

// A read that meets the rolling run between its cycles (the run just resumed, the loop not yet at
// its first pass) lets the run roll on until its record is whole and holds it, rather than take a
// record of its own, after which the run started the roll afresh and the next read waited again.
TEST_F(RollHoldLive, AReadBetweenTheRollsCyclesHoldsTheRecordOnceWhole) {
  SetControlIntById(kGroupDisplayConfig, kRollModeConfigId, 1);
  SetControlNumber(kGroupTimebase, kTbScaleId, kRollScale);
  CommitSettingChange(0);
  ASSERT_TRUE(device->InjectKey(kRunKey));
  ASSERT_TRUE(PumpUntil([&] { return GetRunState() != 0 && RollRun() != 0; }));
  // A plain pause ends the rolling cycle; the read's pause comes right behind the resume.
  PauseAcquisition();
  ResumeAcquisition();
  PauseAcquisitionToRead();
  MeasSlotNeighbours().SourcesNeedAcquisition(kChannel1, kChannel1);
  EXPECT_TRUE(RollRecordHeld());
  EXPECT_TRUE(RollRecordWhole());
  ResumeAcquisition();
  ASSERT_TRUE(device->InjectKey(kStopKey));
  ASSERT_TRUE(PumpUntil([] { return GetRunState() == 0; }));
  ui::testkit::PumpUntilIdle();
  SetControlIntById(kGroupDisplayConfig, kRollModeConfigId, 0);
  CommitSettingChange(0);
}

}  // namespace live_roll_hold_test
