// Reading a source's record: unpaired straight from its chip; paired from both chips, merged
// into full rate or added, in the hardware's merge order and after the sub-sample offset.
#include <gtest/gtest.h>

#include <vector>

#include "acquisition/hs/hs_muxing_config.h"
#include "acquisition/hs/hs_rt_loops.h"
#include "acquisition/hs/tests/hs_chip_double.h"
#include "acquisition/window_template.h"
#include "signals/acq_record_words.h"

namespace hs_record_read_test {

class Loop : public cHSImplNormAcqLoop {
 public:
  void SetSubSample(double v) { subSample_ = v; }
};

struct RecordRead : ::testing::Test {
  void SetUp() override {
    // The board is a global, so it starts blank and then points at this fixture's own members;
    // those pointers hold only while the fixture lives, which is why TearDown blanks it again.
    g_HSLoopBoard = sHSLoopBoard{};
    g_HSLoopBoard.chips = &chips;
    g_HSLoopBoard.muxing = &muxing;
    muxing.SetMuxingMode(1);  // channels 0 and 1 pair up
    // The loop gets the window's address, so a test can still set window.paired after this and the
    // next read sees it.
    loop.SetWindow(&window);
  }
  void TearDown() override { g_HSLoopBoard = sHSLoopBoard{}; }

  hsdouble::Chips chips;
  cMuxingConfig muxing;
  sWindowRecord window;
  Loop loop;
};

TEST_F(RecordRead, AnUnpairedSourceReadsItsOwnChip) {
  std::vector<int16_t> v(4);
  ASSERT_TRUE(loop.ReadRecordSamples(0, 100, 4, false, v.data()));
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(v[i], hsdouble::Sample(0, 100 + i));
  // Muxing mode 1 is on here too, but window.paired[0] is left unset, so the partner chip must not
  // be read at all.
  EXPECT_EQ(chips.Get(1)->reads, 0);
  EXPECT_EQ(chips.Get(0)->ditherSeed, 0u) << "no reseed asked";
}

TEST_F(RecordRead, PairedSourcesMergeTheirTwoChips) {
  window.paired[0] = 1;
  const int16_t a0 = hsdouble::Sample(0, 10), a1 = hsdouble::Sample(0, 11);
  const int16_t b0 = hsdouble::Sample(1, 10), b1 = hsdouble::Sample(1, 11);
  struct Case {
    const char* name;
    bool interleaved;
    int32_t order;
    double subSample;
    // With both chips read from sample 10, order 1 gives a10 b10 a11 b11. Order 0 takes the
    // partner one sample later: a10 b11 a11 b12. An offset of 0.5 drops the first merged sample,
    // giving b10 a11 b11 a12, so the own chip has to supply a third sample.
    std::vector<int16_t> expected;
  } cases[] = {
      {"interleaved, own chip first", true, 1, 0.2, {a0, b0, a1, b1}},
      {"interleaved, partner first: one sample later", true, 0, 0.2, {a0, b1, a1, hsdouble::Sample(1, 12)}},
      {"late sub-sample offset starts one later", true, 1, 0.5, {b0, a1, b1, hsdouble::Sample(0, 12)}},
      {"not interleaved: added", false, 1, 0.2,
       {static_cast<int16_t>(a0 + b0), static_cast<int16_t>(a1 + b1)}},
  };
  for (const Case& c : cases) {
    chips.Get(0)->interleaved = c.interleaved;
    chips.mergeOrder = c.order;
    loop.SetSubSample(c.subSample);
    std::vector<int16_t> v(c.expected.size());
    ASSERT_TRUE(loop.ReadRecordSamples(0, 10, static_cast<uint32_t>(v.size()), false, v.data()))
        << c.name;
    EXPECT_EQ(v, c.expected) << c.name;
  }
}

TEST_F(RecordRead, ReseedingGivesBothChipsFreshSeedsAndAnUnreadableChipReadsNothing) {
  window.paired[0] = 1;
  std::vector<int16_t> v(2, 7);
  ASSERT_TRUE(loop.ReadRecordSamples(0, 0, 2, true, v.data()));
  EXPECT_NE(chips.Get(0)->ditherSeed, 0u);
  EXPECT_NE(chips.Get(1)->ditherSeed, 0u);
  chips.Get(1)->readable = false;
  // Refilled with 7 so that any write by the failing read shows: with the partner unreadable, the
  // own chip's samples must not land in the buffer either.
  v.assign(2, 7);
  EXPECT_FALSE(loop.ReadRecordSamples(0, 0, 2, false, v.data()));
  EXPECT_EQ(v, std::vector<int16_t>(2, 7));
}

TEST(HSMuxingSave, SavedWordsComeBackWithTheChipStates) {
  hsdouble::Chips chips;
  cHSMuxingConfig m(nullptr, 1, 1000, &chips);
  AcqRecordWords(0).processingMode = 3;
  AcqRecordWords(0).ditherAmount = 8;
  m.SaveSourceAcqParams(0x1);
  AcqRecordWords(0).processingMode = 0;
  AcqRecordWords(0).ditherAmount = 0;
  AcqRecordWords(1).processingMode = 5;  // not saved: left alone
  // Asks for sources 0 and 1 though only 0 was saved: source 1 must keep its 5, and the chips must
  // record a restore of 1, not 3.
  m.RestoreSourceAcqParams(0x3);
  EXPECT_EQ(AcqRecordWords(0).processingMode, 3);
  EXPECT_EQ(AcqRecordWords(0).ditherAmount, 8);
  EXPECT_EQ(AcqRecordWords(1).processingMode, 5);
  EXPECT_EQ(chips.saves, std::vector<int32_t>{1});
  EXPECT_EQ(chips.restores, std::vector<int32_t>{1});
  AcqRecordWords(0) = sAcqRecordWords{};
  AcqRecordWords(1) = sAcqRecordWords{};
}

}  // namespace
