// The waveform hit test over a scripted screen: which pixels the graphics layer reports, how far
// each signal's trace lies, where the markers stand.
#include "display/waveform_hit_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace waveform_hit_test_test {

// A scripted screen: each answer comes from the fields below, which a test sets before a call and
// may change between calls. The fixture holds a raw pointer to it as `screen`.
struct sScreenScript final : cWaveformHitNeighbours {
  bool HitTestingOn() override { return testingOn; }
  // Answers 1 for a marker pixel, 2 for a trace pixel and 0 for an empty one. Markers are looked
  // up first, so a pixel scripted as both reports the marker and adds no signals to the set.
  int32_t GraphicsHitTest(int32_t x, int32_t y, int32_t flags, sSignalSet* signals) override {
    probes.push_back({x, y});
    lastFlags = flags;
    if (markerPixels.count({x, y})) return 1;
    auto it = tracePixels.find({x, y});
    if (it == tracePixels.end()) return 0;
    for (int32_t id : it->second) signals->Add(id);
    return 2;
  }
  int32_t SignalHitTest(int32_t id, int32_t, int32_t, int32_t, int32_t* subKind) override {
    *subKind = serial.count(id) ? 1 : 0;
    // 0x7FFFFFFF is the answer for a signal without a scripted distance. The sub-kind is written
    // in either case, so a serial signal is marked even when it has no distance.
    auto it = distance.find(id);
    return it == distance.end() ? 0x7FFFFFFF : it->second;
  }
  int32_t AreaRight() override { return right; }
  int32_t AreaBottom() override { return bottom; }
  int32_t GridCount() override { return grids; }
  int32_t GridBottom(int32_t grid) override { return gridBottom[grid]; }
  int32_t FirstSettingWord() override { return firstWord; }
  int32_t GridLayoutSetting() override { return layout; }
  int32_t MarkerMode() override { return mode; }
  int32_t MarkerSourceKind(int32_t which) override { return sourceKind[which]; }
  bool MarkerAt(int32_t window, eHitMarker marker, sHitPoint p) override {
    auto it = markers.find({window, static_cast<int32_t>(marker)});
    if (it == markers.end()) return false;
    // The X markers are vertical lines and compare the column, the others compare the row. A kXA
    // marker at 120 therefore matches the point {120, 80}, and a kYA marker matches it only at 80.
    const bool column = marker == eHitMarker::kXA || marker == eHitMarker::kXB;
    return it->second == (column ? p.x : p.y);
  }
  int32_t MarkerGrid(int32_t, eHitMarker marker) override {
    return markerGrid[static_cast<int32_t>(marker)];
  }
  bool LevelPairAt(int32_t pair, int32_t row) override {
    auto it = pairs.find(pair);
    return it != pairs.end() && it->second == row;
  }

  bool testingOn = true;
  // Each probed pixel in call order, including those that report nothing, so tests can count the
  // probes as well as check where they fell.
  std::vector<std::pair<int32_t, int32_t>> probes;
  int32_t lastFlags = 0;
  std::set<std::pair<int32_t, int32_t>> markerPixels;
  std::map<std::pair<int32_t, int32_t>, std::vector<int32_t>> tracePixels;
  std::map<int32_t, int32_t> distance;
  std::set<int32_t> serial;
  int32_t right = 639, bottom = 511;
  int32_t grids = 1;
  // GridBottom indexes this without a check, so a test may script at most four grids.
  int32_t gridBottom[4] = {511, 511, 511, 511};
  int32_t firstWord = 0, layout = 0, mode = 1;
  int32_t sourceKind[2] = {-1, -1};
  std::map<std::pair<int32_t, int32_t>, int32_t> markers;  // (window, marker) -> column or row
  int32_t markerGrid[5] = {};
  std::map<int32_t, int32_t> pairs;
};

class WaveformHitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = std::make_unique<sScreenScript>();
    // The raw pointer has to be taken before the move, which leaves `s` empty.
    screen = s.get();
    InstallWaveformHitNeighbours(std::move(s));
  }
  void TearDown() override { InstallWaveformHitNeighbours(nullptr); }
  void Trace(int32_t x, int32_t y, std::vector<int32_t> ids) { screen->tracePixels[{x, y}] = ids; }
  void Marker(int32_t window, eHitMarker m, int32_t position) {
    screen->markers[{window, static_cast<int32_t>(m)}] = position;
  }
  sScreenScript* screen = nullptr;
};

// Ring k holds the offsets whose length is at least k - 0.5 and less than k + 0.5. The diagonal
// neighbours, of length 1.41, thus fall in ring 1, which gives it 8 offsets after the single
// centre offset of ring 0.
TEST(ProbeTables, CircleHas51RingsOf8021OffsetsInLengthOrder) {
  const sProbeTable& t = ProbeTable(kProbeCircle);
  EXPECT_EQ(t.count, 8021);
  EXPECT_EQ(t.ringStart[0], 0);
  EXPECT_EQ(t.ringStart[1], 1);
  EXPECT_EQ(t.ringStart[kHitMaxRadius + 1], 8021);
  EXPECT_EQ(t.offsets[0].dx, 0);
  EXPECT_EQ(t.offsets[0].dy, 0);
  // The order inside a ring is pinned as well as its members, because of two hits in one ring the
  // one probed first is found first.
  const std::pair<int, int> ring1[] = {{-1, 1}, {-1, 0}, {0, 1},  {1, 1},
                                       {1, 0},  {1, -1}, {0, -1}, {-1, -1}};
  ASSERT_EQ(t.ringStart[2] - t.ringStart[1], 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(t.offsets[1 + i].dx, ring1[i].first) << i;
    EXPECT_EQ(t.offsets[1 + i].dy, ring1[i].second) << i;
  }
  // Every offset lies in its ring's band of lengths, and none repeats.
  std::set<std::pair<int, int>> seen;
  // ringStart has one entry more than there are rings, so the end of the last ring can be read
  // like the end of the others.
  for (int k = 0; k <= kHitMaxRadius; ++k) {
    for (int i = t.ringStart[k]; i < t.ringStart[k + 1]; ++i) {
      const double len = std::hypot(t.offsets[i].dx, t.offsets[i].dy);
      EXPECT_TRUE(len >= k - 0.5 && len < k + 0.5) << k << " " << i;
      EXPECT_TRUE(seen.insert({t.offsets[i].dx, t.offsets[i].dy}).second);
    }
  }
}

// Square rings go by the larger of |dx| and |dy|. Ring k has 8k offsets, so rings 0 to 50 add up
// to 1 + 8 * 1275 = 10201, which is the full 101 by 101 square.
TEST(ProbeTables, SquareRingsStartAtTheTopLeftCorner) {
  const sProbeTable& t = ProbeTable(kProbeSquare);
  EXPECT_EQ(t.count, 10201);
  for (int k = 0; k <= kHitMaxRadius; ++k) {
    const int first = t.ringStart[k];
    EXPECT_EQ(t.offsets[first].dx, -k);
    EXPECT_EQ(t.offsets[first].dy, -k);
    EXPECT_EQ(t.ringStart[k + 1] - first, k == 0 ? 1 : 8 * k) << k;
  }
  // Ring 1 walks the top row, right column, bottom row, left column.
  const std::pair<int, int> ring1[] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0},
                                       {1, 1},   {0, 1},  {-1, 1}, {-1, 0}};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(t.offsets[1 + i].dx, ring1[i].first);
    EXPECT_EQ(t.offsets[1 + i].dy, ring1[i].second);
  }
}

