#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "signals/acq_record_words.h"
#include "signals/function_readout.h"
#include "signals/math_neighbours.h"
#include "signals/measurement_neighbours.h"
#include "signals/measurement_state.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_display.h"
#include "signals/signal_mgr.h"
#include "signals/signal_settings_neighbours.h"
#include "signals/waveform_window_neighbours.h"

namespace analyze_test {

struct Calls {
  std::vector<int32_t> measuredWindows;  // CloseWindowMeasurement windows
  std::vector<uint32_t> tracked;
  std::vector<uint32_t> dispatched;
  int32_t measured = 0;
  int32_t dependentsResult = 1;
  int32_t dependentsRuns = 0;
  int32_t changed = 0;
  std::vector<double> scaleLines;
};
Calls g_calls;

// The measurement engine, the math subsystem and the waveform window as the analysis pass meets
// them: each notes its calls in g_calls.
class RecordingMeasurement : public cMeasurementNeighbours {
 public:
  int32_t MeasureSignal(int32_t, int32_t) override { return ++g_calls.measured; }
  void CloseWindowMeasurement(int32_t, int32_t w) override { g_calls.measuredWindows.push_back(w); }
  void TrackMarkers(int32_t, int32_t, uint32_t f) override { g_calls.tracked.push_back(f); }
  void DispatchReadouts(uint32_t b) override { g_calls.dispatched.push_back(b); }
};

class RecordingMath : public cMathNeighbours {
 public:
  int32_t RunDependents(int32_t, int32_t, int32_t, int32_t) override {
    ++g_calls.dependentsRuns;
    return g_calls.dependentsResult;
  }
};

class RecordingWindow : public cWaveformWindowNeighbours {
 public:
  void SignalChanged(int32_t) override { ++g_calls.changed; }
  void PostScaleReadout(const cScopeSignal&, int32_t, int32_t, double scale, double) override {
    g_calls.scaleLines.push_back(scale);
  }
};

class AnalyzeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls = Calls();
    InstallMeasurementNeighbours(std::make_unique<RecordingMeasurement>());
    InstallMathNeighbours(std::make_unique<RecordingMath>());
    InstallWaveformWindowNeighbours(std::make_unique<RecordingWindow>());
    EnsureSignalMgr(sSignalMgrConfig());
  }
  void TearDown() override {
    DeleteSignalMgr();
    for (auto& r : g_SignalAnalysis) r = sSignalAnalysisRecord();
    InstallMeasurementNeighbours(nullptr);
    InstallMathNeighbours(nullptr);
    InstallWaveformWindowNeighbours(nullptr);
    g_MeasSelectedSource = -1;
    g_DigitizePassCounter = 0;
    g_ResultsPanelFlag = 0;
  }
  static cScopeSignal* S(int32_t id) { return g_pSignalMgr->Signal(id); }
};

TEST_F(AnalyzeTest, SignalShownOnlyInWindow2IsAnalysedOnceThere) {
  cScopeSignal* s = S(44);
  SignalAnalysisRecord(44)->windowMask = 2;
  s->SetHorizontalChangeBits(0x41, kContextWindow1);
  s->SetHorizontalChangeBits(0x1, kContextWindow2);
  s->SetVerticalChangeBits(0x4, kContextWindow1);
  EXPECT_EQ(s->Analyze(1, 0, nullptr), 2);
  EXPECT_EQ(g_calls.measuredWindows, (std::vector<int32_t>{1}));
  EXPECT_EQ(s->GetHorizontalChangeBits(kContextWindow1) & 0xFFFu, 0u);
  EXPECT_EQ(s->GetHorizontalChangeBits(kContextWindow2) & 0xFFFu, 0u);
  EXPECT_EQ(s->GetVerticalChangeBits(kContextCurrent) & 0xFFFu, 0u);
  EXPECT_EQ(s->GetCurrentContext(), 0);  // restored
  EXPECT_EQ(s->GetDisplay()->DrawCount(), 1);
}

