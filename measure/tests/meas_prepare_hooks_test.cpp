// Prepare hooks saving and restoring a slot's edge settings, and the setup and release of the
// instance buffers.
#include "measure/meas_prepare_hooks.h"

#include <gtest/gtest.h>

#include <vector>

#include "measure/decode_8b10b.h"
#include "measure/edge_lists.h"
#include "measure/eye_measurements.h"
#include "measure/meas_definitions.h"
#include "measure/meas_instances.h"
#include "measure/recovered_clock.h"
#include "measure/serial_bit_extract.h"
#include "measure/serial_results.h"

namespace meas_prepare_hooks_test {

// The hooks carry settings from one slot to the next through three global structures. These are
// put back to their defaults before and after each test, since a value left behind would be loaded
// by the next one.
class PrepareHooks : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    g_PrepareDefaults = sPrepareDefaults{};
    g_ClockRecoveryWords = sClockRecoveryWords{};
    g_SerialDecodeWords = sSerialDecodeWords{};
  }
  // A stand-alone slot for a hook to work on. Cells 0, 2 and 4 hold the sources 1, 2 and 3,
  // distinct numbers that show which of them a hook has replaced.
  struct sSlot {
    int32_t cells[8] = {1, 0, 2, 0, 3, 0, 0, 0};
    sMeasEdgeSettings edges1, edges2;
    // With load 0 the hook saves the slot's settings into the globals, and with load 1 it fills
    // the slot from them. Everything is passed by address, so the result is read from the cells
    // and the two edge settings afterwards.
    int32_t Run(tPrepareHook hook, int32_t load, int32_t type = 0) {
      return hook(load, &cells[0], &cells[1], &cells[2], &cells[3], &cells[4], &cells[5], &cells[6],
                  &cells[7], type, &edges1, &edges2);
    }
  };
};

// Saving reads the first edge settings only, as those of the second are left at their defaults
// here, yet loading fills both. The slot's auxWord1 and auxMode are not carried over: 7 and 2 stay
// although the saved slot had other values.
TEST_F(PrepareHooks, SavedEdgeSettingsReachTheNextSlotButItsOwnWords) {
  sSlot a;
  a.edges1 = {5, 3, 1, 4, 2.5e-6, 1, 11, 1, 3.0, 4.0};
  a.Run(PrepareEdgeSpecs, 0);
  sSlot b;
  b.edges1.auxWord1 = b.edges2.auxWord1 = 7;
  b.edges1.auxMode = b.edges2.auxMode = 2;
  b.Run(PrepareEdgeSpecs, 1);
  for (const sMeasEdgeSettings* s : {&b.edges1, &b.edges2}) {
    EXPECT_EQ(s->edgeNumber, 5);
    EXPECT_EQ(s->slope, 3);
    EXPECT_EQ(s->slopeMode, 1);
    EXPECT_EQ(s->level, 4);
    EXPECT_EQ(s->timeKey, 2.5e-6);
    EXPECT_EQ(s->fromReference, 1);
    EXPECT_EQ(s->auxValue1, 3.0);
    EXPECT_EQ(s->auxValue2, 4.0);
    EXPECT_EQ(s->auxWord1, 7);
    EXPECT_EQ(s->auxMode, 2);
  }
}

