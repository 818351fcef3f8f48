#include "acquisition/hs/hs_muxing_config.h"

#include <gtest/gtest.h>

#include "acquisition/acq_hw_vars.h"
#include "acquisition/hs/tests/hs_chip_double.h"
#include "acquisition/window_template.h"
#include "hardware/chips/ostrel_access.h"
#include "signals/acq_record_words.h"

namespace hs_muxing_config_test {

struct DepthVars : cAcqHwVars {
  int32_t ChipsForSource(int32_t, bool paired) override { return paired ? 2 : 1; }
  int32_t GetMaxDepth(int32_t, int32_t, int32_t chips) override { return 1000 * chips; }
};

struct RecordingOstrel : cOstrelMgrAccess {
  void SetMuxingMode(int32_t v) override { mode = v; }
  void SetMuxingOn(int32_t f) override { on = f; }
  int32_t mode = -1, on = -1;
};

TEST(HSMuxingConfig, PairedDepthDoublesAndAnalogWithoutTheFlagHalves) {
  DepthVars vars;
  hsdouble::Chips chips;
  cHSMuxingConfig m(&vars, 1, 1000, &chips);
  m.SetMuxingMode(0);
  EXPECT_EQ(m.GetMaxRecordDepth(1, 0, 0, 0), 1000);
  EXPECT_EQ(m.GetMaxRecordDepth(0, 0, 0, 0), 500);
  m.SetMuxingMode(1);
  ASSERT_TRUE(m.IsPairedActive());
  EXPECT_EQ(m.GetMaxRecordDepth(1, 0, 0, 0), 4000) << "two chips, doubled";
  EXPECT_EQ(m.GetMaxRecordDepth(0, 0, 0, 0), 2000);
  EXPECT_EQ(m.GetMaxRecordDepth(0, 1, 0, 1), 2000) << "one chip asked; digital not halved";
}

TEST(HSMuxingConfig, TheConvertersHearOfEveryNewMode) {
  RecordingOstrel ostrel;
  cHSMuxingConfig m(nullptr, 1, 1, nullptr, &ostrel);
  m.SetMuxingMode(3);
  EXPECT_EQ(ostrel.mode, 3);
  EXPECT_EQ(ostrel.on, 1);
  m.SetMuxingMode(0);
  EXPECT_EQ(ostrel.on, 0);
  ostrel.mode = -1;
  m.SetMuxingMode(0);
  EXPECT_EQ(ostrel.mode, -1) << "an unchanged mode is not passed on";
}

TEST(HSMuxingConfig, ApplyingAWindowSetsUpEveryChip) {
  hsdouble::Chips chips(6);
  cHSMuxingConfig m(nullptr, 1, 1, &chips);
  sWindowRecord w;
  w.segmentCounter[0] = 1;  // analog chips recompute their converters
  w.segmentCounter[1] = 0;
  w.segmentWord[4] = 1;
  w.segmentWord[5] = -1;
  w.decimation[0].ditherAmount = 9;
  chips.Get(4)->kind = 3;
  chips.Get(5)->kind = 3;
  chips.Get(5)->clockState = 3;
  chips.Get(0)->inputState = 1;
  chips.Get(1)->clockState = 3;
  chips.Get(1)->latches[1] = 7;
  m.ApplyWindowToChips(w, 0x1);
  const struct {
    int32_t slot, converter, divider, latch0, latch1, latch2, reducerRefreshes;
  } cases[] = {
      {0, 1, 0, 0, 1, 0, 1},    // analog: from the input's state
      {1, 1, 0, 0, 7, 0, 1},    // a held clock keeps the middle latch
      {4, 2, 0, 1, 1, 1, 0},    // digital, segment word 1
      {5, 2, -1, 1, -1, 1, 0},  // segment word -1: divider left; held clock
  };
  for (const auto& c : cases) {
    hsdouble::Chip* chip = chips.Get(c.slot);
    EXPECT_EQ(chip->converter, c.converter) << c.slot;
    EXPECT_EQ(chip->divider, c.divider) << c.slot;
    EXPECT_EQ(chip->latches[0], c.latch0) << c.slot;
    EXPECT_EQ(chip->latches[1], c.latch1) << c.slot;
    EXPECT_EQ(chip->latches[2], c.latch2) << c.slot;
    EXPECT_EQ(chip->reducerRefreshes, c.reducerRefreshes) << c.slot;
    EXPECT_EQ(chip->timerRefreshes, 1) << c.slot;
  }
  EXPECT_EQ(chips.Get(0)->ditherAmount, 9);
}

// A paired analog source's record is read from both chips of its pair (the read-out takes a
// record with a pairing sub-mode as one of two merged halves); before, the sub-mode stayed 0 and
// a 40 GSa/s record was read from one chip alone, its second half empty.
TEST(HSMuxingConfig, APairedAnalogRecordIsReadFromBothChips) {
  hsdouble::Chips chips(6);
  cHSMuxingConfig m(nullptr, 1, 1, &chips);
  sWindowRecord w;
  w.paired[0] = 1;  // channel 1 on its pair
  w.paired[4] = 1;  // a digital source never pairs
  m.ApplyWindowToChips(w, 0x13);
  const int32_t subModes[] = {1, 0, -1, -1, 0};
  for (int32_t s = 0; s < 5; ++s)
    if (subModes[s] >= 0) EXPECT_EQ(AcqRecordWords(s).pairingSubMode, subModes[s]) << s;
  for (int32_t s = 0; s < 6; ++s) AcqRecordWords(s) = sAcqRecordWords{};
}

}  // namespace