TEST_F(AnalyzeTest, VersusHistogramAndDatabaseKindsUseWindow1Only) {
  for (int32_t kind : {4, 5, 6}) {
    g_calls = Calls();
    cScopeSignal* s = S(45);
    s->SetKind(kind, kContextCurrent);
    s->SetVerticalChangeBits(0x1, kContextCurrent);
    SignalAnalysisRecord(45)->windowMask = 3;
    s->Analyze(1, 0, nullptr);
    EXPECT_EQ(g_calls.measuredWindows, (std::vector<int32_t>{0})) << kind;
    EXPECT_EQ(g_calls.changed, 1) << kind;
    EXPECT_EQ(s->ShownWindowCount(), 1);
  }
  SignalAnalysisRecord(46)->windowMask = 3;
  S(46)->Analyze(1, 0, nullptr);
  EXPECT_EQ(g_calls.measuredWindows.size(), 3u);  // the last kind-6 run, then 0 and 1
}

// The colour-grade database under a waveform histogram: no window shows it, yet the histogram
// that sums its cells must be evaluated.
TEST_F(AnalyzeTest, AnalysedUnshownSignalRunsItsDependentsWithoutDrawing) {
  constexpr int32_t kDatabase = 53;
  cScopeSignal* s = S(kDatabase);
  s->SetKind(7, kContextCurrent);
  SetAnalysedUnshown(kDatabase, true);
  s->Analyze(1, 0, nullptr);
  EXPECT_EQ(g_calls.dependentsRuns, 1);
  EXPECT_EQ(g_calls.measuredWindows, (std::vector<int32_t>{0}));
  EXPECT_EQ(s->GetDisplay()->DrawCount(), 0);
  EXPECT_EQ(s->ShownWindowCount(), 0);
  // Switched off again: nothing is evaluated.
  SetAnalysedUnshown(kDatabase, false);
  s->Analyze(1, 0, nullptr);
  EXPECT_EQ(g_calls.dependentsRuns, 1);
}

// The histogram is measured and drawn through its window states and display.
TEST_F(AnalyzeTest, HistogramSignalHasItsWindowStatesAndDisplay) {
  cScopeSignal* h = S(52);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(h->GetWindowSig(0), nullptr);
  EXPECT_NE(h->GetWindowSig(1), nullptr);
  EXPECT_NE(h->GetDisplay(), nullptr);
}

TEST_F(AnalyzeTest, InvalidRecordClearsTheDisplay) {
  cScopeSignal* s = S(47);
  SignalAnalysisRecord(47)->windowMask = 1;
  SignalAnalysisRecord(47)->displayWord[0] = 3;
  s->SetValidFlag(0);
  s->SetAcquiredDataCount(1);
  EXPECT_EQ(s->Analyze(1, 0, nullptr), 2);
  EXPECT_EQ(g_calls.measured, 0);
  EXPECT_EQ(s->GetAcquiredDataCount(), 0);
  EXPECT_EQ(SignalAnalysisRecord(47)->displayWord[0], 2u);
  EXPECT_EQ(s->GetDisplay()->EraseCount(), 1);
  // The redraw family does the same.
  s->Redisplay();
  EXPECT_EQ(s->GetDisplay()->EraseCount(), 2);
}

TEST_F(AnalyzeTest, ResultFollowsTheOneShotFlagAndTheDependents) {
  cScopeSignal* s = S(0);
  SignalAnalysisRecord(0)->windowMask = 1;
  s->SetSignalFlagBits(0x20, kContextCurrent);
  g_calls.dependentsResult = 0;
  EXPECT_EQ(s->Analyze(1, 0, nullptr), 0);
  g_DigitizePassCounter = 1;
  EXPECT_EQ(s->Analyze(1, 0, nullptr), 2);
  g_DigitizePassCounter = 0;
  g_calls.dependentsResult = 1;
  EXPECT_EQ(s->Analyze(1, 0, nullptr), 2);
  g_ResultsPanelFlag = 1;
  EXPECT_EQ(s->Analyze(1, 0, nullptr), 0);
  g_ResultsPanelFlag = 0;
  // Acquired but shown in no window: no dependent is evaluated, so none waits for more records.
  g_calls.dependentsResult = 0;
  SignalAnalysisRecord(0)->windowMask = 0;
  EXPECT_EQ(s->Analyze(1, 0, nullptr), 2);
  SignalAnalysisRecord(0)->windowMask = 1;
  // The analog channels lower the minimum acquisition count.
  s->SetAcquisitionCount(3);
  int32_t minimum = 10;
  s->Analyze(1, 0, &minimum);
  EXPECT_EQ(minimum, 3);
  S(44)->SetAcquisitionCount(1);
  S(44)->Analyze(1, 0, &minimum);
  EXPECT_EQ(minimum, 3);
}

