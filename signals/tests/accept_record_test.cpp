#include <gtest/gtest.h>

#include <cstdint>

#include "signals/display_settings.h"
#include "signals/record_geometry.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"

namespace accept_record_test {

class AcceptRecordTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureSignalMgr(sSignalMgrConfig()); }
  void TearDown() override {
    DeleteSignalMgr();
    g_ForcedAnalysisSet.Clear();
    for (auto& r : g_SignalAnalysis) r = sSignalAnalysisRecord();
  }
  static cScopeSignal* S(int32_t id) { return g_pSignalMgr->Signal(id); }
  static int16_t Sample(cScopeSignal* s, int32_t i) {
    return reinterpret_cast<int16_t*>(s->GetBufferMgr()->GetTypedBuffer(kMainRecord))[i];
  }
};

TEST_F(AcceptRecordTest, NewDataTakesTheRecordGeometryOfItsChannelGroup) {
  g_RecordGeometry[2][0] = {2e-9, -1e-6, 999, 2};
  g_RecordGeometry[2][1] = {4e-9, -2e-6, 499, 1};
  cScopeSignal* ch = S(2);
  g_pSignalMgr->SetTimeSpan(5e-6f, 0);
  g_pSignalMgr->SetChangeBits(1, 0);
  SignalAnalysisRecord(2)->windowMask = 1;
  EXPECT_EQ(ch->AcceptNewRecord(0, 6), 1);
  EXPECT_DOUBLE_EQ(ch->GetSampleInterval(kContextWindow1), 2e-9);
  EXPECT_DOUBLE_EQ(ch->GetSampleOrigin(kContextWindow1), -1e-6);
  EXPECT_EQ(ch->GetLastIndex(kContextWindow1), 999);
  EXPECT_EQ(ch->GetPadCount(kContextWindow1), 2);
  EXPECT_EQ(ch->GetDisplayedLastIndex(kContextWindow1), 999);
  EXPECT_DOUBLE_EQ(ch->GetHorizontalSpan(kContextWindow1), static_cast<double>(5e-6f));
  EXPECT_EQ(ch->GetHorizontalChangeBits(kContextWindow1) & 1u, 1u);
  // Window 2 had nothing pending and keeps its geometry; the incoming bits are handled.
  EXPECT_NE(ch->GetLastIndex(kContextWindow2), 499);
  EXPECT_EQ(ch->GetHorizontalChangeBits(kContextIncoming1) & 0xFFFu, 0u);
  // Without the window shown and nothing pending, nothing to report.
  SignalAnalysisRecord(2)->windowMask = 0;
  ch->SetHorizontalChangeBits(0, kContextWindow1);
  EXPECT_EQ(ch->AcceptNewRecord(0, 6), 0);
}

TEST_F(AcceptRecordTest, ResetBitRefillsAndCopiesTheGeometryToTheStoredRecord) {
  g_RecordGeometry[0][0] = {1e-9, 0.0, 99, 0};
  cScopeSignal* ch = S(0);
  auto* rec = reinterpret_cast<int16_t*>(ch->GetBufferMgr()->GetTypedBuffer(kMainRecord));
  rec[50] = 1234;
  ch->SetAcquiredDataCount(1);
  ch->SetHorizontalChangeBits(0x20, kContextIncoming1);
  ch->AcceptNewRecord(0, 6);
  EXPECT_EQ(ch->GetLastIndex(kContextStored), 99);
  EXPECT_DOUBLE_EQ(ch->GetSampleInterval(kContextStored), 1e-9);
  EXPECT_EQ(ch->GetAcquiredDataCount(), 0);
  EXPECT_EQ(ch->GetValidFlag(), 1);
  EXPECT_EQ(Sample(ch, 50), 0x7A00);  // the no-data code over the stored length
  EXPECT_EQ(Sample(ch, 99), 0x7A00);
}