// On loading, method word 2 gives auxMode 2, while method word 1 gives 0 with the flag set and 1
// with it clear. Only mode 1 takes over the clock frequency, here 5e6. The explicit source
// replaces source 2 only when the method word is 2 and the method is 6, which is why the third
// case keeps source 2.
TEST_F(PrepareHooks, TieByClockRecoverySettings) {
  struct sCase {
    int32_t methodWord, flagWord, method;
    int32_t auxMode;
    double auxValue1;
    int32_t source2;
  } cases[] = {
      {2, 0, 0, 2, 0.0, 2},
      {2, 0, 6, 2, 0.0, 9},  // explicit clock: its source
      {1, 1, 6, 0, 0.0, 2},
      {1, 0, 0, 1, 5e6, 2},
  };
  for (const sCase& c : cases) {
    g_ClockRecoveryWords.methodWord = c.methodWord;
    g_ClockRecoveryWords.flagWord = c.flagWord;
    g_ClockRecoveryWords.method = c.method;
    g_ClockRecoveryWords.clockFrequency = 5e6;
    g_ClockRecoveryWords.explicitClockSource = 9;
    g_PrepareDefaults.tieWord = 13;
    // A fresh slot for each case starts with source 2 in cells[2], so a 9 left by the explicit
    // case cannot show up in the next one.
    sSlot s;
    s.Run(PrepareTie, 1);
    EXPECT_EQ(s.edges2.auxMode, c.auxMode);
    EXPECT_EQ(s.edges2.auxValue1, c.auxValue1);
    EXPECT_EQ(s.edges1.auxWord1, 13);
    EXPECT_EQ(s.cells[2], c.source2);
  }
  // Saving sets the words by the clock mode.
  struct sSave {
    int32_t auxMode;
    double auxValue1;
    int32_t methodWord, flagWord;
    double frequency;
  } saves[] = {{0, 0, 1, 1, 1e6}, {1, 2e6, 1, 0, 2e6}, {1, 0, 1, 0, 1e6}, {2, 0, 2, 1, 1e6}};
  // Mode 1 stores its frequency only when it is not zero: 2e6 replaces the preset 1e6, but 0
  // leaves it standing. Modes 0 and 2 differ in the method word and both set the flag.
  for (const sSave& c : saves) {
    g_ClockRecoveryWords = sClockRecoveryWords{};
    g_ClockRecoveryWords.clockFrequency = 1e6;
    sSlot s;
    s.edges1.auxMode = c.auxMode;
    s.edges1.auxValue1 = c.auxValue1;
    s.edges1.auxWord1 = 21;
    s.Run(PrepareTie, 0);
    EXPECT_EQ(g_ClockRecoveryWords.methodWord, c.methodWord);
    EXPECT_EQ(g_ClockRecoveryWords.flagWord, c.flagWord);
    EXPECT_EQ(g_ClockRecoveryWords.clockFrequency, c.frequency);
    EXPECT_EQ(g_PrepareDefaults.tieWord, 21);
  }
}

// Unlike the generic hook, this one keeps separate settings for the two sources, so edge 3 and
// edge 4 each return to their own side.
TEST_F(PrepareHooks, DeltaTimeKeepsEachSourceApart) {
  sSlot a;
  a.edges1 = {3, 2, 0, 2};
  a.edges2 = {4, 3, 0, 4};
  a.Run(PrepareDeltaTime, 0);
  sSlot b;
  b.Run(PrepareDeltaTime, 1);
  EXPECT_EQ(b.edges1.edgeNumber, 3);
  EXPECT_EQ(b.edges1.slope, 2);
  EXPECT_EQ(b.edges1.level, 2);
  EXPECT_EQ(b.edges2.edgeNumber, 4);
  EXPECT_EQ(b.edges2.slope, 3);
  EXPECT_EQ(b.edges2.level, 4);
  // The slope mode is not restored but set: 0 was saved and 1 comes back, with no edge time, so
  // the loaded direction counts as explicit.
  EXPECT_EQ(b.edges2.slopeMode, 1);
  EXPECT_EQ(b.edges2.timeKey, kNoEdgeTime);
}

// Only the slopes and the first auxMode survive the round trip. The saved edge numbers 6 and 7 and
// levels 2 and 4 are replaced by edge 1 and level 3 on both sides.
TEST_F(PrepareHooks, SetupHoldStartsAtEdgeOneOnTheMiddle) {
  sSlot a;
  a.edges1 = {6, 3, 1, 2};
  a.edges1.auxMode = 5;
  a.edges2 = {7, 2, 1, 4};
  a.Run(PrepareSetupHold, 0);
  sSlot b;
  b.Run(PrepareSetupHold, 1);
  EXPECT_EQ(b.edges1.edgeNumber, 1);
  EXPECT_EQ(b.edges1.level, 3);
  EXPECT_EQ(b.edges1.slope, 3);
  EXPECT_EQ(b.edges1.auxMode, 5);
  EXPECT_EQ(b.edges2.edgeNumber, 1);
  EXPECT_EQ(b.edges2.level, 3);
  EXPECT_EQ(b.edges2.slope, 2);
}