// A record the acquisition averages waits for more acquisitions until it has taken as many as its
// averaging count (a digitize went on with one acquisition and measured "no result yet"); the
// passes that count their own acquisitions take it as it is.
TEST_F(AnalyzeTest, AnAveragedRecordWaitsUntilItsAverageIsFull) {
  cScopeSignal* s = S(0);
  SignalAnalysisRecord(0)->windowMask = 1;
  g_calls.dependentsResult = 1;
  s->SetSignalFlagBits(0x20 | kRecordAveraged, kContextCurrent);
  s->SetAveragingCount(4, kContextCurrent);
  struct {
    int32_t acquisitions, passCounter, result;
  } cases[] = {{1, 0, 0}, {3, 0, 0}, {4, 0, 2}, {1, 1, 2}};
  for (const auto& c : cases) {
    s->SetAcquisitionCount(c.acquisitions);
    g_DigitizePassCounter = c.passCounter;
    EXPECT_EQ(s->Analyze(1, 0, nullptr), c.result) << c.acquisitions << " " << c.passCounter;
  }
  g_DigitizePassCounter = 0;
  s->ClearSignalFlagBits(kRecordAveraged, kContextCurrent);
  s->SetAcquisitionCount(1);
  EXPECT_EQ(s->Analyze(1, 0, nullptr), 2) << "a plain record is whole at once";
}

TEST_F(AnalyzeTest, MarkersReadoutsAndScaleLines) {
  cScopeSignal* s = S(1);
  sSignalAnalysisRecord* r = SignalAnalysisRecord(1);
  r->windowMask = 1;
  r->displayWord[0] = 1;
  r->markerFlags = 0x100000u | 0x20u | 0x2u | 0x1u;
  r->scaleReadoutRequest = 3;
  r->scaleReadoutRow = 2;
  g_MeasSelectedSource = 1;
  s->SetVerticalRange(8.0, kContextCurrent);
  s->SetVerticalChangeBits(0x1, kContextCurrent);
  s->SetHorizontalChangeBits(0x1, kContextWindow1);
  s->SetVerticalChangeBits(0x1, kContextIncomingCurrent);
  s->Analyze(1, 0, nullptr);
  EXPECT_EQ(g_calls.tracked, (std::vector<uint32_t>{1u, 2u, 0x100000u, 0x20u}));
  EXPECT_EQ(g_calls.dispatched, (std::vector<uint32_t>{0x10FFu}));
  EXPECT_EQ(r->pendingReadouts, 0u);
  ASSERT_EQ(g_calls.scaleLines.size(), 2u);
  EXPECT_DOUBLE_EQ(g_calls.scaleLines[0], 1.0);  // 8 / 8 per division
  // Data was seen (horizontal bit 0 on an analog channel) with new incoming vertical bits: the
  // flags stay.
  EXPECT_EQ(r->markerFlags, 0x100023u);
  // Without new data the one-shot bits 0-1 go; without new incoming vertical bits the rest.
  s->SetVerticalChangeBits(0, kContextIncomingCurrent);
  s->Analyze(1, 0, nullptr);
  EXPECT_EQ(r->markerFlags, 0u);
}

