// The timebase interpolator: fine time from the coarse and signed fine counts, the interpolator
// check over 16 captures, and the hesitation register.
#include "families/velmar/velmar_interp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "acquisition/hw_reg.h"
#include "display/text_win.h"
#include "families/velmar/velmar_cal_block.h"
#include "testing/hw_reg_fake.h"
#include "trigger/trigger_latch.h"

namespace velmar_interp_test {

using Velmar::cVelmarInterp;

// A register that reads the next value of a list on every read (the last one again at the end).
struct Sequence : cHwReg<unsigned int> {
  // The base gets the address of a member that is not yet constructed; this works because only the
  // address is taken here and Read never goes through it.
  Sequence() : cHwReg<unsigned int>(&word, 0) {}
  unsigned int Read() override {
    // The empty check must come first, since size() - 1 on an empty list would wrap to a huge
    // index.
    const unsigned int v = values.empty() ? 0 : values[std::min(next, values.size() - 1)];
    ++next;
    return v;
  }
  alignas(4) unsigned int word = 0;
  std::vector<unsigned int> values;
  // Counts reads past the end of the list too, so a test can use it as a poll count once it is set
  // back to 0.
  size_t next = 0;
};

// The hardware struct points at this object's own members, so the fixture must outlive the
// interpolator built on it, and a copy would still point at the first one's registers.
struct Interp {
  Interp() {
    block.interpGain = 3.2e-13;
    hw.hesitation = &hesitation;
    hw.fine = &fine;
    hw.coarse = &coarse;
    hw.block = &block;
  }
  Velmar::sVelmarCalBlock block{};
  fake::RecordingReg hesitation;
  Sequence fine, coarse;
  Velmar::sVelmarInterpHw hw;
};

TEST(VelmarInterp, FineTimeFromTheCounts) {
  Interp t;
  cVelmarInterp interp(t.hw);
  struct Case {
    unsigned int coarse, fine;
    double seconds;
  };
  // Seconds are ((coarse + 3) mod 8) ns plus the signed fine count times the gain. 0x2001 is 8193,
  // and 8193 - 16384 = -8191; 0x3FFF gives -1 in the same way.
  const Case cases[] = {
      {5, 0x2001, -8191 * 3.2e-13},  // coarse (5 + 3) mod 8 = 0; bit 13 is the sign
      {0, 0x1FFF, 3e-9 + 8191 * 3.2e-13},
      {4, 0xC000 | 0x0002, 7e-9 + 2 * 3.2e-13},  // bits 14 and 15 are not part of the count
      {0x1D, 0x3FFF, 0 - 1 * 3.2e-13},           // coarse 29 + 3 = 32, mod 8 = 0
  };
  for (const Case& c : cases) {
    t.coarse.values = {c.coarse};
    t.fine.values = {c.fine};
    t.coarse.next = t.fine.next = 0;
    EXPECT_DOUBLE_EQ(interp.GetFineTime(), c.seconds) << c.coarse << " " << c.fine;
  }
  // With the fine count in use, 0x2001 would take about 2.6 ns off the 3 ns expected here.
  interp.SetCoarseOnly(true);
  t.coarse.values = {0};
  t.fine.values = {0x2001};
  EXPECT_DOUBLE_EQ(interp.GetFineTime(), 3e-9);
}

TEST(VelmarInterp, CheckPassesWithMoreThanSevenDistinctReadings) {
  for (int distinct : {7, 8, 16}) {
    Interp t;
    cVelmarInterp interp(t.hw);
    t.coarse.values.assign(16, 0);
    // The remainder gives exactly `distinct` different fine counts over the 16 captures, with the
    // coarse count held at 0; 7 and 8 sit on either side of the limit.
    for (int i = 0; i < 16; ++i) t.fine.values.push_back(static_cast<unsigned int>(i % distinct));
    EXPECT_EQ(interp.CheckInterpolator(), distinct > 7) << distinct;
  }
}

TEST(VelmarInterp, HesitationFromTheBlock) {
  Interp t;
  Velmar::cVelmarInterp::SetDefaults(t.block);
  EXPECT_DOUBLE_EQ(t.block.interpGain, 3.2e-13);
  cVelmarInterp interp(t.hw);
  interp.ApplyHesitation();
  EXPECT_EQ(interp.GetHesitation(), 108);
  EXPECT_EQ(t.hesitation.writes, std::vector<uint32_t>{108});
}

}  // namespace velmar_interp_test

