/*
 * Exercises the chip utility's acquisition, readout, calibration, timing and clock calls against a
 * modelled board, and judges many of them by both the returned flag and the message text. The
 * utility and the slot presence are globals, so a test builds a rig first, sets presence and clock
 * state next, and calls the utility while that rig is alive. Chip registers are watched through
 * model hooks or through the shadows and counters kept by the chip objects, while the board
 * records starts, latch writes and errors. Time comes from the rig's own clocks, so the waits that
 * are meant to run out do so without real delay.
 */
#include "hardware/memctl/quillon_util.h"

#include <gtest/gtest.h>

#include <sstream>

#include "hardware/memctl/tests/quillon_test_rig.h"
#include "signals/common_buffer.h"

namespace quillon_util_test {

using namespace quillon_test;

// The rig with slot 0 only present (identity flag 0), and the clocks running.
struct UtilRig {
  cRig rig{{0}};
  // Presence is global and can carry over from an earlier test, so it is cleared before slot 0 is
  // set. The clocks come last; without them a readout ends with "ADC Clocks are not running".
  UtilRig() {
    g_InstrumentInfo.ClearHwPresent();
    g_InstrumentInfo.SetHwPresent(0);
    g_pQuillonUtil->StartAdcClocks(0);
  }
  cQuillonChip& Chip() { return rig.Chip(0); }
};

// A DMA of the chip model: when the read-out's completion transfer (count 2) is set up last, it
// writes the data transfer's count of samples 0x1000 + i into the buffer and the completion word.
struct Dma {
  sBufferDesc* buf = nullptr;
  // count keeps the last transfer length that was not the completion transfer, and transfers
  // counts the completion transfers alone.
  uint32_t count = 0, transfers = 0;
  bool complete = true;
  void Attach(cChipWindowModel& model) {
    // The hook captures this object by pointer, so a Dma must stay where it is, neither copied nor
    // moved, for as long as the model can be written.
    model.onWrite = [this](uint32_t chip, uint32_t, uint32_t v) {
      if (chip != 460) return;
      // The length is the only thing that tells the two transfers apart, so a data transfer of 2
      // would be taken for the completion. With no buffer attached, a 2 is stored as a plain count
      // as well.
      if (v != 2 || !buf) {
        count = v;
        return;
      }
      ++transfers;
      // The attempt is already counted here, but neither samples nor the completion word are
      // written, which leaves the caller waiting.
      if (!complete) return;
      auto* s = reinterpret_cast<uint16_t*>(buf->data);
      for (uint32_t i = 0; i < count; ++i) s[i] = static_cast<uint16_t>(0x1000 + i);
      *buf->status = 0;
    };
  }
};

TEST(QuillonUtilReadout, CountFiveMovesSixSamples) {
  UtilRig r;
  sBufferDesc buf;
  ASSERT_TRUE(g_pQuillonUtil->AllocReadoutBuffer(-1, 0, 5, &buf));
  // An odd count is moved as the next even one: five samples become six, and six 16-bit samples
  // take 12 bytes.
  ASSERT_GE(buf.size, 12);
  std::memset(buf.data, 0xEE, 16);
  Dma dma;
  dma.buf = &buf;
  dma.Attach(*r.rig.models[0]);
  char text[kQuillonTextSize];
  ASSERT_TRUE(g_pQuillonUtil->Readout(0, 0, 5, &buf, 0, text, 0)) << text;
  EXPECT_STREQ(text, "");
  EXPECT_EQ(r.Chip().reducer.readoutStart->GetShadow(), 0u);
  const auto* s = reinterpret_cast<const uint16_t*>(buf.data);
  EXPECT_EQ(s[5], 0x1005);
  EXPECT_EQ(s[6], 0xEEEE);  // nothing past the six samples
  uint8_t copy[12] = {};
  ASSERT_TRUE(g_pQuillonUtil->ReadoutCopy(0, 0, 5, copy, sizeof copy, 0, text)) << text;
  // Byte 10 is the low byte of sample 5, 0x1005, on a little-endian host, so the sample added by
  // the rounding reaches the copy too.
  EXPECT_EQ(copy[10], 0x05);
  // Eight bytes hold four samples, less than the 12 bytes that a count of 5 needs.
  uint8_t small[8] = {};
  EXPECT_FALSE(g_pQuillonUtil->ReadoutCopy(0, 0, 5, small, sizeof small, 0, text));
  EXPECT_STREQ(text, "Readout buffer too small");
}

TEST(QuillonUtilReadout, TransferThatNeverCompletesFailsWithATimeOut) {
  UtilRig r;
  sBufferDesc buf;
  ASSERT_TRUE(g_pQuillonUtil->AllocReadoutBuffer(-1, 0, 4, &buf));
  Dma dma;
  dma.buf = &buf;
  dma.complete = false;
  dma.Attach(*r.rig.models[0]);
  char text[kQuillonTextSize];
  EXPECT_FALSE(g_pQuillonUtil->Readout(0, 0, 4, &buf, 0, text, 0));
  EXPECT_STREQ(text, "Timeout, DMA did not complete");
  // One completion transfer shows that the readout was really started and not repeated, so the
  // failure comes from the wait.
  EXPECT_EQ(dma.transfers, 1u);
  EXPECT_GT(r.rig.board->clock, kQuillonDmaLimit);  // the stopwatch ran out
  // A cancel ends a cancelable wait.
  r.rig.board->cancel = true;
  // The fifth argument is 1 here and 0 in the call above; it makes this wait one that the board's
  // cancel flag can end.
  EXPECT_FALSE(g_pQuillonUtil->Readout(0, 0, 4, &buf, 1, text, 0));
  EXPECT_STREQ(text, "DMA canceled");
}

// Each refusal is provoked by one more bad condition, and the message shows which check answered.
// The board status is put back to 0 before the later cases, as a running acquisition would
// otherwise be a second reason to refuse.
TEST(QuillonUtilReadout, RefusedReadouts) {
  UtilRig r;
  sBufferDesc buf;
  ASSERT_TRUE(g_pQuillonUtil->AllocReadoutBuffer(-1, 0, 4, &buf));
  char text[kQuillonTextSize];
  sBufferDesc tooSmall = buf;
  // Count 5 needs 12 bytes after rounding up to six samples, so 8 is too small, while the same
  // size would hold a count of 4.
  tooSmall.size = 8;
  EXPECT_FALSE(g_pQuillonUtil->Readout(0, 0, 5, &tooSmall, 0, text, 0));
  EXPECT_STREQ(text, "Readout buffer too small");
  EXPECT_FALSE(g_pQuillonUtil->Readout(0, 0, 5, nullptr, 0, text, 0));
  EXPECT_FALSE(g_pQuillonUtil->Readout(0, 0, 0, &buf, 0, text, 0));
  EXPECT_STREQ(text, "Invalid StartAddr or XferCount");
  // The rig has a chip in slot 0 only, so slot 3 counts as fake.
  EXPECT_FALSE(g_pQuillonUtil->Readout(3, 0, 4, &buf, 0, text, 0));
  EXPECT_STREQ(text, "Can't readout from fake Quillon");
  r.rig.board->status = 0x1000;  // an acquisition runs
  EXPECT_FALSE(g_pQuillonUtil->Readout(0, 0, 4, &buf, 0, text, 0));
  EXPECT_STREQ(text, "Can't readout while acq in progress");
  r.rig.board->status = 0;
  r.Chip().reducer.SetDecimationMode(8);  // not allowed for the chip's type
  EXPECT_FALSE(g_pQuillonUtil->Readout(0, 0, 4, &buf, 0, text, 0));
  EXPECT_STREQ(text, "Invalid Reducer Dec Type");
  // The decimation mode is still the refused 8, yet the message below is about the clocks, so the
  // clock check is reported ahead of the decimation check.
  g_pQuillonUtil->StopAdcClocks();
  EXPECT_FALSE(g_pQuillonUtil->Readout(0, 0, 4, &buf, 0, text, 0));
  EXPECT_STREQ(text, "ADC Clocks are not running");
}

TEST(QuillonUtil, WithoutHardwareOrSimulatorNothingRuns) {
  {
    UtilRig r;
    // This has to follow the rig's construction, because UtilRig marks slot 0 present.
    g_InstrumentInfo.ClearHwPresent();
    char text[kQuillonTextSize];
    sBufferDesc buf;
    EXPECT_FALSE(g_pQuillonUtil->RunAcquisition(0, 0, text, 1));
    EXPECT_STREQ(text, "Can't Run Acq on Fake Quillons");
    EXPECT_FALSE(g_pQuillonUtil->Readout(0, 0, 4, &buf, 0, text, 0));
    EXPECT_STREQ(text, "Can't readout from fake Quillon");
    int16_t s = 0, l = 0;
    EXPECT_FALSE(g_pQuillonUtil->RunInterpolatorCal(0, &s, &l, text));
    EXPECT_STREQ(text, "Can't run time interp cal on fake Quillons");
  }
  // The block above has ended and taken its rig with it, so the next call meets no chip manager
  // and must still answer with a message.
  char text[kQuillonTextSize];
  EXPECT_FALSE(g_pQuillonUtil->Readout(0, 0, 4, nullptr, 0, text, 0));  // no manager at all
  EXPECT_STREQ(text, "Can't readout from fake Quillon");
}

// A client that reports a connected simulation server and is asked nothing more.
class cConnectedSimClient : public cQuillonSimClient {
 public:
  bool IsConnected() override { return true; }
  void Disconnect() override {}
  bool AdvanceTime(uint32_t) override { return true; }
};

TEST(QuillonUtil, ARecordOfSimulatedChipsNeedsAStatusThatFollowsThem) {
  struct Case {
    bool follows;
    bool runs;
    const char* text;
  };
  const Case cases[] = {
      {false, false, "Can't Run Acq, board status does not follow the simulation"},
      {true, true, ""},
  };
  for (const Case& c : cases) {
    // The connected client is what makes the rig's chips simulated ones.
    cRig rig({0}, std::make_unique<cConnectedSimClient>());
    g_pQuillonUtil->StartAdcClocks(0);
    rig.board->simulatedStatus = c.follows;
    char text[kQuillonTextSize] = {};
    EXPECT_EQ(g_pQuillonUtil->RunAcquisition(1, 0, text, 1), c.runs) << c.follows;
    EXPECT_STREQ(text, c.text);
    // A refused run must leave the start count at 0, so the status check has to come before the
    // board is started.
    EXPECT_EQ(rig.board->starts, c.runs ? 1 : 0);
  }
}

// Both halves are merged into the first array, which holds its own samples in front and needs room
// for the full count. With order 0 the second array leads, with order 1 the first does. Writing
// front to back in place would overwrite the 11 in a[1] before it had been moved to a[3].
TEST(QuillonUtil, MergeHalvesOrdersAndHighBytes) {
  int16_t a[4] = {10, 11, 0, 0};
  const int16_t b[2] = {20, 21};
  cQuillonUtil::MergeHalves(a, b, 4, 0);
  EXPECT_EQ(std::vector<int16_t>(a, a + 4), (std::vector<int16_t>{20, 10, 21, 11}));
  int16_t c[4] = {10, 11, 0, 0};
  cQuillonUtil::MergeHalves(c, b, 4, 1);
  EXPECT_EQ(std::vector<int16_t>(c, c + 4), (std::vector<int16_t>{10, 20, 11, 21}));
  // 0xAB12 is negative as a 16-bit value; its high byte must come out as 0x00AB, where a plain
  // signed shift would give 0xFFAB.
  int16_t h[2] = {static_cast<int16_t>(0xAB12), 0x0134};
  EXPECT_EQ(cQuillonUtil::HighBytes(h, 2), 2);
  EXPECT_EQ(h[0], 0xAB);
  EXPECT_EQ(h[1], 0x01);
  EXPECT_EQ(cQuillonUtil::DataKindForType(2, 0), 8);
  EXPECT_EQ(cQuillonUtil::DataKindForType(10, 1), 4);
  EXPECT_EQ(cQuillonUtil::DataKindForType(11, 0), 10);
}

TEST(QuillonUtil, DigitalSamplesGoThroughTheBitMap) {
  cQuillonUtil util;
  int32_t reversed[16];
  for (int32_t k = 0; k < 16; ++k) reversed[k] = 15 - k;
  util.BuildBitTable(reversed);
  // With bit k going to bit 15 - k, 0x0001 becomes 0x8000, and bits 8 and 9 of 0x0300 become bits
  // 7 and 6, 0x00C0. Reversal is its own inverse, so the result is the same whichever way the
  // table is read.
  int16_t s[2] = {0x0001, 0x0300};
  util.MapDigitalSamples(s, 2);
  EXPECT_EQ(static_cast<uint16_t>(s[0]), 0x8000);
  EXPECT_EQ(static_cast<uint16_t>(s[1]), 0x00C0);
}

TEST(QuillonUtil, TimeoutDoublesOnATwoChannelChip) {
  cRig rig({0, 1}, nullptr, nullptr, {{1, kQuillonPairedChannel}});
  g_pQuillonUtil->SetAcqTimeout(&rig.Chip(0), 1000, 1, 0, 1000, 1);
  // Saved now because the call for chip 1 changes the timeout stored in chip 0, which is then
  // expected to be twice this value.
  const double one = rig.Chip(0).timerBlock.StoredTimeout();
  g_pQuillonUtil->SetAcqTimeout(&rig.Chip(1), 1000, 1, 0, 1000, 1);
  EXPECT_NEAR(rig.Chip(0).timerBlock.StoredTimeout(), 2 * one, 128e-9);
  EXPECT_GT(one, 0.0);
  g_pQuillonUtil->SetAcqTimeout(&rig.Chip(1), 1, 1, 0, 1, 0);  // no divisor 0
}

TEST(QuillonUtil, PostTriggerDelays) {
  cRig rig({0, 4});
  g_pQuillonUtil->SetPostTriggerDelays(1e-6);
  EXPECT_NE(rig.Chip(0).timerBlock.counter[0]->LastLow(), 0u);
  // A negative delay is stored as 0 in both parts of both counters on each chip.
  g_pQuillonUtil->SetPostTriggerDelays(-1);
  for (int32_t s : {0, 4})
    for (int32_t ch : {0, 1}) {
      EXPECT_EQ(rig.Chip(s).timerBlock.counter[ch]->LastLow(), 0u);
      EXPECT_EQ(rig.Chip(s).timerBlock.counter[ch]->LastHigh(), 0);
    }
  // A delay too long for the counter saturates at its 40 bits: 32 ones in the low word and 0xFF in
  // the high part.
  g_pQuillonUtil->SetPostTriggerDelays(1e30);
  EXPECT_EQ(rig.Chip(4).timerBlock.counter[1]->LastLow(), 0xFFFFFFFFu);
  EXPECT_EQ(rig.Chip(4).timerBlock.counter[1]->LastHigh(), 0xFF);
}

bool IcalReads(int32_t, uint32_t chip, uint32_t, uint32_t* v) {
  // The counter outlives a test: reads 0, 2, 4 give 40 and reads 1, 3, 5 give 70. The reader must
  // therefore take short and long in pairs, as an odd number of reads would swap them for the next
  // run.
  static int n = 0;
  if (chip != 88) return false;
  *v = (n++ % 2) == 0 ? 40 : 70;
  return true;
}

TEST(QuillonUtil, IcalWithShort40AndLong70FailsOnTheDifferenceOnly) {
  cRig rig({0}, nullptr, &IcalReads);
  std::ostringstream out;
  EXPECT_FALSE(g_pQuillonUtil->CheckIcal(out));
  // Comparing the whole output also proves that 40 and 70 each pass their own limits and only
  // their difference of 30 is reported.
  EXPECT_EQ(out.str(), "Delta ICAL Fail\n");
  EXPECT_GT(rig.hwTimer->waits, 0);  // waits ran on the virtual clock
}

TEST(QuillonUtil, PauseAndResumeTheClocks) {
  UtilRig r;
  g_pQuillonUtil->StopAdcClocks();  // a bring-up runs only with the clocks stopped
  g_pQuillonUtil->Init();
  ASSERT_TRUE(g_pQuillonUtil->Initialised());
  ASSERT_TRUE(g_pQuillonUtil->ClocksRunning());
  g_pQuillonUtil->PauseAdcClocks();
  EXPECT_FALSE(g_pQuillonUtil->ClocksRunning());
  EXPECT_EQ(r.rig.board->SharedFlags() & kQuillonPausePending, kQuillonPausePending);
  g_pQuillonUtil->PauseAdcClocks();  // nothing more
  EXPECT_TRUE(g_pQuillonUtil->ResumeAdcClocks(0));
  EXPECT_TRUE(g_pQuillonUtil->ClocksRunning());
  // The first resume used up the pending pause, so a second one is refused although the clocks are
  // running.
  EXPECT_FALSE(g_pQuillonUtil->ResumeAdcClocks(0));  // no pause pending
  g_pQuillonUtil->RestartAdcClocks();
  EXPECT_TRUE(g_pQuillonUtil->ClocksRunning());
  EXPECT_EQ(r.rig.board->SharedFlags() & kQuillonPausePending, 0u);
}

TEST(QuillonUtil, PowerOnFindingsAreShownOnlyWithHardware) {
  {
    UtilRig r;  // the interpolator reads 0: short, long and difference fail
    g_pQuillonUtil->StopAdcClocks();
    g_pQuillonUtil->Init();
    // The findings are joined because the search should not depend on how they are split over
    // error entries.
    std::string all;
    for (const std::string& e : r.rig.board->errors) all += e;
    EXPECT_NE(all.find("ACQ_CTL Fail: QUILLON_A1, ACQ_CTL = 0"), std::string::npos);  // reads 0
    EXPECT_NE(all.find("Short ICAL Fail"), std::string::npos);
  }
  cRig rig({0});
  g_InstrumentInfo.ClearHwPresent();
  g_pQuillonUtil->Init();
  EXPECT_TRUE(rig.board->errors.empty());
  EXPECT_FALSE(g_pQuillonUtil->Initialised());  // no chip available
}

TEST(QuillonUtil, TheDmaErrorMarkerIsPulsedWhereTheBoardHasItsLatch) {
  struct Case {
    const char* name;
    bool latch;
    std::vector<std::pair<int32_t, uint32_t>> writes;
    int statusReads;
  };
  const Case cases[] = {{"latch 5", true, {{5, 2}, {5, 0}}, 1}, {"no latch", false, {}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cRig rig({0});
    rig.board->latches = c.latch;
    g_pQuillonUtil->PulseDmaErrorMarker();
    // The writes are compared in order: 2 raises the marker and 0 drops it again. Without the
    // latch, neither a write nor a status read may happen.
    EXPECT_EQ(rig.board->latchWrites, c.writes);
    EXPECT_EQ(rig.board->statusReads, c.statusReads);
  }
}

TEST(QuillonMgrUsable, EveryInstalledChipMustBePresentAndMappedOrSimulated) {
  struct Case {
    const char* name;
    bool slotOnePresent;
    bool slotOneMapped;
    bool usable;
  };
  const Case cases[] = {{"all present and mapped", true, true, true},
                        {"slot 1 not present", false, true, false},
                        {"slot 1 not mapped", true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cRig rig({0, 1});
    g_InstrumentInfo.ClearHwPresent();
    g_InstrumentInfo.SetHwPresent(0);
    if (c.slotOnePresent) g_InstrumentInfo.SetHwPresent(1);
    // The window is removed after the manager was built, so the check must look at the present
    // mapping and not at one remembered from construction.
    if (!c.slotOneMapped) rig.vars.windows[1] = nullptr;
    EXPECT_EQ(rig.mgr->AreAllChipsUsable(), c.usable);
  }
}

}  // namespace quillon_util_test