TEST_F(AnalyzeTest, RedrawFamilyVisitsTheShownWindowsAndRestoresTheContext) {
  cScopeSignal* s = S(48);
  SignalAnalysisRecord(48)->windowMask = 3;
  s->SetCurrentContext(1);
  s->Redisplay();
  EXPECT_EQ(s->GetDisplay()->DrawCount(), 2);
  EXPECT_EQ(s->GetCurrentContext(), 1);
  s->Measure(1);
  EXPECT_EQ(g_calls.measuredWindows, (std::vector<int32_t>{0, 1}));
  s->RefreshWindows();
  s->RedisplayWithMarkers();
  EXPECT_EQ(s->GetDisplay()->DrawCount(), 2);
  class Evaluating : public RecordingMeasurement {
   public:
    double EvaluateDefault(int32_t id) override { return id * 1.5; }
  };
  InstallMeasurementNeighbours(std::make_unique<Evaluating>());
  EXPECT_DOUBLE_EQ(s->MeasureDefault(), 72.0);
}



// A four-row readout window of 106 columns.
std::string g_rows[4];
bool WriteRow(int32_t row, int32_t column, const char* text) {
  if (row < 0 || row >= 4) return false;
  std::string& r = g_rows[row];
  const std::string t(text);
  if (r.size() < static_cast<size_t>(column) + t.size()) r.resize(column + t.size(), ' ');
  r.replace(column, t.size(), t);
  if (r.size() < 106) r.resize(106, ' ');
  return true;
}

// The waveform window with its readout rows.
class ReadoutWindow : public RecordingWindow {
 public:
  bool WriteReadoutText(int32_t row, int32_t column, const char* text) override {
    return WriteRow(row, column, text);
  }
};

// Offsets and positions show no finer than a millionth of a division: what is left of the
// arithmetic of the scales (a centre at -1 fs at 100 ns/div) reads 0, a real value shows.
TEST_F(AnalyzeTest, ScaleReadoutOffsetsAreShownToTheirScale) {
  struct Case {
    const char* what;
    int32_t vertical;
    double scale, offset;
    const char* shown;
  } cases[] = {
      {"a position's rounding", 0, 100e-9, -1.16e-15, "0"},
      {"an offset's rounding", 1, 0.5, -2e-9, "0"},
      {"a real position", 0, 100e-9, -497e-9, "-497 n"},
      {"a small position at a slow timebase", 0, 100e-6, 1.5e-9, "1.5 n"},
      {"a real offset", 1, 0.5, -0.25, "-250 m"},
  };
  InstallWaveformWindowNeighbours(std::make_unique<ReadoutWindow>());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto& r : g_rows) r.assign(106, ' ');
    S(41)->PostScaleReadout(c.vertical, 2, c.scale, c.offset);
    const std::string field = g_rows[2].substr(c.vertical ? 35 : 67, c.vertical ? 13 : 23);
    EXPECT_EQ(field.find(c.shown), 0u) << field;
    EXPECT_EQ(field.find('f'), std::string::npos) << field;
  }
  InstallWaveformWindowNeighbours(std::make_unique<RecordingWindow>());
}

