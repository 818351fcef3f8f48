/*
 * Drives the control database from outside: it looks controls up by group and id, sets and reads
 * them, marks them dirty and runs update passes over the marked groups. The fixture starts the
 * database for each of its tests; most then add their own controls through the kit, install them
 * and run one plain pass, because every group is dirty after start-up and would hide the marks
 * under test. A deferred value travels from the request to the shadow, and from there to the
 * current value in the next pass. Results are read from the shared message, notification and
 * dirty-group records, so tests clear these where earlier entries would count.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "control_test_kit.h"
#include "core/number_format.h"
#include "settings/control_db.h"
#include "settings/control_groups.h"
#include "settings/control_values.h"
#include "settings/setup_slots.h"

using namespace settings_test;

namespace control_db_test {

constexpr int32_t kG = 19;  // test groups replace the stand-alone settings and the markers
// A group number below kG, so a mark made here from a higher group shows how the pass treats
// groups it has already gone by.
constexpr int32_t kLow = 2;

class ControlDb : public ::testing::Test {
 protected:
  void SetUp() override { StartDatabase(); }
  // googletest builds a new fixture object for each test, so the kit's controls do not carry over
  // from one test to the next.
  Kit kit;
};

TEST_F(ControlDb, FindControlRefusesGroupsAndIdsThatDoNotExist) {
  struct Case {
    int32_t group, id;
  };
  // Groups 0, 36 and 42 find no control even for id 0, while -1, 44, 1000 and INT32_MIN lie
  // outside the groups. The last two pairs name real groups, 3 and 43, with an id those groups
  // lack.
  const Case missing[] = {{0, 0}, {0, 5}, {36, 0}, {36, 1}, {42, 0}, {42, 3}, {-1, 0},
                          {44, 0}, {1000, 1}, {INT32_MIN, 0}, {3, 99999}, {43, 15}};
  for (const Case& c : missing) {
    SCOPED_TRACE(::testing::Message() << c.group << "/" << c.id);
    EXPECT_EQ(FindControl(c.group, c.id), nullptr);
    // Every typed reader and writer copes with the missing control.
    EXPECT_EQ(SetControlIntById(c.group, c.id, 1), kResultNoControl);
    EXPECT_EQ(SetControlDoubleById(c.group, c.id, 1.0), kResultNoControl);
    EXPECT_EQ(SetControlValueById(c.group, c.id, 1), kResultNoControl);
    EXPECT_EQ(PressControlById(c.group, c.id), kResultNoControl);
    EXPECT_EQ(SetContinuousWordById(c.group, c.id, 1), kResultNoControl);
    EXPECT_EQ(SetOneOfNById(c.group, c.id, 1), kResultNoControl);
    EXPECT_EQ(GetControlInt(c.group, c.id), 0);
    EXPECT_EQ(GetControlRounded(c.group, c.id), 0);
    // Only the double reader marks the absence with its own value. The two integer readers return
    // 0, which a caller cannot tell from a control that really holds 0.
    EXPECT_EQ(GetControlDouble(c.group, c.id), kUnavailableValue);
  }
  EXPECT_EQ(SetControl(nullptr, nullptr), kResultNoControl);
  EXPECT_EQ(SetControlValue(nullptr, nullptr), kResultNoControl);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(ControlDb, EveryGroupIsBuiltAtStartUp) {
  const sSignalSet dirty = GetDirtyGroups();
  // The start leaves a mark on each group, so the first pass visits them all. A test that checks
  // for a single mark has to run a pass first.
  for (int32_t g = 0; g < kControlGroupCount; ++g) EXPECT_TRUE(dirty.Test(g)) << g;
  int32_t count = 0;
  const sControlSlot* slots = GetGroupSlots(43, &count);
  ASSERT_NE(slots, nullptr);
  EXPECT_EQ(count, 26);
  // The slot array has one more element than the count, with a null control as its end mark, so a
  // loop may run by count or until null.
  EXPECT_EQ(slots[count].control, nullptr);
  for (int32_t i = 0; i < count; ++i) {
    // Fresh slots ask for a refresh but have no pending change; marking a control later sets
    // pending as well.
    EXPECT_EQ(slots[i].refresh, 1);
    EXPECT_EQ(slots[i].pending, 0);
  }
  // The controls the core already addresses exist in their groups.
  const std::pair<int32_t, int32_t> named[] = {{1, 5}, {2, 4}, {3, 0}, {4, 9}, {5, 4},
                                               {9, 29}, {12, 48}, {13, 35}, {17, 26}, {18, 12},
                                               {23, 92}, {24, 7}, {33, 18}, {35, 103}, {37, 10},
                                               {40, 111}, {41, 97}, {43, 31}};
  for (auto [g, id] : named) EXPECT_NE(FindControl(g, id), nullptr) << g << "/" << id;
  EXPECT_EQ(ControlName(FindControl(1, 5)), "Cfg RollMode");
  EXPECT_EQ(ControlName(FindControl(43, 31)), "31");
  EXPECT_EQ(FindControl(43, 31)->group, kGroupMaskTest);
  // Settings blocks of the sizes their owners fill.
  EXPECT_EQ(GetGroupSettingsBlock(3).size, 528);
  EXPECT_EQ(GetGroupSettingsBlock(34).size, 4344);
  EXPECT_EQ(GetGroupSettingsBlock(1).size, 24);
  // Both groups start at the same memory, so a write through a control of one is seen through the
  // other.
  EXPECT_EQ(GetGroupSettingsBlock(30).current, GetGroupSettingsBlock(26).current);
  EXPECT_EQ(GetMeasureSetupSlotsBlock().size, 2624);
  // Group 43 has 26 controls and still reports an empty block, so code that copies blocks must
  // accept size 0.
  EXPECT_EQ(GetGroupSettingsBlock(43).size, 0);
}

TEST_F(ControlDb, TheWebServerPreferenceTakesTheFirstFreeCellOfThePreferenceBlock) {
  // Stored setups keep the preference block's size and every earlier cell's place; a setup
  // stored before the web server preference existed reads it back as off.
  const auto block = GetGroupSettingsBlock(kGroupPreferences);
  EXPECT_EQ(block.size, 108);
  const auto* base = static_cast<const uint8_t*>(block.current);
  // Pairs of control id and byte offset. The cells from 80 on are four bytes apart, so id 34 at 92
  // directly follows id 37 at 88 and stays within the 108 bytes. Moving a cell would make stored
  // setups load into the wrong control.
  const std::pair<int32_t, ptrdiff_t> cells[] = {{12, 0}, {35, 80}, {36, 84}, {37, 88}, {34, 92}};
  for (auto [id, offset] : cells)
    EXPECT_EQ(static_cast<const uint8_t*>(GetControlCells(FindControl(kGroupPreferences, id)).current) - base, offset)
        << id;
  EXPECT_EQ(GetControlInt(kGroupPreferences, 34), 0);
}

TEST_F(ControlDb, FirstPassRunsEveryGroupAndTerminates) {
  // The second argument bounds the groups visited. The result 4 also comes back from a pass that
  // was cut because of a cycle, so only LastUpdateCycle tells the two apart.
  EXPECT_EQ(UpdateControls(0, 44), 4);
  EXPECT_TRUE(GetDirtyGroups().IsEmpty());
  EXPECT_TRUE(LastUpdateCycle().empty());
}

TEST_F(ControlDb, UpdateWithMaxGroupZeroTouchesNothing) {
  // No pass has run yet, so this set holds every group; a bound of 0 must leave even group 0
  // marked.
  const sSignalSet before = GetDirtyGroups();
  EXPECT_EQ(UpdateControls(0, 0), 0);
  EXPECT_EQ(GetDirtyGroups(), before);
}

TEST_F(ControlDb, DeferredValueGoesToTheShadowAndAppliesInThePass) {
  sControl* c = kit.Double(kG, 1, 0, 10, 0.1, 1.0, kCtlDeferred);
  kit.Install();
  UpdateControls(0, 44);
  // Drops what the first pass recorded, so the counts below belong to the two requests.
  Notifies().clear();

  EXPECT_EQ(SetD(c, 4.0), kResultChanged);
  EXPECT_EQ(D(c), 1.0);
  EXPECT_EQ(ShadowD(c), 4.0);
  EXPECT_TRUE(GetDirtyGroups().Test(kG));
  EXPECT_EQ(CountNotifies(kG, 1), 0);
  // Marked twice before the pass: applied once.
  EXPECT_EQ(SetD(c, 5.0), kResultChanged);
  UpdateControls(0, 44);
  EXPECT_EQ(D(c), 5.0);
  EXPECT_EQ(CountNotifies(kG, 1), 1);
  EXPECT_FALSE(GetDirtyGroups().Test(kG));
}

TEST_F(ControlDb, SteppedRequestOnADeferredControlAppliesAtOnce) {
  sControl* c = kit.Int(kG, 1, 0, 100, 5, 10, kCtlDeferred);
  kit.Install();
  UpdateControls(0, 44);
  sControlRequest r{};
  r.flags = kReqStep;
  // For a step request the integer is a number of steps, not a value: 2 steps of resolution 5 on
  // top of 10 give 20. The deferred flag is passed over, so no group is left dirty.
  r.value.i = 2;
  EXPECT_EQ(SetControl(c, &r), kResultChanged);
  EXPECT_EQ(I(c), 20);
  EXPECT_FALSE(GetDirtyGroups().Test(kG));
  // The notifications were not cleared after the first pass, so a count of 1 also covers that
  // plain pass.
  EXPECT_EQ(CountNotifies(kG, 1), 1);
}

TEST_F(ControlDb, LinkedControlsRevalidateQuietly) {
  // Static because the validate hook is a plain function pointer, and a lambda that captures
  // anything does not convert to one.
  static double s_max = 10;
  sControl* a = kit.Double(kG, 1, 0, 100, 1, 50);
  sControl* b = kit.Double(kLow, 7, 0, 100, 1, 80, 0, "Dependent");
  // B's limits follow A.
  b->value->continuous.validate = [](sControl* c, sControlRequest*) {
    static_cast<sLimitsDouble*>(c->value->continuous.limits)->max = s_max;
  };
  kit.Link(a, {b});
  kit.Install();
  UpdateControls(0, 44);
  Messages().clear();
  Notifies().clear();

  // The new limit has to be in place before A changes. Setting A to 60 only marks group 2; the
  // following pass calls the hook, finds 80 above 30 and stores 30.
  s_max = 30;
  EXPECT_EQ(SetD(a, 60), kResultChanged);
  EXPECT_TRUE(GetDirtyGroups().Test(kLow));
  UpdateControls(0, 44);
  EXPECT_EQ(D(b), 30);                  // clamped to its new limit
  EXPECT_TRUE(Messages().empty());      // quietly
  EXPECT_EQ(CountNotifies(kLow, 7), 1);  // and it notified its own change
}

// A notify that marks a control of a lower group: that group is processed before the higher
// ones still dirty.
std::vector<int32_t> g_order;
sControl* g_lowTarget = nullptr;
TEST_F(ControlDb, LowerGroupMarkedDuringThePassComesNext) {
  sControl* hi = kit.Int(25, 1, 0, 10, 1, 0);
  sControl* mid = kit.Int(30, 1, 0, 10, 1, 0);
  g_lowTarget = kit.Int(kLow, 9, 0, 10, 1, 0);
  // Runs while group 25 is being applied and group 30 is still waiting. It stages 3 in the shadow,
  // where the pass picks it up, and marks group 2.
  hi->notify = [](sControl* c, uint32_t) {
    g_order.push_back(c->group);
    *static_cast<int32_t*>(g_lowTarget->value->continuous.shadow) = 3;
    MarkControlChanged(g_lowTarget);
  };
  mid->notify = [](sControl* c, uint32_t) { g_order.push_back(c->group); };
  g_lowTarget->notify = [](sControl* c, uint32_t) { g_order.push_back(c->group); };
  kit.Install();
  UpdateControls(0, 44);
  // The first pass may already have called these hooks, and its entries must not count in the
  // order checked below.
  g_order.clear();
  *static_cast<int32_t*>(hi->value->continuous.shadow) = 4;
  *static_cast<int32_t*>(mid->value->continuous.shadow) = 4;
  // Marked in descending order on purpose of the check: the group number decides what runs first,
  // not the order of marking.
  MarkControlChanged(mid);
  MarkControlChanged(hi);
  UpdateControls(0, 44);
  // After 25 the dirty groups are 2 and 30, and the pass takes the lowest, so 2 comes before 30
  // although the pass had already gone beyond it.
  EXPECT_EQ(g_order, (std::vector<int32_t>{25, kLow, 30}));
  EXPECT_EQ(I(g_lowTarget), 3);
}

// Two controls whose notifies change and mark each other: every re-apply notifies again. The
// pass stops, reports the cycle and leaves nothing pending.
sControl* g_ping = nullptr;
sControl* g_pong = nullptr;
// Stages the opposite of the current value, 0 becoming 1 and 1 becoming 0. Each apply is then a
// real change that notifies again, which keeps the cycle going even without force.
void Toggle(sControl* c) {
  int32_t* shadow = static_cast<int32_t*>(c->value->continuous.shadow);
  *shadow = 1 - I(c);
  MarkControlChanged(c);
}
TEST_F(ControlDb, CyclicMarksAreCutAndReported) {
  g_ping = kit.Int(kG, 1, 0, 10, 1, 0, 0);
  g_pong = kit.Int(kG, 2, 0, 10, 1, 0, 0);
  g_ping->notify = [](sControl*, uint32_t) { Toggle(g_pong); };
  g_pong->notify = [](sControl*, uint32_t) { Toggle(g_ping); };
  kit.Install();
  MarkControlChanged(g_ping);
  // The pass is forced, so the first control notifies although its shadow still equals its current
  // value 0. That first notification starts the cycle.
  EXPECT_EQ(UpdateControls(1, 44), 4);
  // The report names controls as group/id, so one from this test's group must begin with 19.
  EXPECT_NE(LastUpdateCycle().find("19/"), std::string::npos);
  EXPECT_TRUE(GetDirtyGroups().IsEmpty());
  // The database still works afterwards.
  EXPECT_EQ(SetI(FindControl(kGroupAcquisition, 8), 3), kResultChanged);
}

// Two controls that mark each other whenever they apply (as a horizontal apply and the memory
// depth it re-applies do): a forced pass applies each with force once; marked again, they apply
// as a plain update, which changes nothing and ends the pass.
int32_t g_pingNotifies = 0, g_pongNotifies = 0;
TEST_F(ControlDb, AForcedPassForcesEachControlOnce) {
  g_ping = kit.Int(kG, 1, 0, 10, 1, 0, 0);
  g_pong = kit.Int(kG, 2, 0, 10, 1, 0, 0);
  g_ping->notify = [](sControl*, uint32_t) {
    ++g_pingNotifies;
    MarkControlRefresh(g_pong);
  };
  g_pong->notify = [](sControl*, uint32_t) {
    ++g_pongNotifies;
    MarkControlRefresh(g_ping);
  };
  kit.Install();
  // Uses up the start-up marks, so the passes in the loop start with the one control marked there.
  UpdateControls(0, 44);
  for (int32_t force : {0, 1}) {
    SCOPED_TRACE(force ? "forced" : "plain");
    // The counters are globals that the hooks raise in the first pass and in the previous round
    // too, so each round starts them again from zero.
    g_pingNotifies = g_pongNotifies = 0;
    MarkControlChanged(g_ping);
    *static_cast<int32_t*>(g_ping->value->continuous.shadow) = 3 + force;
    EXPECT_EQ(UpdateControls(force, 44), 4);
    EXPECT_EQ(I(g_ping), 3 + force);
    // In the forced round the second control's hook marks the first one again. That second visit
    // is plain and finds 4 equal to 4, so the count stays at 1.
    EXPECT_EQ(g_pingNotifies, 1);
    EXPECT_EQ(g_pongNotifies, force);  // unchanged, it notifies only when forced
    EXPECT_TRUE(GetDirtyGroups().IsEmpty());
  }
}

TEST_F(ControlDb, ResetGroupDefaultsHonoursSkipAndPreference) {
  sControl* plain = kit.Int(kG, 1, 0, 100, 1, 5);
  sControl* skip = kit.Int(kG, 2, 0, 100, 1, 5, kCtlSkip);
  sControl* pref = kit.Int(kG, 3, 0, 100, 1, 5, kCtlPreference);
  kit.Install();
  UpdateControls(0, 44);
  // Moves all three away from their start value 5. The defaults are then changed to 7, so 7 after
  // the reset shows that the default is read at that moment, and 50 shows a control left alone.
  for (sControl* c : {plain, skip, pref}) SetI(c, 50);
  *static_cast<int32_t*>(const_cast<void*>(plain->value->continuous.defaultValue)) = 7;
  *static_cast<int32_t*>(const_cast<void*>(skip->value->continuous.defaultValue)) = 7;
  *static_cast<int32_t*>(const_cast<void*>(pref->value->continuous.defaultValue)) = 7;
  ResetGroupDefaults(kG, 1);
  EXPECT_EQ(I(plain), 7);
  EXPECT_EQ(I(skip), 50);
  EXPECT_EQ(I(pref), 50);  // a plain default setup keeps preferences
}

TEST_F(ControlDb, PackedRefreshListSkipsUnknownPairs) {
  sControl* c = kit.Int(kG, 4, 0, 10, 1, 0);
  kit.Install();
  UpdateControls(0, 44);
  // Each word holds the id in its upper 16 bits and the group in its lower 16, so the first is
  // 19/4. The next three name an unknown id, a group without controls and a group out of range; a
  // 0 word closes the list.
  const uint32_t packed[] = {(4u << 16) | 19u, (77u << 16) | 19u, (1u << 16) | 42u,
                             (0u << 16) | 200u, 0};
  MarkControlListRefresh(nullptr, 0, packed);
  const sSignalSet dirty = GetDirtyGroups();
  EXPECT_TRUE(dirty.Test(kG));
  // An unknown pair leaves no mark behind, even where its group exists, so the one dirty group
  // comes from the valid word.
  EXPECT_EQ(dirty.Count(), 1);
  int32_t n = 0;
  const sControlSlot* slots = GetGroupSlots(kG, &n);
  // Slots are indexed by position, not by id: control 4 sits in slot 0 because it is the group's
  // only one.
  EXPECT_EQ(slots[0].control, c);
  EXPECT_EQ(slots[0].pending, 1);
  EXPECT_EQ(slots[0].refresh, 1);
}

TEST_F(ControlDb, FlushWithNothingDirtyDoesNothing) {
  UpdateControls(0, 44);
  cTestSettingsNeighbours& neighbours = TestSettingsNeighbours();
  // Zeroed after the pass, so that only the two flushes count.
  neighbours.analyzerResets = 0;
  FlushControlChanges();
  EXPECT_EQ(neighbours.analyzerResets, 0);
  // Gives the second flush one group to work on, which leads to a single analyzer reset.
  MarkControlRefresh(FindControl(2, 8));
  FlushControlChanges();
  EXPECT_EQ(neighbours.analyzerResets, 1);
  EXPECT_TRUE(GetDirtyGroups().IsEmpty());
}

TEST_F(ControlDb, PerSignalLookups) {
  // Each lookup maps a signal number to a group and id with its own range and returns null beyond
  // it. Signal 36, the code of '$', has an edge slope control but no source trigger control, and
  // 37, the code of '%', has neither slope nor fallback.
  EXPECT_EQ(FindSourceTriggerControl(2), FindControl(11, 29));
  EXPECT_EQ(FindSourceTriggerControl(20), FindControl(13, 34));
  EXPECT_EQ(FindSourceTriggerControl(36), nullptr);
  EXPECT_EQ(FindEdgeSlopeControl(1), FindControl(10, 16));
  EXPECT_EQ(FindEdgeSlopeControl('$'), FindControl(3, 103));
  EXPECT_EQ(FindEdgeSlopeControl(-1), nullptr);
  EXPECT_EQ(FindEdgeSlopeControl('%'), nullptr);
  EXPECT_EQ(FindSignalLabelControl(13), FindControl(15, 20));
  EXPECT_EQ(FindSignalLabelControl(38), FindControl(13, 16));
  EXPECT_EQ(FindSignalLabelControl(44), nullptr);
}

}  // namespace control_db_test

#include "settings/serial_settings.h"

namespace control_db_test {

TEST_F(ControlDb, StartUpFillsOfTheStandIns) {
  UpdateControls(0, 44);
  // Display configuration switches share one full set of two.
  sControl* roll = FindControl(kGroupDisplayConfig, 5);
  ASSERT_NE(roll->value->oneofn.allowed, nullptr);
  // Compares the pointers, not the contents: the two controls use the same set, so changing it for
  // one changes it for both.
  EXPECT_EQ(roll->value->oneofn.allowed, FindControl(kGroupDisplayConfig, 0)->value->oneofn.allowed);
  EXPECT_EQ(SetControlIntById(kGroupDisplayConfig, 5, 1), kResultChanged);
  // Defaults written at start.
  EXPECT_EQ(GetControlInt(kGroupMeasureSetup, 42), 3);
  EXPECT_EQ(GetControlInt(kGroupFiles, 26), 1);
  // 35/42 allows only 0 and 3: 2 falls back to the default.
  EXPECT_EQ(SetControlIntById(kGroupMeasureSetup, 42, 2, kReqNoMessage), kResultSetToDefault);
  EXPECT_EQ(GetControlInt(kGroupMeasureSetup, 42), 3);
  // The board's service readings take any finite value.
  for (const int32_t id : {157, 163}) {
    const sControl* reading = FindControl(kGroupBoardService, id);
    ASSERT_NE(reading, nullptr) << id;
    // The call fills an array of three, with the minimum first and the maximum second.
    double limits[3];
    GetContinuousLimits(reading, limits);
    EXPECT_EQ(limits[0], -static_cast<double>(FLT_MAX)) << id;
    EXPECT_EQ(limits[1], static_cast<double>(FLT_MAX)) << id;
  }
  EXPECT_STREQ(*FindControl(kGroupBoardService, 157)->name, "TemperatureSenseValue");
}

TEST_F(ControlDb, TheWaveformWindowsDragControlsHoldWhatItWrites) {
  UpdateControls(0, 44);
  struct Case {
    // The last value packs two numbers into one word, 120 in the upper 16 bits and 80 in the
    // lower: 7864320 + 80 = 7864400. It must survive storage without clamping or rounding.
    int32_t id, value;
  } cases[] = {{5, 61}, {6, 16}, {7, 0x0B}, {11, 120 * 65536 + 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_NE(FindControl(kGroupPreferences, c.id), nullptr);
    EXPECT_EQ(SetControlIntById(kGroupPreferences, c.id, c.value, kReqNoMessage), kResultChanged);
    EXPECT_EQ(GetControlInt(kGroupPreferences, c.id), c.value);
  }
  EXPECT_TRUE(IsMomentary(FindControl(kGroupPreferences, 29)));
  // Only the presence of the control is checked here; which other result the press gives is left
  // open.
  EXPECT_NE(PressControlById(kGroupPreferences, 29), kResultNoControl);
  // The zoom preferences beside them keep their own cells.
  EXPECT_EQ(SetControlIntById(kGroupPreferences, 30, 1, kReqNoMessage), kResultChanged);
  EXPECT_EQ(GetControlInt(kGroupPreferences, 11), 120 * 65536 + 80);
}

TEST_F(ControlDb, MaskAndSerialSwitches) {
  UpdateControls(0, 44);
  EXPECT_FALSE(IsMaskTestOn());
  EXPECT_FALSE(IsSerialAnalysisActive());
  // Turns on serial analysis alone, so the check after it shows that the mask test does not follow
  // this switch.
  SetControlIntById(kGroupMeasureSetup, 134, 1);
  EXPECT_FALSE(IsMaskTestOn());
  EXPECT_TRUE(IsSerialAnalysisActive());
  SetControlIntById(kGroupMaskTest, 81, 1);
  EXPECT_TRUE(IsMaskTestOn());
  // The measurement setup's after-init has set the serial-decode tables up once already.
  EXPECT_FALSE(InitSerialDecodeTables());
  EXPECT_FALSE(InitSerialDecodeTables());
}

}  // namespace control_db_test

namespace control_db_test {

std::vector<int32_t> g_seenIndex;
// The hook takes no captures, so it learns the current instance through this global, which the
// function under test writes through a pointer.
int32_t g_index = 0;
TEST_F(ControlDb, ApplyListForIndicesVisitsAllowedInstances) {
  sControl* choice = kit.OneOfN(kG, 1, {0, 1, 2, 3, 4}, 0, 0);
  sControl* skipped = kit.Int(kG, 2, 0, 10, 1, 0, kCtlSkip);
  sSignalSet allowed(5);
  allowed.Add(1).Add(2).Add(4);
  choice->value->oneofn.allowed = &allowed;
  choice->notify = [](sControl*, uint32_t) { g_seenIndex.push_back(g_index); };
  skipped->notify = [](sControl*, uint32_t) { g_seenIndex.push_back(-100); };
  kit.Install();
  UpdateControls(0, 44);
  sControl* list[] = {choice, skipped, nullptr};
  g_index = 0;
  ApplyListForIndices(list, &g_index, 5, 2, 1);  // forced: every visit notifies
  // Of the five indices, 0 and 3 are not in the allowed set and 2 is the one passed to be left
  // out, so 1 and 4 remain. No -100 appears because the list walk passes over the control with the
  // skip flag.
  EXPECT_EQ(g_seenIndex, (std::vector<int32_t>{1, 4}));
  // The index is left at the last instance visited rather than put back, so a caller that needs
  // the old one must keep it.
  EXPECT_EQ(g_index, 4);
}

TEST_F(ControlDb, PreferencesAreSavedToTheirShadowsUnlessARecallRuns) {
  sControl* pref = kit.Int(kG, 1, 0, 100, 1, 5, kCtlPreference);
  sControl* plain = kit.Int(kG, 2, 0, 100, 1, 5);
  kit.Install();
  UpdateControls(0, 44);
  // These requests also write the shadows. The shadows are set to 0 afterwards, so a later 40 can
  // only come from the save.
  SetI(pref, 40);
  SetI(plain, 40);
  *static_cast<int32_t*>(pref->value->continuous.shadow) = 0;
  *static_cast<int32_t*>(plain->value->continuous.shadow) = 0;
  sControl* list[] = {pref, plain, nullptr};
  // The depth is a counter, so each raise needs a matching lowering; while it is above zero the
  // save writes nothing.
  AdjustRecallDepth(1);
  SaveControlsToShadow(list);
  EXPECT_EQ(*static_cast<int32_t*>(pref->value->continuous.shadow), 0);
  AdjustRecallDepth(-1);
  SaveControlsToShadow(list);
  EXPECT_EQ(*static_cast<int32_t*>(pref->value->continuous.shadow), 40);
  // The save copies only controls with the preference flag, so the plain one keeps 0 although its
  // current value is 40.
  EXPECT_EQ(*static_cast<int32_t*>(plain->value->continuous.shadow), 0);
}

}  // namespace control_db_test

// The way an owner declares its controls: static records, constant-initialised, and a static
// descriptor.
namespace owner {

// The current value and its shadow start equal and the default differs, so a reset to the default
// shows up as a change.
int32_t g_mode = 1, g_modeDefault = 0, g_modeShadow = 1;
const char* const kOff = "Off";
const char* const kOn = "On";
const char* const kModeName = "Owner Mode";
// An entry points to a pointer to its text, so the text pointers above must be objects that live
// as long as the table.
sOneOfNEntry g_modeEntries[] = {{0, 0, 0, &kOff, nullptr}, {1, 0, 0, &kOn, nullptr}};
// constinit makes the compiler refuse anything but constant initialisation, so these records are
// complete before any dynamic initialiser in another file could use them.
constinit sControlValue g_modeValue =
    sOneOfNValue{2, 0, 0, &g_mode, &g_modeDefault, g_modeEntries, nullptr, nullptr, &g_modeShadow};
double g_level = 0.5, g_levelDefault = 0.0, g_levelShadow = 0.5;
sLimitsDouble g_levelLimits{-1.0, 1.0, 0.001, 0.01, 0.1};
constinit sControlValue g_levelValue =
    sContinuousValue{kSubtypeDouble, 1, 4, 0, nullptr, &g_levelLimits, nullptr, &g_level,
                     &g_levelDefault, &g_levelShadow, nullptr, nullptr};
// The record carries its own group and id, 19 and 0, which agree with the group the descriptor is
// installed under.
constinit sControl g_modeControl{kControlOneOfN, 0, 19, 0, &kModeName, &g_modeValue, nullptr,
                                 nullptr, 0, nullptr};
constinit sControl g_levelControl{kControlContinuous, kCtlDeferred, 19, 1, nullptr, &g_levelValue,
                                  nullptr, nullptr, 0, nullptr};
sControl* const g_list[] = {&g_modeControl, &g_levelControl, nullptr};
int g_inits = 0;
// Adds the group number instead of counting calls, so a total of 19 proves both a single call and
// the right argument.
void AfterInit(int32_t group) { g_inits += group; }
constinit const sGroupTag g_descriptor[] = {GroupList(g_list), GroupAfterInit(AfterInit),
                                            GroupEnd()};

}  // namespace owner

namespace control_db_test {

// Uses no fixture, so it starts the database itself and performs the installation by hand: first
// the descriptor, then the build that reads it, then the after-init hook.
TEST(ControlDbOwner, StaticTablesInstallAndWork) {
  StartDatabase();
  SetGroupDescriptor(19, owner::g_descriptor);
  BuildControlGroup(19);
  NotifyGroupInit(19);
  EXPECT_EQ(owner::g_inits, 19);
  UpdateControls(0, 44);
  EXPECT_EQ(FindControl(19, 0), &owner::g_modeControl);
  EXPECT_EQ(SetControlIntById(19, 0, 0), kResultChanged);
  char text[8];
  EXPECT_STREQ(FormatControlValue(&owner::g_modeControl, text, sizeof text, 0, 0), "Off");
  // The result already says changed although the value is only staged; the current value stays 0.5
  // until the pass.
  EXPECT_EQ(SetControlDoubleById(19, 1, 0.25), kResultChanged);  // deferred
  EXPECT_EQ(owner::g_level, 0.5);
  UpdateControls(0, 44);
  EXPECT_EQ(owner::g_level, 0.25);
  ResetGroupDefaults(19, 1);
  // The reset reaches the current value without a pass, even for this deferred control.
  EXPECT_EQ(owner::g_level, 0.0);
  EXPECT_EQ(owner::g_mode, 0);
}

}  // namespace control_db_test
