// The five measurement slots: placement and selection, the dropped fifth, the replaced
// duplicate, headings, labels, marker pairs and the readouts of a slot.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/source_names.h"
#include "measure/meas_command_args.h"
#include "measure/meas_keyword_types.h"
#include "measure/meas_definitions.h"
#include "measure/meas_instances.h"
#include "measure/readout_table.h"
#include "measure/readout_writers.h"
#include "measure/tests/slot_fixture.h"
#include "signals/signal_analysis_record.h"

namespace measurement_slots_test {

// These are measurement type numbers as the definitions count them.
constexpr int32_t kVpp = 34, kRise = 28, kFall = 29, kFrequency = 31, kVrms = 46;
constexpr int32_t kOvershoot = 51, kPhase = 142, kNCycle = 145, kSerialDecode = 176;
// Source ids count from 0 but labels from 1, so id 0 appears as "(1)" in the headings below.
constexpr int32_t kChannel1 = 0, kChannel2 = 1;
// The kinds must differ, because an equal measurement on the same source replaces the placed one
// instead of adding a slot. The last, kOvershoot, is left out by PlaceSome(5) and serves the tests
// as the new sixth.
const int32_t kKinds[] = {kVpp, kRise, kFall, kFrequency, kVrms, kOvershoot};

class Slots : public ::testing::Test {
 protected:
  // Both channels have to be displayed before anything is placed: a slot on an undisplayed source
  // gets no instances.
  void SetUp() override { world.fake->displayed.Add(kChannel1).Add(kChannel2); }
  // Places n different measurements on channel 1: slot 0 holds the last of kKinds[0..n-1].
  void PlaceSome(int32_t n) {
    // Each placement enters at slot 0 and pushes the earlier ones up, so three of them leave fall,
    // rise and V p-p in slots 0, 1 and 2. n may not exceed the length of kKinds.
    for (int32_t i = 0; i < n; ++i) world.Place(kKinds[i], kChannel1);
  }
  cSlotWorld world;
};

TEST_F(Slots, ASixthMeasurementDropsSlot4AndTakesSlot0) {
  PlaceSome(5);
  world.Place(kOvershoot, kChannel1);
  EXPECT_EQ(MeasurementSlotCount(), 5);
  // Before the sixth, slots 0 to 4 hold Vrms, frequency, fall, rise and V p-p; each moves up one
  // and V p-p falls off the end.
  const int32_t expected[] = {kOvershoot, kVrms, kFrequency, kFall, kRise};
  for (int32_t k = 0; k < 5; ++k) EXPECT_EQ(cSlotWorld::KindOf(k), expected[k]) << k;
  // The dropped measurement is no slot's any more; every slot keeps its own under its key.
  const sMeasInstance* vpp = FindInstanceOnSignal(kChannel1, 0, kVpp);
  // The instance may live on for another owner, so the test asks only that the slot's ownership
  // bit is gone.
  EXPECT_TRUE(vpp == nullptr || (vpp->ownerKind & kMeasOwnedBySlot) == 0);
  for (int32_t k = 0; k < 5; ++k)
    EXPECT_NE(FindMeasurementInstance(kMeasOwnedBySlot, k, nullptr), nullptr) << k;
}

TEST_F(Slots, MathFunctionsHearWhichSlotsMoveAndWhichLoseTheirInstances) {
  PlaceSome(5);
  // Forgets the moves and releases recorded while the first five were placed.
  world.fake->moves.clear();
  world.fake->released.clear();
  world.Place(kOvershoot, kChannel1);
  // Moves are reported from the top down, so a listener that copies entry by entry never
  // overwrites one that has still to move.
  const std::vector<std::pair<int32_t, int32_t>> shifted = {{3, 4}, {2, 3}, {1, 2}, {0, 1}};
  EXPECT_EQ(world.fake->moves, shifted);
  EXPECT_EQ(world.fake->released, std::vector<int32_t>{4});
  world.fake->moves.clear();
  DeleteMeasurementSlot(1);
  // Closing a gap runs the other way, from the lowest slot up, for the same reason: slot 2 must
  // land in 1 before slot 3 lands in 2.
  const std::vector<std::pair<int32_t, int32_t>> closed = {{2, 1}, {3, 2}, {4, 3}};
  EXPECT_EQ(world.fake->moves, closed);
}

TEST_F(Slots, PlacementAndSelection) {
  struct Case {
    const char* what;
    int32_t placed, selected;
    bool recall;
    char op;  // 'a' add, 'r' replace slot `arg`, 'd' delete slot `arg`
    int32_t arg;
    int32_t count, selectedAfter;
  } cases[] = {
      {"the first measurement", 0, 0, false, 'a', -1, 1, 0},
      {"a selection of slot 0 passes to the new one", 3, 0, false, 'a', -1, 4, 0},
      {"a selection above 0 follows its measurement", 3, 2, false, 'a', -1, 4, 3},
      {"a recall keeps the selection", 3, 2, true, 'a', -1, 4, 2},
      {"the sixth: a selected slot 4 becomes slot 0", 5, 4, false, 'a', -1, 5, 0},
      {"the sixth: a selected slot 2 follows to 3", 5, 2, false, 'a', -1, 5, 3},
      {"replacing keeps count and selection", 3, 1, false, 'r', 1, 3, 1},
      {"deleting the selected slot selects slot 0", 3, 2, false, 'd', 2, 2, 0},
      {"deleting below the selection moves it left", 4, 3, false, 'd', 1, 3, 2},
      {"deleting above the selection keeps it", 4, 1, false, 'd', 3, 3, 1},
      {"deleting the only slot clears all", 1, 0, false, 'd', 0, 0, 0},
  };
  for (const Case& c : cases) {
    // All cases share one world, so each starts from empty slots.
    ClearAllMeasurements(1);
    PlaceSome(c.placed);
    // Set after the placements, because each placement moves the selection itself.
    g_MeasurementSettings.selectedSlot = c.selected;
    // Remembered before the operation, so that the test can tell whether the selection still
    // points at the same measurement afterwards.
    const int32_t selectedKind = cSlotWorld::KindOf(c.selected);
    world.fake->recall = c.recall;
    // Overshoot on channel 2 equals none of the placed measurements, so an add counts as new and
    // not as a duplicate.
    cSlotWorld::SetCurrent(kOvershoot, kChannel2);
    if (c.op == 'a') AddMeasurementSlot(-1);
    if (c.op == 'r') AddMeasurementSlot(c.arg);
    if (c.op == 'd') DeleteMeasurementSlot(c.arg);
    world.fake->recall = false;
    EXPECT_EQ(MeasurementSlotCount(), c.count) << c.what;
    EXPECT_EQ(g_MeasurementSettings.selectedSlot, c.selectedAfter) << c.what;
    if (c.op == 'a') {
      EXPECT_EQ(cSlotWorld::KindOf(0), kOvershoot) << c.what;
    }
    if (c.op == 'r') {
      EXPECT_EQ(cSlotWorld::KindOf(c.arg), kOvershoot) << c.what;
    }
    // Deleting the selected slot is left out, since its measurement is gone. Otherwise the
    // selection follows it: with four placed and slot 3 selected, deleting slot 1 moves that
    // measurement to slot 2, and the selection goes along.
    if (c.op == 'd' && c.selected != c.arg && c.count > 0) {
      EXPECT_EQ(cSlotWorld::KindOf(c.selectedAfter), selectedKind) << c.what;
    }
    // No gap: every slot below the count is in use, none above.
    for (int32_t k = 0; k < kMeasSlotCount; ++k)
      EXPECT_EQ(g_MeasurementSettings.active.slots[k].inUse != 0, k < c.count) << c.what << k;
  }
}

TEST_F(Slots, DeletingTheOnlySlotHidesThePanels) {
  world.Place(kVpp, kChannel1);
  // Checked first, so that the hidden panel below is known to be a change made by the delete.
  EXPECT_TRUE(world.fake->shown[kPanelMeasurements]);
  DeleteMeasurementSlot(0);
  EXPECT_FALSE(world.fake->shown[kPanelMeasurements]);
  EXPECT_FALSE(AnyMeasurementActive());
  EXPECT_EQ(FindMeasurementInstance(kMeasOwnedBySlot, 0, nullptr), nullptr);
}

TEST_F(Slots, AnEqualMeasurementReplacesThePlacedOne) {
  world.Place(kVpp, kChannel1);
  world.Place(kRise, kChannel1);
  // V p-p is in slot 1 and rise in slot 0 at this point. The add takes the old V p-p out and puts
  // the new one in slot 0, so the count stays 2 and rise moves to slot 1.
  cSlotWorld::SetCurrent(kVpp, kChannel1);
  CheckSlotSettings(1);
  AddMeasurementSlot(-1);
  EXPECT_EQ(MeasurementSlotCount(), 2);
  EXPECT_EQ(cSlotWorld::KindOf(0), kVpp);
  EXPECT_EQ(cSlotWorld::KindOf(1), kRise);
  // The same type on another source is another measurement.
  cSlotWorld::SetCurrent(kVpp, kChannel2);
  CheckSlotSettings(1);
  AddMeasurementSlot(-1);
  EXPECT_EQ(MeasurementSlotCount(), 3);
}

// The average, the rms and the area measure channels, functions and memories in each of their
// forms (one cycle or the display, AC or DC): the check before a one-shot measurement or an add
// takes their sources.
TEST_F(Slots, AverageRmsAndAreaTakeChannelsFunctionsAndMemoriesInEveryForm) {
  constexpr int32_t kAverage = 54, kArea = 120;
  const int32_t sources[] = {kChannel1, kFirstFunction, kFirstMemory};
  // Switches the sources on in their analysis records; the fake's displayed set is a separate
  // matter.
  for (int32_t id : sources) SignalAnalysisRecord(id)->displayWord[0] = 1;
  for (int32_t type : {kVrms, kAverage, kArea})
    for (int32_t source : sources)
      for (int32_t area : {0, 1})
        for (int32_t dc : {0, 1}) {
          cSlotWorld::SetCurrent(type, source);
          // A 1 here means the whole display instead of one cycle, and a 1 in the next word means
          // DC instead of AC.
          g_MeasurementSettings.current.words[0] = area;
          g_MeasurementSettings.current.words[1] = dc;
          EXPECT_EQ(CheckSlotSettings(0), 0)
              << "type " << type << " on " << source << ", area " << area << ", dc " << dc;
        }
  // A source that is off stays refused.
  cSlotWorld::SetCurrent(kVrms, kChannel2);
  // Channel 2 is in the fake's displayed set, yet its display word was not switched on here, and
  // the check goes by that word.
  EXPECT_EQ(CheckSlotSettings(0), kSlotSettingsRefused);
}

TEST_F(Slots, HeadingsAreCutInTheNameOnly) {
  // The N of the N-cycle type becomes part of its heading, as the 100 in the second case.
  g_PrepareDefaults.nCycleWords[0] = 100;
  struct Case {
    int32_t type, source1, source2;
    const char* heading;
  } cases[] = {
      {kVpp, kChannel1, -1, "V p-p(1)"},
      {kNCycle, kChannel1, -1, "100Cycle jit(1)"},
      {kSerialDecode, kChannel1, kChannel2, "SerialDeco(1-2)"},
  };
  // The field is 15 characters wide and the sources must stay readable: "SerialDecode(1-2)" would
  // take 17, so the name gives up two letters and "(1-2)" survives whole.
  for (const Case& c : cases) {
    ClearAllMeasurements(1);
    world.fake->panels.clear();
    world.Place(c.type, c.source1, c.source2);
    const std::string row0 = world.fake->Text(kPanelMeasurements, 0, 10, 15);
    EXPECT_NE(row0.find(c.heading), std::string::npos) << c.type << ": '" << row0 << "'";
    EXPECT_LE(std::string(c.heading).size(), 15u);
  }
}

TEST_F(Slots, LabelsAreCutToTheFieldAndTerminated) {
  // Two-source labels with the widest sources the instrument has.
  int32_t widest = 0;
  size_t width = 0;
  // Looks for the longest label among all the sources instead of naming one, so the test keeps its
  // worst case when labels change. Of equally long labels the first is kept.
  for (int32_t id = 0; id < kMeasSourceNone; ++id) {
    const size_t w = std::strlen(GetSourceLabel(id, nullptr, true, false));
    if (w > width) width = w, widest = id;
  }
  world.Place(kSerialDecode, widest, widest);
  const sMeasurementSlot* s = GetMeasurementSlot(0);
  ASSERT_NE(s, nullptr);
  const std::string label = GetSourceLabel(widest, nullptr, true, false);
  const std::string full = std::string("SerialDecode(") + label + "-" + label + ")";
  // Unlike a heading, a label is cut at its end, even inside the source part. One byte stays
  // reserved for the terminator, so at most kSlotLabelSize - 1 characters are kept; a shorter text
  // is compared in full.
  const size_t n = std::min<size_t>(full.size(), kSlotLabelSize - 1);
  EXPECT_EQ(std::string(s->label), full.substr(0, n));
  EXPECT_EQ(s->label[kSlotLabelSize - 1], '\0');
  // A one-source slot reads name and source.
  world.Place(kVpp, kChannel1);
  EXPECT_STREQ(GetMeasurementSlot(0)->label, "V p-p(1)");
}

TEST_F(Slots, MarkerPairs) {
  // Has to be set before placing, since a slot gets its marker pair when it is placed.
  g_MeasurementSettings.markerLinkWanted = 1;
  world.Place(kRise, kChannel1);
  world.Place(kFall, kChannel1);
  world.Place(kPhase, kChannel1, kChannel2);
  struct Case {
    int32_t slot, kind, a, b;
  } cases[] = {{2, kRise, 0, 0}, {1, kFall, 1, 1}, {0, kPhase, 2, 7}};
  // The placements give the indices in order: rise takes 0, fall takes 1, and phase with its two
  // sources takes 2 and the index 5 above it, 7. Each keeps its index while later placements push
  // it to a higher slot.
  for (const Case& c : cases) {
    const sMeasurementSlot* s = GetMeasurementSlot(c.slot);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w.kind, c.kind);
    EXPECT_EQ(s->markerLinkOn, 1) << c.kind;
    EXPECT_EQ(s->markerA, c.a) << c.kind;
    EXPECT_EQ(s->markerB, c.b) << c.kind;
  }
  // "V p-p" takes no marker pair.
  world.Place(kVpp, kChannel1);
  // The wanted link alone is not enough; the type has to support markers as well.
  EXPECT_EQ(GetMeasurementSlot(0)->markerLinkOn, 0);
}

