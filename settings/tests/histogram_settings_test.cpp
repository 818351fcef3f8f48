// The histogram settings (group 21) over the real control database: turning the histogram on
// defines the database and the histogram and sets the default window, the size sets the count
// scales, the allowed values, the count-axis factors, the run-limit block, and the values from
// outside that are refused.
#include "settings/histogram_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "acquisition/acq_loop.h"
#include "control_test_kit.h"
#include "core/source_names.h"
#include "math/derived_defs.h"
#include "math/histogram_window.h"
#include "measure/marker_state.h"
#include "measure/meas_instances.h"
#include "measure/meas_slot_neighbours.h"
#include "measure/readout_table.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/display_switches.h"
#include "settings/marker_modes.h"
#include "settings/serial_settings.h"
#include "settings/tests/setup_slots_fixture.h"
#include "signals/function_signal.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_display.h"
#include "signals/signal_mgr.h"

using namespace settings_test;
using namespace histogram_item;

namespace histogram_settings_test {

struct Answers : cHistogramSettingsNeighbours {
  int32_t slot = -1;
  std::vector<int32_t> shown;
  int32_t MeasurementSlot() override { return slot; }
  bool MeasurementSelected() override { return slot != -1; }
  void SlotSources(int32_t, int32_t* a, int32_t* b) override { *a = *b = 0; }
  void ShowMessage(int32_t n) override { shown.push_back(n); }
  std::string MeasurementName(int32_t s) override { return s == 0 ? "Period(1)" : "?"; }
};

// The texts written into the histogram panel, by row.
struct PanelTexts : cMeasSlotNeighbours {
  std::vector<std::pair<int32_t, std::string>> printed;
  void PrintPanelText(const char* panel, int32_t row, int32_t, const char* text, int32_t) override {
    if (std::string(panel) == kPanelHistogram) printed.emplace_back(row, text);
  }
};

class HistogramSettings : public SetupSlotsTest {
 protected:
  void SetUp() override {
    PrepareSetupSlots();
    auto a = std::make_unique<Answers>();
    answers = a.get();
    InstallHistogramSettingsNeighbours(std::move(a));
    ownsSignalMgr_ = g_pSignalMgr == nullptr;
    EnsureSignalMgr(sSignalMgrConfig());
    ResetDerivedDefinitions();
    StartDatabase();
    UpdateControls(0, 44);
    // Channel 1 shows 10 us from -5 us and 8 V about 0.5 V.
    cScopeSignal* s = g_pSignalMgr->Signal(0);
    for (int32_t w = 0; w < 2; ++w) {
      s->SetHorizontalStart(-5e-6, w);
      s->SetHorizontalSpan(10e-6, w);
      s->SetVerticalCentre(0.5, w);
      s->SetVerticalRange(8.0, w);
      s->SetKind(0, w);
    }
    s->SetValidFlag(1);
  }
  void TearDown() override {
    // Off, so that nothing of this test (the stop hook) stays for the next.
    if (GetControlInt(kGroupHistogram, kOn) == 1) Set(kOn, 0);
    DisplaySwitchWords(0)[kCfgRollMode] = 0;
    ResetDerivedDefinitions();
    g_HistogramWindow = sHistogramWindow();
    InstallHistogramSettingsNeighbours(nullptr);
    // A signal manager left behind gives a later test signals it never made (changes pending).
    if (ownsSignalMgr_) DeleteSignalMgr();
    SetupSlotsTest::TearDown();
  }
  bool ownsSignalMgr_ = false;
  static uint16_t Set(int32_t id, double v) {
    sControl* c = FindControl(kGroupHistogram, id);
    sControlRequest q{};
    if (IsContinuousFloat(c))
      q.value.f = static_cast<float>(v);
    else if (IsContinuousDouble(c))
      q.value.d = v;
    else
      q.value.i = static_cast<int32_t>(v);
    const uint16_t r = SetControl(c, &q);
    UpdateControls(0, 44);
    return r;
  }
  static double Get(int32_t id) { return GetControlDouble(kGroupHistogram, id); }
  Answers* answers = nullptr;
};

TEST_F(HistogramSettings, TurningOnSetsTheDefaultWindowAndDefinesBoth) {
  ASSERT_EQ(Set(kOn, 1), kResultChanged);
  EXPECT_TRUE(IsDerivedDefined(kDatabaseDefinitionId));
  ASSERT_TRUE(IsDerivedDefined(kHistogramDefinition));
  EXPECT_EQ(FindDerived(kHistogramDefinition)->operatorKind, 6);  // the horizontal axis
  // The middle 80 % of -5 .. 5 us and 75 % of -3.5 .. 4.5 V, in six digits.
  EXPECT_DOUBLE_EQ(Get(kAx), -4e-6);
  EXPECT_DOUBLE_EQ(Get(kBx), 4e-6);
  EXPECT_FLOAT_EQ(static_cast<float>(Get(kAy)), -2.5f);
  EXPECT_FLOAT_EQ(static_cast<float>(Get(kBy)), 3.5f);
  EXPECT_DOUBLE_EQ(g_HistogramWindow.ax, -4e-6);
  EXPECT_FLOAT_EQ(g_HistogramWindow.by, 3.5f);
  // The vertical axis makes the other kind.
  Set(kAxis, kAxisVertical);
  EXPECT_EQ(FindDerived(kHistogramDefinition)->operatorKind, 5);
  Set(kOn, 0);
  EXPECT_FALSE(IsDerivedDefined(kHistogramDefinition));
  EXPECT_FALSE(IsDerivedDefined(kDatabaseDefinitionId));
}

// The histogram's own database is evaluated though no window shows it, while the histogram is on.
TEST_F(HistogramSettings, TheOwnDatabaseIsAnalysedUnshownWhileOn) {
  constexpr int32_t kDatabaseSignal = 53;
  ASSERT_EQ(Set(kOn, 1), kResultChanged);
  EXPECT_NE(SignalAnalysisRecord(kDatabaseSignal)->windowMask & kAnalysedUnshown, 0u);
  Set(kOn, 0);
  EXPECT_EQ(SignalAnalysisRecord(kDatabaseSignal)->windowMask & kAnalysedUnshown, 0u);
}

// Nothing analyses a histogram without its definition: the bars leave the screen when it goes off
// and when the axis changes, not at some later pass.
TEST_F(HistogramSettings, OffAndANewAxisEraseTheDrawnBars) {
  cSignalDisplay* bars = g_pSignalMgr->Signal(52)->EnsureDisplay();
  ASSERT_NE(bars, nullptr);
  ASSERT_EQ(Set(kOn, 1), kResultChanged);
  const int32_t erased = bars->EraseCount();
  Set(kAxis, kAxisVertical);
  EXPECT_EQ(bars->EraseCount(), erased + 1);
  Set(kOn, 0);
  EXPECT_EQ(bars->EraseCount(), erased + 2);
}

// The run-limit stop hook runs after each acquisition while the histogram is on in waveform mode.
TEST_F(HistogramSettings, TheStopHookFollowsTheWaveformHistogram) {
  Set(kOn, 1);
  EXPECT_TRUE(IsAcqHookDispatchOn());
  Set(kOn, 0);
  EXPECT_FALSE(IsAcqHookDispatchOn());
  Set(kOn, 1);
  Set(kOn, 1);
  Set(kOn, 0);
  EXPECT_FALSE(IsAcqHookDispatchOn()) << "installed once";
}

// With the markers on the histogram window (marker mode 4) a moved limit or a new source moves
// them; turning the histogram off takes the markers off the window.
TEST_F(HistogramSettings, MarkersOnTheWindowFollowIt) {
  Set(kOn, 1);
  ASSERT_EQ(SetOneOfNById(kGroupMarkers, kMarkerOverrideId, 1), kResultChanged);
  UpdateControls(0, 44);
  ASSERT_EQ(GetMarkerMode(), kMarkersHistogram);
  Set(kAx, -2e-6);
  Set(kBy, 1.5);
  EXPECT_DOUBLE_EQ(g_MarkerState.x1, -2e-6);
  EXPECT_DOUBLE_EQ(g_MarkerState.x2, 4e-6);
  EXPECT_FLOAT_EQ(g_MarkerState.y2, 1.5f);
  EXPECT_EQ(g_MarkerState.sourceA, 0);
  Set(kOn, 0);
  EXPECT_EQ(GetControlInt(kGroupMarkers, kMarkerOverrideId), 0);
  EXPECT_NE(GetMarkerMode(), kMarkersHistogram);
}

// The readouts (ids 205-224): the measurements of the mode's entries on the histogram, the
// logarithmic scale and offset in that scale type, and none left once the histogram is off.
TEST_F(HistogramSettings, ReadoutsFollowTheModeAndTheScaleType) {
  auto typeAt = [](int32_t key) {
    const sMeasInstance* i = FindMeasurementInstance(kMeasOwnedBySlot, key, nullptr);
    return i != nullptr ? i->type : -1;
  };
  auto source = [](int32_t key) {
    const sMeasInstance* i = FindMeasurementInstance(kMeasOwnedBySlot, key, nullptr);
    return i != nullptr ? i->source : -1;
  };
  Set(kOn, 1);
  struct sCase {
    int32_t key, type;
  };
  for (const sCase& c : {sCase{206, 68}, sCase{207, 70}, sCase{208, -1}, sCase{209, -1},
                         sCase{210, 74}, sCase{215, 73}, sCase{216, 72}, sCase{218, 167},
                         sCase{220, 79}, sCase{221, 80}}) {
    EXPECT_EQ(typeAt(c.key), c.type) << c.key;
    if (c.type > 0) {
      EXPECT_EQ(source(c.key), 52) << c.key;
    }
  }
  Set(kScaleType, kScaleLogarithmic);
  EXPECT_EQ(typeAt(206), 69);
  EXPECT_EQ(typeAt(207), 71);
  EXPECT_EQ(typeAt(210), 74);
  // The axis readouts of a measurement histogram.
  answers->slot = 0;
  Set(kMode, kModeMeasurement);
  EXPECT_EQ(typeAt(208), 148);
  EXPECT_EQ(typeAt(209), 149);
  EXPECT_EQ(typeAt(206), 69);
  Set(kOn, 0);
  for (int32_t key = 205; key <= 224; ++key) EXPECT_EQ(typeAt(key), -1) << key;
}

TEST_F(HistogramSettings, TheTitleNamesWhatFeedsTheHistogram) {
  auto panel = std::make_unique<PanelTexts>();
  PanelTexts* texts = panel.get();
  InstallMeasSlotNeighbours(std::move(panel));
  auto titled = [&](const std::string& name) {
    const std::pair<int32_t, std::string> title{0, name};
    return std::find(texts->printed.begin(), texts->printed.end(), title) != texts->printed.end();
  };
  struct sCase {
    int32_t mode, axis;
    const char* title;
  };
  // Channel 1's label, as the source names give it.
  const std::string label = std::string("(") + GetSourceLabel(0, nullptr, false, false) + ")";
  const std::string vertical = "Vert Histogram" + label, horizontal = "Horz Histogram" + label;
  const sCase cases[] = {
      {kModeMeasurement, kAxisHorizontal, "Period(1)"},
      {kModeWaveform, kAxisVertical, vertical.c_str()},
      {kModeWaveform, kAxisHorizontal, horizontal.c_str()},
  };
  answers->slot = 0;
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.title);
    texts->printed.clear();
    Set(kOn, 0);
    Set(kMode, c.mode);
    Set(kAxis, c.axis);
    Set(kOn, 1);
    std::string seen;
    for (const auto& [row, text] : texts->printed) seen += std::to_string(row) + ":" + text + "|";
    EXPECT_TRUE(titled(c.title)) << seen;
  }
  Set(kOn, 0);
  InstallMeasSlotNeighbours(nullptr);
}

