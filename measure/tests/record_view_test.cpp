// Switching a source's data to its full record and back: what is switched is put back, what was
// already full stays so, and a missing source is left alone.
#include "measure/record_view.h"

#include <gtest/gtest.h>

#include <vector>

#include "measure/tests/time_meas_fixture.h"
#include "signals/buffer_mgr.h"
#include "signals/scope_signal.h"

namespace record_view_test {

class RecordView : public cTimeMeasTest {
 protected:
  bool Full(int32_t source) {
    const cScopeSignal* s = MeasSignal(source);
    return s != nullptr && s->TestSignalFlags(kSignalFlagEveryPoint, kContextCurrent);
  }
};

TEST_F(RecordView, WhatIsSwitchedIsPutBackAndNothingElse) {
  ASSERT_NE(Channel(0, std::vector<int16_t>(100, 0), 1e-6), nullptr);
  struct sCase {
    const char* what;
    int32_t source;
    bool fullBefore;
    int32_t switched;
  } cases[] = {
      {"a reduced source", 0, false, 1},
      {"a source already on its full record", 0, true, 0},
      {"no source", -1, false, 0},
  };
  for (const sCase& c : cases) {
    cScopeSignal* s = MeasSignal(0);
    if (c.fullBefore)
      s->SetSignalFlagBits(kSignalFlagEveryPoint, kContextCurrent);
    else
      s->ClearSignalFlagBits(kSignalFlagEveryPoint, kContextCurrent);
    sRecordView saved;
    EXPECT_EQ(UseFullRecord(c.source, s->GetCurrentContext(), 0, &saved), c.switched) << c.what;
    if (c.source >= 0) {
      EXPECT_TRUE(Full(c.source)) << c.what;
    }
    // A second switch finds the full record and changes nothing.
    sRecordView again;
    EXPECT_EQ(UseFullRecord(c.source, s->GetCurrentContext(), 0, &again), 0) << c.what;
    RestoreRecordView(c.source, &again);
    if (c.source >= 0) {
      EXPECT_TRUE(Full(c.source)) << c.what;
    }
    RestoreRecordView(c.source, &saved);
    EXPECT_EQ(Full(0), c.fullBefore) << c.what;
    EXPECT_FALSE(saved.switched) << c.what;
  }
}

TEST_F(RecordView, AScopeAndAKeptViewEndAsTheySay) {
  ASSERT_NE(Channel(0, std::vector<int16_t>(100, 0), 1e-6), nullptr);
  {
    const cFullRecordScope scope(0);
    EXPECT_TRUE(Full(0));
  }
  EXPECT_FALSE(Full(0));
  sRecordView kept;
  {
    const cKeptFullRecord run(0, &kept);
    EXPECT_FALSE(Full(0));
  }
  EXPECT_TRUE(Full(0));  // left for the next run
  {
    const cKeptFullRecord run(0, &kept);
    EXPECT_FALSE(Full(0));  // the next run starts from the view it had
  }
  RestoreRecordView(0, &kept);
  EXPECT_FALSE(Full(0));
}

}  // namespace record_view_test
