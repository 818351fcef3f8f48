// The analog signal displays drawing a channel into the board's planes (the board's stand-in
// without hardware): the trace at its look-up rows, the window between two samples, a record
// without acquired samples, and erasing.
#include "display/signal_display.h"

#include <gtest/gtest.h>

#include "display/tests/signal_draw_fixture.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/options.h"
#include "display/disp_lookup_table.h"
#include "display/display_iterators.h"
#include "display/display_manager.h"
#include "display/frame_buffer.h"
#include "display/scope_graphics.h"
#include "display/screen_coords.h"
#include "display/serial_overlay.h"
#include "drivers/display_requests.h"
#include "platform/device/mmio.h"
#include "signals/buffer_mgr.h"
#include "signals/display_lookup.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"
#include "sim/display_board.h"
#include "testing/shown_record.h"

namespace signal_display_test {

using display_test::kPoints;
using display_test::kWaveformBits;

class SignalDisplayDrawTest : public display_test::SignalDrawFixture {};

TEST_F(SignalDisplayDrawTest, DotsLandOnTheLookUpRows) {
  ASSERT_NE(dynamic_cast<cAnalogSignalDisplay*>(s->GetDisplay()), nullptr);
  s->Redisplay();
  EXPECT_TRUE(DrawnSignals().Test(0));
  const sDisplayLookupTable* t = s->GetDisplay()->GetLookUp();
  ASSERT_NE(t, nullptr);
  const sXWindowBlock& b = s->GetWindowSig(0)->X().attribute;
  for (int32_t i : {2, 100, 500, 998}) {
    const int32_t x = static_cast<int32_t>(i * b.pixelsPerSample + b.xFirst);
    const int32_t row = CodeToY(*t, record[i]);
    bool hit = false;
    for (int32_t d = -1; d <= 1; ++d)
      hit = hit || (g_pDisplayFrameBuffer->Word(x, row + d) & kWaveformBits) != 0;
    EXPECT_TRUE(hit) << i;
  }
  EXPECT_EQ(CodeToY(*t, 0), 200);
}

TEST_F(SignalDisplayDrawTest, WindowBetweenTwoSamplesDrawsOnlyWithVectors) {
  s->SetHorizontalStart(100.2e-6, 0);
  s->SetHorizontalSpan(0.5e-6, 0);
  s->Redisplay();
  EXPECT_EQ(s->GetWindowSig(0)->X().status, kWindowNothingInside);
  EXPECT_EQ(TracePixels(0, 500), 0);
  // Connect dots: one line across the window, from the left edge's row to the right edge's.
  SetDisplayFlags(0, 0, DisplayFlags(0, 0) | kVectorsFlag);
  s->SetVerticalChangeBitsOr(kDisplayChanged, 0);
  s->Redisplay();
  const sDisplayLookupTable* t = s->GetDisplay()->GetLookUp();
  const int32_t row = CodeToY(*t, record[100]);
  EXPECT_NE(g_pDisplayFrameBuffer->Word(0, row) & kWaveformBits, 0);
  EXPECT_NE(g_pDisplayFrameBuffer->Word(500, row) & kWaveformBits, 0);
  EXPECT_GE(TracePixels(0, 500), 500);
  EXPECT_LE(TracePixels(0, 500), 503);
}

TEST_F(SignalDisplayDrawTest, ARecordWithoutAcquiredSamplesDrawsNothing) {
  for (int32_t i = 0; i < kPoints; ++i) record[i] = kCodeNotAcquired;
  s->Redisplay();
  EXPECT_EQ(TracePixels(0, 500), 0);
}

// The serial-decode overlay runs after the trace when either decode flag of the window is set,
// and not when the trace itself is not drawn.
TEST_F(SignalDisplayDrawTest, DecodeFlagsRunTheSerialOverlayAfterTheTrace) {
  struct Overlay : cSerialOverlayNeighbours {
    std::vector<int32_t>* calls = nullptr;
    void DrawSerialDecode(int32_t id) override { calls->push_back(id); }
  };
  std::vector<int32_t> calls;
  auto overlay = std::make_unique<Overlay>();
  overlay->calls = &calls;
  InstallSerialOverlayNeighbours(std::move(overlay));
  const uint32_t flags = DisplayFlags(0, 0);
  for (uint32_t decode : {0u, kSymbolDisplayFlag, kProtocolDecodeFlag, kSerialOverlayFlags}) {
    calls.clear();
    SetDisplayFlags(0, 0, flags | decode);
    s->SetVerticalChangeBitsOr(kDisplayChanged, 0);
    s->Redisplay();
    EXPECT_TRUE(DrawnSignals().Test(0));
    EXPECT_EQ(calls, decode ? std::vector<int32_t>{0} : std::vector<int32_t>{}) << decode;
  }
  calls.clear();
  s->SetAcquiredDataCount(0);
  s->Redisplay();
  EXPECT_TRUE(calls.empty());
  InstallSerialOverlayNeighbours(nullptr);
}

TEST_F(SignalDisplayDrawTest, HitTestTellsHowCloseThePointerIsToTheTrace) {
  s->Redisplay();
  auto* d = dynamic_cast<cAnalogSignalDisplay*>(s->GetDisplay());
  ASSERT_NE(d, nullptr);
  const sDisplayLookupTable* t = d->GetLookUp();
  const sXWindowBlock& b = s->GetWindowSig(0)->X().attribute;
  const int32_t x = static_cast<int32_t>(500 * b.pixelsPerSample + b.xFirst);
  const int32_t row = CodeToY(*t, record[500]);
  int32_t marker = -1;
  const int32_t onTrace = d->HitTest(x, row, 1, &marker);
  EXPECT_EQ(marker, 0);
  EXPECT_LE(onTrace, 10);
  EXPECT_NE(d->HitTest(x, row + 4, 1, &marker), cWaveformSignalDisplay::kNoHit);
  EXPECT_EQ(d->HitTest(x, row + 60, 1, &marker), cWaveformSignalDisplay::kNoHit);
  // A record that starts inside the window: nothing more than 2 columns left of its first sample.
  s->SetHorizontalStart(-100e-6, 0);
  s->GetWindowSig(0)->Update();
  const int32_t first = static_cast<int32_t>(s->GetWindowSig(0)->X().attribute.xFirst);
  EXPECT_EQ(d->HitTest(first - 3, CodeToY(*t, record[0]), 1, &marker),
            cWaveformSignalDisplay::kNoHit);
  // The reference marker within 10 rows of the pointer.
  SetDisplayFlags(0, 0, DisplayFlags(0, 0) | 0x10);
  s->SetReferenceLevel(0.0, 0);
  d->HitTest(x, 205, 1, &marker);
  EXPECT_EQ(marker, 1);
  // Without data nothing is hit.
  s->SetAcquiredDataCount(0);
  EXPECT_EQ(d->HitTest(x, row, 1, &marker), cWaveformSignalDisplay::kNoHit);
}

TEST_F(SignalDisplayDrawTest, PeakIteratorsWalkTheMinMaxPairs) {
  s->Redisplay();  // window state and table
  const sDisplayLookupTable* t = s->GetDisplay()->GetLookUp();
  cPeakDisplayColumnIterator columns(s);
  columns.Seek();
  int32_t n = 0, previous = -1;
  while (const sPeakColumn* c = columns.Next()) {
    EXPECT_GT(c->x, previous);
    EXPECT_GE(c->high, c->low);  // rows: the low code's row is the larger
    previous = c->x;
    ++n;
  }
  EXPECT_GT(n, 400);
  EXPECT_EQ(columns.Next(), nullptr);
  cPeakDisplayIterator points(s);
  points.Seek();
  const sPeakPoint* p = points.Next();
  ASSERT_NE(p, nullptr);
  EXPECT_GE(p->first, p->second);
  EXPECT_NEAR(p->first, CodeToY(*t, record[0]), 1);
  EXPECT_FALSE(points.HasDataLeft());
}

// Memories draw into the histogram plane only while the display state word lets that plane
// draw; channels draw either way.
TEST_F(SignalDisplayDrawTest, ColourSlotGuardKeepsMemoriesFromDrawing) {
  cScopeSignal* m = Channel(kFirstMemory);
  ASSERT_NE(m->GetDisplay(), nullptr);
  const uint32_t word = DisplayStateWord();
  ASSERT_NE(word & kHistogramPlaneDrawn, 0u);  // set at start
  SetDisplayStateWord(word & ~kHistogramPlaneDrawn);
  m->Redisplay();
  s->Redisplay();
  EXPECT_FALSE(DrawnSignals().Test(kFirstMemory));
  EXPECT_TRUE(DrawnSignals().Test(0));
  SetDisplayStateWord(word);
  m->SetVerticalChangeBitsOr(kDisplayChanged, 0);
  m->Redisplay();
  EXPECT_TRUE(DrawnSignals().Test(kFirstMemory));
}

// The edge rows of an explicitly sampled record take each sample's own time offset (1/65536 of
// the interval): a window between samples 100 and 101, the two samples far apart in rows.
TEST_F(SignalDisplayDrawTest, ExplicitEdgesUseEachSamplesOffset) {
  cSignalBufferMgr* mgr = s->GetBufferMgr();
  ASSERT_TRUE(mgr->AllocTypedBuffer(5, kPoints * 2));
  auto* offsets = reinterpret_cast<uint16_t*>(mgr->GetTypedBuffer(5));
  std::fill(offsets, offsets + kPoints, uint16_t{0});
  record[100] = -2000;
  record[101] = 2000;
  for (int32_t w = 0; w < 2; ++w) s->SetKind(1, w);
  s->SetHorizontalStart(100.2e-6, 0);
  s->SetHorizontalSpan(0.5e-6, 0);
  s->RecreateDisplay();
  for (int32_t w = 0; w < 2; ++w) s->GetWindowSig(w)->SelectStrategies();
  s->Redisplay();
  const sXWindow& x = s->GetWindowSig(0)->X();
  ASSERT_EQ(x.status, kWindowNothingInside);
  const sDisplayLookupTable* t = s->GetDisplay()->GetLookUp();
  ASSERT_NE(t, nullptr);
  const double y0 = CodeToY(*t, record[100]), y1 = CodeToY(*t, record[101]);
  ASSERT_GT(y0 - y1, 100.0);
  struct Case {
    uint16_t offset100, offset101;
  } cases[] = {{0, 0}, {0x1000, 0}, {0x8000, 0x4000}, {0xF000, 0xF000}};
  for (const Case& c : cases) {
    offsets[100] = c.offset100;
    offsets[101] = c.offset101;
    const double t0 = (100 + c.offset100 / 65536.0) * 1e-6,
                 t1 = (101 + c.offset101 / 65536.0) * 1e-6;
    cExplAnalogDisplayIterator it(s);
    EXPECT_EQ(it.LeftEdgeY(), static_cast<int32_t>(
                                  std::trunc(InterpolateAt(t0, y0, t1, y1, x.attribute.leftGuard))))
        << c.offset100;
    EXPECT_EQ(
        it.RightEdgeY(),
        static_cast<int32_t>(std::trunc(InterpolateAt(t0, y0, t1, y1, x.attribute.rightGuard))))
        << c.offset100;
  }
  // Half a sample later, sample 100 lies right of the left edge: the edge takes the middle row.
  offsets[100] = 0x8000;
  offsets[101] = 0;
  EXPECT_EQ(cExplAnalogDisplayIterator(s).LeftEdgeY(), static_cast<int32_t>((y0 + y1) / 2));
}

// An explicit record whose window starts inside it: each row takes the time code of its own
// sample, so the samples before the window (without a code here) leave the drawing alone.
TEST_F(SignalDisplayDrawTest, AnExplicitRecordWindowedFromItsMiddleDrawsEachSampleAtItsOwnCode) {
  constexpr int32_t kFirstCoded = 200;
  cSignalBufferMgr* mgr = s->GetBufferMgr();
  ASSERT_TRUE(mgr->AllocTypedBuffer(5, kPoints * 2));
  auto* offsets = reinterpret_cast<uint16_t*>(mgr->GetTypedBuffer(5));
  std::fill(offsets, offsets + kFirstCoded, uint16_t{0});
  std::fill(offsets + kFirstCoded, offsets + kPoints, uint16_t{1});
  for (int32_t w = 0; w < 2; ++w) s->SetKind(1, w);
  s->SetHorizontalStart(kFirstCoded * 1e-6, 0);
  s->SetHorizontalSpan(400e-6, 0);
  s->RecreateDisplay();
  for (int32_t w = 0; w < 2; ++w) s->GetWindowSig(w)->SelectStrategies();
  s->Redisplay();
  const sXWindowBlock& b = s->GetWindowSig(0)->X().attribute;
  ASSERT_GE(b.first, kFirstCoded);
  cExplAnalogDisplayIterator it(s);
  it.Seek(false);
  const sDisplayPoint* first = it.Next();
  ASSERT_NE(first, nullptr);
  EXPECT_GE(first->x, 0);
  const sDisplayLookupTable* t = s->GetDisplay()->GetLookUp();
  ASSERT_NE(t, nullptr);
  const int32_t i = b.first + 100;
  const int32_t x = static_cast<int32_t>((i - b.first) * b.pixelsPerSample + b.xFirst);
  const int32_t row = CodeToY(*t, record[i]);
  bool hit = false;
  for (int32_t dx = -1; dx <= 1; ++dx)
    for (int32_t dy = -1; dy <= 1; ++dy)
      hit = hit || (g_pDisplayFrameBuffer->Word(x + dx, row + dy) & kWaveformBits) != 0;
  EXPECT_TRUE(hit);
}

TEST_F(SignalDisplayDrawTest, VersusRecordsOfDifferentLengths) {
  // Function 1 as an XY record: 100 y codes against 400 x-source codes.
  cScopeSignal* f = g_pSignalMgr->Signal(44);
  cSignalBufferMgr* mgr = f->GetBufferMgr();
  ASSERT_TRUE(mgr->AllocTypedBuffer(2, 200));
  mgr->AliasTypedBuffer(2, kMainRecord);
  ASSERT_TRUE(mgr->AllocTypedBuffer(5, 800));
  auto* y = reinterpret_cast<int16_t*>(mgr->GetTypedBuffer(kMainRecord));
  auto* x = reinterpret_cast<int16_t*>(mgr->GetTypedBuffer(5));
  for (int32_t i = 0; i < 100; ++i) y[i] = static_cast<int16_t>(20 * i - 1000);
  for (int32_t i = 0; i < 400; ++i) x[i] = static_cast<int16_t>(5 * i - 1000);
  for (int32_t w = 0; w < 2; ++w) {
    f->SetKind(4, w);
    f->SetLastIndex(99, w);
    f->SetSampleInterval(1e-3, w);  // volts a code of the x-source
    f->SetSampleOrigin(0.0, w);
    f->SetHorizontalSpan(8.0, w);
    f->SetHorizontalStart(0.0, w);
    f->SetVerticalIncrement(1e-3, w);
    f->SetVerticalOffset(0.0, w);
    f->SetVerticalRange(8.0, w);
    f->SetVerticalCentre(0.0, w);
  }
  f->SetLastIndex(399, kContextVersus);
  f->SetAcquiredDataCount(1);
  f->SetCurrentContext(0);
  f->RecreateDisplay();
  for (int32_t w = 0; w < 2; ++w) f->GetWindowSig(w)->SelectStrategies();
  f->GetWindowSig(0)->Update();
  auto* d = dynamic_cast<cAnalogSignalDisplay*>(f->GetDisplay());
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->GetVersusLookUp(), nullptr);
  cVersusDisplayIterator it(f);
  it.Seek(false);
  EXPECT_EQ(it.Count(), 100);  // the shorter record steps by one
  std::vector<sDisplayPoint> points;
  while (const sDisplayPoint* p = it.Next()) points.push_back(*p);
  ASSERT_EQ(points.size(), 100u);
  // Point k pairs y code k with x code 4 k: both axes run along the same line.
  EXPECT_EQ(points[10].y, d->ValueToY(y[10], 0));
  EXPECT_EQ(points[10].x, d->ValueToXVersus(x[40]));
  EXPECT_LT(points[0].x, points[99].x);
  EXPECT_GT(points[0].y, points[99].y);
}

