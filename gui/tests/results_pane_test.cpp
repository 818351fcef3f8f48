// The results pane's measurement columns: which column a point falls on, the highlight under the
// pointer and what it leaves behind, and the menus a released button opens.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/text_win.h"
#include "gui/grat_bottom_dlg.h"
#include "gui/main_frame.h"
#include "gui/results_pane.h"
#include "gui/scope_view.h"
#include "gui/tests/dialog_test_kit.h"
#include "gui/waveform_wnd.h"
#include "measure/measurement_settings.h"
#include "measure/readout_table.h"
#include "platform/ui/message.h"
#include "settings/tests/control_test_kit.h"

namespace dialog_test {
namespace results_pane_test {

using Bottom = CGratBottomDlg;

// Slot columns of "Measurements" start at 10, 16 apart, 15 wide; the selected slot's column of
// "Marker Meas" starts at 23.
constexpr int32_t kSlot0 = 10, kSlot1 = 26, kWidth = 15;

// Stands in for the frame's neighbours and records menu requests instead of showing a menu. It
// writes through borrowed pointers without checking them, so both must be set before a menu opens,
// and the vectors must outlive the installed recorder.
class cMenuRecorder final : public cFrameNeighbours {
 public:
  void TrackContextMenu(int32_t menu, POINT) override { menus->push_back(menu); }
  // Number and title are joined by one space, so menu 2302 titled "Specific Meas" is stored as
  // "2302 Specific Meas".
  void TrackNamedContextMenu(int32_t menu, const char* title, POINT) override {
    named->push_back(std::to_string(menu) + " " + title);
  }
  std::vector<std::string>* named = nullptr;
  std::vector<int32_t>* menus = nullptr;
};

class ResultsPane : public DialogTest {
 protected:
  // The order matters: the recorder is installed before the frame is created, the panels are
  // looked up once the frame and its windows exist, and the measurement settings are saved before
  // UseSlots overwrites them.
  void SetUp() override {
    settings_test::StartDatabase();
    DialogTest::SetUp();
    InitTextWins();
    ResetTextWins();
    auto recorder = std::make_unique<cMenuRecorder>();
    recorder->menus = &menus_;
    recorder->named = &named_;
    // The move leaves `recorder` empty, so its two pointers have to be filled in before this call.
    InstallFrameNeighbours(std::move(recorder));
    frame_ = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame_->Create(&view_, false));
    frame_->SetUiFlags(UI_GRAPHICAL);
    Pump();
    ASSERT_NE(g_pWaveformWnd, nullptr);
    g_pWaveformWnd->OnFirstShow();
    Pump();
    // The cast gives null for a null pointer and for an object of another type, so the single
    // assertion below covers both.
    bar_ = dynamic_cast<Bottom*>(g_pDlgMgr->GetOpenDialog(kGratBottomDialogId));
    ASSERT_NE(bar_, nullptr);
    pane_ = dynamic_cast<CResultsPane*>(view_.GetPane(kPaneMeasurement));
    ASSERT_NE(pane_, nullptr);
    measurements_ = FindTextWin("Measurements");
    markerMeas_ = FindTextWin("Marker Meas");
    ASSERT_NE(measurements_, nullptr);
    ASSERT_NE(markerMeas_, nullptr);
    saved_ = g_MeasurementSettings.active;
    savedSelected_ = g_MeasurementSettings.selectedSlot;
    UseSlots(2);
  }
  // Undoes SetUp from the inside out. The highlight goes while the pane and panels still stand,
  // and the recorder is replaced after the frame is gone but before the vectors it writes to are
  // destroyed.
  void TearDown() override {
    pane_->RemoveHighlight();
    g_MeasurementSettings.active = saved_;
    g_MeasurementSettings.selectedSlot = savedSelected_;
    frame_.reset();
    InstallFrameNeighbours(nullptr);
    ResetTextWins();
    DialogTest::TearDown();
    MSG quit;
    // PM_REMOVE does the work, so the body is empty. The filter takes out just WM_QUIT, which
    // would otherwise stay queued for the next test's message loop.
    while (ui::PeekMessage(&quit, HWND(), WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
  // Rebuilds the global table with slots 0 to n - 1 in use; 0 leaves none. The selected slot is
  // not touched, and n must not exceed the size of the slot array, which is not checked here.
  static void UseSlots(int32_t n) {
    sMeasurementSlotTable& t = g_MeasurementSettings.active;
    t = sMeasurementSlotTable{};
    t.count = n;
    for (int32_t i = 0; i < n; ++i) t.slots[i].inUse = 1;
  }
  // The background of a panel's cell.
  static int32_t Back(sTextWin* panel, int32_t row, int32_t column) {
    // A row without backgrounds gives -1, which no byte value can equal. Row and column are not
    // range checked.
    const uint8_t* b = panel->rowRecords[row].backgrounds;
    return b ? b[column] : -1;
  }
  // Declared before frame_, which receives its address, so the view is destroyed after the frame.
  CScopeView view_;
  std::unique_ptr<CMainFrame> frame_;
  Bottom* bar_ = nullptr;
  // Borrowed from view_; the fixture must not delete it.
  CResultsPane* pane_ = nullptr;
  sTextWin* measurements_ = nullptr;
  sTextWin* markerMeas_ = nullptr;
  sMeasurementSlotTable saved_{};
  int32_t savedSelected_ = 0;
  std::vector<int32_t> menus_;
  std::vector<std::string> named_;
};

TEST_F(ResultsPane, APointFallsOnTheColumnOfASlotInUse) {
  const sReadoutCell* selected = ReadoutCell(kSelectedSlotColumn);
  ASSERT_NE(selected, nullptr);
  const int32_t kSelectedColumn = selected->column, kSelectedWidth = selected->width;
  struct Case {
    int32_t tab;
    bool markerMeas;
    // `column` is the character pointed at, `slots` how many slots are in use and `slot` the
    // expected hit, -1 for none. Slot 0 covers 10 to 24 and also takes 25, while 27 belongs to
    // slot 1 and hits nothing once just one slot is in use.
    int32_t column, slots, slot;
  } cases[] = {
      {Bottom::kTabMeasurements, false, kSlot0, 2, 0},
      // The character right after a cell still belongs to it.
      {Bottom::kTabMeasurements, false, kSlot0 + kWidth, 2, 0},
      {Bottom::kTabMeasurements, false, kSlot1 + 1, 2, 1},
      {Bottom::kTabMeasurements, false, kSlot0 - 1, 2, -1},
      {Bottom::kTabMeasurements, false, kSlot1 + 1, 1, -1},  // slot 1 not in use
      {Bottom::kTabMarkers, true, kSelectedColumn, 2, kSelectedSlotColumn},
      {Bottom::kTabMarkers, true, kSelectedColumn + kSelectedWidth, 1, kSelectedSlotColumn},
      {Bottom::kTabMarkers, true, kSelectedColumn, 0, -1},  // no slot active: no column
      {Bottom::kTabLogic, false, kSlot0, 2, -1},
      {Bottom::kTabHistogram, false, kSlot0, 2, -1},
  };
  for (const Case& c : cases) {
    // The table is rebuilt for each case, so no case depends on the one before it.
    UseSlots(c.slots);
    sMeasColumnHit hit;
    // The slot in `hit` is read only after a successful search; a failed one counts as -1.
    const bool found = FindMeasurementColumn(c.tab, c.markerMeas ? markerMeas_ : measurements_,
                                             c.column, &hit);
    EXPECT_EQ(found ? hit.slot : -1, c.slot) << c.tab << " " << c.column << " " << c.slots;
  }
  sMeasColumnHit hit;
  EXPECT_FALSE(FindMeasurementColumn(Bottom::kTabMeasurements, nullptr, kSlot0, &hit));
}

TEST_F(ResultsPane, TheHighlightTakesTheGridColourAndGivesTheBackgroundBack) {
  // Read before anything is highlighted, as the value the cells must return to.
  const int32_t background = measurements_->background;
  ASSERT_NE(Back(measurements_, 0, kSlot0), -1) << "the panel keeps backgrounds";
  // Column 29 lies inside slot 1, which starts at 26.
  pane_->TrackPointer(Bottom::kTabMeasurements, measurements_, kSlot1 + 3);
  ASSERT_TRUE(pane_->HighlightOn());
  EXPECT_EQ(pane_->HighlightSlot(), 1);
  EXPECT_EQ(pane_->HighlightPanel(), measurements_);
  // Rows far apart show that the highlight runs down the column. It includes the character after
  // the cell, 26 + 15 = 41, while column 12 in slot 0 keeps the background.
  for (int32_t row : {0, 3, 7}) {
    EXPECT_EQ(Back(measurements_, row, kSlot1), kResultsHighlightColour) << row;
    EXPECT_EQ(Back(measurements_, row, kSlot1 + kWidth), kResultsHighlightColour) << row;
    EXPECT_EQ(Back(measurements_, row, kSlot0 + 2), background) << row;
  }
  // Moving to the other column moves the highlight.
  pane_->TrackPointer(Bottom::kTabMeasurements, measurements_, kSlot0 + 1);
  EXPECT_EQ(pane_->HighlightSlot(), 0);
  EXPECT_EQ(Back(measurements_, 2, kSlot1 + 1), background);
  EXPECT_EQ(Back(measurements_, 2, kSlot0 + 1), kResultsHighlightColour);
  // Off every column: gone, the colours back.
  pane_->TrackPointer(Bottom::kTabMeasurements, measurements_, 2);
  // Column 2 lies left of the first slot's start at 10, so the tracking call itself clears the
  // highlight.
  EXPECT_FALSE(pane_->HighlightOn());
  EXPECT_EQ(pane_->HighlightSlot(), -1);
  EXPECT_EQ(pane_->HighlightPanel(), nullptr);
  EXPECT_EQ(Back(measurements_, 2, kSlot0 + 1), background);
  // The pointer moving on to another pane takes it away too.
  pane_->TrackPointer(Bottom::kTabMeasurements, measurements_, kSlot0 + 1);
  pane_->OnPointerLeft();
  EXPECT_FALSE(pane_->HighlightOn());
  EXPECT_EQ(Back(measurements_, 2, kSlot0 + 1), background);
}

TEST_F(ResultsPane, AReleasedButtonOpensTheMeasurementsMenuForItsSlot) {
  EXPECT_EQ(pane_->GetContextSlot(), -1);
  // No highlight: no measurement menu, the context slot stays.
  EXPECT_FALSE(pane_->OpenMeasurementMenu(POINT{1, 1}));
  EXPECT_EQ(pane_->GetContextSlot(), -1);
  pane_->TrackPointer(Bottom::kTabMeasurements, measurements_, kSlot1);
  EXPECT_TRUE(pane_->OpenMeasurementMenu(POINT{1, 1}));
  // The context slot is taken from the highlight when the menu opens, and the free function below
  // must report the same slot.
  EXPECT_EQ(pane_->GetContextSlot(), 1);
  EXPECT_EQ(MeasurementContextSlot(), 1);
  // The selected slot's column opens the menu of the selected slot, not of 160.
  g_MeasurementSettings.selectedSlot = 0;
  pane_->TrackPointer(Bottom::kTabMarkers, markerMeas_, ReadoutCell(kSelectedSlotColumn)->column);
  // The highlight reports the special column and not a real slot number; opening the menu then
  // resolves it through selectedSlot, here 0.
  ASSERT_EQ(pane_->HighlightSlot(), kSelectedSlotColumn);
  // While a measurement column is highlighted, the general entry point opens the measurement menu
  // in place of the tab's own and returns its resource id.
  EXPECT_EQ(pane_->OpenContextMenu(POINT{1, 1}), kSpecificMeasMenuResource);
  EXPECT_EQ(pane_->GetContextSlot(), 0);
  // Both openings went through the titled call, one entry apiece, and none through the plain one.
  EXPECT_TRUE(menus_.empty());
  EXPECT_EQ(named_, (std::vector<std::string>{"2302 Specific Meas", "2302 Specific Meas"}));
}

TEST_F(ResultsPane, ARightClickBesideTheColumnsOpensTheTabsMenu) {
  struct Case {
    int32_t tab;
    const char* panel;
    // Expected resource id; 0 stands for a tab without a menu, where nothing may be tracked.
    int32_t menu;
  } cases[] = {{Bottom::kTabMeasurements, "Measurements", 651},
               {Bottom::kTabMarkers, "Markers", 650},
               {Bottom::kTabLogic, "Logic", 650},
               {Bottom::kTabHistogram, "Histogram", 711},
               {Bottom::kTabMaskTest, "Mask Test", 709},
               {Bottom::kTabLimitTest, "Limit test", 0},
               {Bottom::kTabColorGrade, "Color Grade", 710},
               {Bottom::kTabScales, "Scales", 652},
               {Bottom::kTabNavigation, "Navigation", 870}};
  int32_t offered = 0;
  for (const Case& c : cases) {
    ShowTextWin(FindTextWin(c.panel));
    g_pWaveformWnd->Layout();
    Pump();
    if (bar_->SelectTabByKey(c.tab) == 0) continue;  // the tab is not offered here
    ++offered;
    // The recorder keeps appending, so the list is emptied for the size check below to count this
    // case alone.
    menus_.clear();
    EXPECT_EQ(pane_->OpenContextMenu(POINT{1, 1}), c.menu) << c.panel;
    EXPECT_EQ(menus_.size(), c.menu != 0 ? 1u : 0u) << c.panel;
  }
  // Skipped tabs check nothing, so without this bound the test could pass with no menu opened.
  EXPECT_GE(offered, 2);
}

}  // namespace results_pane_test
}  // namespace dialog_test