// Every label of the panel ends at least a blank before its value's cell ("Hits", "Peak" and
// "Median" once ran into their numbers), in both modes and both scale types.
TEST_F(HistogramSettings, EveryLabelEndsBeforeItsValue) {
  struct Placed : cMeasSlotNeighbours {
    std::vector<std::tuple<int32_t, int32_t, std::string>> printed;
    void PrintPanelText(const char* panel, int32_t row, int32_t column, const char* text,
                        int32_t) override {
      if (std::string(panel) == kPanelHistogram) printed.emplace_back(row, column, text);
    }
  };
  auto panel = std::make_unique<Placed>();
  Placed* texts = panel.get();
  InstallMeasSlotNeighbours(std::move(panel));
  answers->slot = 0;
  for (const int32_t mode : {kModeWaveform, kModeMeasurement})
    for (const int32_t scale : {0, kScaleLogarithmic}) {
      texts->printed.clear();
      Set(kOn, 0);
      Set(kMode, mode);
      Set(kScaleType, scale);
      Set(kOn, 1);
      int32_t checked = 0;
      for (int32_t key = 206; key <= 224; ++key) {
        const sReadoutCell* cell = ReadoutCell(key);
        if (!cell) continue;
        for (const auto& [row, column, text] : texts->printed) {
          // The label of this cell: on its row, the nearest one left of it.
          if (row != cell->row || column >= cell->column || column + 16 < cell->column) continue;
          if (text.empty() || (text[0] >= '0' && text[0] <= '9')) continue;
          ++checked;
          EXPECT_LT(column + static_cast<int32_t>(text.size()), cell->column)
              << "'" << text << "' of " << key << " (mode " << mode << ", scale " << scale << ")";
        }
      }
      EXPECT_GE(checked, 10) << mode;
    }
  Set(kOn, 0);
  InstallMeasSlotNeighbours(nullptr);
}

