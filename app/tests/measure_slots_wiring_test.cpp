// A "V p-p" measurement placed in slot 0 on a scripted 2 V peak-to-peak sine in channel 1, with
// the application's slot wiring: after every record the "Measurements" text window shows the
// value and its statistics, the count rising by one a record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/measure_wiring.h"
#include "app/services_wiring.h"
#include "core/source_names.h"
#include "display/display_manager.h"
#include "display/screen_coords.h"
#include "display/text_win.h"
#include "gui/scope_view.h"
#include "measure/analysis_tables.h"
#include "measure/measure_engine.h"
#include "measure/measurement_settings.h"
#include "measure/meas_instances.h"
#include "measure/measurement_slots.h"
#include "measure/meas_slot_neighbours.h"
#include "measure/readout_table.h"
#include "measure/result_units.h"
#include "signals/buffer_mgr.h"
#include "signals/common_buffer.h"
#include "signals/measurement_neighbours.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"
#include "testing/shown_record.h"

namespace measure_slots_wiring_test {

constexpr int32_t kPoints = 1000;
constexpr int32_t kChannel1 = 0;
constexpr int32_t kVpp = 34;
constexpr double kPi = 3.14159265358979323846;

// Five cycles of a sine of 1000 codes (1 V) amplitude: the peaks fall on samples.
int16_t Sine(int32_t i) {
  return static_cast<int16_t>(std::lround(1000.0 * std::sin(2 * kPi * 5 * i / kPoints)));
}

// Channel 1 is the only signal switched on.
class cChannel1Shown : public cDisplayManagerNeighbours {
 public:
  bool DisplaySetting(int32_t id, bool) override { return id == kChannel1; }
};

// A waveform area of the screen's size.
constexpr int32_t kGridRight = 500, kGridBottom = 400;

class LiveSlotReadout : public ::testing::Test {
 protected:
  void SetUp() override {
    g_MeasurementSettings = sMeasurementSettings{};
    g_MeasurementSettings.bottomBarSlot = -1;
    g_MeasurementSettings.statisticsSelect = 1;
    RebuildChannelLabels();
    RebuildSourceLists();
    EnsureSignalMgr(sSignalMgrConfig());
    EnableSimulatedData();
    InitAnalysis();
    InitTextWins();
    InstallDisplayManagerNeighbours(std::make_unique<cChannel1Shown>());
    InstallMeasurementNeighbours(std::make_unique<cMeasureEngineNeighbours>());
    InstallMeasureSlotContracts();
    // The records are measured on the screen's grid: lay it out, whatever an earlier test left.
    ComputeGridLayouts(0, 0, kGridRight, kGridBottom);
    ApplyGridLayout();
  }
  void TearDown() override {
    ClearAllMeasurements(1);
    InstallMeasSlotNeighbours(nullptr);
    InstallMeasReadoutNeighbours(nullptr);
    InstallMeasurementNeighbours(nullptr);
    InstallDisplayManagerNeighbours(nullptr);
    ResetTextWins();
    FreeAnalysisEngineTables();
    DeleteSignalMgr();
    // Blocks lent here come from the heap (no device is open): the next program builds its own
    // over its device, which its transfers can reach.
    DeleteCommonBufferMgr();
    for (auto& r : g_SignalAnalysis) r = sSignalAnalysisRecord();
    g_MeasurementSettings = sMeasurementSettings{};
  }
  // One record of the sine, measured by the signal's analysis pass.
  void Record() {
    cScopeSignal* s = g_pSignalMgr->Signal(kChannel1);
    ASSERT_NE(vantor::testing::ShowRecord(*s, kPoints, Sine), nullptr);
    s->SetAcquisitionCount(1);
    SignalAnalysisRecord(kChannel1)->windowMask = 1;
    s->RefreshWindows();
    s->GetBufferMgr()->ReleaseBuffers();
    s->SetVerticalChangeBits(0, kContextCurrent);
    s->ClearSignalFlagBits(0x81, kContextCurrent);
    s->Measure(1);
  }
  // A measurement of the kind on channel 1 in the next slot.
  static void PlaceSlot(int32_t kind) {
    sMeasurementWords& w = g_MeasurementSettings.current;
    w.kind = kind;
    w.source1 = w.source2 = kChannel1;
    w.words[0] = w.words[1] = 1;
    AddMeasurementSlot(-1);
  }
  // The text of a readout's cell in its window.
  static std::string Cell(int32_t id) {
    const sReadoutCell* cell = ReadoutCell(id);
    const std::string row = FindTextWin(cell->panel)->RowText(cell->row);
    if (row.size() <= static_cast<size_t>(cell->column)) return "";
    return row.substr(static_cast<size_t>(cell->column), static_cast<size_t>(cell->width));
  }
  // The number a cell shows (after its mark column), in units of its prefix.
  static double Number(const std::string& text) {
    return std::strtod(text.c_str() + 1, nullptr);
  }
};

TEST_F(LiveSlotReadout, VppOfASineInSlot0AfterEveryRecord) {
  PlaceSlot(kVpp);
  ASSERT_EQ(MeasurementSlotCount(), 1);
  // The heading names the measurement and its source.
  EXPECT_NE(FindTextWin(kPanelMeasurements)->RowText(0).find("V p-p(1)"), std::string::npos);

  for (int32_t n = 1; n <= 3; ++n) {
    Record();
    const std::string value = Cell(0);
    // 2 V within one code (1 mV), in volts.
    EXPECT_NEAR(Number(value), 2.0, 0.001) << n << ": '" << value << "'";
    EXPECT_NE(value.find('V'), std::string::npos) << value;
    // Mean, minimum, maximum, range and deviation show values; the count is the records.
    for (int32_t id : {5, 10, 15, 20, 25}) {
      const std::string stat = Cell(id);
      EXPECT_NE(stat.find_first_not_of(' '), std::string::npos) << id << " after " << n;
    }
    EXPECT_NEAR(Number(Cell(10)), 2.0, 0.001) << Cell(10);
    EXPECT_EQ(std::atoi(Cell(30).c_str() + 1), n) << "'" << Cell(30) << "'";
  }
}

TEST_F(LiveSlotReadout, DeltaTimesSixParameterRowsCanAllBeScrolledIntoTheResultsPane) {
  constexpr int32_t kDeltaTime = 43;
  PlaceSlot(kDeltaTime);
  ASSERT_EQ(MeasurementSlotCount(), 1);
  const char* const names[] = {" From Num", " From Dir", " From Lvl", "   To Num", "   To Dir", "   To Lvl"};
  for (const char* panel : {kPanelMeasurements}) {
    sTextWin* win = FindTextWin(panel);
    ASSERT_EQ(GetTextWinRows(win), 8 + 6) << panel;
    for (int32_t k = 0; k < 6; ++k)
      EXPECT_EQ(win->RowText(8 + k).rfind(names[k], 0), 0u) << panel << " '" << win->RowText(8 + k) << "'";
    // The panel shows no more rows than the pane has room for, so the bottom of its scroll range
    // brings its last row into the pane.
    EXPECT_EQ(GetTextWinVisibleRows(win), ResultsPanelVisibleRows()) << panel;
  }
}

// A measurement placed while its channel is off (as a recalled setup places it before the
// channels come on) is measured once the channel is switched on.
TEST_F(LiveSlotReadout, AMeasurementPlacedWhileItsChannelIsOffRunsOnceItComesOn) {
  InstallDisplayManagerNeighbours(MakeDisplayManagerNeighbours());
  DisplaySignalOff(kChannel1, 0);
  PlaceSlot(kVpp);
  ASSERT_EQ(MeasurementSlotCount(), 1);
  EXPECT_EQ(FindMeasurementInstance(kMeasOwnedBySlot, 0, nullptr), nullptr);

  DisplaySignalOn(kChannel1);
  EXPECT_NE(FindMeasurementInstance(kMeasOwnedBySlot, 0, nullptr), nullptr);
  Record();
  EXPECT_NEAR(Number(Cell(0)), 2.0, 0.001) << "'" << Cell(0) << "'";
}

}  // namespace measure_slots_wiring_test
