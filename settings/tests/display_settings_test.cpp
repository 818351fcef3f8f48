// The display settings (group 24) over the real control database: the persistence, the
// brightness limit, the status-pane flag, the allowed values, the connect-dots store, and the
// display block's round trip through a setup.
#include "settings/display_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "control_test_kit.h"
#include "core/instrument_info.h"
#include "core/number_format.h"
#include "core/options.h"
#include "settings/acquisition_records.h"
#include "settings/colour_schemes.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/display_switches.h"
#include "settings/setup_slots.h"
#include "settings/tests/setup_slots_fixture.h"
#include "display/display_manager.h"
#include "signals/signal_mgr.h"

using namespace settings_test;
using namespace display_item;

namespace display_settings_test {

// The result is dereferenced unchecked in most places, so the database must be running.
sControl* D24(int32_t id) { return FindControl(kGroupDisplay, id); }

// Stands in for the rest of the instrument. Queries are answered from plain fields that a test
// sets beforehand, and calls that would act on something are written down for the test to compare.
struct Recorder : cDisplaySettingsNeighbours {
  std::vector<std::pair<int32_t, int32_t>> usage;  // (add, id)
  struct Cell {
    int32_t row, column, colour;
    std::vector<uint8_t> chars;
  };
  std::vector<Cell> legend;
  std::vector<int32_t> defined;  // the database's sources when it was defined
  int32_t definitions = 0, removals = 0;
  void DrawLegendCell(int32_t row, int32_t column, int32_t colour, const uint8_t* chars,
                      int32_t count) override {
    // The characters come as a pointer and a count without a terminator. They are copied, so a
    // test can compare them after the call has returned.
    legend.push_back({row, column, colour, std::vector<uint8_t>(chars, chars + count)});
  }
  bool measurement = false, histogram = false, mask = false, maskSource = false,
       histogramDatabase = false, maskDatabase = false;
  int32_t markerMode = 0;
  bool markerSource = false;
  void UpdateSourceUsage(int32_t add, int32_t id) override { usage.emplace_back(add, id); }
  bool AnyMeasurementActive() override { return measurement; }
  bool HistogramOn() override { return histogram; }
  bool MaskTestOn() override { return mask; }
  bool MaskSourceSet() override { return maskSource; }
  int32_t windowRefreshes = 0;
  void RefreshWaveformWindow() override { ++windowRefreshes; }
  bool HistogramDatabaseOn() override { return histogramDatabase; }
  bool MaskDatabaseFlag() override { return maskDatabase; }
  int32_t MarkerMode() override { return markerMode; }
  bool MarkerSourceSet() override { return markerSource; }
  // Derived from the two counters, so a test can pretend that a database exists by setting
  // definitions to 1 and removals to 0.
  bool DatabaseDefined() override { return definitions > removals; }
  void DefineDatabase(const sSignalSet& sources, int32_t) override {
    ++definitions;
    // Holds only the latest definition. The scan runs upwards through the ids, so tests can
    // compare against an ascending list.
    defined.clear();
    for (int32_t id = 0; id < kSignalCount; ++id)
      if (sources.Contains(id)) defined.push_back(id);
  }
  void RemoveDatabase() override { ++removals; }
  // Accepts every id, so a source missing from a definition was left out by the display settings
  // and not by this answer.
  bool AllowedDatabaseSource(int32_t) override { return true; }
};

class DisplaySettings : public SetupSlotsTest {
 protected:
  void SetUp() override {
    PrepareSetupSlots();
    auto r = std::make_unique<Recorder>();
    // Ownership moves to the installed neighbours on the next line, so the plain pointer is taken
    // first. It is valid until TearDown installs null.
    rec = r.get();
    InstallDisplaySettingsNeighbours(std::move(r));
    StartDatabase();
    UpdateControls(0, 44);
  }
  void TearDown() override {
    // The switch words and the sweep setting are globals outside the database. A value left in
    // them would change the allowed values in the next test.
    DisplaySwitchWords(0)[kCfgRollMode] = 0;
    DisplaySwitchWords(0)[kCfgMaskTest] = 0;
    g_Horz.delayedSweep = 0;
    // The signals a test showed leave both windows: the colour grade shows its sources in the
    // zoom window's flags too, and a source left there is a source of the next database.
    for (int32_t id : shown_)
      for (int32_t window : {0, 1}) SetDisplayFlags(id, window, 0);
    InstallDisplaySettingsNeighbours(nullptr);
    SetupSlotsTest::TearDown();
  }
  static uint16_t Set(int32_t id, int32_t v) { return SetControlIntById(kGroupDisplay, id, v); }
  // A signal shown in the main window until the test ends.
  void Show(int32_t id) {
    // The flag is added to those already there, so other display flags of the signal survive.
    SetDisplayFlags(id, 0, DisplayFlags(id, 0) | kShownInWindow);
    shown_.push_back(id);
  }
  Recorder* rec = nullptr;
  std::vector<int32_t> shown_;
};

// Zero, negative, NaN and infinite times all give 0. The last two need a check before the
// conversion, because casting them to an integer is undefined in C++.
TEST(DisplayPersistence, ProgrammedMillisecondsOfATime) {
  const struct {
    double seconds;
    int32_t ms;
  } cases[] = {{0.25, 250}, {0.1, 100}, {0.5, 500}, {40.0, 40000}, {0.0, 0},
               {-1.0, 0},   {std::numeric_limits<double>::quiet_NaN(), 0},
               {std::numeric_limits<double>::infinity(), 0}};
  for (const auto& c : cases) EXPECT_EQ(PersistenceMilliseconds(c.seconds), c.ms) << c.seconds;
}

TEST_F(DisplaySettings, PersistenceWaitsForTheNormalModeInColourGrade) {
  ASSERT_EQ(Set(kDisplayMode, kDisplayModeColourGrade), kResultChanged);
  UpdateControls(0, 44);
  // The control accepts the new mode even in colour grade. Only the copy that the display works
  // from stays at minimum until the normal mode returns, and then it takes the waiting value
  // without a new request.
  ASSERT_EQ(Set(kPersistenceMode, kPersistInfinite), kResultChanged);
  UpdateControls(0, 44);
  EXPECT_EQ(PersistenceModeCopy(), kPersistMinimum);
  EXPECT_FALSE(PersistenceOn());
  ASSERT_EQ(Set(kDisplayMode, kDisplayModeNormal), kResultChanged);
  UpdateControls(0, 44);
  EXPECT_EQ(PersistenceModeCopy(), kPersistInfinite);
  EXPECT_TRUE(PersistenceOn());
}

TEST_F(DisplaySettings, LeavingInfinitePersistenceUnregistersEverySignal) {
  EnsureSignalMgr(sSignalMgrConfig());
  ASSERT_EQ(GetControlInt(kGroupDisplay, kDisplayMode), kDisplayModeNormal);
  // Starts from variable persistence so that the step to infinite is a real change, and the calls
  // made on the way there are dropped.
  Set(kPersistenceMode, kPersistVariable);
  UpdateControls(0, 44);
  rec->usage.clear();
  ASSERT_EQ(Set(kPersistenceMode, kPersistInfinite), kResultChanged);
  UpdateControls(0, 44);
  const size_t registered = rec->usage.size();
  // Without this, two empty lists would satisfy the comparison of counts below.
  ASSERT_GT(registered, 0u);
  for (const auto& [add, id] : rec->usage) EXPECT_EQ(add, 1) << id;
  rec->usage.clear();
  ASSERT_EQ(Set(kPersistenceMode, kPersistVariable), kResultChanged);
  UpdateControls(0, 44);
  // The same number of calls, now all with add at 0, shows that each registration is matched by a
  // removal.
  EXPECT_EQ(rec->usage.size(), registered);
  for (const auto& [add, id] : rec->usage) EXPECT_EQ(add, 0) << id;
  rec->usage.clear();
  ASSERT_EQ(Set(kPersistenceMode, kPersistMinimum), kResultChanged);
  UpdateControls(0, 44);
  EXPECT_TRUE(rec->usage.empty());  // neither entering nor leaving infinite
  DeleteSignalMgr();
}

TEST_F(DisplaySettings, ColourGradeDefinesTheDatabaseAndDrawsItsLegend) {
  EnsureSignalMgr(sSignalMgrConfig());
  Show(0);
  Show(1);
  // Switches the zoom window on first, so that the 0 expected below is the work of the colour
  // grade.
  g_Horz.delayedSweep = 1;
  ASSERT_EQ(Set(kDisplayMode, kDisplayModeColourGrade), kResultChanged);
  UpdateControls(0, 44);
  EXPECT_EQ(g_Horz.delayedSweep, 0);  // the zoom window goes
  EXPECT_EQ(rec->definitions, 1);
  EXPECT_EQ(rec->defined, (std::vector<int32_t>{0, 1}));
  EXPECT_TRUE(IsSignalDisplayed(kDatabaseSignalId));
  // Asserted before the loop because it indexes the list.
  ASSERT_EQ(rec->legend.size(), 7u);
  for (int32_t k = 0; k < 7; ++k) {
    EXPECT_EQ(rec->legend[k].row, 1);
    // Seven cells of five characters each start 12 columns apart, at 9, 21 and so on up to 81,
    // with colours 56 to 62.
    EXPECT_EQ(rec->legend[k].column, 9 + 12 * k);
    EXPECT_EQ(rec->legend[k].colour, 56 + k);
    EXPECT_EQ(rec->legend[k].chars, (std::vector<uint8_t>{235, 231, 231, 231, 236}));
  }
  // Back to normal: the database goes unless the histogram or the mask test holds it.
  ASSERT_EQ(Set(kDisplayMode, kDisplayModeNormal), kResultChanged);
  UpdateControls(0, 44);
  EXPECT_EQ(rec->removals, 1);
  EXPECT_FALSE(IsSignalDisplayed(kDatabaseSignalId));
  DeleteSignalMgr();
}

// The database is defined over the displayed channels, digital channels and functions only; back
// in the normal mode it stays while the histogram's database mode or the mask test holds it.
TEST_F(DisplaySettings, TheDatabaseTakesItsSourcesAndStaysWhileHeld) {
  EnsureSignalMgr(sSignalMgrConfig());
  // One signal of each kind. The memory is displayed like the others, but it is the one that must
  // not become a source.
  const int32_t shown[] = {1, kFirstDigitalChannel, kFirstMemory, kFirstFunction};
  for (int32_t id : shown) Show(id);
  ASSERT_EQ(Set(kDisplayMode, kDisplayModeColourGrade), kResultChanged);
  UpdateControls(0, 44);
  auto source = [&](int32_t id) {
    return std::find(rec->defined.begin(), rec->defined.end(), id) != rec->defined.end();
  };
  EXPECT_TRUE(source(1) && source(kFirstDigitalChannel) && source(kFirstFunction));
  EXPECT_FALSE(source(kFirstMemory)) << "a stored waveform is no source";
  const struct {
    bool histogramDatabase, maskDatabase;
    int32_t removals;
  } cases[] = {{true, false, 0}, {false, true, 0}, {false, false, 1}};
  for (const auto& c : cases) {
    rec->removals = 0;
    // Together with removals at 0 this makes DatabaseDefined() true at the start of each case,
    // whatever the case before it did.
    rec->definitions = 1;
    rec->histogramDatabase = c.histogramDatabase;
    rec->maskDatabase = c.maskDatabase;
    // The result is not checked: in the first case the mode is already colour grade, so nothing
    // changes.
    Set(kDisplayMode, kDisplayModeColourGrade);
    UpdateControls(0, 44);
    ASSERT_EQ(Set(kDisplayMode, kDisplayModeNormal), kResultChanged);
    UpdateControls(0, 44);
    EXPECT_EQ(rec->removals, c.removals) << c.histogramDatabase << c.maskDatabase;
    // The database's signal leaves the display in all three cases, including those where the
    // database itself is kept.
    EXPECT_FALSE(IsSignalDisplayed(kDatabaseSignalId));
  }
  DeleteSignalMgr();
}

// Instruments without digital channels offer no digital colours to edit.
TEST_F(DisplaySettings, DigitalColoursOnlyWithDigitalChannels) {
  const struct {
    int32_t model;
    bool digital;
  } cases[] = {{17, true}, {21, false}};
  const int32_t before = g_InstrumentInfo.GetModelId();
  for (const auto& c : cases) {
    g_InstrumentInfo.SetForcedModelId(c.model);
    // The forced id is set first and then selected. The assertion below makes sure the model
    // really has the property the case is about.
    g_InstrumentInfo.SelectModel();
    ASSERT_EQ(g_InstrumentInfo.IsMixedSignal(), c.digital) << c.model;
    const sSignalSet* edit = AllowedDisplayValues(kEditColour);
    EXPECT_EQ(edit->Contains(25), c.digital) << c.model;
    EXPECT_EQ(edit->Contains(26), c.digital) << c.model;
    EXPECT_TRUE(edit->Contains(21)) << c.model;
  }
  // The earlier model is selected again by its id before the forced id goes back to 0. The allowed
  // values depend on the model, so they are worked out once more at the end.
  g_InstrumentInfo.SetForcedModelId(before);
  g_InstrumentInfo.SelectModel();
  g_InstrumentInfo.SetForcedModelId(0);
  UpdateAllowedDisplayValues();
}

// The waveform window draws its grids itself, dotted while the grid is on and only framed while
// it is off, in the grid colour: switching the grid or changing its intensity draws the window
// again.
TEST_F(DisplaySettings, GridOnAndIntensityRedrawTheWaveformWindow) {
  // Each value has to differ from the one in force, because a request that changes nothing would
  // not return kResultChanged. That is why the grid goes off before it goes on.
  const struct {
    int32_t item, value;
  } cases[] = {{kGridOn, 0}, {kGridOn, 1}, {kGridIntensity, 80}, {kGridIntensity, 35}};
  for (const auto& c : cases) {
    rec->windowRefreshes = 0;
    ASSERT_EQ(Set(c.item, c.value), kResultChanged) << c.item;
    UpdateControls(0, 44);
    EXPECT_GT(rec->windowRefreshes, 0) << c.item << " " << c.value;
  }
}

TEST_F(DisplaySettings, BrightnessLimitFollowsPersistenceRollAndDecimation) {
  // The limit is 50 with minimum persistence and 100 with variable persistence, both read here
  // with roll mode off.
  EXPECT_EQ(BrightnessLimit(), 50);
  ASSERT_EQ(Set(kPersistenceMode, kPersistVariable), kResultChanged);
  UpdateControls(0, 44);
  EXPECT_EQ(BrightnessLimit(), 100);
  EXPECT_EQ(Set(kBrightness, 90), kResultChanged);
  ASSERT_EQ(Set(kPersistenceMode, kPersistMinimum), kResultChanged);
  UpdateControls(0, 44);
  EXPECT_EQ(BrightnessLimit(), 50);
  // 90 was accepted under the limit of 100. Once the limit is back at 50, even the smaller 80 is
  // refused.
  EXPECT_NE(Set(kBrightness, 80), kResultChanged);  // above the limit again
  EXPECT_LE(GetControlInt(kGroupDisplay, kBrightness), 90);
  // Roll mode alone lifts the limit to 100, although persistence is still at minimum. The switch
  // is read when the limit is asked for, so no pass is needed in between.
  DisplaySwitchWords(0)[kCfgRollMode] = 1;
  EXPECT_EQ(BrightnessLimit(), 100);
}

TEST_F(DisplaySettings, StatusPaneFlagFromTheOtherDisplays) {
  // The flag is 1 when nothing else claims the pane. One measurement, histogram, mask test, mask
  // source, colour grade or marker mode 1 or 2 turns it to 0, but a capture background keeps it at
  // 1 whatever else is on.
  struct Case {
    int32_t capture, mode;
    bool measurement, histogram, mask, maskSource;
    int32_t markerMode;
    bool markerSource;
    int32_t flag;
  } cases[] = {
      {0, 0, false, false, false, false, 0, false, 1},
      {1, 1, true, true, false, false, 0, false, 1},  // the capture background wins
      {0, 0, true, false, false, false, 0, false, 0},
      {0, 1, false, false, false, false, 0, false, 0},
      {0, 0, false, true, false, false, 0, false, 0},
      {0, 0, false, false, true, false, 0, false, 0},
      {0, 0, false, false, false, true, 0, false, 0},
      {0, 0, false, false, false, false, 1, false, 0},
      {0, 0, false, false, false, false, 2, false, 0},
      {0, 0, false, false, false, false, 3, true, 1},  // mode 3 needs a measurement too
  };
  // The capture background and the display mode are written directly into their cells. No request
  // or pass runs, so the flag comes only from the call to UpdateDisplayModeFlag with this case's
  // inputs.
  for (const Case& c : cases) {
    *static_cast<int32_t*>(D24(kCaptureBackground)->value->oneofn.current) = c.capture;
    *D24(kDisplayMode)->value->oneofn.current = c.mode;
    rec->measurement = c.measurement;
    rec->histogram = c.histogram;
    rec->mask = c.mask;
    rec->maskSource = c.maskSource;
    rec->markerMode = c.markerMode;
    rec->markerSource = c.markerSource;
    UpdateDisplayModeFlag();
    EXPECT_EQ(GetControlInt(kGroupDisplay, kStatusPane), c.flag)
        << c.capture << c.mode << c.measurement << c.histogram << c.markerMode;
  }
}

TEST_F(DisplaySettings, AllowedValuesFollowRollMaskZoomAndTheOptions) {
  // mask is the mask test's configuration word, while maskOn is the neighbours' answer that a test
  // is running. They act on different lists: the first removes display mode 2 and dim peaks 1, the
  // second leaves a single grid.
  struct Case {
    bool roll, mask, zoom, maskOn;
    std::vector<int32_t> gridCounts, persistence, modes, dimPeaks, singleMin;
  } cases[] = {
      {false, false, false, false, {1, 2, 4}, {0, 1, 5}, {0, 1, 2}, {0, 1}, {0}},
      {true, false, false, false, {1, 2, 4}, {0}, {0}, {0}, {1}},
      {false, true, false, false, {1, 2, 4}, {0, 1, 5}, {0, 1}, {0}, {0}},
      {false, false, true, false, {2}, {0, 1, 5}, {0, 1, 2}, {0, 1}, {0}},
      {false, false, false, true, {1}, {0, 1, 5}, {0, 1, 2}, {0, 1}, {0}},
  };
  // Turns a set into an ascending list so that it can be compared as a whole. A null set gives an
  // empty list.
  auto members = [](const sSignalSet* s, int32_t highest) {
    std::vector<int32_t> v;
    for (int32_t i = 0; i <= highest; ++i)
      if (s && s->Contains(i)) v.push_back(i);
    return v;
  };
  for (const Case& c : cases) {
    DisplaySwitchWords(0)[kCfgRollMode] = c.roll;
    DisplaySwitchWords(0)[kCfgMaskTest] = c.mask;
    g_Horz.delayedSweep = c.zoom;
    rec->mask = c.maskOn;
    EXPECT_EQ(members(AllowedDisplayValues(kGridCount), 4), c.gridCounts) << c.roll << c.mask << c.zoom;
    EXPECT_EQ(members(AllowedDisplayValues(kPersistenceMode), 5), c.persistence);
    EXPECT_EQ(members(AllowedDisplayValues(kDisplayMode), 2), c.modes);
    EXPECT_EQ(members(AllowedDisplayValues(kDimPeaks), 1), c.dimPeaks);
    EXPECT_EQ(members(AllowedDisplayValues(kSingleMinPlane), 1), c.singleMin);
  }
  // The editable colours: never 30; 25 and 26 only with digital channels; 63 not under
  // "nomasktest".
  const sSignalSet* edit = AllowedDisplayValues(kEditColour);
  EXPECT_FALSE(edit->Contains(30));
  EXPECT_TRUE(edit->Contains(31));
  EXPECT_TRUE(edit->Contains(63));
  g_CmdSwitches.maskTest = 0;
  // The set is asked for again instead of using edit, because the switch is taken into account
  // when the values are requested.
  EXPECT_FALSE(AllowedDisplayValues(kEditColour)->Contains(63));
  // The switch is a global, so it goes back to 1 for the other tests.
  g_CmdSwitches.maskTest = 1;
}

TEST_F(DisplaySettings, RefusedValuesLeaveTheSettings) {
  // Some of these lie just past an end: edited grids run from 0 to 3, and the grid editor's
  // signals end at 54. Others fall in a gap, as with 3 grids, where only 1, 2 and 4 exist.
  const struct {
    int32_t item, value;
  } cases[] = {{kGridCount, 3}, {kGridCount, 0}, {kEditedGrid, 4}, {kEditedGrid, -1},
               {kScheme, 3},    {kEditColour, 99}, {kPersistenceMode, 2}, {kGridEditSignal, 55}};
  for (const auto& c : cases) {
    const int32_t before = GetControlInt(kGroupDisplay, c.item);
    EXPECT_NE(Set(c.item, c.value), kResultChanged) << c.item << " " << c.value;
    EXPECT_EQ(GetControlInt(kGroupDisplay, c.item), before) << c.item;
  }
  // A negative time is held to the shortest.
  SetF(D24(kPersistenceTime), -1.0f);
  EXPECT_NEAR(GetControlDouble(kGroupDisplay, kPersistenceTime), 0.1, 1e-6);
}

// The times read back as they were set, to the millisecond (the remote queries and the dialog
// show them through the same formatting).
TEST_F(DisplaySettings, TimesAreShownAsSet) {
  const struct {
    int32_t item;
    float seconds;
  } cases[] = {{kPersistenceTime, 0.25f}, {kPersistenceTime, 2.5f}, {kPersistenceTime, 0.1f},
               {kDecayTime, 0.5f},        {kDecayTime, 12.0f}};
  for (const auto& c : cases) {
    SetF(D24(c.item), c.seconds);
    char text[64] = {};
    ASSERT_NE(FormatControlValue(D24(c.item), text, sizeof text, kStyleScientific, 0), nullptr);
    // strtod stops at the first character that is not part of the number, so text after it, such
    // as a unit, does not disturb the comparison.
    EXPECT_NEAR(std::strtod(text, nullptr), c.seconds, 1e-6) << c.item << ": " << text;
  }
}

TEST_F(DisplaySettings, ConnectDotsStoreRemembersAndRestores) {
  sControl* c = D24(kConnectDots);
  sControlRequest r{};
  r.value.i = 0;
  // This ordinary request both applies 0 and makes it the remembered value that the quiet request
  // below brings back.
  ASSERT_EQ(SetControl(c, &r), kResultChanged);
  EXPECT_EQ(*c->value->oneofn.current, 0);
  // A quiet request brings the remembered value (0) back into the stored word and is applied
  // from it.
  *c->value->oneofn.shadow = 1;
  sControlRequest quiet{};
  quiet.value.i = 1;
  quiet.flags = kReqQuiet;
  SetControl(c, &quiet);
  // The quiet request asked for 1, yet both words end at 0: the remembered value wins over the
  // requested one.
  EXPECT_EQ(*c->value->oneofn.shadow, 0);
  EXPECT_EQ(*c->value->oneofn.current, 0);
  // A request for the stored value takes the stored word.
  *c->value->oneofn.shadow = 1;
  sControlRequest stored{};
  stored.flags = kReqUseStored;
  SetControl(c, &stored);
  // The request's own value is 0 from the initialiser, so a result of 1 can only have come from
  // the stored word.
  EXPECT_EQ(*c->value->oneofn.current, 1);
  // During a bulk reset the value a quiet request sets is the one remembered, and it reaches
  // the stored word.
  ASSERT_EQ(SetControl(c, &r), kResultChanged);  // 0 remembered
  {
    // The guard marks a bulk reset until the end of this block. The quiet request is the same as
    // the one above that ended at 0, but inside the guard its 1 is kept.
    cRecallDepthGuard bulk(true);
    sControlRequest reset{};
    reset.value.i = 1;
    reset.flags = kReqQuiet;
    SetControl(c, &reset);
  }
  EXPECT_EQ(*c->value->oneofn.shadow, 1);
  EXPECT_EQ(*c->value->oneofn.current, 1);
}

TEST_F(DisplaySettings, ASavedDisplayComesBackWithItsSetup) {
  // Scheme 1 has to be allowed before it can be set or recalled. The permission is taken back at
  // the end of the test.
  ColourSchemeNeighbours().AllowSchemeValue(1, true);
  ASSERT_EQ(Set(kGridCount, 2), kResultChanged);
  ASSERT_EQ(Set(kGridOn, 0), kResultChanged);
  ASSERT_EQ(Set(kPersistenceMode, kPersistVariable), kResultChanged);
  ASSERT_EQ(SetF(D24(kPersistenceTime), 0.5f), kResultChanged);
  ASSERT_EQ(Set(kGridEditSignal, 1), kResultChanged);
  // The edited grid belongs to the signal chosen in the grid editor. The pass lets the choice of
  // signal 1 take hold before grid 3 is set for it.
  UpdateControls(0, 44);
  ASSERT_EQ(Set(kEditedGrid, 3), kResultChanged);
  ASSERT_EQ(Set(kScheme, 1), kResultChanged);
  UpdateControls(0, 44);
  ASSERT_NEAR(GetControlDouble(kGroupDisplay, kPersistenceTime), 0.5, 1e-6);
  ASSERT_EQ(SaveSetup(3, 0), 1);

  // Each setting compared after the recall, apart from the grid choice read from its cell, is
  // moved to another value here, so that a recall that did nothing would be noticed.
  Set(kGridCount, 4);
  Set(kGridOn, 1);
  Set(kPersistenceMode, kPersistMinimum);
  SetF(D24(kPersistenceTime), 2.0f);
  Set(kEditedGrid, 0);
  Set(kScheme, 0);
  UpdateControls(0, 44);
  ASSERT_NEAR(GetControlDouble(kGroupDisplay, kPersistenceTime), 2.0, 1e-6);

  ASSERT_EQ(RecallSetup(3, 1, 0), 1);
  UpdateControls(0, 44);
  EXPECT_EQ(GetControlInt(kGroupDisplay, kGridCount), 2);
  EXPECT_EQ(GetControlInt(kGroupDisplay, kGridOn), 0);
  EXPECT_EQ(GetControlInt(kGroupDisplay, kPersistenceMode), kPersistVariable);
  EXPECT_NEAR(GetControlDouble(kGroupDisplay, kPersistenceTime), 0.5, 1e-6);
  // Read from the cell of signal 1 itself, so the check does not depend on which signal the editor
  // shows after the recall.
  EXPECT_EQ(*GridChoiceCell(1, 0), 3);
  EXPECT_EQ(GetControlInt(kGroupDisplay, kScheme), 1);
  ColourSchemeNeighbours().AllowSchemeValue(1, false);
}

TEST_F(DisplaySettings, BadStoredValuesAreHeldToTheirLimits) {
  const sSettingsBlock b = GetGroupSettingsBlock(kGroupDisplay);
  ASSERT_NE(b.shadow, nullptr);
  // Words are numbered in units of four bytes from the start of the stored copy, which is the copy
  // the recall reads.
  auto word = [&](int32_t w) { return reinterpret_cast<int32_t*>(b.shadow + 4 * w); };
  *word(kGridChoiceWord + 2 * 5) = 17;
  *word(kGridChoiceWord + 2 * 6 + 1) = -4;
  *word(2) = 999;  // the grid editor's signal
  // The persistence time is a float kept in a block of integer words, so it goes in with memcpy
  // rather than through a pointer of the wrong type.
  const float negative = -3.0f;
  std::memcpy(word(14), &negative, sizeof negative);  // the persistence time
  const float nan = std::numeric_limits<float>::quiet_NaN();
  RecallDisplaySettings(kGroupDisplay, 1);
  UpdateControls(0, 44);
  // The grid choices take two words per signal, so 2 * 5 is cell (5, 0) and 2 * 6 + 1 is cell (6,
  // 1). Each is held to the nearer end of 0 to 3: 17 becomes 3 and -4 becomes 0.
  EXPECT_EQ(*GridChoiceCell(5, 0), 3);
  EXPECT_EQ(*GridChoiceCell(6, 1), 0);
  EXPECT_EQ(GetControlInt(kGroupDisplay, kGridEditSignal), 54);
  EXPECT_NEAR(GetControlDouble(kGroupDisplay, kPersistenceTime), 0.1, 1e-6);
  std::memcpy(word(14), &nan, sizeof nan);
  RecallDisplaySettings(kGroupDisplay, 1);
  UpdateControls(0, 44);
  // NaN compares false with both limits, so a plain range check would let it through. The test
  // asks only for a finite time, not a particular one.
  EXPECT_TRUE(std::isfinite(GetControlDouble(kGroupDisplay, kPersistenceTime)));
}

// A setup saved before the grid-on, persistence-time and pane words were kept holds zeros there:
// its recall keeps the grid on and the shortest persistence time.
TEST_F(DisplaySettings, ABlockSavedBeforeTheLaterWordsTakesTheirFactoryValues) {
  // The grid is off beforehand, so finding it on afterwards has to be the work of the recall.
  ASSERT_EQ(Set(kGridOn, 0), kResultChanged);
  UpdateControls(0, 44);
  const sSettingsBlock b = GetGroupSettingsBlock(kGroupDisplay);
  // The stored copy starts as the current settings, so only the later words, 14 to 21, look like
  // those of an old setup.
  std::memcpy(b.shadow, b.current, b.size);
  for (int32_t w = 14; w <= 21; ++w) reinterpret_cast<int32_t*>(b.shadow)[w] = 0;
  *reinterpret_cast<int32_t*>(b.shadow + 4) = 2;  // two grids, where the grid count always was
  RecallDisplaySettings(kGroupDisplay, 1);
  UpdateControls(0, 44);
  EXPECT_EQ(GetControlInt(kGroupDisplay, kGridOn), 1);
  // The grid count lies outside the zeroed words, so its stored 2 must come through. The factory
  // values replace only what the old setup could not have held.
  EXPECT_EQ(GetControlInt(kGroupDisplay, kGridCount), 2);
  EXPECT_NEAR(GetControlDouble(kGroupDisplay, kPersistenceTime), 0.1, 1e-6);
}

TEST_F(DisplaySettings, AResetPutsTheGridIntensityBack) {
  ASSERT_EQ(Set(kGridIntensity, 80), kResultChanged);
  UpdateControls(0, 44);
  // The intensity is kept in two places, the control and the grid colour of the user's scheme. A
  // change has to reach both, and so does the reset below, which is checked without a pass in
  // between.
  EXPECT_EQ(SchemeColour(kUserScheme, kGridColour)->value, 80);
  ResetGroup(kGroupDisplay, 1);
  EXPECT_EQ(SchemeColour(kUserScheme, kGridColour)->value, kDefaultGridIntensity);
  EXPECT_EQ(GetControlInt(kGroupDisplay, kGridIntensity), kDefaultGridIntensity);
}

}  // namespace display_settings_test