TEST_F(Slots, TwoSourceMarkersTakeTheLowestFreePairBelow5) {
  g_MeasurementSettings.markerLinkWanted = 1;
  // One-source measurements hold 0-4; each sixth drops slot 4 and frees its index.
  for (int32_t k : {kRise, kFall, kFrequency, kVrms, kOvershoot}) world.Place(k, kChannel1);
  struct Case {
    int32_t a, b;
  } cases[] = {{0, 5}, {1, 6}, {2, 7}};
  // The first phase pushes out rise and takes its freed index 0, paired with 5. The second pushes
  // out fall and gets 1 and 6, the third pushes out frequency and gets 2 and 7.
  for (const Case& c : cases) {
    world.Place(kPhase, kChannel1, kChannel2);
    const sMeasurementSlot* s = GetMeasurementSlot(0);
    EXPECT_EQ(s->markerLinkOn, 1) << c.a;
    EXPECT_EQ(s->markerA, c.a);
    EXPECT_EQ(s->markerB, c.b);
  }
}

TEST_F(Slots, AStatus2ReadoutStartsWithTheShortCycleMark) {
  world.Place(kVpp, kChannel1);
  SetReadoutValue(0, 1.0, sUnits{kUnitVolt, kUnitConstant, 1, 0}, -3, 2, kVpp);
  const std::string cell = world.fake->Text(kPanelMeasurements, 1, 10, 15);
  ASSERT_EQ(cell.size(), 15u);
  // The cast is needed where char is signed: the stored byte then reads as -43 and would never
  // equal the integer 0xD5.
  EXPECT_EQ(cell[0], static_cast<char>(0xD5));
}

