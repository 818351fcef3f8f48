// The display board's diagnostics: the memory engine's address lines, passes and skip mask, the
// timer tests, and the video RAM and NVSRAM tests on a board over plain memory.
#include <gtest/gtest.h>

#include "calibration/selftest/tests/selftest_fixtures.h"

namespace {

using sttest::cPlainBoard;
using sttest::cPlainWords;
using sttest::Scripts;
using sttest::SelfTestTest;

class MonolDiagnosticsTest : public SelfTestTest {
 protected:
  MonolDiagnosticsTest() {
    CreateMonolTestObjects();
    SetCurrentMonolBoard(&board);
    mgr->SetOwnerMode(kOwnerServicePage);
  }
  ~MonolDiagnosticsTest() override {
    SetCurrentMonolBoard(nullptr);
    DeleteMonolTestObjects();
  }
  const std::vector<std::string>& Lines() { return rec.window[kServiceTestPageDialog]; }
  int32_t CountLines(const std::string& part) {
    int32_t n = 0;
    for (const std::string& l : Lines()) n += l.find(part) != std::string::npos;
    return n;
  }
  cPlainBoard board;
};

TEST_F(MonolDiagnosticsTest, AddressLinesOfAShortMemory) {
  // 0x8000 words: 0, 1, 2, .. 0x2000 are compared; 0x4000 is written but never read.
  struct cWatch : cPlainWords {
    using cPlainWords::cPlainWords;
    uint32_t Read(uint32_t i) override {
      if (i == 0x4000 && !walking) readHigh = true;
      return cPlainWords::Read(i);
    }
    bool walking = false, readHigh = false;
  } words(kSramWords);
  cMonolMemTest t;
  // A broken address line 13 (0x2000 aliases 0): found by the addressing test.
  struct cAlias : cPlainWords {
    using cPlainWords::cPlainWords;
    uint32_t Read(uint32_t i) override { return cPlainWords::Read(i & ~0x2000u); }
    void Write(uint32_t i, uint32_t v) override { cPlainWords::Write(i & ~0x2000u, v); }
  } alias(kSramWords);
  EXPECT_EQ(t.TestMemory(alias, kSramWords, 16), kSelfTestFailed);
  EXPECT_EQ(CountLines("  Addressing test: "), 1);

  words.watch = 0x4000;
  EXPECT_EQ(t.TestMemory(words, kSramWords, 16), kSelfTestPassed);
  EXPECT_EQ(words.watchWrites, 2 + 1 + 33);  // both data values, the clear, 33 passes
}

TEST_F(MonolDiagnosticsTest, WalkingBitPasses) {
  struct sCase {
    int32_t bits, passes;
  };
  for (const sCase c : {sCase{16, 33}, sCase{8, 17}}) {
    cPlainWords w(kSramWords);
    w.watch = kSramWords - 1;
    cMonolMemTest t;
    EXPECT_EQ(t.TestMemory(w, kSramWords, c.bits), kSelfTestPassed);
    EXPECT_EQ(w.watchWrites, 1 + c.passes) << c.bits;  // the clear, then each pass
  }
}

TEST_F(MonolDiagnosticsTest, SkipMaskKeepsTheMaskedTestAwayFromBitNine) {
  cPlainWords w(0x4000);
  MemSkipMask = 512;
  cMonolMemTest t;
  EXPECT_EQ(t.TestMemoryMasked(w, 0x4000, 16), kSelfTestPassed);
  EXPECT_EQ(w.touchedMask & 512u, 0u);
  EXPECT_EQ(w.touchedMask, 0x3FFFu & ~512u);
}

TEST_F(MonolDiagnosticsTest, MaskedTestReportsACancel) {
  cPlainWords w(0x1000);
  MemSkipMask = 0;
  rec.cancel = true;
  cMonolMemTest t;
  EXPECT_EQ(t.TestMemoryMasked(w, 0x1000, 16), kSelfTestFailed);  // during the first phase
}

TEST_F(MonolDiagnosticsTest, StuckBankABitFailsTheVideoRamTest) {
  board.bankA.stuckHigh = 0x0100;
  Scripts()[5].hook = [this] {
    int32_t r = TestVideoRam();
    EXPECT_EQ(r, kSelfTestFailed);
  };
  mgr->RunPath({2, 0});
  EXPECT_GE(CountLines("  Addressing test: ") + CountLines("  Walking Bit test: "), 1);
  EXPECT_GE(CountLines("    Address = "), 1);
  EXPECT_EQ(board.control, 0x20u);  // the control register is back
}

TEST_F(MonolDiagnosticsTest, VideoRamOfAHealthyBoardPasses) {
  Scripts()[5].hook = [this] { EXPECT_EQ(TestVideoRam(), kSelfTestPassed); };
  mgr->RunPath({2, 0});
  EXPECT_EQ(board.regA, 0x27);
  EXPECT_EQ(board.regB, 0x58);
}

TEST_F(MonolDiagnosticsTest, NvsramKeepsItsContent) {
  for (uint32_t i = 0; i < kSramWords; ++i) board.nvsram.words[i] = (i * 7u) & 0xFF;
  const std::vector<uint32_t> before = board.nvsram.words;
  EXPECT_EQ(TestVideoNvsram(), kSelfTestPassed);
  EXPECT_EQ(board.nvsram.words, before);
}

TEST_F(MonolDiagnosticsTest, TimerTests) {
  struct sCase {
    int32_t stepEvery;
    int32_t rolloverCodes23;
    bool clockFails;
  };
  // A stopped timer: no clock, every rollover bit times out; a slow one spends the 1000 reads
  // on the first ten bits (100 reads each) and every later bit reports 23.
  const sCase cases[] = {{1, 0, false}, {0, 27, true}, {100, 17, false}};
  for (const sCase& c : cases) {
    rec.window.clear();
    cPlainBoard b;
    b.stepEvery = c.stepEvery;
    EXPECT_EQ(TimerLoadTest(b), kSelfTestPassed);
    EXPECT_EQ(TimerClockTest(b) == kSelfTestFailed, c.clockFails) << c.stepEvery;
    TimerRolloverTest(b);
    EXPECT_EQ(CountLines("    Timer rollover bit error,  Bit 2^"), c.rolloverCodes23) << c.stepEvery;
    EXPECT_EQ(CountLines("Timer rollover timeout error"), 0);
  }
  cPlainBoard healthy;
  SetCurrentMonolBoard(&healthy);
  EXPECT_EQ(TestTimer(), kSelfTestPassed);
  EXPECT_TRUE(healthy.running);
}

TEST_F(MonolDiagnosticsTest, ControlRegisterBitThree) {
  EXPECT_EQ(TestVideoCtrlReg(), kSelfTestPassed);
  struct cStuck : cPlainBoard {
    uint32_t ReadStatus() override { return 0x80; }
  } stuck;
  SetCurrentMonolBoard(&stuck);
  EXPECT_EQ(TestVideoCtrlReg(), kSelfTestFailed);
  EXPECT_EQ(CountLines("ControlRegister D[3] not getting programmed to 1"), 1);
}

TEST_F(MonolDiagnosticsTest, GroupDescriptors) {
  ResetSelfTestIds();
  auto g = BuildMonolTestGroup(1);
  EXPECT_STREQ(g->name, "Acq Interface Test Group");
  EXPECT_STREQ(g->shortId, "AcqIntGrp");
  ASSERT_EQ(g->ChildCount(), 6u);
  EXPECT_EQ(g->id, 6);  // the leaves take their ids first
  EXPECT_STREQ(g->children[2]->shortId, "VidSRamST");
  EXPECT_EQ(g->children[2]->progressStep, 490);
  EXPECT_EQ(g->children[5]->level, 2);
}

}  // namespace