namespace velmar_interp_test {

TEST(VelmarInterp, SingleAcquisitionWaitsForTheFineCountBoundedly) {
  Interp t;
  cVelmarInterp interp(t.hw);
  // A fine word of 0x8000 keeps the wait going and 0x0123 ends it, hence success on the third
  // read.
  t.fine.values = {0x8000, 0x8000, 0x0123};
  EXPECT_EQ(interp.SingleAcquisition(), 0);
  EXPECT_EQ(t.fine.next, 3u);
  // A single value repeats without end, so only the poll limit can stop the wait; the read count
  // restarts to measure that limit alone.
  t.fine.values = {0x8000};
  t.fine.next = 0;
  EXPECT_EQ(interp.SingleAcquisition(), 1);
  EXPECT_EQ(t.fine.next, static_cast<size_t>(cVelmarInterp::kMaxPolls));
}

TEST(VelmarInterp, ChannelTimeOffsetFromTheSkews) {
  Interp t;
  // The second index is the channel's scale, 3 for channel 1 and 5 for channel 2; for the trigger
  // path it is the hysteresis index. Channel 1 triggered from 2 gives 10 - 4 + 1 = 7 ps.
  t.block.analogPathSkew[1][3] = 10e-12;
  t.block.analogPathSkew[2][5] = 4e-12;
  t.block.trigPathSkew[2][1] = 1e-12;
  const int32_t scales[4] = {0, 3, 5, 6};
  cVelmarInterp interp(t.hw);
  interp.SetHystIndex(1);
  EXPECT_DOUBLE_EQ(interp.GetChannelTimeOffset(1, 2, scales), 10e-12 - 4e-12 + 1e-12);
  EXPECT_DOUBLE_EQ(interp.GetChannelTimeOffset(1, 36, scales), 10e-12) << "not an input";
  // With the channel as its own trigger source the two analog skews cancel, leaving the trigger
  // path's 1 ps.
  EXPECT_DOUBLE_EQ(interp.GetChannelTimeOffset(2, 2, scales), 1e-12);
  interp.SetTimeOffsetOverride(true, 5e-9);
  EXPECT_DOUBLE_EQ(interp.GetChannelTimeOffset(1, 2, scales), 5e-9);
}

TEST(VelmarInterp, TriggerChipTestModesChangeOnlyTheListedWords) {
  struct Case {
    int32_t type;
    uint32_t before[4], after[4];
  };
  const Case cases[] = {
      {2, {0, 6, 0, 0x1234}, {0, 6, 0, 0x1234}},  // word 1 holds none of the listed values
      {2, {0, 8, 0, 0}, {0, 1, 0, 0}},           {5, {2048, 0, 0, 0}, {256, 0, 0, 0}},
      {7, {0, 512, 0, 0}, {0, 1024, 0, 0}},      {1, {1, 2, 3, 4}, {1, 2, 3, 129}},
      {10, {1, 2, 3, 4}, {1, 8, 3, 24656}},      {0, {1, 2, 3, 0x5678}, {1, 2, 3, 0x678}},
  };
  struct Banks : cVexIIIF {
  } banks;
  // The chip object is shared beyond this test while the interface is a local, so it has to be
  // detached again before the function returns.
  PrimaryTriggerChip().SetChipIF(&banks);
  for (const Case& c : cases) {
    // All four words are written anew for each case, so no case inherits the words the previous
    // mode left.
    PrimaryTriggerChip().WriteBanks(c.before);
    cVelmarInterp::SetTrigChipTestMode(c.type);
    uint32_t now[4];
    PrimaryTriggerChip().ReadBanks(now);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(now[i], c.after[i]) << c.type << " word " << i;
  }
  PrimaryTriggerChip().SetChipIF(nullptr);
}

}  // namespace velmar_interp_test