TEST_F(Slots, ASlotOnAnUndisplayedSourceShowsSourceOffAndHasNoInstances) {
  // Source 5 is not among the two channels the setup displays.
  world.Place(kVpp, 5);
  EXPECT_EQ(MeasurementSlotCount(), 1);
  // The slot still counts as placed; only the instances that would do the measuring are missing.
  EXPECT_EQ(FindMeasurementInstance(kMeasOwnedBySlot, 0, nullptr), nullptr);
  EXPECT_EQ(world.fake->Text(kPanelMeasurements, 1, 10, 15).substr(0, 10), "source off");
  // Once shown, a reinstall gives it its instances.
  world.fake->displayed.Add(5);
  // The source must be displayed before this call, or the slot would again be left without
  // instances.
  ReinstallMeasurements(5);
  EXPECT_NE(FindMeasurementInstance(kMeasOwnedBySlot, 0, nullptr), nullptr);
  // Removes the instances of all signals but leaves the slots, so that a later reinstall can bring
  // them back.
  UninstallMeasurements(kAllSignals);
  EXPECT_EQ(FindMeasurementInstance(kMeasOwnedBySlot, 0, nullptr), nullptr);
  EXPECT_EQ(MeasurementSlotCount(), 1);
}

TEST_F(Slots, RebuildKeepsTheOrder) {
  PlaceSome(3);
  // New measurements enter at slot 0, so putting the slots back from 0 upward would reverse them;
  // the order must come out as it went in.
  RebuildMeasurementSlots();
  EXPECT_EQ(MeasurementSlotCount(), 3);
  EXPECT_EQ(cSlotWorld::KindOf(0), kFall);
  EXPECT_EQ(cSlotWorld::KindOf(1), kRise);
  EXPECT_EQ(cSlotWorld::KindOf(2), kVpp);
}

}  // namespace

