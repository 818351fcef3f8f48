// The FFT controls and their callbacks over the real control database: the function groups and
// the measurement setup hold the FFT controls beside scripted stand-ins of their other controls,
// and the math functions, the view and the measurement engine are scripted.
#include "settings/fft_callbacks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/analysis_requests.h"
#include "core/run_state.h"
#include "measure/measurement_slots.h"
#include "settings/control_groups.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"

using namespace settings_test;

namespace fft_callbacks_test {

// One handed-over parameter: the function's index from 0 to 7 and the value. The defaulted
// comparison lets whole lists be compared.
struct Call {
  int32_t definition, value;
  bool operator==(const Call&) const = default;
};
std::vector<Call> g_windowCalls, g_scaleCalls;
std::vector<int32_t> g_touched;
// From here on the globals are answers the scripted functions give, whereas the three lists above
// are what they record. An edited slot of -1 means that no slot is being edited.
int32_t g_modeWord = 0;
int32_t g_firstSource = 0;
int32_t g_editedSlot = -1;
sUnits g_units = kUnknownUnits;

// The math functions, the signal model and the view as the test scripts them: handed-over
// parameters and touched definitions are recorded.
class ScriptedFunctions : public cFftNeighbours {
 public:
  void SetFftWindowParam(int32_t d, int32_t v) override { g_windowCalls.push_back({d, v}); }
  void SetFftScaleParam(int32_t d, int32_t v) override { g_scaleCalls.push_back({d, v}); }
  void TouchDerivedDefinition(int32_t d) override { g_touched.push_back(d); }
  // The index is ignored here and in the next two answers: every function or signal gets the same
  // scripted reply, so a test sets the globals just before the change it looks at.
  int32_t FunctionModeWord(int32_t) override { return g_modeWord; }
  int32_t FunctionFirstSource(int32_t) override { return g_firstSource; }
  sUnits SignalVerticalUnits(int32_t) override { return g_units; }
  int32_t EditedMeasSlot() override { return g_editedSlot; }
};

class FftCallbacks : public ::testing::Test {
 protected:
  // Order matters. The FFT controls are initialised before their pointers are gathered into the
  // group lists, and the groups are built before the update pass. That pass may run callbacks, so
  // the records and analysis requests are cleared once more after it.
  void SetUp() override {
    StartDatabase();
    InstallFftNeighbours(nullptr);
    ResetAnalysisRequests();
    g_ReapplyFlag = 0;
    g_windowCalls.clear();
    g_scaleCalls.clear();
    g_touched.clear();
    g_modeWord = 0;
    g_firstSource = 0;
    g_editedSlot = -1;
    g_units = kUnknownUnits;
    // The slot table is global: it is kept here, emptied for the test and put back in TearDown.
    savedSlots_ = g_MeasurementSettings.active;
    g_MeasurementSettings.active = sMeasurementSlotTable{};

    InstallFftNeighbours(std::make_unique<ScriptedFunctions>());

    // The function groups: the FFT controls and a stand-in of control 16; group 35: the peak
    // controls and the measurement source.
    for (int32_t k = 0; k < 8; ++k) follow_[k] = kit_.OneOfN(FunctionGroup(k), kFunctionCtlScaleFollow, {0, 1}, 1, 1);
    source_ = kit_.OneOfN(kGroupMeasureSetup, kMeasCtlSource, Sources(), -1, -1);
    kit_.Install();
    InitFftControls();
    for (int32_t k = 0; k < 8; ++k) {
      std::vector<sControl*>& l = lists_[k];
      for (sControl* const* c = FftFunctionControls(k); *c; ++c) l.push_back(*c);
      l.push_back(follow_[k]);
      l.push_back(nullptr);
      Install(FunctionGroup(k), l, descriptors_[k]);
    }
    std::vector<sControl*>& l = lists_[8];
    for (sControl* const* c = FftPeakControls(); *c; ++c) l.push_back(*c);
    l.push_back(source_);
    l.push_back(nullptr);
    Install(kGroupMeasureSetup, l, descriptors_[8]);
    UpdateControls(0, 44);
    g_windowCalls.clear();
    g_scaleCalls.clear();
    g_touched.clear();
    ResetAnalysisRequests();
  }
  void TearDown() override {
    g_MeasurementSettings.active = savedSlots_;
    InstallFftNeighbours(nullptr);
    g_ReapplyFlag = 0;
  }
  sMeasurementSlotTable savedSlots_{};
  // Builds the 56 values of the source control: -1 for no source, then 0 to 54. Functions start at
  // 44, so 45 is the function with index 1.
  static std::vector<int32_t> Sources() {
    std::vector<int32_t> v{-1};
    for (int32_t i = 0; i < 55; ++i) v.push_back(i);
    return v;
  }
  // The descriptor gets the raw address of the list's storage, so the list must be complete, with
  // its null end, before this call and must not grow afterwards. That is why the lists and
  // descriptors are members and not locals of the set-up.
  static void Install(int32_t group, std::vector<sControl*>& list, sGroupTag (&d)[2]) {
    d[0] = GroupList(list.data());
    d[1] = GroupEnd();
    SetGroupDescriptor(group, d);
    BuildControlGroup(group);
  }
  // Copies the record out of the raw section bytes, which works whatever the alignment of its
  // offset. The same offset serves the current and the default block.
  static sFftRecord Record(int32_t k, const uint8_t* base) {
    sFftRecord r;
    std::memcpy(&r, base + FftRecordOffset(k), sizeof r);
    return r;
  }
  void Validate() { ValidateFftPeakLevel(nullptr, nullptr); }
  // The first two numbers are the lower and upper limit of the peak level.
  std::vector<double> Limits() {
    double l[4];
    FftPeakLevelLimits(l);
    return {l[0], l[1], l[2], l[3]};
  }