// A changed jitter selection moves a measurement histogram that is on to the new measurement at
// once, with its title; the same selection leaves the accumulation alone.
TEST_F(HistogramSettings, AMeasurementHistogramFollowsTheJitterSelection) {
  auto panel = std::make_unique<PanelTexts>();
  PanelTexts* texts = panel.get();
  InstallMeasSlotNeighbours(std::move(panel));
  answers->slot = 0;
  Set(kMode, kModeMeasurement);
  Set(kOn, 1);
  ASSERT_TRUE(IsDerivedDefined(kHistogramDefinition));
  EXPECT_EQ(FindDerived(kHistogramDefinition)->measurementSlot, 0);
  texts->printed.clear();
  HistogramFollowJitterSelection();
  EXPECT_TRUE(texts->printed.empty());
  answers->slot = 1;
  HistogramFollowJitterSelection();
  ASSERT_TRUE(IsDerivedDefined(kHistogramDefinition));
  EXPECT_EQ(FindDerived(kHistogramDefinition)->measurementSlot, 1);
  const std::pair<int32_t, std::string> title{0, "?"};
  EXPECT_NE(std::find(texts->printed.begin(), texts->printed.end(), title), texts->printed.end());
  // Off, nothing is defined by a change of selection.
  Set(kOn, 0);
  answers->slot = 0;
  HistogramFollowJitterSelection();
  EXPECT_FALSE(IsDerivedDefined(kHistogramDefinition));
  InstallMeasSlotNeighbours(nullptr);
}

