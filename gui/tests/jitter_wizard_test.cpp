// The jitter setup wizard over the instrument's own settings: its page walk, the measurement the
// menus hand it, the checklist, what its pages apply and the grids Finish arranges.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "core/instrument_info.h"
#include "gui/jitter_wizard.h"
#include "gui/jitter_wizard_pages.h"
#include "gui/scope_view.h"
#include "gui/tests/dialog_test_kit.h"
#include "gui/view_meas_commands.h"
#include "measure/meas_definitions.h"
#include "measure/measurement_settings.h"
#include "measure/measurement_slots.h"
#include "platform/ui/message.h"
#include "platform/ui/propsheet.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_values.h"
#include "settings/display_settings.h"
#include "settings/serial_settings.h"
#include "settings/settings_bracket.h"
#include "settings/tests/control_test_kit.h"

namespace dialog_test {
namespace jitter_wizard_test {

using W = CJitterWizardDlg;
// Data TIE is the kind that leads through the parameters page, while a period skips it. V max and
// V p-p are the voltage kinds that the general page removes; rise time and period stay.
constexpr int32_t kRiseTime = 28, kPeriod = 30, kVMax = 33, kVpp = 34, kDataTie = 154;
constexpr int32_t kChannel1 = 0, kChannel2 = 1;

// ---- the plan of the grids

TEST(JitterGridPlan, EachDisplayGetsItsGrid) {
  using P = sJitterGridPlan::sPlace;
  // The places come in a fixed order: first source, second source, histogram, trend, spectrum. A
  // display that is off leaves no gap, so a trend and a spectrum without a histogram take grids 1
  // and 2. The grid count is 1, 2 or 4, so three signals get 4 grids and the last stays empty.
  struct Case {
    bool two, histogram, trend, spectrum;
    int32_t grids;
    std::vector<P> places;
  };
  const int32_t h = kJitterHistogramSignal, t = kJitterTrendSignal, s = kJitterSpectrumSignal;
  const Case cases[] = {
      {false, false, false, false, 1, {{1, 0}}},
      {false, true, false, false, 2, {{1, 0}, {h, 1}}},
      {false, false, true, false, 2, {{1, 0}, {t, 1}}},
      {false, true, true, false, 4, {{1, 0}, {h, 1}, {t, 2}}},
      {false, false, true, true, 4, {{1, 0}, {t, 1}, {s, 2}}},
      {false, true, true, true, 4, {{1, 0}, {h, 1}, {t, 2}, {s, 3}}},
      {true, false, false, false, 2, {{1, 0}, {2, 1}}},
      {true, true, false, false, 4, {{1, 0}, {2, 1}, {h, 2}}},
      {true, true, true, false, 4, {{1, 0}, {2, 1}, {h, 2}, {t, 3}}},
      // Five signals: the spectrum shares the last grid rather than naming a fifth.
      {true, true, true, true, 4, {{1, 0}, {2, 1}, {h, 2}, {t, 3}, {s, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "two " << c.two << ", histogram " << c.histogram
                                    << ", trend " << c.trend << ", spectrum " << c.spectrum);
    // Signal 2 is passed in each case as the second source, but it may appear in the plan only
    // when `two` is true.
    const sJitterGridPlan plan = PlanJitterGrids(1, 2, c.two, {c.histogram, c.trend, c.spectrum});
    EXPECT_EQ(plan.grids, c.grids);
    // The sizes must agree before the loop, which indexes both lists by the expected size.
    ASSERT_EQ(plan.places.size(), c.places.size());
    for (size_t k = 0; k < c.places.size(); ++k) {
      EXPECT_EQ(plan.places[k].signal, c.places[k].signal) << k;
      EXPECT_EQ(plan.places[k].grid, c.places[k].grid) << k;
    }
  }
}

TEST(JitterGridPlan, TheTimeRangeNeverSpreadsMoreThanItsMostPoints) {
  // 1048576 points at 1e9 per second last 1.048576 ms. A tenth of that is 104.9 us, and the 1-2-5
  // step below is 100 us, or 1e-4. 2000 points last 2 us, and a tenth is 200 ns, already a step.
  // Four times the memory would give 419 us, but the points are limited first, so the answer is
  // again 1e-4.
  const struct {
    double points, rate, scale;
  } rows[] = {
      {1048576, 1e9, 1e-4},      // 104.9 us over the screen: the 1-2-5 step below
      {4 * 1048576.0, 1e9, 1e-4},  // a deeper memory spreads no more
      {2000, 1e9, 2e-7},         // a step itself stays
      {1048576, 0, 0},           // no rate, no scale
  };
  for (const auto& r : rows)
    EXPECT_DOUBLE_EQ(JitterTimeRangeScale(r.points, r.rate), r.scale) << r.points << " at " << r.rate;
}

// ---- the wizard

// Channels 1 and 2 are there to measure.
class cTwoChannels final : public cViewNeighbours {
 public:
  // Both arguments are ignored, so the two channels are on offer for whatever measurement is asked
  // about.
  sSignalSet UsableMeasurementSources(int32_t, const sSignalSet&) override {
    return sSignalSet(kSignalCount, kChannel1, kChannel2);
  }
};

// The callback is a plain function without a pointer to the fixture, so the count has to be
// global. SetUp clears it for each test.
int g_runPresses = 0;
void CountRunPress(sControl*, uint32_t) { ++g_runPresses; }

// Each test starts with the wizard open on its first page over live settings. The tests press the
// sheet's buttons through Click, hand over measurements through Choose and read the outcome from
// the measurement setup group. The run actions belong to a test group, so a press of the run key
// by the wizard only raises g_runPresses.
class JitterWizard : public DialogTest {
 protected:
  void SetUp() override {
    // A setup image carries the model; the recall of Cancel takes only a real one.
    g_InstrumentInfo.SetForcedModelId(cInstrumentInfo::kNoHardwareModelId);
    settings_test::StartDatabase();
    DialogTest::SetUp();
    // The channels and the run record are put in place before the wizard opens, so that it finds
    // them from its first page on.
    InstallViewNeighbours(std::make_unique<cTwoChannels>());
    run_.AddMomentary(0, CountRunPress);
    run_.Install();
    g_runPresses = 0;
    // A modal wizard would keep OpenDialog from returning until it closed, and the test could not
    // press its buttons.
    g_pDlgMgr->SetDialogMode(cDlgMgr::kAllModeless);
    ASSERT_EQ(g_pDlgMgr->OpenDialog(kJitterWizardDialogId, 0, cDlgMgr::kModeless, 0, 0), 1);
    wizard_ = W::OpenWizard();
    ASSERT_NE(wizard_, nullptr);
  }
  void TearDown() override {
    // Finish and Cancel leave no open wizard, so wizard_ is used here only if OpenWizard still
    // finds one. Cancelling comes first, while the settings that it puts back are still there.
    if (W::OpenWizard()) wizard_->OnStdButton(nullptr, IDCANCEL);
    while (MeasurementSlotCount() > 0) DeleteMeasurementSlot(0);
    InstallViewNeighbours(nullptr);
    DialogTest::TearDown();
    // Zero lifts the forced model and SelectModel then chooses again, so the model of this fixture
    // does not carry over into later tests.
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
  }
  // Sends the command that a press of the button would send, without asking whether the button is
  // enabled. Tests that care about this ask NextEnabled. Pump finishes the page change before
  // Current is read.
  void Click(int32_t button) {
    ui::SendMessage(wizard_->Hwnd(), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(button), BN_CLICKED), 0);
    Pump();
  }
  void Next() { Click(ID_WIZNEXT); }
  void Back() { Click(ID_WIZBACK); }
  int32_t Current() const { return wizard_->ActivePageIndex(); }
  // A button that is missing, hidden or greyed counts as not enabled, so the answer is true only
  // if a user could press it.
  bool NextEnabled() const {
    const HWND next = ui::GetDlgItem(wizard_->Hwnd(), ID_WIZNEXT);
    return next && ui::IsWindowVisible(next) && ui::IsWindowEnabled(next);
  }
  // Walks forward to page `index`.
  void GoTo(int32_t index) {
    // The guard limits the presses to the number of pages, so a wizard that refuses to move on
    // fails the check below instead of looping forever. The walk only goes forward: a page already
    // passed, or skipped on the way, fails as well.
    for (int32_t guard = 0; Current() < index && guard < W::kPageCount; ++guard) Next();
    ASSERT_EQ(Current(), index);
  }
  // A measurement chosen from the menus on channel `source`.
  static void Choose(int32_t type, int32_t source = kChannel1) {
    AddMeasurementFromMenu(type, source);
    Pump();
  }
  template <typename T>
  T& PageAt(int32_t index) {
    // T must be the class of the page at this index, since the cast result is dereferenced at
    // once.
    return *dynamic_cast<T*>(wizard_->Page(index));
  }
  static int32_t Meas(int32_t id) { return GetControlInt(kGroupMeasureSetup, id); }
  W* wizard_ = nullptr;
  TestGroup run_{kGroupRunActions};
};

TEST_F(JitterWizard, NextWaitsForAMeasurementAndTheParametersPageIsForADataTieOnly) {
  EXPECT_EQ(Current(), W::kOverview);
  GoTo(W::kSelection);
  EXPECT_FALSE(NextEnabled());
  auto& selection = PageAt<CJitterWizard3>(W::kSelection);
  EXPECT_EQ(selection.Title().GetText(), "Measurement Not Selected!");

  Choose(kPeriod);
  EXPECT_EQ(MeasurementSlotCount(), 0) << "the menus handed the choice over instead of adding it";
  EXPECT_TRUE(NextEnabled());
  EXPECT_EQ(selection.Title().GetText(), "Period");
  // A period is measured on one source, so the second source and the N field are hidden.
  EXPECT_EQ(selection.Source1().ShowState(), kShowLive);
  EXPECT_EQ(selection.Source2().ShowState(), kShowHidden);
  EXPECT_EQ(selection.N().ShowState(), kShowHidden);
  // The parameters page is skipped in both directions: Next goes from the selection to the
  // thresholds, and Back must return straight to the selection.
  Next();
  EXPECT_EQ(Current(), W::kThresholds);
  Back();
  EXPECT_EQ(Current(), W::kSelection);

  // A second choice replaces the first, and the page walk follows the new kind.
  Choose(kDataTie);
  Next();
  EXPECT_EQ(Current(), W::kParameters);
  Next();
  EXPECT_EQ(Current(), W::kThresholds);
}

TEST_F(JitterWizard, TheSmoothingPageFollowsTheTrend) {
  GoTo(W::kSelection);
  Choose(kPeriod);
  GoTo(W::kTrend);
  auto& trend = PageAt<CJitterWizard6>(W::kTrend);
  EXPECT_EQ(trend.Description().GetText().find("Period measurements") != std::string::npos, true)
      << trend.Description().GetText();
  // With the trend off there is nothing to smooth, so Next goes from the trend to the spectrum and
  // Back returns the same way.
  SetBoxChecked(trend.Check(), false);
  Next();
  EXPECT_EQ(Current(), W::kSpectrum);
  Back();
  EXPECT_EQ(Current(), W::kTrend);
  // The trend switched on by a click clears the smoothing.
  auto& smoothing = PageAt<CJitterWizard7>(W::kSmoothing);
  // The smoothing box is set beforehand, although its page is not showing, so that the clearing
  // can be seen.
  SetBoxChecked(smoothing.Check(), true);
  // A click notice goes to the page because clearing the smoothing belongs to the page's reaction
  // to a click. The box was off, so the click turns it on.
  ui::SendMessage(trend.Hwnd(), WM_COMMAND, MAKEWPARAM(CJitterWizard6::kCheckId, BN_CLICKED),
                  static_cast<LPARAM>(trend.Check().Hwnd().value));
  Pump();
  ASSERT_TRUE(trend.Check().IsChecked());
  EXPECT_FALSE(smoothing.Check().IsChecked());
  Next();
  EXPECT_EQ(Current(), W::kSmoothing);
  EXPECT_EQ(smoothing.Points().ShowState(), kShowHidden);
}

TEST_F(JitterWizard, TheChecklistMarksEachPagesStep) {
  constexpr uint32_t A = kChecklistArrowBitmap, B = kChecklistBlankBitmap, D = kChecklistDoneBitmap;
  // Ten pages share six steps: selection and parameters both point at step 2, trend and smoothing
  // both at step 5. Steps before the arrow are done and those after it blank. The overview has no
  // arrow yet, and the last page has all six done.
  const struct {
    int32_t page;
    uint32_t marks[CJitterWizardPage::kStepCount];
  } rows[] = {
      {W::kOverview, {B, B, B, B, B, B}},    {W::kGeneral, {A, B, B, B, B, B}},
      {W::kSelection, {D, A, B, B, B, B}},   {W::kParameters, {D, A, B, B, B, B}},
      {W::kThresholds, {D, D, A, B, B, B}},  {W::kHistogram, {D, D, D, A, B, B}},
      {W::kTrend, {D, D, D, D, A, B}},       {W::kSmoothing, {D, D, D, D, A, B}},
      {W::kSpectrum, {D, D, D, D, D, A}},    {W::kComplete, {D, D, D, D, D, D}},
  };
  for (const auto& r : rows)
    for (int32_t k = 1; k <= CJitterWizardPage::kStepCount; ++k) {
      // The marks are read from each page without walking to it, so they must be right
      // independently of the path taken. Steps count from 1, the expected marks from 0.
      CJitterWizardPage* page = wizard_->Page(r.page);
      EXPECT_EQ(page->Mark(k).GetBitmapId(), static_cast<int32_t>(r.marks[k - 1]))
          << "page " << r.page << ", step " << k;
      // The id alone would match even if its picture could not be found, so the loaded bitmap is
      // checked too.
      EXPECT_TRUE(page->Mark(k).Bitmap().IsLoaded()) << "page " << r.page << ", step " << k;
    }
}

// Deleting from the first slot on would pass over the slot that moves into the gap.
TEST_F(JitterWizard, VoltageMeasurementsGoLastToFirst) {
  // The two voltage kinds are added next to each other on purpose. The slots become rise time, V
  // p-p, V max, period. Going forward, deleting slot 1 would move V max into it and the loop would
  // go on to slot 2, missing it. From slot 3 down to 0 both are found.
  for (int32_t type : {kPeriod, kVMax, kVpp, kRiseTime}) {
    g_MeasurementSettings.current.kind = type;
    g_MeasurementSettings.current.source1 = g_MeasurementSettings.current.source2 = kChannel1;
    AddMeasurementSlot(-1);
  }
  ASSERT_EQ(MeasurementSlotCount(), 4);
  // Each lands at slot 0: rise time, V p-p, V max, period.
  auto& general = PageAt<CJitterWizard2>(W::kGeneral);
  // The other options of the page are switched off so that applying it does nothing but remove the
  // voltage measurements.
  for (CScopeCheck* off : {&general.MaxRate(), &general.AveragingOff(), &general.TimeRange()})
    SetBoxChecked(*off, false);
  SetBoxChecked(general.VoltageOff(), true);
  general.OnApplyPage();
  std::vector<int32_t> left;
  for (int32_t slot = 0; slot < MeasurementSlotCount(); ++slot)
    left.push_back(GetMeasurementSlot(slot)->w.kind);
  EXPECT_EQ(left, (std::vector<int32_t>{kRiseTime, kPeriod}));
}

TEST_F(JitterWizard, FinishAddsTheMeasurementAndArrangesTheGrids) {
  GoTo(W::kSelection);
  // Channel 2 is chosen because its number is 1: a source left at 0 would otherwise look like the
  // right answer.
  Choose(kPeriod, kChannel2);
  GoTo(W::kHistogram);
  SetBoxChecked(PageAt<CJitterWizard5>(W::kHistogram).Check(), true);
  Next();
  SetBoxChecked(PageAt<CJitterWizard6>(W::kTrend).Check(), true);
  GoTo(W::kComplete);
  // Jitter mode is already on when the last page is reached, before Finish is pressed.
  EXPECT_EQ(Meas(serial_id::kJitterMode), 1);
  Click(ID_WIZFINISH);
  EXPECT_EQ(W::OpenWizard(), nullptr);
  EXPECT_EQ(Meas(13), kPeriod);
  EXPECT_EQ(Meas(5), kChannel2);
  EXPECT_EQ(Meas(serial_id::kJitterSlot), 0);
  // The run action must be pressed exactly once, however many settings Finish changes.
  EXPECT_EQ(g_runPresses, 1);
  EXPECT_EQ(Meas(serial_id::kMeasHistogram), 1);
  EXPECT_EQ(Meas(serial_id::kMeasTrend), 1);
  // One source, a histogram and a trend make three signals, so the plan asks for 4 grids: the
  // source goes to grid 0, the histogram to 1 and the trend to 2.
  EXPECT_EQ(GetControlInt(kGroupDisplay, display_item::kGridCount), 4);
  const struct {
    int32_t signal, grid;
  } placed[] = {{kChannel2, 0}, {kJitterHistogramSignal, 1}, {kJitterTrendSignal, 2}};
  for (const auto& p : placed) EXPECT_EQ(*GridChoiceCell(p.signal, 0), p.grid) << p.signal;
}

TEST_F(JitterWizard, CancelPutsTheSetupBack) {
  constexpr int32_t kPerSource = 85;
  // The value must start at 0, or the change to 1 and the return to 0 would prove nothing.
  ASSERT_EQ(Meas(kPerSource), 0);
  GoTo(W::kSelection);
  Choose(kPeriod);
  // The pages apply their settings as they are passed, not at Finish, so Cancel has something to
  // undo here.
  GoTo(W::kComplete);
  ASSERT_EQ(Meas(kPerSource), 1) << "the thresholds page takes each source's own levels";
  Click(IDCANCEL);
  EXPECT_EQ(W::OpenWizard(), nullptr);
  EXPECT_EQ(Meas(kPerSource), 0);
}

}  // namespace jitter_wizard_test
}  // namespace dialog_test