namespace measurement_slots_test {

TEST(SlotPlacement, BadTypesAndSourcesAreRefusedAndChangeNothing) {
  cSlotWorld world;
  world.fake->displayed.Add(0);
  struct Case {
    int32_t type, source1, source2;
  } cases[] = {{194, 0, 0}, {-1, 0, 0}, {34, -1, -1}, {34, 55, 55}, {142, 0, 55}, {142, 0, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(PlaceMeasurementSlot(c.type, c.source1, c.source2), kSlotSettingsRefused) << c.type;
    EXPECT_EQ(MeasurementSlotCount(), 0);
    // Adding such a current measurement directly places nothing either.
    cSlotWorld::SetCurrent(c.type, c.source1, c.source2);
    // Stored once more after SetCurrent, so that the settings hold exactly the case's second
    // source, -1 included.
    g_MeasurementSettings.current.source2 = c.source2;
    AddMeasurementSlot(-1);
    EXPECT_EQ(MeasurementSlotCount(), 0) << c.type;
  }
}

}  // namespace

namespace measurement_slots_test {

TEST(RemoteMeasurementArgs, TheKeywordTableAndTheSourceSets) {
  struct Case {
    int32_t index, type;
  } cases[] = {{0, 53}, {14, 34}, {50, 43}, {61, 167}, {-1, -1}, {62, -1}};
  // Valid keyword indices end at 61; the ones just outside on either side answer -1 instead of
  // reading past the table.
  for (const Case& c : cases) EXPECT_EQ(MeasKeywordType(c.index), c.type) << c.index;
  // The mask and the allowed set are shared state reached by reference. The allowed set starts
  // without source 3, so finding it after the reset shows that the reset copies the mask.
  MeasCmdSourceMask() = sSignalSet(kMeasSourceNone, 3);
  MeasCmdAllowedSources() = sSignalSet(kMeasSourceNone, kMeasSourceNone);
  ResetMeasCmdArgs();
  EXPECT_TRUE(MeasCmdAllowedSources().Contains(3));
  EXPECT_EQ(MeasCmdAllowedSources().Count(), 1);
  // Takes source 3 out of the shared mask and resets again, so that later users do not inherit it.
  MeasCmdSourceMask() = sSignalSet(kMeasSourceNone, kMeasSourceNone);
  ResetMeasCmdArgs();
}

TEST(RemoteMeasurementArgs, SourcesAreTheTypesAllowedOnesInsideTheMaskAndShown) {
  cSlotWorld world;
  // Channels 1 and 2 are switched on in the main window.
  for (int32_t ch : {0, 1}) SignalAnalysisRecord(ch)->displayWord[0] = 1;
  sSignalSet all(kMeasSourceNone);
  GetMeasurementSources(34, 1, 0, false, &all, nullptr);
  ASSERT_TRUE(all.Contains(0));
  // The mask holds channel 2 alone, so channel 1 drops out although the type allows it.
  const sSignalSet mask(kMeasSourceNone, 1);
  sSignalSet masked(kMeasSourceNone);
  GetMeasurementSources(34, 1, 0, false, &masked, &mask);
  EXPECT_FALSE(masked.Contains(0));
  // Compared with the unmasked answer, not with true: a mask may only narrow the set and never
  // adds a source that the type refuses.
  EXPECT_EQ(masked.Contains(1), all.Contains(1));
  sSignalSet shown(kMeasSourceNone);
  world.fake->displayed.Add(0);
  GetMeasurementSources(34, 1, 0, true, &shown, nullptr);
  EXPECT_TRUE(shown.Contains(0));
  // Both channels are switched on, but only channel 1 is in the fake's displayed set, so asking
  // for shown sources leaves one.
  EXPECT_EQ(shown.Count(), 1);
}

}  // namespace

namespace measurement_slots_test {

struct sHookCall {
  int32_t load, option, type;
};
// Outlives a single test, so a test that uses it clears it first.
std::vector<sHookCall> g_hookCalls;
// Notes each call and, when loading, writes 42 into the first edge settings. Finding that number
// in the slot's params1 proves that what a hook writes reaches the slot.
int32_t RecordingHook(int32_t load, int32_t*, int32_t* cellA, int32_t*, int32_t*, int32_t*,
                      int32_t*, int32_t*, int32_t*, int32_t type, sMeasEdgeSettings* edges1,
                      sMeasEdgeSettings*) {
  g_hookCalls.push_back({load, *cellA, type});
  if (load) edges1->auxWord1 = 42;
  return 0;
}

TEST(SlotPrepareHooks, ATypesOwnHookRunsWithTheSlotsOption) {
  cSlotWorld world;
  constexpr int32_t kExtinctionRatio = 95;
  g_hookCalls.clear();
  InstallSlotPrepareHook(kExtinctionRatio, RecordingHook);
  cSlotWorld::SetCurrent(kExtinctionRatio, 0);
  // Set between SetCurrent and the add, so that the hook can be seen to receive this option
  // through its cellA argument.
  g_MeasurementSettings.current.option = 2;
  AddMeasurementSlot(-1);
  ASSERT_EQ(g_hookCalls.size(), 1u);
  EXPECT_EQ(g_hookCalls[0].load, 1);
  EXPECT_EQ(g_hookCalls[0].option, 2);
  EXPECT_EQ(g_hookCalls[0].type, kExtinctionRatio);
  EXPECT_EQ(GetMeasurementSlot(0)->params1.auxWord1, 42);
  // Other types keep theirs; taken back, the type has the built-in one again.
  world.Place(34, 0);
  EXPECT_EQ(g_hookCalls.size(), 1u);
  // A null hook gives the type its built-in one back; the count staying at 1 after the next
  // placement shows that the recording hook no longer runs.
  InstallSlotPrepareHook(kExtinctionRatio, nullptr);
  world.Place(kExtinctionRatio, 0);
  EXPECT_EQ(g_hookCalls.size(), 1u);
  // A type number outside the definitions must be dropped without writing beyond the hook table.
  InstallSlotPrepareHook(500, RecordingHook);  // ignored
}

TEST(SlotPrepareHooks, ASlotTakesTheHookItsDefinitionNames) {
  cSlotWorld world;
  g_PrepareDefaults.nCycleWords[0] = 4;  // N
  g_PrepareDefaults.nCycleWords[1] = 2;  // the starting cycle
  g_PrepareDefaults.fftPeaks = sFftPeakSettings{2, 6, -35.0};
  // Differs from the 1 expected for the FFT peaks, so the table shows which types take over the
  // generic edge settings and which do not.
  g_PrepareDefaults.edgeSettings.edgeNumber = 3;
  struct sCase {
    int32_t type;
    int32_t auxWord1, auxMode, edgeNumber;
  } cases[] = {
      {145, 4, 2, 3},  // the N-cycle words beside the generic settings
      {65, 2, 6, 1},   // the FFT peaks; no edge settings of their own
      {153, 0, 0, 3},  // the clock's own estimate (the clock-recovery words' defaults)
  };
  // The N-cycle type takes 4 and 2 from its own words and edge 3 from the generic settings. The
  // FFT peaks take 2 and 6 from fftPeaks but keep edge 1.
  for (const sCase& c : cases) {
    world.Place(c.type, 0);
    const sMeasurementSlot* s = GetMeasurementSlot(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->params1.auxWord1, c.auxWord1) << c.type;
    EXPECT_EQ(s->params1.auxMode, c.auxMode) << c.type;
    // The second parameter block has to receive the same word as the first.
    EXPECT_EQ(s->params2.auxWord1, c.auxWord1) << c.type;
    EXPECT_EQ(s->params1.edgeNumber, c.edgeNumber) << c.type;
  }
  // Each placement pushed the earlier ones up, so after the loop slot 0 holds type 153 and slot 1
  // the FFT peaks, whose level -35.0 is expected here.
  EXPECT_EQ(GetMeasurementSlot(1)->params1.auxValue1, -35.0);
}

}  // namespace