TEST_F(PrepareHooks, OtherHooks) {
  g_SerialDecodeWords.sources[0] = 4;
  g_SerialDecodeWords.sources[1] = 5;
  g_SerialDecodeWords.sources[2] = 6;
  sSlot three;
  three.Run(PrepareSerialThreeSources, 1);
  // The three sources land in the even cells 0, 2 and 4.
  EXPECT_EQ(three.cells[0], 4);
  EXPECT_EQ(three.cells[2], 5);
  EXPECT_EQ(three.cells[4], 6);
  sSlot two;
  two.Run(PrepareSerialTwoSources, 1);
  EXPECT_EQ(two.cells[4], 3);  // the third source untouched

  // The saved reference flag is set on purpose, to show that a phase slot still ends up with 0
  // after loading.
  g_PrepareDefaults.edgeSettings.fromReference = 1;
  sSlot phase;
  phase.Run(PreparePhase, 1);
  EXPECT_EQ(phase.edges1.fromReference, 0);

  g_ClockRecoveryWords.method = kClockRecoveryExplicit;
  g_ClockRecoveryWords.edgeSetting = 3;
  sSlot clock;
  // With the explicit method, loading turns the stored edge setting into a slope with slope mode
  // 1. Saving takes the slope back from the first edge settings.
  EXPECT_EQ(clock.Run(PrepareClockRecoveryDependent, 1), 1);
  EXPECT_EQ(clock.edges2.slope, 3);
  EXPECT_EQ(clock.edges2.slopeMode, 1);
  clock.edges1.slope = 2;
  clock.Run(PrepareClockRecoveryDependent, 0);
  EXPECT_EQ(g_ClockRecoveryWords.edgeSetting, 2);

  sSlot n;
  n.edges1.auxWord1 = 8;
  n.edges1.auxMode = 9;
  n.Run(PrepareNCycleJitter, 0);
  sSlot m;
  m.Run(PrepareNCycleJitter, 1);
  EXPECT_EQ(m.edges2.auxWord1, 8);
  EXPECT_EQ(m.edges2.auxMode, 9);
}

// Whether an edge list is allocated depends on the type, and for 175 also on auxMode: 2 gets one,
// 0 and 1 do not. Setup reports success for types that need no list, and release must also cope
// with a state that has none.
TEST_F(PrepareHooks, SetupAllocatesAndReleaseFrees) {
  struct sCase {
    int32_t type, auxMode;
    bool list;
  } cases[] = {
      {143, 0, true}, {175, 0, false}, {175, 1, false}, {175, 2, true}, {178, 0, true}, {183, 0, true},
      {184, 0, true}, {190, 0, true},  {191, 0, true},  {193, 0, false}, {42, 0, false},
  };
  for (const sCase& c : cases) {
    sMeasAlgorithmState s;
    s.auxMode = c.auxMode;
    EXPECT_TRUE(SetupAlgorithmStateFor(c.type, s));
    EXPECT_EQ(s.edgeList != nullptr, c.list) << c.type;
    ReleaseAlgorithmStateFor(c.type, s);
    EXPECT_EQ(s.edgeList, nullptr);
  }
}