TEST_F(AnalyzeTest, ScaleReadoutLinesGoToTheirColumns) {
  for (auto& r : g_rows) r.assign(106, ' ');
  InstallWaveformWindowNeighbours(std::make_unique<ReadoutWindow>());
  cScopeSignal* m = S(41);  // memory 2: its readout values come from the memory settings
  m->PostScaleReadout(1, 2, 0.5, -0.25);
  m->PostScaleReadout(0, 2, 1e-6, 2e-6);
  m->PostScaleReadout(1, 9, 1.0, 0.0);  // no such row: nothing
  InstallWaveformWindowNeighbours(std::make_unique<RecordingWindow>());
  const std::string row = g_rows[2];
  ASSERT_GE(row.size(), 90u);
  EXPECT_EQ(row.substr(19, 15).find("500 m"), 0u) << row;  // 0.5 per division
  EXPECT_NE(row.substr(19, 15).find("/div"), std::string::npos) << row;
  EXPECT_EQ(row.substr(35, 13).find("-250 m"), 0u) << row;
  EXPECT_NE(row.substr(49, 17).find("/div"), std::string::npos) << row;
  EXPECT_EQ(row.substr(34, 1), " ");
  EXPECT_NE(row.substr(35, 13).find_first_not_of(' '), std::string::npos);
  EXPECT_NE(row.substr(67, 23).find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(g_rows[3].find_first_not_of(' '), std::string::npos);
  // The fall-back values of other signals.
  sUnits u{};
  double v = 0;
  S(54)->GetVerticalReadoutValues(1, &u, &v);
  EXPECT_DOUBLE_EQ(v, 1e-6);
  EXPECT_EQ(u.firstUnit, 6);
  S(52)->GetHorizontalReadoutValues(1, &u, &v);  // histogram kind 5: the axes swapped
  EXPECT_DOUBLE_EQ(v, 1.0);
  EXPECT_EQ(u.firstUnit, 3);
  g_FunctionReadoutTable[2].verticalScale = 0.2f;
  S(46)->GetVerticalReadoutValues(1, nullptr, &v);
  EXPECT_DOUBLE_EQ(v, static_cast<double>(0.2f));
  g_FunctionReadoutTable[2] = sFunctionReadout();
}

// A function's time-scale line is its own axis: the recovered clock (function 0) on its data's
// 10 us window reads 1 us a division, not 0.
TEST_F(AnalyzeTest, AFunctionsTimeScaleLineIsItsOwnAxis) {
  constexpr int32_t kVersus = 4, kTime = 1;
  const struct {
    int32_t id, kind;
    double span, start, scale, offset;
  } cases[] = {
      {44, kTime, 10e-6, -5e-6, 1e-6, 0.0},    // the recovered clock
      {48, kTime, 2e-3, 1e-3, 2e-4, 2e-3},     // a user function
      {49, kVersus, 3.0, -1.5, 0.5, -1.5},     // X versus Y: 6 divisions from its start
  };
  for (const auto& c : cases) {
    cScopeSignal* f = S(c.id);
    f->SetKind(c.kind, kContextWindow1);
    f->SetKind(c.kind, kContextCurrent);
    f->SetHorizontalSpan(c.span, kContextWindow1);
    f->SetHorizontalStart(c.start, kContextWindow1);
    double scale = -1.0, offset = -1.0;
    f->GetScaleReadout(&scale, &offset);
    EXPECT_DOUBLE_EQ(scale, c.scale) << c.id;
    EXPECT_NEAR(offset, c.offset, 1e-15) << c.id;
  }
}

// A signal that no window shows any more takes its trace away when it is analysed (a memory's
// plane is redrawn by no record); one still shown is drawn and not erased by that.
TEST_F(AnalyzeTest, ASignalSwitchedOffTakesItsTraceAwayWhenAnalysed) {
  constexpr int32_t kMemory = 40;
  const struct {
    uint32_t windowMask;
    int32_t erases, draws;
  } cases[] = {{0u, 1, 0}, {1u, 0, 1}};
  for (const auto& c : cases) {
    cScopeSignal* s = S(kMemory);
    s->RecreateDisplay();
    SignalAnalysisRecord(kMemory)->windowMask = c.windowMask;
    s->Analyze(0, 0, nullptr);
    EXPECT_EQ(s->GetDisplay()->EraseCount(), c.erases) << c.windowMask;
    EXPECT_EQ(s->GetDisplay()->DrawCount(), c.draws) << c.windowMask;
  }
}

// Every memory's time-scale line reads its own scale and position controls (group 25, 6 + m and
// 10 + m), memory 1's among them.
class ControlIds final : public cSignalSettingsNeighbours {
 public:
  double ControlValue(int32_t group, int32_t id) override { return group * 100.0 + id; }
};

TEST_F(AnalyzeTest, EveryMemorysTimeScaleLineReadsItsOwnControls) {
  InstallSignalSettingsNeighbours(std::make_unique<ControlIds>());
  for (int32_t m = 0; m < 4; ++m) {
    double scale = 0.0, offset = 0.0;
    S(40 + m)->GetScaleReadout(&scale, &offset);
    EXPECT_DOUBLE_EQ(scale, 2500.0 + 6 + m) << m;
    EXPECT_DOUBLE_EQ(offset, 2500.0 + 10 + m) << m;
  }
  InstallSignalSettingsNeighbours(nullptr);
}

}  // namespace analyze_test