// Most rows are the first and last ids of a run of consecutive codes, such as 0 to 3 giving traces
// 1 to 4 and serial symbols 170 to 173. A code of 0 means none: 36 has a trace code but no serial
// one, while 53 to 55 and the ids -1 and 56 have neither.
TEST(HitCodes, TracesAndSerialSymbolsAsTabled) {
  struct sCase {
    int32_t signal, trace, serial;
  } cases[] = {
      {0, 1, 170},   {3, 4, 173},   {4, 62, 182},  {30, 88, 208}, {35, 93, 213},
      {36, 158, 0},  {39, 161, 0},  {40, 21, 178}, {43, 24, 181}, {44, 5, 0},
      {47, 8, 0},    {48, 9, 174},  {51, 12, 177}, {52, 29, 0},   {53, 0, 0},
      {54, 0, 0},    {55, 0, 0},    {-1, 0, 0},    {56, 0, 0},
  };
  for (const sCase& c : cases) {
    EXPECT_EQ(TraceHitCode(c.signal), c.trace) << c.signal;
    EXPECT_EQ(SerialSymbolHitCode(c.signal), c.serial) << c.signal;
  }
}

// Nothing is scripted here, so a search never stops early and the probe count equals the table's
// size. The point {200, 200} is more than 50 pixels from each edge of the 640 by 512 area, so no
// probe is skipped, and a radius of 500 gives the same 8021 probes as 50.
TEST_F(WaveformHitTest, RadiusZeroProbesOnlyThePointAndRadiiAbove50Are50) {
  sWaveformHit hit;
  EXPECT_FALSE(HitTestWaveform(100, 100, &hit, 0, 0, 0));
  ASSERT_EQ(screen->probes.size(), 1u);
  EXPECT_EQ(screen->probes[0], std::make_pair(100, 100));
  screen->probes.clear();
  EXPECT_FALSE(HitTestWaveform(200, 200, &hit, 0, 500, 0));
  EXPECT_EQ(screen->probes.size(), 8021u);
  screen->probes.clear();
  EXPECT_FALSE(HitTestWaveform(200, 200, &hit, 0, 500, 0, kProbeSquare));
  EXPECT_EQ(screen->probes.size(), 10201u);
  EXPECT_EQ(hit.code, 0);
  EXPECT_EQ(hit.accepted, 0);
}

// The right and bottom limits are inclusive: with right = 300, column 300 is still probed. From
// {5000, 5000} even the farthest offset of 50 stays outside the area, so no pixel is asked for.
TEST_F(WaveformHitTest, ProbesNearTheTopLeftAreClampedAndBeyondTheAreaSkipped) {
  screen->right = 300;
  screen->bottom = 200;
  sWaveformHit hit;
  HitTestWaveform(0, 0, &hit, 0, 3, 0);
  ASSERT_FALSE(screen->probes.empty());
  for (auto& p : screen->probes) {
    EXPECT_GE(p.first, 0);
    EXPECT_GE(p.second, 0);
  }
  screen->probes.clear();
  HitTestWaveform(300, 200, &hit, 0, 50, 0);
  ASSERT_FALSE(screen->probes.empty());
  for (auto& p : screen->probes) {
    EXPECT_LE(p.first, 300);
    EXPECT_LE(p.second, 200);
  }
  screen->probes.clear();
  EXPECT_FALSE(HitTestWaveform(5000, 5000, &hit, 0, 50, 0));
  EXPECT_TRUE(screen->probes.empty());
}

// Pixel {101, 101} is 1.41 away and lies in ring 1, {103, 100} in ring 3. Signal 2 has distance 0
// but loses, since the nearer pixel settles the search before its own pixel is reached. Distances
// only decide between signals that share the winning pixel.
TEST_F(WaveformHitTest, TheNearestPixelWinsAndThenTheNearestTrace) {
  Trace(103, 100, {2});
  Trace(101, 101, {0, 1});  // ring 1 comes before ring 3
  screen->distance = {{0, 4}, {1, 4}, {2, 0}};
  sWaveformHit hit;
  EXPECT_TRUE(HitTestWaveform(100, 100, &hit, 1, 16, kHitDropFlags));
  EXPECT_EQ(hit.code, 1);  // channels 1 and 2 at one distance: the lower id
  EXPECT_EQ(hit.accepted, 1);
  screen->distance[1] = 3;
  EXPECT_TRUE(HitTestWaveform(100, 100, &hit, 1, 16, kHitDropFlags));
  EXPECT_EQ(hit.code, 2);
  // Sub-kind 1 turns the same winner from its trace code into its serial symbol code, 170 + 1 for
  // signal 1.
  screen->serial = {1};
  EXPECT_TRUE(HitTestWaveform(100, 100, &hit, 1, 16, kHitDropFlags));
  EXPECT_EQ(hit.code, 171);
}