// A measurement histogram needs every edge measured: turning one on turns jitter mode and the
// jitter analysis's histogram switch on; off, or back in waveform mode, the switch goes off.
TEST_F(HistogramSettings, AMeasurementHistogramTurnsTheJitterSwitchesOn) {
  auto jitter = [] { return GetControlInt(kGroupMeasureSetup, serial_id::kJitterMode); };
  auto histogram = [] { return GetControlInt(kGroupMeasureSetup, serial_id::kMeasHistogram); };
  answers->slot = 0;
  Set(kMode, kModeMeasurement);
  Set(kOn, 1);
  EXPECT_EQ(jitter(), 1);
  EXPECT_EQ(histogram(), 1);
  EXPECT_EQ(GetControlInt(kGroupHistogram, kOn), 1);
  Set(kMode, kModeWaveform);
  EXPECT_EQ(histogram(), 0);
  EXPECT_EQ(GetControlInt(kGroupHistogram, kOn), 1);
  Set(kMode, kModeMeasurement);
  EXPECT_EQ(histogram(), 1);
  Set(kOn, 0);
  EXPECT_EQ(histogram(), 0);
}

TEST_F(HistogramSettings, OffKeepsTheDatabaseWhileColourGradeIsOn) {
  Set(kOn, 1);
  ASSERT_EQ(SetControlIntById(kGroupDisplay, 7, 1), kResultChanged);
  UpdateControls(0, 44);
  Set(kOn, 0);
  EXPECT_TRUE(IsDerivedDefined(kDatabaseDefinitionId));
  EXPECT_FALSE(IsDerivedDefined(kHistogramDefinition));
}

TEST_F(HistogramSettings, SizeSetsTheCountScales) {
  struct sCase {
    int32_t axis;
    double size;
    int32_t linearItem, logItem;
    double linear, log;
  };
  const sCase cases[] = {
      {kAxisVertical, 4.0, kVerticalScale, kVerticalLogScale, 25.0, 25.0},
      {kAxisVertical, 1.0, kVerticalScale, kVerticalLogScale, 100.0, 100.0},
      {kAxisHorizontal, 4.0, kScale, kLogScale, 25.0, 20.0},
      {kAxisHorizontal, 8.0, kScale, kLogScale, 12.5, 10.0},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.size);
    Set(kAxis, c.axis);
    Set(kSize, c.size);
    EXPECT_NEAR(Get(c.linearItem), c.linear, 1e-4);
    EXPECT_NEAR(Get(c.logItem), c.log, 1e-4);
  }
}

