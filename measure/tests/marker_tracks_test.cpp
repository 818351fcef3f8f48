/*
 * Drives a pair of markers over a scripted record and checks what they compute, post and ask the
 * display to do. A test shows a record, attaches the markers, changes a track's time or pending
 * steps, and then either runs the marker hooks or posts the readouts directly. The hooks turn time
 * into index, level and status, so those fields are read after a run. Results come back through
 * the tracks themselves, the recorded readouts and the recorded moves, timers and actions of the
 * fixture's world.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "measure/tests/marker_fixture.h"

namespace marker_tracks_test {

// Twice the index, so index 10 holds code 20 (20 mV), and the last of 1000 points holds 1998, well
// inside int16_t.
int16_t Ramp(int32_t i) { return static_cast<int16_t>(2 * i); }

class MarkerTracks : public MarkerRecordTest {
 protected:
  void SetUp() override {
    MarkerRecordTest::SetUp();
    w.now.day = 14;
    w.now.month = 12;
  }
  // Marker A and B on channel 1 at the two times, posting into the readout cells.
  void AttachBoth(double a, double b, int32_t postMask = kMarkerPostReadouts) {
    // The first argument is a bit mask: 1 attaches A, 2 attaches B, 3 both. Attaching posts
    // readouts of its own, so the recorder is emptied afterwards and tests see just what they
    // trigger.
    AttachMarkerPair(3, kChannel, kChannel, a, b, postMask, nullptr);
    readouts->posted.clear();
    readouts->last.clear();
  }
  // at() throws if the readout was not posted since the last clear, so a missing post fails the
  // test rather than reading as zero.
  const sPostedReadout& Last(int32_t id) { return readouts->last.at(id); }
};

// Sources whose samples the test writes: a versus x record of a chosen length, or two samples.
class cScriptedSources : public cMarkerSources {
 public:
  // Every index is accepted. The scripted samples are copied first and their positions overwritten
  // after, so index 10.25 yields x0 = 10 and x1 = 11 whatever the script holds.
  bool Samples(int32_t, double index, bool, sMarkerSamples* out) override {
    *out = samples;
    out->x0 = std::floor(index);
    out->x1 = out->x0 + 1;
    return true;
  }
  int32_t VersusXLastIndex(int32_t) override { return xLast; }
  sMarkerSamples samples;
  // An index, not a count: 99 means 100 points, and 0 means a single point.
  int32_t xLast = 0;
};


// B - A may be zero, but its reciprocal may not: that readout then carries status 4 and value 0
// rather than an infinity. At 300 and 500 us the difference is 200 us and the reciprocal 5000.
TEST_F(MarkerTracks, TwoMarkersAtOneTimeGiveZeroDifferenceAndNoReciprocal) {
  Show(Ramp);
  AttachBoth(300e-6, 300e-6);
  PostXMarkerReadouts(MarkerTrack(1), 1);
  EXPECT_EQ(Last(kReadoutCursorDX).value, 0.0);
  EXPECT_EQ(Last(kReadoutCursorDX).status, 0);
  EXPECT_EQ(Last(kReadoutCursorInverseDX).status, 4);
  EXPECT_EQ(Last(kReadoutCursorInverseDX).value, 0.0);

  // 200 us apart: B - A and its reciprocal.
  MarkerTrack(1)->time = 500e-6;
  PostXMarkerReadouts(MarkerTrack(1), 1);
  EXPECT_DOUBLE_EQ(Last(kReadoutCursorDX).value, 200e-6);
  EXPECT_NEAR(Last(kReadoutCursorInverseDX).value, 5000.0, 1e-3);
  EXPECT_EQ(Last(kReadoutCursorInverseDX).status, 0);

  // A difference whose reciprocal does not fit in single precision posts no reciprocal.
  MarkerTrack(0)->time = 0.0;
  // The reciprocal would be 1e300, far above the largest float of about 3.4e38, though it still
  // fits a double.
  MarkerTrack(1)->time = 1e-300;
  PostXMarkerReadouts(MarkerTrack(1), 1);
  EXPECT_EQ(Last(kReadoutCursorInverseDX).status, 4);
}

TEST_F(MarkerTracks, StepAcrossZeroStopsAtTheDetent) {
  Show(Ramp, -500e-6);  // the record runs from -500 us to +499 us
  AttachBoth(-1e-6, 100e-6);
  sMarkerTrack* a = MarkerTrack(0);
  const double perPixel = Window().timePerPixel;
  ASSERT_GT(perPixel, 0.0);
  // Enough whole pixels to travel more than 3 us from -1 us, whatever the window's scale. At 1 us
  // a pixel this is 4 steps, which would land on +3 us without the detent.
  a->pendingSteps = static_cast<int32_t>(std::ceil(3e-6 / perPixel)) + 1;
  RunMarkerHooks(kChannel, 0, 0);
  EXPECT_EQ(a->time, 0.0);
  EXPECT_EQ(a->pendingSteps, 0);
  EXPECT_EQ(w.timers, std::vector<int32_t>{kDetentMilliseconds});
  EXPECT_EQ(w.accelerationCleared, 1);
  EXPECT_EQ(w.actions, std::vector<int32_t>{kActionMarkerAMoved});
  EXPECT_EQ(a->xStatus, kMarkerStatusValid);
  // The record starts at -500 us with 1 us a sample, so time zero is index 500.
  EXPECT_FLOAT_EQ(a->index, 500.0f);
  // A step that stays on one side of zero has no detent.
  a->pendingSteps = 1;
  RunMarkerHooks(kChannel, 0, 0);
  EXPECT_GT(a->time, 0.0);
  // Still the one timer from the crossing: leaving zero does not start another.
  EXPECT_EQ(w.timers.size(), 1u);
}

// A time off the record leaves no index to read samples at, so the level status is source off, yet
// the marker object is still moved, to a fixed parking position on the side it left by.
TEST_F(MarkerTracks, MarkerLeftOfTheWindow) {
  Show(Ramp);
  AttachBoth(-1.0, 100e-6);
  RunMarkerHooks(kChannel, 0, 0);
  const sMarkerTrack* a = MarkerTrack(0);
  EXPECT_EQ(a->xStatus, kMarkerStatusOutside);
  EXPECT_EQ(a->index, kMarkerNotOnRecord);
  const sMarkerMove* x = w.Last(false, 0, 0);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->position, kMarkerPixelLeft);
  EXPECT_EQ(a->yStatus, kMarkerStatusSourceOff);
  // Right of it: -40.
  MarkerTrack(0)->time = 1.0;
  RunMarkerHooks(kChannel, 0, 0);
  EXPECT_EQ(w.Last(false, 0, 0)->position, kMarkerPixelRight);
}

TEST_F(MarkerTracks, LevelOnARampAndClippedSamples) {
  Show(Ramp);
  AttachBoth(10.25e-6, 20e-6);
  RunMarkerHooks(kChannel, 0, 0);
  const sMarkerTrack* a = MarkerTrack(0);
  ASSERT_NEAR(a->index, 10.25, 1e-4);
  // Codes 20 and 22 at 10 and 11: code = trunc(c1 - (x1 - i) (c1 - c0) / (x1 - x0)) = 20.
  const double i = a->index;
  // 22 - 0.75 * 2 = 20.5, truncated to 20, so the level is 20 mV. The track's own index is used
  // because it is kept in single precision.
  const int32_t code = static_cast<int32_t>(22 - (11 - i) * (22 - 20) / 1.0);
  EXPECT_FLOAT_EQ(a->level, static_cast<float>(code * 1e-3));
  EXPECT_EQ(a->yStatus, kMarkerStatusValid);
  EXPECT_FLOAT_EQ(static_cast<float>(Last(kReadoutCursorYA).value), a->level);

  struct Case {
    int16_t code;
    int32_t status;
  } cases[] = {{0x7E00, kMarkerStatusClipHigh}, {0x7C00, kMarkerStatusClipLow}};
  // The special code sits at index 10, the left neighbour of 10.25. One such neighbour is enough
  // to give the clip status and a level of 0 in place of an interpolated value.
  for (const Case& c : cases) {
    Show([&](int32_t k) { return k == 10 ? c.code : Ramp(k); });
    MarkerTrack(0)->time = 10.25e-6;
    RunMarkerHooks(kChannel, 0, 0);
    EXPECT_EQ(MarkerTrack(0)->yStatus, c.status) << c.code;
    EXPECT_EQ(MarkerTrack(0)->level, 0.0f);
  }
}

// A record far longer than the grid is wide (20,000 points, as a live record of 1 us at
// 20 GSa/s): the level at a marker comes from the two record points either side of it wherever
// it stands. (The board's own reduction, which once left such a marker without a level, is
// checked on the simulated instrument: LiveMarkersTest.TrackedLevelsAndTheHistogramModeAfterAReset.)
TEST_F(MarkerTracks, LevelOfALongRecordComesFromItsOwnPoints) {
  constexpr int32_t kLongRecord = 20000;
  // A sawtooth from -1000 to 999 that repeats every 2000 points, so points taken from the wrong
  // place in the record give a different level.
  auto wave = [](int32_t k) { return static_cast<int16_t>((k % 2000) - 1000); };
  cScopeSignal* s = g_pSignalMgr->Signal(kChannel);
  ASSERT_NE(vantor::testing::ShowRecord(*s, kLongRecord, wave), nullptr);
  if (cSignalBufferMgr* m = s->GetBufferMgr()) m->ReleaseBuffers();
  SignalAnalysisRecord(kChannel)->windowMask = 1;
  SignalAnalysisRecord(kChannel)->displayWord[0] = 1;
  s->RefreshWindows();
  // The last index, 19998.5, lies between the final two points, 19998 and 19999.
  const double indexes[] = {10.5, 8143.5, 12143.5, kLongRecord - 1.5};
  for (double index : indexes) {
    AttachBoth(index * 1e-6, index * 1e-6);
    RunMarkerHooks(kChannel, 0, 0);
    const sMarkerTrack* a = MarkerTrack(0);
    ASSERT_NEAR(a->index, index, 1e-3) << index;
    EXPECT_EQ(a->yStatus, kMarkerStatusValid) << index;
    const int32_t first = static_cast<int32_t>(index);
    // Truncation goes toward zero, so negative codes move up: at 10.5 the neighbours are -990 and
    // -989, and -989.5 becomes -989.
    const int32_t code = static_cast<int32_t>(wave(first + 1) - (first + 1 - a->index) *
                                                                    (wave(first + 1) - wave(first)));
    EXPECT_FLOAT_EQ(a->level, static_cast<float>(code * 1e-3)) << index;
    EXPECT_EQ(Last(kReadoutCursorYA).status, kMarkerStatusValid) << index;
  }
}

TEST_F(MarkerTracks, VersusStepMovesBothRecordsInProportion) {
  cScopeSignal* s = Show(Ramp);
  for (int32_t c = 0; c < 2; ++c) s->SetKind(4, c);
  auto owned = std::make_unique<cScriptedSources>();
  // Ownership passes to the installer on the next line; the raw pointer is kept to change the
  // script while the sources stay installed.
  cScriptedSources* sources = owned.get();
  InstallMarkerSources(std::move(owned));
  sources->xLast = 99;  // Nx 99 < Ny 999
  AttachBoth(0.0, 50.0);
  sMarkerTrack* a = MarkerTrack(0);
  // The first run turns the attached time into record positions, so the starting values are read
  // after it.
  RunMarkerHooks(kChannel, 0, 0);
  const float x0 = a->samplePosition, y0 = a->index;
  a->pendingSteps = 1;
  RunMarkerHooks(kChannel, 0, 0);
  EXPECT_FLOAT_EQ(a->samplePosition, x0 + 1.0f);
  // One step is one point of the shorter x record, and the y index moves by the ratio of the last
  // indexes, 999 / 99, about 10.09 points.
  EXPECT_NEAR(a->index, y0 + 999.0 / 99.0, 1e-3);
  // Time here is a percentage of the y record: index 10.09 of 999 is about 1.01.
  EXPECT_NEAR(a->time, a->index / 999.0 * 100.0, 1e-6);

  // An x record of one point: the marker keeps its place.
  sources->xLast = 0;
  const float x1 = a->samplePosition, y1 = a->index;
  a->pendingSteps = 5;
  RunMarkerHooks(kChannel, 0, 0);
  EXPECT_EQ(a->samplePosition, x1);
  EXPECT_EQ(a->index, y1);
  EXPECT_EQ(a->pendingSteps, 0);
}

TEST_F(MarkerTracks, LevelReadoutsOfAnUnchangedPairPostAtMostEveryTenthOfASecond) {
  Show(Ramp);
  AttachBoth(100e-6, 200e-6);
  // Far enough in the past that the first post passes the gap check.
  int32_t lastPost = -1000, posts = 0;
  for (int32_t t = 0; t < 100; t += 3) {
    const size_t before = readouts->posted.size();
    PostYMarkerReadouts(MarkerTrack(0), 0);
    if (readouts->posted.size() > before) {
      EXPECT_GT(t - lastPost, kMarkerPostInterval) << t;
      lastPost = t;
      ++posts;
    }
    w.Advance(3);
  }
  // The clock moves 3 hundredths a turn, so with a limit of 10 posts fall 12 apart: 0, 12 and so
  // on to 96, nine in all. The bound leaves room for one fewer.
  EXPECT_GE(posts, 8);
  // A forced post always goes.
  const size_t before = readouts->posted.size();
  PostYMarkerReadouts(MarkerTrack(0), 1);
  EXPECT_GT(readouts->posted.size(), before);
}

TEST_F(MarkerTracks, AttachAndDetachByOwner) {
  Show(Ramp);
  AttachMarkerPair(1, kChannel, kChannel, 1e-4, 0.0, kMarkerPostReadouts, nullptr);
  ASSERT_NE(MarkerTrack(0), nullptr);
  EXPECT_EQ(MarkerTrack(0)->postMask, 1);
  EXPECT_EQ(MarkerTrack(0)->xStatus, 4);
  // Placed 100 away from the marker's time, so the two differ from the start.
  EXPECT_EQ(MarkerTrack(0)->lastPostedTime, 1e-4 + 100.0);
  EXPECT_EQ(readouts->last.at(kReadoutCursorYA).status, 4);
  AttachMarkerPair(1, kChannel, kChannel, 2e-4, 0.0, kMarkerPostRecord, nullptr);
  // A second attach adds its bit to the mask, 1 | 2 = 3, and does not list the marker again.
  EXPECT_EQ(MarkerTrack(0)->postMask, 3);
  EXPECT_EQ(SignalMarkers(kChannel).size(), 1u);  // listed once

  DetachMarkers(1, kChannel, kChannel, kMarkerPostReadouts);
  // Each detach clears just its own bit; the marker leaves the signal's list when the mask reaches
  // zero.
  EXPECT_EQ(MarkerTrack(0)->postMask, kMarkerPostRecord);
  EXPECT_EQ(SignalMarkers(kChannel).size(), 1u);
  DetachMarkers(1, kChannel, kChannel, kMarkerPostRecord);
  EXPECT_TRUE(SignalMarkers(kChannel).empty());

  // Partners link both ways; detaching B unlinks A.
  AttachBoth(1e-4, 2e-4);
  EXPECT_EQ(MarkerTrack(0)->partner, MarkerTrack(1));
  EXPECT_EQ(MarkerTrack(1)->partner, MarkerTrack(0));
  DetachMarkers(2, kChannel, kChannel, kMarkerPostReadouts);
  // Without this unlinking A would go on pairing with a detached marker.
  EXPECT_EQ(MarkerTrack(0)->partner, nullptr);

  // Sources outside 0-55 attach nothing.
  ClearMarkerTracks();
  // Tries both neighbours of the valid range and one value far beyond it.
  for (int32_t bad : {-1, 56, 1000}) AttachMarkerPair(3, bad, bad, 0.0, 0.0, 1, nullptr);
  EXPECT_EQ(MarkerTrack(0), nullptr);
  EXPECT_EQ(MarkerTrack(1), nullptr);
}

TEST_F(MarkerTracks, VerticalHistogramSwapsTheReadouts) {
  cScopeSignal* s = Show(Ramp);
  AttachBoth(100e-6, 300e-6);
  PostXMarkerReadouts(MarkerTrack(0), 1);
  PostYMarkerReadouts(MarkerTrack(0), 1);
  EXPECT_TRUE(readouts->Posted(kReadoutCursorXA));
  EXPECT_TRUE(readouts->Posted(kReadoutCursorYA));
  // From here the axes trade places: the time goes to the YA readout and the level to XA.
  for (int32_t c = 0; c < 2; ++c) s->SetKind(5, c);
  readouts->last.clear();
  // No hook run has worked out a level in this test, so the status and level are written by hand.
  MarkerTrack(0)->yStatus = 0;
  MarkerTrack(0)->level = 0.25f;
  PostXMarkerReadouts(MarkerTrack(0), 1);
  EXPECT_TRUE(readouts->Posted(kReadoutCursorYA));
  EXPECT_FALSE(readouts->Posted(kReadoutCursorXA));
  EXPECT_DOUBLE_EQ(Last(kReadoutCursorYA).value, 100e-6);
  readouts->last.clear();
  PostYMarkerReadouts(MarkerTrack(0), 1);
  EXPECT_TRUE(readouts->Posted(kReadoutCursorXA));
  EXPECT_FALSE(readouts->Posted(kReadoutCursorYA));
  EXPECT_FLOAT_EQ(static_cast<float>(Last(kReadoutCursorXA).value), 0.25f);
}

TEST_F(MarkerTracks, TimesThatAreNotNumbersKeepTheMarkerOffTheRecord) {
  Show(Ramp);
  // Attaching replaces NaN and infinity with 0.
  AttachBoth(std::nan(""), INFINITY);
  EXPECT_EQ(MarkerTrack(0)->time, 0.0);
  EXPECT_EQ(MarkerTrack(1)->time, 0.0);
  // Written straight into the track, past the check made on attaching. NaN compares false with
  // everything, so a range test must not take it for a time on the record, even with steps
  // pending.
  MarkerTrack(0)->time = std::nan("");
  MarkerTrack(0)->pendingSteps = 3;
  RunMarkerHooks(kChannel, 0, 0);
  EXPECT_EQ(MarkerTrack(0)->index, kMarkerNotOnRecord);
  EXPECT_NE(MarkerTrack(0)->xStatus, kMarkerStatusValid);
}

}  // namespace marker_tracks_test