TEST_F(WaveformHitTest, TracesWithoutACodeOrWithoutAnAnswerAreNoHit) {
  struct sCase {
    std::vector<int32_t> ids;
    std::map<int32_t, int32_t> distance;
  } cases[] = {
      {{53}, {{53, 1}}},  // the database has no code
      {{0}, {}},          // the display finds no trace
  };
  for (const sCase& c : cases) {
    Trace(100, 100, c.ids);
    screen->distance = c.distance;
    // The hit starts with 7 in both fields, so the zeros expected below show that a miss
    // overwrites what the caller passed in.
    sWaveformHit hit{7, 7};
    EXPECT_FALSE(HitTestWaveform(100, 100, &hit, 0, 0, 0));
    EXPECT_EQ(hit.code, 0);
    EXPECT_EQ(hit.accepted, 0);
  }
}

// Signal 52 is taken with flag 0x10, and also with flag 0x04 when several grids are shown and the
// first setting word is 0. The rows with one grid or a setting word of 1 show that 0x04 alone is
// not enough.
TEST_F(WaveformHitTest, TheHistogramIsTakenOnlyWithFlag0x10) {
  struct sCase {
    int32_t flags, grids, firstWord;
    bool taken;
  } cases[] = {
      {0x00, 1, 0, false}, {0x0B, 1, 0, false}, {0x10, 1, 0, true},  {0x04, 2, 0, true},
      {0x04, 4, 0, true},  {0x04, 1, 0, false}, {0x04, 2, 1, false}, {0x08, 2, 0, false},
  };
  Trace(100, 100, {52});
  screen->distance = {{52, 1}};
  for (const sCase& c : cases) {
    screen->grids = c.grids;
    screen->firstWord = c.firstWord;
    sWaveformHit hit;
    EXPECT_EQ(HitTestWaveform(100, 100, &hit, 0, 0, c.flags), c.taken) << c.flags << c.grids;
    EXPECT_EQ(hit.code, c.taken ? kHitHistogram : 0);
    EXPECT_EQ(hit.accepted, c.taken ? 1 : 0);
  }
}

// The empty probe list is the check that matters, as it tells a switched-off test from an ordinary
// miss, which returns false too.
TEST_F(WaveformHitTest, HitTestingSwitchedOffProbesNothing) {
  screen->testingOn = false;
  Trace(100, 100, {0});
  sWaveformHit hit;
  EXPECT_FALSE(HitTestWaveform(100, 100, &hit, 0, 5, 0));
  EXPECT_TRUE(screen->probes.empty());
}