// The record-change bit reaching both windows (as a window's application sets it) leaves the
// stored record with window 1's geometry: window 2's entry of the table is empty while no second
// record is acquired (it once overwrote the raw record with last index 0 and interval 0).
TEST_F(AcceptRecordTest, TheStoredRecordIsWindow1sWhenBothWindowsTakeANewRecord) {
  g_RecordGeometry[1][0] = {5e-11, -5e-7, 20286, 3};
  g_RecordGeometry[1][1] = {0.0, 0.0, 0, 0};
  cScopeSignal* ch = S(1);
  g_pSignalMgr->SetChangeBits(0x21, 0);
  g_pSignalMgr->SetChangeBits(0x21, 1);
  ch->AcceptNewRecord(0, 6);
  EXPECT_EQ(ch->GetLastIndex(kContextStored), 20286);
  EXPECT_DOUBLE_EQ(ch->GetSampleInterval(kContextStored), 5e-11);
  EXPECT_DOUBLE_EQ(ch->GetSampleOrigin(kContextStored), -5e-7);
  EXPECT_EQ(ch->GetPadCount(kContextStored), 3);
  g_RecordGeometry[1][0] = {};
}

TEST_F(AcceptRecordTest, TriggerChangeMarksTheWindowAndRefills) {
  cScopeSignal* ch = S(1);
  ch->SetHorizontalChangeBits(0x40, kContextIncoming2);
  ch->AcceptNewRecord(0, 6);
  EXPECT_EQ(ch->GetHorizontalChangeBits(kContextWindow2) & 0x41u, 0x41u);
  EXPECT_EQ(ch->GetHorizontalChangeBits(kContextIncoming2) & 0xFFFu, 0u);
  EXPECT_EQ(Sample(ch, 0), 0x7A00);
}

TEST_F(AcceptRecordTest, DigitalRefillWaitsWhileTheFirstPodHoldsSamples) {
  cScopeSignal* d = S(25);
  auto* rec = reinterpret_cast<int16_t*>(d->GetBufferMgr()->GetTypedBuffer(kMainRecord));
  rec[0] = 77;
  S(7)->SetAcquiredDataCount(1);
  d->SetHorizontalChangeBits(0x40, kContextIncoming1);
  d->AcceptNewRecord(0, 6);
  EXPECT_EQ(rec[0], 77);
  S(7)->SetAcquiredDataCount(0);
  d->SetHorizontalChangeBits(0x40, kContextIncoming1);
  d->AcceptNewRecord(0, 6);
  EXPECT_EQ(rec[0], 0x7A00);
}

TEST_F(AcceptRecordTest, VerticalChangesComeFromTheIncomingContext) {
  cScopeSignal* ch = S(3);
  ch->SetVerticalRange(2.0, kContextIncomingCurrent);
  ch->SetVerticalIncrement(0.5, kContextIncomingCurrent);
  ch->SetLabel("X", kContextIncomingCurrent);
  ch->SetSignalFlagBits(0x100, kContextCurrent);
  ch->SetVerticalChangeBits(0x1 | 0x4000, kContextIncomingCurrent);
  EXPECT_EQ(ch->AcceptNewRecord(0, 6), 1);
  EXPECT_DOUBLE_EQ(ch->GetVerticalRange(kContextCurrent), 2.0);
  EXPECT_DOUBLE_EQ(ch->GetVerticalIncrement(kContextCurrent), 0.5);
  EXPECT_DOUBLE_EQ(ch->GetVerticalIncrement(kContextStored), 0.5);
  EXPECT_STREQ(ch->GetLabel(kContextCurrent), "X");
  EXPECT_FALSE(ch->TestSignalFlags(0x100, kContextCurrent));
  EXPECT_EQ(ch->GetVerticalChangeBits(kContextIncomingCurrent), 0x4000u);  // upper bits persist

  // Keeping the record: only the range part with bit 0, and the incoming word keeps bit 0x20.
  ch->SetVerticalRange(6.0, kContextIncomingCurrent);
  ch->SetVerticalIncrement(0.25, kContextIncomingCurrent);
  ch->SetVerticalChangeBits(0x21, kContextIncomingCurrent);
  ch->AcceptNewRecord(1, 6);
  EXPECT_DOUBLE_EQ(ch->GetVerticalRange(kContextCurrent), 6.0);
  EXPECT_DOUBLE_EQ(ch->GetVerticalIncrement(kContextCurrent), 0.5);
  EXPECT_EQ(ch->GetVerticalChangeBits(kContextIncomingCurrent), 0x20u);
}