TEST_F(SignalDisplayDrawTest, RedisplayNeededOnlyWithEraseOnChange) {
  auto* d = dynamic_cast<cWaveformSignalDisplay*>(s->GetDisplay());
  ASSERT_NE(d, nullptr);
  cWindowSig* ws = s->GetWindowSig(0);
  ws->Update();
  s->SetVerticalChangeBits(0, 0);
  s->SetHorizontalChangeBits(0, 0);
  EXPECT_FALSE(d->NeedsRedisplay(*ws));
  d->SetEraseOnChange(1);
  EXPECT_FALSE(d->NeedsRedisplay(*ws));  // inside the window, nothing changed
  s->SetHorizontalStart(1.0, 0);         // the record now ends left of the window
  ws->Update();
  EXPECT_TRUE(d->NeedsRedisplay(*ws));
  s->SetHorizontalStart(0.0, 0);
  ws->Update();
  s->SetVerticalChangeBitsOr(0x80, 0);
  EXPECT_TRUE(d->NeedsRedisplay(*ws));
}

TEST_F(SignalDisplayDrawTest, ErasingMovesThePlanesOtherSignalsToRedraw) {
  s->Redisplay();
  DrawnSignals().Add(44);  // a function of channel 1, on the same plane
  DrawnSignals().Add(1);
  s->GetDisplay()->Erase(1);
  EXPECT_FALSE(DrawnSignals().Test(0));
  EXPECT_FALSE(DrawnSignals().Test(44));
  EXPECT_TRUE(RedrawSignals().Test(44));
  EXPECT_TRUE(DrawnSignals().Test(1));  // another plane
  EXPECT_EQ(TracePixels(0, 500), 0);    // the plane is cleared
}

}  // namespace signal_display_test