  Kit kit_;
  sControl* follow_[8] = {};
  sControl* source_ = nullptr;
  // Entries 0 to 7 belong to the function groups and entry 8 to the measurement setup.
  std::vector<sControl*> lists_[9];
  sGroupTag descriptors_[9][2];
};

TEST_F(FftCallbacks, FactoryRecordsLiveInTheFunctionSection) {
  // The eight records lie in one section, so the block of function 0 serves for all of them and
  // each record is found by its offset.
  const sSettingsBlock block = GetGroupSettingsBlock(FunctionGroup(0));
  ASSERT_GE(block.size, kFunctionSectionSize);
  for (int32_t k = 0; k < 8; ++k) {
    for (const uint8_t* base : {block.current, block.defaults}) {
      const sFftRecord r = Record(k, base);
      EXPECT_EQ(r.window, kFftWindowHanning) << k;
      EXPECT_EQ(r.resolution, 2441.406f) << k;
      // The function with index 3 is the one that starts with a linear scale; the other seven
      // start logarithmic.
      EXPECT_EQ(r.verticalScale, k == 3 ? kFftScaleLinear : kFftScaleLogarithmic) << k;
    }
    EXPECT_EQ(V(FindControl(FunctionGroup(k), kFftCtlScale)), k == 3 ? 0 : 1);
  }
  // A change lands in the record.
  EXPECT_EQ(SetI(FindControl(FunctionGroup(5), kFftCtlWindow), kFftWindowFlattop), kResultChanged);
  EXPECT_EQ(Record(5, block.current).window, kFftWindowFlattop);
  // The change went into the current block alone. A default that moved with it would leave a reset
  // nothing to go back to.
  EXPECT_EQ(Record(5, block.defaults).window, kFftWindowHanning);
  // Names come from the phrase table; the resolution is skipped by group resets.
  EXPECT_EQ(ControlName(FftFunctionControl(0, kFftCtlWindow)), "window");
  EXPECT_EQ(ControlName(FftFunctionControl(0, kFftCtlResolution)), "resolution");
  EXPECT_EQ(ControlName(FftPeakControl(kFftCtlPeakLevel)), "peak level");
  EXPECT_NE(FftFunctionControl(0, kFftCtlResolution)->flags & kCtlSkip, 0u);
  // Indexes run from 0 to 7, so 8 is the first one outside and yields null.
  EXPECT_EQ(FftFunctionControls(8), nullptr);
}

TEST_F(FftCallbacks, WindowAndScaleChangesReachTheFunctionAndItsSource) {
  struct Case {
    int32_t modeWord, firstSource;
    bool requested;
  };
  // The source is marked as changed when the mode word is 0 and there is a first source. Mode word
  // 1 with source 2 marks nothing, nor does mode word 0 with source -1, yet in all three cases the
  // function gets its window and is touched.
  const Case cases[] = {{0, 2, true}, {1, 2, false}, {0, -1, false}};
  for (const Case& c : cases) {
    g_modeWord = c.modeWord;
    g_firstSource = c.firstSource;
    ResetAnalysisRequests();
    g_windowCalls.clear();
    g_touched.clear();
    sControl* window = FindControl(FunctionGroup(4), kFftCtlWindow);
    // Picks a value other than the present one, so each round is a real change and produces
    // exactly one window call.
    SetI(window, V(window) == 0 ? 2 : 0);
    ASSERT_EQ(g_windowCalls.size(), 1u);
    EXPECT_EQ(g_windowCalls[0], (Call{4, V(window)}));
    EXPECT_EQ(g_touched, std::vector<int32_t>{4});
    EXPECT_EQ(g_AnalysisRequests.changedData.Contains(2), c.requested) << c.modeWord << " " << c.firstSource;
  }
  g_modeWord = 0;
  g_firstSource = 1;
  ResetAnalysisRequests();
  // The scale takes the same path as the window: function 6 gets the value and is touched, and its
  // source 1 is marked as changed.
  SetI(FindControl(FunctionGroup(6), kFftCtlScale), kFftScaleLinear);
  EXPECT_EQ(g_scaleCalls, std::vector<Call>{(Call{6, kFftScaleLinear})});
  EXPECT_EQ(g_touched.back(), 6);
  EXPECT_TRUE(g_AnalysisRequests.changedData.Contains(1));
}

TEST_F(FftCallbacks, ScaleChangeClearsControl16UnlessARecallReapplies) {
  SetI(FindControl(FunctionGroup(1), kFftCtlScale), kFftScaleLinear);
  EXPECT_EQ(V(follow_[1]), 0);

  *follow_[2]->value->oneofn.current = 1;
  // During a recall control 16 has a stored value of its own, which must not be cleared by the
  // scale that is recalled beside it. The scale itself is still handed to the function.
  g_ReapplyFlag = 1;
  SetI(FindControl(FunctionGroup(2), kFftCtlScale), kFftScaleLinear);
  EXPECT_EQ(V(follow_[2]), 1);
  EXPECT_EQ(g_scaleCalls.back(), (Call{2, kFftScaleLinear}));
}

TEST_F(FftCallbacks, PeakLevelUnitFollowsTheMeasurementSource) {
  // Before the first validation: dBm with the decibel limits.
  EXPECT_EQ(FftPeakLevelUnits()->firstUnit, kUnitDbm);

  struct Case {
    const char* what;
    int32_t reapply, source, scale;
    int32_t unitOfSource;
    int32_t unit;
    std::vector<double> limits;
  };
  // The last two numbers are float literals widened to double. The comparison is exact, and 0.01f
  // does not equal the double 0.01, so they must stay floats.
  const std::vector<double> db = {-400, 200, 0.01f, 0.1f};
  // The rows show what takes precedence. A recall wins over everything, even a linear function as
  // source. No source or a channel gives decibels, and so does a logarithmic function although its
  // unit is UI. The source's unit counts for a linear function alone.
  const Case cases[] = {
      {"recall reapplies", 1, 44, 0, kUnitVolt, kUnitUnitInterval, {-400, 200, 1e-15f, 1e-12f}},
      {"no source", 0, -1, 0, kUnitVolt, kUnitDecibel, db},
      {"a channel", 0, 0, 0, kUnitVolt, kUnitDecibel, db},
      {"logarithmic function", 0, 45, 1, kUnitUnitInterval, kUnitDecibel, db},
      {"linear function in UI", 0, 45, 0, kUnitUnitInterval, kUnitUnitInterval, {-10, 10, 1e-6f, 0.1f}},
      {"linear function in volts", 0, 45, 0, kUnitVolt, kUnitSecond, {-1, 1, 1e-15f, 1e-12f}},
  };
  for (const Case& c : cases) {
    // The flag, the source and the scale are written straight into their cells, so the explicit
    // validation below is what brings unit and limits up to date.
    g_ReapplyFlag = c.reapply;
    *source_->value->oneofn.current = c.source;
    *FftFunctionControl(1, kFftCtlScale)->value->oneofn.current = c.scale;
    g_units = sUnits{c.unitOfSource, kUnitConstant, 1, 0};
    // Validation changes unit and limits but not the level: the factory level of -40 stays even
    // where the new range is -10 to 10.
    const float before = F(FftPeakControl(kFftCtlPeakLevel));
    Validate();
    EXPECT_EQ(FftPeakLevelUnits()->firstUnit, c.unit) << c.what;
    EXPECT_EQ(Limits(), c.limits) << c.what;
    EXPECT_EQ(F(FftPeakControl(kFftCtlPeakLevel)), before) << c.what << ": the value is left alone";
  }
}

// The dialog's fields append the unit text to the number: a peak is a plain number and the
// level carries the short name of its unit.
TEST_F(FftCallbacks, PeakFieldsWriteTheirUnitsShort) {
  struct Case {
    const char* what;
    int32_t id, reapply, source;
    const char* units;
  };
  const Case cases[] = {
      {"peak 1", kFftCtlPeak1, 0, -1, " "},
      {"peak 2", kFftCtlPeak2, 0, -1, " "},
      {"level of a channel", kFftCtlPeakLevel, 0, 0, "dB"},
      {"level while a recall reapplies", kFftCtlPeakLevel, 1, 0, "UI"},
  };
  for (const Case& c : cases) {
    g_ReapplyFlag = c.reapply;
    *source_->value->oneofn.current = c.source;
    // The validation chooses the level's unit, so it has to run before the unit text is asked for.
    Validate();
    char text[32] = "";
    AppendUnits(FftPeakControl(c.id), text, sizeof text);
    EXPECT_STREQ(text, c.units) << c.what;
  }
}

TEST_F(FftCallbacks, ARecalledPeakLevelIsAcceptedAsStored) {
  sControl* level = FftPeakControl(kFftCtlPeakLevel);
  *source_->value->oneofn.current = 44;
  *FftFunctionControl(0, kFftCtlScale)->value->oneofn.current = kFftScaleLinear;
  g_units = sUnits{kUnitUnitInterval, kUnitConstant, 1, 0};
  // Source 44 is function 0, here linear in UI, which would limit the level to -10 to 10. The
  // raised flag opens the range to -400 to 200 instead, so the recalled 150.5 is stored unchanged.
  g_ReapplyFlag = 1;
  Validate();
  EXPECT_EQ(SetF(level, 150.5f), kResultChanged);
  EXPECT_EQ(F(level), 150.5f);
  g_ReapplyFlag = 0;
  Validate();  // the linear UI range: -10 .. 10
  // The same number now exceeds the upper limit: the request reports the maximum and 10 is stored.
  EXPECT_EQ(SetF(level, 150.5f), kResultSetToMax);
  EXPECT_EQ(F(level), 10.0f);
}

TEST_F(FftCallbacks, ResetRestoresTheFactoryResolutionAndValidates) {
  sControl* resolution = FftFunctionControl(2, kFftCtlResolution);
  *static_cast<float*>(resolution->value->continuous.current) = 100.0f;
  // The resolution is skipped by group resets, so it needs this reset of its own. The validation
  // that goes with it shows in the unit, which becomes decibels because no source is set.
  ResetFftResolution(2);
  EXPECT_EQ(F(resolution), 2441.406f);
  EXPECT_EQ(FftPeakLevelUnits()->firstUnit, kUnitDecibel);
  ResetFftResolution(9);  // no such function: validation only
  EXPECT_EQ(F(FftFunctionControl(0, kFftCtlResolution)), 2441.406f);
}

// The slot table holds two placed measurements, slot 1 of them the edited one (its instances
// are the engine's, which this test has none of: the slot's settings are what it checks).
TEST_F(FftCallbacks, PeakSettingsReachOnlyAnFftPeakMeasurementOfTheEditedSlot) {
  sMeasurementSlotTable& t = g_MeasurementSettings.active;
  t.count = 2;
  for (sMeasurementSlot& slot : t.slots) slot.inUse = 0;
  t.slots[0].inUse = t.slots[1].inUse = 1;
  t.slots[0].w.kind = kMeasKindFftMag;
  t.slots[1].w.kind = 30;
  sControl* peak1 = FftPeakControl(kFftCtlPeak1);
  // Flattens one slot to six numbers: peak 1, peak 2 and level from the first source's settings,
  // then the same three from the second's.
  auto peaksOf = [&](int32_t k) {
    const sMeasEdgeSettings& e = t.slots[k].params2;
    return std::vector<double>{double(t.slots[k].params1.auxWord1), double(t.slots[k].params1.auxMode),
                               t.slots[k].params1.auxValue1, double(e.auxWord1), double(e.auxMode),
                               e.auxValue1};
  };
  const std::vector<double> untouched(6, 0.0);

  // No slot edited.
  SetI(peak1, 7);
  EXPECT_EQ(peaksOf(0), untouched);

  // An edited slot whose measurement is of another kind.
  g_editedSlot = 1;
  SetI(peak1, 8);
  EXPECT_EQ(peaksOf(1), untouched);
  // An edited slot out of the table's range.
  g_editedSlot = 4;
  SetI(peak1, 9);
  EXPECT_EQ(peaksOf(0), untouched);

  // An FFT peak measurement: both sources' settings get the three values.
  g_editedSlot = 0;
  // Peak 2 alone changes here, but the callback hands over all three values: peak 1 is the 9
  // stored while the edited slot was out of range, and the level is the factory -40.
  SetI(FftPeakControl(kFftCtlPeak2), 12);
  EXPECT_EQ(peaksOf(0), (std::vector<double>{9, 12, -40.0, 9, 12, -40.0}));
  EXPECT_EQ(peaksOf(1), untouched);
}

TEST_F(FftCallbacks, PeakControlsRequestTheAnalysis) {
  sControl* analyzeSet = FindControl(kGroupRunActions, kRunCtlAnalyzeSet);
  ASSERT_NE(analyzeSet, nullptr);
  // Each peak control links to the analyze control and to nothing else; the null after it ends the
  // list.
  for (sControl* const* c = FftPeakControls(); *c; ++c) {
    ASSERT_NE((*c)->linked, nullptr);
    EXPECT_EQ((*c)->linked[0], analyzeSet);
    EXPECT_EQ((*c)->linked[1], nullptr);
  }
  EXPECT_EQ(I(FftPeakControl(kFftCtlPeak1)), 1);
  EXPECT_EQ(I(FftPeakControl(kFftCtlPeak2)), 2);
  // The upper limit is 100000, so one more is cut back to it and reported as set to the maximum.
  EXPECT_EQ(SetI(FftPeakControl(kFftCtlPeak1), 100001), kResultSetToMax);
  EXPECT_EQ(I(FftPeakControl(kFftCtlPeak1)), 100000);
}

}  // namespace fft_callbacks_test