TEST_F(HistogramSettings, RefusedChoices) {
  // Roll mode refuses "on"; no selected measurement refuses "measurement".
  DisplaySwitchWords(0)[kCfgRollMode] = 1;
  EXPECT_NE(Set(kOn, 1), kResultChanged);
  EXPECT_EQ(GetControlInt(kGroupHistogram, kOn), 0);
  DisplaySwitchWords(0)[kCfgRollMode] = 0;
  EXPECT_NE(Set(kMode, kModeMeasurement), kResultChanged);
  EXPECT_EQ(GetControlInt(kGroupHistogram, kMode), kModeWaveform);
  answers->slot = 0;
  EXPECT_EQ(Set(kMode, kModeMeasurement), kResultChanged);
}

TEST_F(HistogramSettings, OutsideValuesAreRefusedOrHeld) {
  struct sCase {
    int32_t id;
    double value;
  };
  const sCase cases[] = {{kRefreshRate, 0},   {kRefreshRate, 3601}, {kWindowSource, -1},
                         {kWindowSource, 55}, {kSize, NAN},         {kAx, INFINITY},
                         {kAy, NAN}};
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.id);
    const double before = Get(c.id);
    Set(c.id, c.value);
    const double after = Get(c.id);
    EXPECT_TRUE(after == before || (std::isfinite(after) && after != c.value)) << after;
    EXPECT_TRUE(IsWindowSource(g_HistogramWindow.source));
    EXPECT_TRUE(std::isfinite(g_HistogramWindow.ax) && std::isfinite(g_HistogramWindow.ay));
  }
}

TEST_F(HistogramSettings, DefaultWindowOnAnInvalidSourceShowsMessage40) {
  Set(kWindowSource, 1);
  g_pSignalMgr->Signal(1)->SetValidFlag(0);
  Set(kOn, 1);
  EXPECT_EQ(answers->shown, std::vector<int32_t>({40}));
}

TEST_F(HistogramSettings, CountAxisFactors) {
  struct sCase {
    const char* name;
    int32_t axis, type;
    double a, b;
  };
  // Defaults: linear 20 % and 0 % (vertical), 25 % and 0 %; logarithmic 20 dB with -100 dB
  // (vertical) and 20 dB with -80 dB.
  const sCase cases[] = {
      {"vertical linear", kAxisVertical, kScaleLinear, 0.0, 20 * 0.01 * 10},
      {"horizontal linear", kAxisHorizontal, kScaleLinear, 0.0, 25 * 0.01 * 8},
      {"vertical log", kAxisVertical, kScaleLogarithmic, std::pow(10.0, (20 * 5 - 100) * 0.05),
       std::pow(10.0, 20 * 0.5)},
      {"horizontal log", kAxisHorizontal, kScaleLogarithmic, std::pow(10.0, (20 * 4 - 80) * 0.05),
       std::pow(10.0, 20 * 0.4)},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    Set(kAxis, c.axis);
    Set(kScaleType, c.type);
    Set(c.axis == kAxisVertical ? kVerticalScale : kScale, c.axis == kAxisVertical ? 20.0 : 25.0);
    Set(c.axis == kAxisVertical ? kVerticalLogScale : kLogScale, 20.0);
    double a = 0, b = 0;
    HistogramCountFactors(&a, &b);
    EXPECT_NEAR(a, c.a, 1e-9 * std::fabs(c.a) + 1e-12);
    EXPECT_NEAR(b, c.b, 1e-9 * std::fabs(c.b));
    // The histogram signal's count axis takes them, where the bins are scaled.
    const cHistogramSignal* h = g_pSignalMgr->Histogram();
    EXPECT_FLOAT_EQ(h->OffsetFactor(), static_cast<float>(c.a));
    EXPECT_FLOAT_EQ(h->ScaleFactor(), static_cast<float>(c.b));
  }
}

TEST_F(HistogramSettings, RunLimitBlockByModeBits) {
  Set(kRunWaveforms, 50);
  Set(kRunSamples, 7000);
  Set(kRunHits, 90);
  Set(kRunSeconds, 12);
  struct sCase {
    uint32_t bits;
    std::vector<int32_t> limits;
  };
  const sCase cases[] = {
      {0x02, {50, -1, -1, -1, -1, -1}}, {0x04, {-1, -1, -1, 7000, -1, -1}},
      {0x08 | 0x10, {-1, 0, 0, -1, -1, -1}}, {0x20 | 0x40, {-1, -1, -1, -1, 90, 12}},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.bits);
    int32_t l[6] = {-1, -1, -1, -1, -1, -1};
    FillHistogramRunLimits(c.bits, l);
    EXPECT_EQ(std::vector<int32_t>(l, l + 6), c.limits);
  }
}

}  // namespace histogram_settings_test