// The code, the accepted mark and the return value are separate answers. Window 0 changes its
// codes with mode 4 or 5, while window 1 keeps 30 to 33. In mode 3 the X and Y markers fill in a
// code but return false, the trigger level still counts, and kXB in mode 5 returns true without
// being accepted.
TEST_F(WaveformHitTest, MarkersInOrderWithTheModesCodes) {
  struct sCase {
    int32_t mode;
    int32_t window;
    eHitMarker marker;
    int32_t code, accepted;
    bool result;
  } cases[] = {
      {1, 0, eHitMarker::kXA, 30, 1, true},  {4, 0, eHitMarker::kXA, 45, 1, true},
      {5, 0, eHitMarker::kXA, 49, 1, true},  {1, 0, eHitMarker::kXB, 31, 1, true},
      {4, 0, eHitMarker::kXB, 46, 1, true},  {5, 0, eHitMarker::kXB, 50, 0, true},
      {1, 0, eHitMarker::kYA, 32, 1, true},  {4, 0, eHitMarker::kYA, 47, 1, true},
      {5, 0, eHitMarker::kYA, 51, 1, true},  {1, 0, eHitMarker::kYB, 33, 1, true},
      {4, 0, eHitMarker::kYB, 48, 1, true},  {5, 0, eHitMarker::kYB, 52, 1, true},
      {1, 0, eHitMarker::kTriggerLevel, 34, 1, true},
      {4, 1, eHitMarker::kXA, 30, 1, true},  {5, 1, eHitMarker::kXB, 31, 1, true},
      {4, 1, eHitMarker::kYA, 32, 1, true},  {1, 1, eHitMarker::kYB, 33, 1, true},
      {3, 0, eHitMarker::kXA, 30, 0, false}, {3, 1, eHitMarker::kYB, 33, 0, false},
      {3, 0, eHitMarker::kTriggerLevel, 34, 1, true},
  };
  for (const sCase& c : cases) {
    // A marker left from the case before would match the same point and could decide in place of
    // this one.
    screen->markers.clear();
    screen->mode = c.mode;
    const bool column = c.marker == eHitMarker::kXA || c.marker == eHitMarker::kXB;
    Marker(c.window, c.marker, column ? 120 : 80);
    sWaveformHit hit;
    EXPECT_EQ(IdentifyMarker(&hit, {120, 80}), c.result) << c.mode << " " << c.code;
    EXPECT_EQ(hit.code, c.code) << c.mode;
    EXPECT_EQ(hit.accepted, c.accepted) << c.mode << " " << c.code;
  }
}

// All three candidates match {120, 80}. Window 0 is asked before window 1, so its Y marker wins
// although an X marker of window 1 fits too. The level pairs come after the markers, and with
// nothing left both fields are 0.
TEST_F(WaveformHitTest, TheFirstMarkerInOrderDecides) {
  Marker(1, eHitMarker::kXA, 120);
  Marker(0, eHitMarker::kYB, 80);
  screen->pairs[3] = 80;
  sWaveformHit hit;
  EXPECT_TRUE(IdentifyMarker(&hit, {120, 80}));
  EXPECT_EQ(hit.code, kHitYMarkerB);
  screen->markers.clear();
  EXPECT_TRUE(IdentifyMarker(&hit, {120, 80}));
  EXPECT_EQ(hit.code, kHitLevelPair0 + 3);
  screen->pairs.clear();
  EXPECT_FALSE(IdentifyMarker(&hit, {120, 80}));
  EXPECT_EQ(hit.code, 0);
  EXPECT_EQ(hit.accepted, 0);
}

// The marker stands at column 102 and the search starts at 100, so it is recognised only if the
// probed pixel, not the starting point, is handed on. The second half repeats the search in the
// tracking mode, which answers with the tracked code.
TEST_F(WaveformHitTest, AMarkerPixelAsksTheMarkersAtTheProbedPoint) {
  screen->markerPixels = {{102, 100}};
  Marker(0, eHitMarker::kXA, 102);
  sWaveformHit hit;
  EXPECT_TRUE(HitTestWaveform(100, 100, &hit, 0, 5, kHitFlagMarkers));
  EXPECT_EQ(hit.code, kHitXMarkerA);
  screen->mode = kHitModeTrackWaveforms;
  EXPECT_TRUE(HitTestWaveform(100, 100, &hit, 0, 5, kHitFlagMarkers));
  EXPECT_EQ(hit.code, kHitTrackedA);
}