TEST_F(AcceptRecordTest, KeptRecordTakesSpanAndStartOnly) {
  cScopeSignal* ch = S(0);
  g_pSignalMgr->SetTimeStart(-7e-6, 1);
  ch->SetHorizontalChangeBits(0x63, kContextIncoming2);
  const int32_t last = ch->GetLastIndex(kContextWindow2);
  ch->AcceptNewRecord(1, 6);
  EXPECT_DOUBLE_EQ(ch->GetHorizontalStart(kContextWindow2), -7e-6);
  EXPECT_EQ(ch->GetLastIndex(kContextWindow2), last);
  EXPECT_EQ(ch->GetHorizontalChangeBits(kContextIncoming2), 0x62u);
}

// A display the held record took is not taken again at the next replay, although the change bit
// stays for the next record: a later change is, and so is the same display after a new record.
// (Every replay after a scale change analysed the channel and its functions again, at every query
// of a stopped instrument.)
TEST_F(AcceptRecordTest, AKeptRecordTakesEachDisplayChangeOnce) {
  cScopeSignal* ch = S(0);
  auto change = [&](double range) {
    for (const sContext c : {kContextCurrent, kContextIncomingCurrent}) {
      ch->SetVerticalRange(range, c);
      ch->SetVerticalCentre(0.0, c);
    }
    ch->SetVerticalChangeBits(0x01, kContextIncomingCurrent);
  };
  ch->SetAcquiredDataCount(1);
  change(0.8);
  EXPECT_EQ(ch->TakeDisplayAttributes(), 1);
  EXPECT_EQ(ch->TakeDisplayAttributes(), 0) << "taken already";
  EXPECT_EQ(ch->GetVerticalChangeBits(kContextIncomingCurrent), 0x01u);
  change(1.6);
  EXPECT_EQ(ch->TakeDisplayAttributes(), 1) << "a new scale";
  ch->AcceptNewRecord(1, 6);
  change(1.6);
  EXPECT_EQ(ch->TakeDisplayAttributes(), 1) << "the same scale over a new record";
}