namespace velmar_interp_hesitation_test {

// Captures of an interpolator whose mean fine count is lowest at `best` and rises by 40 counts a
// code either side, spread +-600 counts by a fixed sequence.
struct HesitationModel {
  int32_t best = 108;
  int32_t lowest = -2000;
  // Number of captures that succeed before all later ones fail; negative means none fails.
  int32_t failAfter = -1;
  uint64_t state = 12345;
  int32_t captures = 0;
  bool Capture(int32_t code, int32_t* fine) {
    if (failAfter >= 0 && captures >= failAfter) return false;
    ++captures;
    // The multiplication wraps in unsigned arithmetic, which is well defined, and the fixed seed
    // makes each run repeat. The high bits are used because the low bits of such a generator have
    // short periods.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const int32_t spread = static_cast<int32_t>((state >> 33) % 1201) - 600;
    *fine = lowest + 40 * std::abs(code - best) + spread;
    return true;
  }
};

// Registers its window for the calibration log and unregisters it on destruction, so the global
// pointer never outlives the window; it has to exist before the scan runs.
struct LogWindow {
  LogWindow() { SetCalLogWindow(&log); }
  ~LogWindow() { SetCalLogWindow(nullptr); }
  bool Logged(const std::string& text) const {
    for (int32_t r = 0; r < log.Rows(); ++r)
      if (log.RowText(r).find(text) != std::string::npos) return true;
    return false;
  }
  sTextWin log{40, 100};
};

TEST(VelmarHesitationCal, TheScanFindsTheSeededCode) {
  for (int32_t best : {108, 40, 200, 3, 252}) {
    SCOPED_TRACE(best);
    LogWindow window;
    HesitationModel model;
    model.best = best;
    int32_t code = -1;
    // The model is captured by reference so that its random state and capture count carry on from
    // one call to the next.
    ASSERT_EQ(Velmar::ScanHesitation(
                  [&model](int32_t c, int32_t* fine) { return model.Capture(c, fine); }, &code),
              kCalPassed);
    // Neighbouring codes differ by 40 counts in the mean against a spread of 600 either way, so
    // the result may be one code off.
    EXPECT_NEAR(code, best, 1);
    EXPECT_TRUE(window.Logged("Hesitation Value : " + std::to_string(code)));
  }
}

TEST(VelmarHesitationCal, NoNegativeMeanOrAFailedCaptureFails) {
  struct {
    const char* what;
    // With a lowest mean of 700 even the smallest reading is 700 - 600 = 100, so no mean can be
    // negative. The limits of 300 and 5200 captures depend on how many the coarse scan takes, and
    // must move if that changes.
    int32_t lowest, failAfter;
    const char* logged;
  } const cases[] = {
      {"every mean positive", 700, -1, "Didn't find a good Acq Point"},
      {"a capture in the coarse scan fails", -2000, 300, "Couldn't do a single acquisition"},
      {"a capture in the fine scan fails", -2000, 5200, "Couldn't do a single acquisition"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LogWindow window;
    HesitationModel model;
    model.lowest = c.lowest;
    model.failAfter = c.failAfter;
    int32_t code = -1;
    EXPECT_EQ(Velmar::ScanHesitation(
                  [&model](int32_t k, int32_t* fine) { return model.Capture(k, fine); }, &code),
              kCalFailed);
    // A failed scan leaves the caller's code untouched.
    EXPECT_EQ(code, -1);
    EXPECT_TRUE(window.Logged(c.logged));
  }
}

}  // namespace velmar_interp_hesitation_test