// A refused marker still returns true with its code, and only `accepted` tells the difference.
// Kind 4 refuses the X markers in both windows, kind 5 only in window 0. The Y markers of window 0
// are accepted with kind 5 and refused with kind 1.
TEST_F(WaveformHitTest, TrackedMarkersAreRefusedOnVersusSources) {
  struct sCase {
    int32_t window;
    eHitMarker marker;
    int32_t kind;
    int32_t code, accepted;
  } cases[] = {
      {0, eHitMarker::kXA, -1, 43, 1}, {0, eHitMarker::kXA, 4, 43, 0}, {0, eHitMarker::kXA, 5, 43, 0},
      {0, eHitMarker::kXB, 1, 44, 1},  {0, eHitMarker::kXB, 4, 44, 0}, {1, eHitMarker::kXA, 4, 43, 0},
      {1, eHitMarker::kXA, 5, 43, 1},  {1, eHitMarker::kXB, 4, 44, 0}, {0, eHitMarker::kYA, 5, 32, 1},
      {0, eHitMarker::kYA, 1, 32, 0},  {0, eHitMarker::kYB, 5, 33, 1}, {0, eHitMarker::kTriggerLevel, 4, 34, 1},
      {1, eHitMarker::kYA, 5, 32, 0},  {1, eHitMarker::kTriggerLevel, 5, 34, 0},
  };
  screen->mode = kHitModeTrackWaveforms;
  for (const sCase& c : cases) {
    screen->markers.clear();
    // Both sources get the same kind, so a case does not depend on which of them a marker reads.
    screen->sourceKind[0] = screen->sourceKind[1] = c.kind;
    const bool column = c.marker == eHitMarker::kXA || c.marker == eHitMarker::kXB;
    Marker(c.window, c.marker, column ? 120 : 80);
    sWaveformHit hit;
    EXPECT_TRUE(IdentifyTrackedMarker({120, 80}, &hit));
    EXPECT_EQ(hit.code, c.code);
    EXPECT_EQ(hit.accepted, c.accepted) << c.code << " kind " << c.kind;
  }
  screen->markers.clear();
  sWaveformHit hit;
  EXPECT_FALSE(IdentifyTrackedMarker({120, 80}, &hit));
}

// Grid 0 ends at row 200 and grid 1 at row 400, and the marker belongs to grid 1. Row 150 is in
// the wrong grid, 300 in the right one, and 450 lies below both. Layout 1 drops the grid
// condition, so row 150 then counts.
TEST_F(WaveformHitTest, ATrackedMarkerCountsOnlyInThePointsGrid) {
  screen->mode = kHitModeTrackWaveforms;
  screen->grids = 2;
  screen->gridBottom[0] = 200;
  screen->gridBottom[1] = 400;
  screen->markerGrid[static_cast<int32_t>(eHitMarker::kXA)] = 1;
  Marker(0, eHitMarker::kXA, 120);
  EXPECT_FALSE(MarkerInPointGrid(eHitMarker::kXA, {120, 150}));
  EXPECT_TRUE(MarkerInPointGrid(eHitMarker::kXA, {120, 300}));
  EXPECT_FALSE(MarkerInPointGrid(eHitMarker::kXA, {120, 450}));
  sWaveformHit hit;
  EXPECT_FALSE(IdentifyTrackedMarker({120, 150}, &hit));
  EXPECT_TRUE(IdentifyTrackedMarker({120, 300}, &hit));
  EXPECT_EQ(hit.code, kHitTrackedA);
  screen->layout = 1;
  EXPECT_TRUE(MarkerInPointGrid(eHitMarker::kXA, {120, 150}));
}

// The note is written anew on each call, even when nothing is hit: row 250 is below the grid's
// bottom of 200 and sets it, row 150 clears it, and layout 0 clears it again for row 250.
TEST_F(WaveformHitTest, ThePointBelowTheFirstGridIsNotedWithLayout1) {
  screen->layout = 1;
  screen->gridBottom[0] = 200;
  sWaveformHit hit;
  HitTestWaveform(100, 250, &hit, 0, 0, 0);
  EXPECT_TRUE(g_HitBelowFirstGrid);
  HitTestWaveform(100, 150, &hit, 0, 0, 0);
  EXPECT_FALSE(g_HitBelowFirstGrid);
  screen->layout = 0;
  HitTestWaveform(100, 250, &hit, 0, 0, 0);
  EXPECT_FALSE(g_HitBelowFirstGrid);
}

}  // namespace waveform_hit_test_test