// A stopped instrument's record takes the display settings changed since it was acquired (the
// settings left the new ones in the incoming contexts: 4 V over the grid about 0.5 V, label
// "new", window 1 starting at -0.8 ms): the vertical scale and offset and a window's start. Its samples, their volts per code and the record's geometry stay, and the incoming
// words keep everything for the next record.
TEST_F(AcceptRecordTest, AKeptRecordTakesTheChangedDisplaySettingsOnly) {
  struct Case {
    const char* name;
    uint32_t vertical, horizontal;  // incoming change bits (window 1)
    double range, centre, start;    // what the current contexts hold afterwards
    const char* label;
    int32_t taken;
  };
  const Case cases[] = {
      {"a new scale and offset", 0x21, 0, 4.0, 0.5, -1e-3, "old", 1},
      {"a new offset", 0x01, 0, 4.0, 0.5, -1e-3, "old", 1},
      {"a new label waits for a record", 0x02, 0, 1.6, 0.0, -1e-3, "old", 0},
      {"a moved window", 0, 0x01, 1.6, 0.0, -8e-4, "old", 1},
      {"a new range and trigger wait for a record", 0x20, 0x40, 1.6, 0.0, -1e-3, "old", 0},
      {"nothing pending", 0, 0, 1.6, 0.0, -1e-3, "old", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cScopeSignal* ch = S(0);
    ch->SetVerticalRange(1.6, kContextCurrent);
    ch->SetVerticalCentre(0.0, kContextCurrent);
    ch->SetVerticalIncrement(2.4e-5, kContextCurrent);
    ch->SetLabel("old", kContextCurrent);
    ch->SetVerticalRange(4.0, kContextIncomingCurrent);
    ch->SetVerticalCentre(0.5, kContextIncomingCurrent);
    ch->SetVerticalIncrement(6e-5, kContextIncomingCurrent);
    ch->SetLabel("new", kContextIncomingCurrent);
    ch->SetVerticalChangeBits(0, kContextCurrent);
    ch->SetVerticalChangeBits(c.vertical, kContextIncomingCurrent);
    ch->SetHorizontalStart(-1e-3, kContextWindow1);
    ch->SetHorizontalChangeBits(0, kContextWindow1);
    g_pSignalMgr->SetTimeStart(-8e-4, 0);
    ch->SetHorizontalChangeBits(c.horizontal, kContextIncoming1);
    ch->SetLastIndex(20286, kContextWindow1);
    ch->SetAcquiredDataCount(1);

    EXPECT_EQ(ch->TakeDisplayAttributes(), c.taken);
    EXPECT_DOUBLE_EQ(ch->GetVerticalRange(kContextCurrent), c.range);
    EXPECT_DOUBLE_EQ(ch->GetVerticalCentre(kContextCurrent), c.centre);
    EXPECT_STREQ(ch->GetLabel(kContextCurrent), c.label);
    EXPECT_DOUBLE_EQ(ch->GetHorizontalStart(kContextWindow1), c.start);
    // Marked changed for the analysis and the display as far as something was taken.
    EXPECT_EQ(ch->GetVerticalChangeBits(kContextCurrent), c.vertical & 0x01u);
    EXPECT_EQ(ch->GetHorizontalChangeBits(kContextWindow1), c.horizontal & 0x01u);
    // The record itself stays.
    EXPECT_DOUBLE_EQ(ch->GetVerticalIncrement(kContextCurrent), 2.4e-5);
    EXPECT_EQ(ch->GetLastIndex(kContextWindow1), 20286);
    EXPECT_EQ(ch->GetAcquiredDataCount(), 1);
    // The next record still takes all of it.
    EXPECT_EQ(ch->GetVerticalChangeBits(kContextIncomingCurrent), c.vertical);
    EXPECT_EQ(ch->GetHorizontalChangeBits(kContextIncoming1), c.horizontal);
  }
}

TEST_F(AcceptRecordTest, ForcedAnalysisReportsOnce) {
  g_ForcedAnalysisSet.Add(44);
  EXPECT_EQ(S(44)->AcceptNewRecord(0, 0), 1);
  EXPECT_FALSE(g_ForcedAnalysisSet.Test(44));
  EXPECT_EQ(S(44)->AcceptNewRecord(0, 0), 0);
}

TEST_F(AcceptRecordTest, ZoomWindowFollowsWindowOne) {
  g_ZoomRatio = 0.1;
  g_ZoomOffsetRatio = 0.45;
  cScopeSignal* m = S(40);
  m->SetHorizontalSpan(1e-3, kContextWindow1);
  m->SetHorizontalStart(-5e-4, kContextWindow1);
  m->SetHorizontalChangeBits(0, kContextWindow1);
  m->SetHorizontalChangeBits(0, kContextWindow2);
  m->UpdateZoomSpanIfZoomable(0);
  EXPECT_DOUBLE_EQ(m->GetHorizontalSpan(kContextWindow2), 1e-4);
  EXPECT_NEAR(m->GetHorizontalStart(kContextWindow2), -5e-5, 1e-18);
  EXPECT_EQ(m->GetHorizontalChangeBits(kContextWindow2), 1u);
  EXPECT_EQ(m->GetHorizontalChangeBits(kContextWindow1), 0u);
  // Unchanged: no marks.
  m->SetHorizontalChangeBits(0, kContextWindow2);
  m->UpdateZoomSpan(1);
  EXPECT_EQ(m->GetHorizontalChangeBits(kContextWindow2), 0u);
  // A moved start alone moves the zoom window.
  m->SetHorizontalStart(0.0, kContextWindow1);
  m->UpdateZoomSpan(1);
  EXPECT_NEAR(m->GetHorizontalStart(kContextWindow2), 4.5e-4, 1e-18);
  EXPECT_EQ(m->GetHorizontalChangeBits(kContextWindow1), 1u);
  // Channels are not zoomable by this rule; functions only in operand modes 3 and 5.
  EXPECT_FALSE(S(0)->IsZoomable());
  EXPECT_FALSE(S(44)->IsZoomable());
  EXPECT_TRUE(S(43)->IsZoomable());
}

}  // namespace accept_record_test