// The serial types' outputs are reserved at their largest in the instance's own results, so that
// a run fills them without growing them.
TEST_F(PrepareHooks, SetupReservesTheSerialOutputs) {
  // The capacities are lower bounds, because a vector may reserve more than it was asked for. A 0
  // in the table therefore demands nothing of that output.
  struct sCase {
    int32_t type;
    size_t symbols, bits, edges;
  } cases[] = {
      {178, kSymbolCapacity, 0, 0},       {184, 0, kSerialBitCapacity, 0},
      {188, 0, kSerialBitCapacity, 0},    {191, 0, kSerialBitCapacity, 0},
      {193, 0, 0, kRecoveredClockCapacity}, {183, 0, 0, 0}, {42, 0, 0, 0},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.type);
    sMeasInstance instance;
    instance.type = c.type;
    EXPECT_TRUE(ReserveSerialStore(&instance));
    const sSerialResults& r = SerialResultsOf(&instance);
    EXPECT_GE(r.symbols.capacity(), c.symbols);
    EXPECT_GE(r.bits.capacity(), c.bits);
    EXPECT_GE(r.edges.capacity(), c.edges);
    // The instance lives for one pass of the loop, so its results are dropped before it goes out
    // of scope.
    DropSerialResults(&instance);
  }
  // A null instance counts as success, with nothing to reserve.
  EXPECT_TRUE(ReserveSerialStore(nullptr));
}

// The prepare column of the definitions: the generic hook for the types marked "P", the type's own
// hook for "P*", nothing for the others.
TEST(PrepareColumn, EveryTypeNamesItsHook) {
  const int32_t generic[] = {
      28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 46, 47, 51, 52, 53, 54, 55, 57,
      58, 60, 61, 62, 63, 96, 97, 98, 99, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115,
      116, 117, 120, 121, 124, 141, 146, 147, 150, 151, 152, 192};
  struct sSpecial {
    tPrepareHook hook;
    std::vector<int32_t> types;
  } specials[] = {
      {PrepareDeltaTime, {43}},
      {PrepareWidth, {49, 50}},
      {PrepareFftPeaks, {64, 65, 66, 67}},
      {PrepareExtinctionRatioOption, {95}},
      {PrepareEyeJitterOption, {100}},
      {PrepareDutyCycleDistortionOption, {118}},
      {PreparePhase, {142}},
      {PrepareNCycleJitter, {145}},
      {PrepareTie, {153, 154, 170, 171}},
      {PrepareSetupHold, {155, 158, 161}},
      {PrepareSerialClock, {176, 179}},
      {PrepareSerialThreeSources, {182, 186}},
      {PrepareSerialTwoSources, {189}},
      {PrepareClockRecoveryDependent, {193}},
  };
  // Types named in neither list keep nullptr, so the final loop also fails when a type gains a
  // hook that is not listed here. The type numbers index this vector unchecked and must stay below
  // kMeasTypeCount.
  std::vector<tPrepareHook> want(kMeasTypeCount, nullptr);
  for (int32_t t : generic) want[t] = PrepareEdgeSpecs;
  for (const sSpecial& s : specials)
    for (int32_t t : s.types) want[t] = s.hook;
  for (int32_t t = 0; t < kMeasTypeCount; ++t) EXPECT_EQ(GetMeasDef(t).prepare, want[t]) << t;
}

// The edge settings have no fields of their own for the peaks, so peak1 travels in auxWord1, peak2
// in auxMode and the level in auxValue1. Loading writes both edge settings.
TEST_F(PrepareHooks, FftPeakSettingsReachBothEdgeSettingsAndComeBack) {
  g_PrepareDefaults.fftPeaks = sFftPeakSettings{3, 5, -22.5};
  sSlot a;
  a.Run(PrepareFftPeaks, 1, 64);
  for (const sMeasEdgeSettings* s : {&a.edges1, &a.edges2}) {
    EXPECT_EQ(s->auxWord1, 3);
    EXPECT_EQ(s->auxMode, 5);
    EXPECT_EQ(s->auxValue1, -22.5);
  }
  // Only the first edge settings are changed, so the values 4, 1 and -60 found in the globals show
  // that saving reads those and not the second, which still hold 3, 5 and -22.5.
  a.edges1.auxWord1 = 4;
  a.edges1.auxMode = 1;
  a.edges1.auxValue1 = -60.0;
  a.Run(PrepareFftPeaks, 0, 64);
  EXPECT_EQ(g_PrepareDefaults.fftPeaks.peak1, 4);
  EXPECT_EQ(g_PrepareDefaults.fftPeaks.peak2, 1);
  EXPECT_EQ(g_PrepareDefaults.fftPeaks.level, -60.0);
}

}  // namespace
