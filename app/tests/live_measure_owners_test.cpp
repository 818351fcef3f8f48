// The measurement engine's results reaching their owners on the simulated Velmar board, in the
// test's own process, driven as a script drives it over the socket server: a limit test that
// runs until a number of acquisitions counts them in the "Run until" panel and stops the run
// there, and a :DIGitize under the same limit still returns; its failure actions save the
// waveform, print the screen and write the status report that lists them. One started
// instrument serves every test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/tests/live_socket_suite.h"
#include "display/display_manager.h"
#include "display/text_win.h"
#include "gui/cancel_dialogs.h"
#include "gui/dlg_mgr.h"
#include "gui/scope_view.h"
#include "measure/edge_lists.h"
#include "platform/ui/window.h"
#include "math/derived_defs.h"
#include "math/derived_eval.h"
#include "math/operator_kinds.h"
#include "settings/colour_schemes.h"
#include "settings/display_settings.h"
#include "signals/signal_classes.h"
#include "signals/signal_mgr.h"
#include "measure/binary_readout.h"
#include "measure/readout_bits.h"
#include "measure/db_neighbours.h"
#include "measure/meas_instances.h"
#include "measure/meas_statistics.h"
#include "settings/measure_setup.h"
#include "measure/meas_slot_neighbours.h"
#include "measure/serial_data_neighbours.h"
#include "measure/measure_engine_if.h"
#include "measure/measurement_slots.h"
#include "platform/os/vfs.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/limit_test_settings.h"
#include "settings/marker_modes.h"

namespace live_measure_owners_test {

using namespace limit_test_item;

constexpr int32_t kWaveformTarget = 5;
// Channel 2's square wave, and how near its FFT peaks lie to its harmonics.
constexpr double kSquareHz = 1e6, kFftTolerance = 0.05e6;
// The fixed share a decay step removes, and the step of a 1 s decay time.
constexpr int32_t kDecayPercent = 25, kDecayPeriodMs = 1000;
constexpr int32_t kChannel1 = 0;
constexpr int32_t kStatusToDisk = 2, kSummaryToPrinter = 2, kSaveToDisk = 2;
constexpr const char* kSavedWaveform = "C:\\scope\\data\\LTFAIL.WFM";
constexpr const char* kStatusReport = "C:\\scope\\data\\LTSTATUS.TXT";

class LiveMeasureOwners : public vantor::testing::LiveSocketSuite<LiveMeasureOwners> {
 protected:
  static void SetUpTestSuite() {
    if (!StartInstrument("ch1.kind = sine\nch1.freq = 1e6\nch1.vpp = 1\n"
                         "ch2.kind = square\nch2.freq = 1e6\nch2.vpp = 0.8\nch2.rise = 1e-9\n"))
      return;
    if (Query(":TIM:SCAL 1E-6;:MEAS:VMAX CHAN1;*OPC?") != "1")
      why_ = "the first settings were not taken";
  }
  static uint16_t Set(int32_t id, int32_t value) {
    return SetControlValueById(kGroupResults, id, value);
  }
  // The command errors of the error queue (negative codes), which is emptied.
  static std::string CommandErrors() {
    std::string errors;
    for (std::string e = Query(":SYST:ERR? STR"); !e.empty() && e[0] != '0' && e[0] != '+';
         e = Query(":SYST:ERR? STR"))
      if (e[0] == '-') errors += e + "\n";
    return errors;
  }
  // A number answer; NaN for anything else.
  static double Number(const std::string& answer) {
    char* end = nullptr;
    const double v = std::strtod(answer.c_str(), &end);
    return end != answer.c_str() && v < kNoValue ? v : NAN;
  }
  // One record taken as a script takes it.
  static bool Single() {
    const uint64_t before = Completed();
    return Query(":SING;*OPC?") == "1" &&
           PumpUntil([&] { return Completed() > before && GetRunState() == 0; });
  }
  // Runs until the limit test stops the run; false when it did not.
  static bool Run() {
    const uint64_t before = Completed();
    return Query(":RUN;*OPC?") == "1" &&
           PumpUntil([&] { return Completed() > before && GetRunState() == 0; });
  }
  static std::string RunUntilText() {
    const sTextWin* panel = FindTextWin("Run until");
    const char* text = panel != nullptr ? GetTextWinText(panel, 0, 0) : nullptr;
    return text != nullptr ? text : "";
  }
};

// A test that never fails, run until five acquisitions: the panel counts them and the run stops
// at the fifth; a digitize under the reached limit still returns.
TEST_F(LiveMeasureOwners, ARunUntilItsWaveformsCountsThemAndStopsThere) {
  ASSERT_EQ(Set(kSlot, 0), 0);
  ASSERT_EQ(Set(kFail, kFailNever), 0);
  ASSERT_EQ(Set(kRunUntil, kRunUntilWaveforms), 0);
  ASSERT_EQ(SetControlIntById(kGroupResults, kWaveforms, kWaveformTarget), 0);
  ASSERT_EQ(Set(kTest, 1), 0);
  ASSERT_TRUE(Run());
  const sMeasLimitBlock* limit = RunUntilNeighbours().SlotLimitBlock(0);
  ASSERT_NE(limit, nullptr);
  EXPECT_EQ(limit->total, kWaveformTarget);
  EXPECT_EQ(RunUntilText().rfind("5 wfm", 0), 0u) << RunUntilText();

  EXPECT_EQ(Query(":DIG;*OPC?"), "1");
  EXPECT_EQ(Set(kTest, 0), 0);
  EXPECT_EQ(CommandErrors(), "");
}

// The slot's measurement fails ("always"), run until the first failure: the failure saves
// channel 1 to disk, prints the screen (the summary goes to the printer) and writes the status
// report, which lists what was done.
TEST_F(LiveMeasureOwners, AFailureRunsItsActionsAndTheStatusReportListsThem) {
  ASSERT_EQ(Set(kSlot, 0), 0);
  ASSERT_EQ(Set(kFail, kFailAlways), 0);
  ASSERT_EQ(Set(kRunUntil, kRunUntilFailures), 0);
  ASSERT_EQ(SetControlIntById(kGroupResults, kFailures, 1), 0);
  ASSERT_EQ(Set(kStatusDestination, kStatusToDisk), 0);
  ASSERT_EQ(SetControlPointerById(kGroupResults, kStatusName, "LTSTATUS"), 0);
  ASSERT_EQ(Set(kSummaryDestination, kSummaryToPrinter), 0);
  ASSERT_EQ(Set(kSaveSource, kChannel1), 0);
  ASSERT_EQ(Set(kSaveDestination, kSaveToDisk), 0);
  ASSERT_EQ(SetControlPointerById(kGroupResults, kSaveName, "LTFAIL"), 0);
  ASSERT_EQ(Set(kTest, 1), 0);
  ASSERT_TRUE(Run());
  EXPECT_EQ(RunUntilText().rfind("1 Fail", 0), 0u) << RunUntilText();

  EXPECT_TRUE(plat::vfs::Exists(kSavedWaveform));
  const std::string status = root_->ReadFile("drives/c/scope/data/LTSTATUS.TXT");
  EXPECT_NE(status.find(std::string("channel 1 to ") + kSavedWaveform), std::string::npos)
      << status;
  EXPECT_NE(status.find("status to " + std::string(kStatusReport)), std::string::npos) << status;
  bool screen = false;
  for (const sLimitTestAction& a : LimitTestNeighbours().PerformedActions()) screen |= a.kind == 1;
  EXPECT_TRUE(screen) << "the screen was not printed";
  EXPECT_EQ(Set(kTest, 0), 0);
  EXPECT_EQ(CommandErrors(), "");
}

// Vastview with a decay time of 1 s: the derived evaluation is told to fade the database by the
// fixed 25 % once a second, and the fade reaches the database's cells; colour grade keeps them.
TEST_F(LiveMeasureOwners, VastviewFadesTheDatabaseAtItsDecayTime) {
  const float decaySeconds = 1.0f;
  ASSERT_EQ(SetControlValue(&decaySeconds, FindControl(kGroupDisplay, display_item::kDecayTime)), 0);
  ASSERT_EQ(SetControlValueById(kGroupDisplay, display_item::kDisplayMode, kDisplayModeVastview), 0);
  const uint64_t before = Completed();
  ASSERT_EQ(Query(":RUN;*OPC?"), "1");
  ASSERT_TRUE(PumpUntil([&] { return Completed() > before + 2; }));
  ASSERT_TRUE(Stop());
  int32_t percent = 0, periodMs = 0;
  ASSERT_TRUE(DerivedEvalNeighbours().ColourGradeDecay(&percent, &periodMs));
  EXPECT_EQ(percent, kDecayPercent);
  EXPECT_EQ(periodMs, kDecayPeriodMs);

  auto* db = dynamic_cast<cDatabaseSignal*>(g_pSignalMgr->Signal(kDatabaseSignalId));
  ASSERT_TRUE(db != nullptr && db->Cells() != nullptr);
  const size_t count = static_cast<size_t>(db->Columns() + 1) * db->Rows();
  const std::vector<uint32_t> full(db->Cells(), db->Cells() + count);
  ASSERT_GT(*std::max_element(full.begin(), full.end()), 1u);
  DerivedEvalNeighbours().DecayDatabase(1.0 - percent * 0.01);
  for (size_t i = 0; i < count; ++i)
    ASSERT_EQ(db->Cells()[i], static_cast<uint32_t>(full[i] * 0.75)) << "cell " << i;

  // The database's eye measurements see the channel that feeds it and the board's temperature.
  int32_t channel = -1;
  EXPECT_EQ(DatabaseAnalysisNeighbours().DatabaseChannels(&channel), 1);
  EXPECT_EQ(channel, kChannel1);
  EXPECT_GT(DatabaseAnalysisNeighbours().BoardTemperature(), 0.0f);

  ASSERT_EQ(SetControlValueById(kGroupDisplay, display_item::kDisplayMode, kDisplayModeColourGrade), 0);
  EXPECT_FALSE(DerivedEvalNeighbours().ColourGradeDecay(&percent, &periodMs));
  ASSERT_EQ(SetControlValueById(kGroupDisplay, display_item::kDisplayMode, kDisplayModeNormal), 0);
  EXPECT_EQ(CommandErrors(), "");
}

// A waveform histogram of channel 1's sine on a stopped instrument: V max, V min and V p-p of the
// histogram answer its occupied range as the histogram's own Max, Min and p-p do, and a change of
// its axis builds it again from the stopped record, so that it answers at once on either axis.
TEST_F(LiveMeasureOwners, AStoppedHistogramAnswersItsRangeOnEitherAxis) {
  ASSERT_EQ(Query(":HIST:MODE WAV;:HIST:WIND:SOUR CHAN1;:HIST:AXIS VERT;*OPC?"), "1");
  const uint64_t before = Completed();
  ASSERT_EQ(Query(":RUN;*OPC?"), "1");
  ASSERT_TRUE(PumpUntil([&] { return Completed() > before + 2; }));
  ASSERT_TRUE(Stop());
  struct sPair {
    const char* own;
    const char* voltage;
  } pairs[] = {{":MEAS:HIST:MAX?", ":MEAS:VMAX? HIST"},
               {":MEAS:HIST:MIN?", ":MEAS:VMIN? HIST"},
               {":MEAS:HIST:PP?", ":MEAS:VPP? HIST"}};
  for (const sPair& p : pairs) {
    const double own = Number(Query(p.own));
    ASSERT_TRUE(std::isfinite(own)) << p.own;
    EXPECT_NE(own, 0.0) << p.own;
    EXPECT_DOUBLE_EQ(Number(Query(p.voltage)), own) << p.voltage;
  }
  // The same record gives the same histogram whenever it is built again.
  const double hits = Number(Query(":MEAS:HIST:HITS?"));
  const double maximum = Number(Query(":MEAS:HIST:MAX?"));
  ASSERT_GT(hits, 0.0);
  for (const char* axis : {"HOR", "VERT", "HOR", "VERT"}) {
    ASSERT_EQ(Query(std::string(":HIST:AXIS ") + axis + ";*OPC?"), "1");
    EXPECT_GT(Number(Query(":MEAS:HIST:HITS?")), 0.0) << axis;
    EXPECT_TRUE(std::isfinite(Number(Query(":MEAS:HIST:MAX?")))) << axis;
  }
  EXPECT_EQ(Number(Query(":MEAS:HIST:HITS?")), hits);
  EXPECT_EQ(Number(Query(":MEAS:HIST:MAX?")), maximum);
  EXPECT_EQ(Query(":HIST:MODE OFF;*OPC?"), "1");
  EXPECT_EQ(CommandErrors(), "");
}

// The histogram signal's own figures against its downloaded bins: a waveform histogram of channel
// 1's 1 Vpp sine counts as many hits as its bins hold and its peak is the largest bin, and the
// sine's two largest bins lie at its two extremes, -0.5 V and +0.5 V, within 2 % of full scale.
TEST_F(LiveMeasureOwners, TheHistogramsHitsAndPeakAreItsBinsSumAndLargest) {
  constexpr double kSineExtreme = 0.5, kShareOfFullScale = 0.02;
  constexpr int32_t kDivisions = 8;
  ASSERT_EQ(Query(":HIST:MODE WAV;:HIST:WIND:SOUR CHAN1;:HIST:AXIS VERT;*OPC?"), "1");
  const uint64_t before = Completed();
  ASSERT_EQ(Query(":RUN;*OPC?"), "1");
  ASSERT_TRUE(PumpUntil([&] { return Completed() > before + 2; }));
  ASSERT_TRUE(Stop());
  std::vector<double> bins;
  const std::string data = Query(":WAV:SOUR HIST;:WAV:FORM ASC;:WAV:DATA?");
  for (size_t at = 0; at < data.size();) {
    const size_t end = std::min(data.find(',', at), data.size());
    bins.push_back(Number(data.substr(at, end - at)));
    at = end + 1;
  }
  ASSERT_GT(bins.size(), 2u);
  const double origin = Number(Query(":WAV:XOR?")), step = Number(Query(":WAV:XINC?"));
  double sum = 0;
  for (const double b : bins) sum += b;
  std::vector<size_t> order(bins.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::partial_sort(order.begin(), order.begin() + 2, order.end(),
                    [&](size_t a, size_t b) { return bins[a] > bins[b]; });
  EXPECT_GT(sum, 0.0);
  EXPECT_EQ(Number(Query(":MEAS:HIST:HITS?")), sum);
  EXPECT_EQ(Number(Query(":MEAS:HIST:PEAK?")), bins[order[0]]);
  const double slack = kShareOfFullScale * kDivisions * Number(Query(":CHAN1:SCAL?"));
  const double low = origin + step * static_cast<double>(std::min(order[0], order[1]));
  const double high = origin + step * static_cast<double>(std::max(order[0], order[1]));
  EXPECT_NEAR(low, -kSineExtreme, slack);
  EXPECT_NEAR(high, kSineExtreme, slack);
  EXPECT_EQ(Query(":HIST:MODE OFF;*OPC?"), "1");
  EXPECT_EQ(CommandErrors(), "");
}

// A measurement function on the second slot follows its measurement when the first slot is
// deleted and the second moves into its place.
TEST_F(LiveMeasureOwners, AMeasurementFunctionFollowsItsSlotWhenTheSlotsMove) {
  constexpr int32_t kFunction4 = 3, kSecondSlot = 1;
  ASSERT_EQ(Query(":MEAS:CLE;:MEAS:VMAX CHAN1;:MEAS:VMIN CHAN1;*OPC?"), "1");
  ASSERT_EQ(MeasurementSlotCount(), 2);
  const int32_t source = kChannel1;
  sDerivedRequest r;
  r.sources = &source;
  r.sourceCount = 1;
  r.measurementSlot = kSecondSlot;
  ASSERT_NE(DefineDerived(kFunction4, kKindMeasurement, kModeMeasurementSlot, r), 0);
  DeleteMeasurementSlot(0);
  const sDerivedDef* d = FindDerived(kFunction4);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->measurementSlot, 0);
  RemoveDerivedDefinition(kFunction4);
  EXPECT_EQ(Query(":MEAS:CLE;*OPC?"), "1");
  EXPECT_EQ(CommandErrors(), "");
}

// The clock recovery's hint: only while the recovered clock is shown, with the timebase
// reference at the left, or at the centre when the loop settles right of the screen's centre.
TEST_F(LiveMeasureOwners, TheRecoveredClockAsksForTheRightReferenceOnlyWhenItCannotShow) {
  cSerialDataNeighbours& n = SerialDataNeighbours();
  const double early = -1.0, late = 1.0;  // seconds: before and after the centre time 0
  ASSERT_EQ(Query(":TIM:POS 0;:TIM:REF LEFT;*OPC?"), "1");
  EXPECT_FALSE(n.RecoveredClockNeedsRightReference(late));  // not shown
  constexpr int32_t kRecoveredClock = 44;
  ASSERT_NE(DisplaySignalOn(kRecoveredClock), 0);
  struct sCase {
    const char* reference;
    double settle;
    bool hint;
  } cases[] = {{"LEFT", early, true}, {"CENT", late, true}, {"CENT", early, false},
               {"RIGH", late, false}};
  for (const sCase& c : cases) {
    ASSERT_EQ(Query(std::string(":TIM:REF ") + c.reference + ";*OPC?"), "1");
    EXPECT_EQ(n.RecoveredClockNeedsRightReference(c.settle), c.hint)
        << c.reference << " " << c.settle;
  }
  DisplaySignalOff(kRecoveredClock, 1);
  EXPECT_EQ(Query(":TIM:REF CENT;*OPC?"), "1");
  EXPECT_EQ(CommandErrors(), "");
}

// An FFT frequency measurement of channel 2's 1 MHz square wave: peak 1 is the fundamental; with
// its peak settings edited to peak 2, the placed measurement's parameters change and it answers
// the next peak, the third harmonic.
TEST_F(LiveMeasureOwners, AnEditedFftPeakMovesThePlacedMeasurementToItsPeak) {
  ASSERT_EQ(Query(":CHAN2:DISP ON;:FUNC1:FFTM CHAN2;:FUNC1:DISP ON;*OPC?"), "1");
  ASSERT_TRUE(Single());
  ASSERT_EQ(Query(":MEAS:FFT:FREQ FUNC1;*OPC?"), "1");
  const sMeasurementSlot* slot = GetMeasurementSlot(0);
  ASSERT_TRUE(slot != nullptr && slot->w.kind == kMeasKindFftFreq);
  ASSERT_TRUE(Single());
  EXPECT_NEAR(Number(Query(":MEAS:FFT:FREQ? FUNC1")), kSquareHz, kFftTolerance);

  ASSERT_TRUE(SetSlotFftPeaks(0, 2, 3, slot->params1.auxValue1));
  const sMeasInstance* i = FindMeasurementInstance(kMeasOwnedBySlot, 0, nullptr);
  ASSERT_TRUE(i != nullptr && i->params != nullptr);
  EXPECT_EQ(i->params->words[2], 2);
  EXPECT_EQ(i->params->words[3], 3);
  ASSERT_TRUE(Single());
  // The placed measurement's own result (a query measures with the setup's peak controls).
  EXPECT_EQ(i->lastStatus, 0);
  EXPECT_NEAR(i->lastValue, 3 * kSquareHz, kFftTolerance);
  EXPECT_FALSE(SetSlotFftPeaks(1, 2, 3, 0.0)) << "slot 1 holds no FFT peak measurement";
  EXPECT_FALSE(SetSlotFftPeaks(kMeasurementSlotCount, 2, 3, 0.0));
  EXPECT_EQ(Query(":MEAS:CLE;:FUNC1:DISP OFF;*OPC?"), "1");
  EXPECT_EQ(CommandErrors(), "");
}

// "Binary RdOut" at marker A over channel 1 (as the "Logic" panel adds it on a mixed-signal
// model): its value follows marker A; without digital channels (this model has none) the digital
// marker signal holds no data and the status is 1. What it reads of its neighbours: channel 1 as
// the analog row's member (the most significant of four bits), the channel's middle threshold, and
// its lines written into the "Logic" panel's cells.
TEST_F(LiveMeasureOwners, TheBinaryReadoutFollowsMarkerAAndReadsItsRowsFromTheSettings) {
  constexpr int32_t kMarkerAOwner = 246, kTypeMarkerA = 164, kNoDigitalData = 1;
  // The "Logic" panel's cell of marker A's first binary text.
  constexpr int32_t kLogicRow = 1, kLogicBinaryColumn = 16;
  ASSERT_EQ(Query(":CHAN1:DISP ON;:CHAN2:DISP OFF;:CHAN1:OFFS 0;:MARK:MODE MAN;*OPC?"), "1");
  ASSERT_EQ(Query(":MARK:X1Y1 CHAN1;*OPC?"), "1");
  ASSERT_TRUE(Single());
  ASSERT_EQ(CommandErrors(), "");
  ASSERT_EQ(SetControlValueById(kGroupMarkers, kMarkerDigitalSignalId, 1), 0);
  ASSERT_EQ(CommandErrors(), "");
  MarkerModeNeighbours().DefineDigitalMarkerSignal(true);
  MarkerModeNeighbours().AddLogicMeasurement(1);
  for (const double t : {250e-9, 750e-9}) {
    char command[64];
    std::snprintf(command, sizeof command, ":MARK:X1P %.9g;*OPC?", t);
    ASSERT_EQ(Query(command), "1");
    ASSERT_EQ(CommandErrors(), "") << t;
    ASSERT_TRUE(Single());
    ASSERT_EQ(CommandErrors(), "") << t;
    const sMeasInstance* i = FindMeasurementInstance(kMeasOwnedByOther, kMarkerAOwner, nullptr);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->lastStatus, kNoDigitalData);
    EXPECT_NEAR(i->lastValue, t, 1e-15);
  }

  cBinaryReadoutNeighbours& n = BinaryReadoutNeighbours();
  const sReadoutSources sources = n.Sources();
  EXPECT_EQ(SourceMemberMask(sources, kReadoutRowAnalog), 0x8u);
  EXPECT_EQ(SourceMemberMask(sources, kReadoutRowDigital), 0u);
  // The standard thresholds' middle, 50 % of the shown range, is the screen's centre.
  EXPECT_NEAR(n.LogicThreshold(kChannel1), 0.0, 1e-9);
  const char* lines[kReadoutLines] = {"0x$", "(1XXX b)", "", "", "", "", "", ""};
  // The panel is shown only on mixed-signal models: kept here as the markers panel keeps it there.
  sTextWin* logic = FindTextWin("Logic");
  ASSERT_NE(logic, nullptr);
  SuspendTextWin(logic);
  n.PostLines(kTypeMarkerA, lines);
  const char* cell = GetTextWinText(logic, kLogicRow, kLogicBinaryColumn);
  EXPECT_EQ(std::string(cell != nullptr ? cell : "").substr(0, 8), "(1XXX b)");
  HideTextWin(logic);

  MarkerModeNeighbours().ReleaseLogicMeasurement(1);
  MarkerModeNeighbours().DefineDigitalMarkerSignal(false);
  EXPECT_EQ(SetControlValueById(kGroupMarkers, kMarkerDigitalSignalId, 0), 0);
  EXPECT_EQ(FindMeasurementInstance(kMeasOwnedByOther, kMarkerAOwner, nullptr), nullptr);
  EXPECT_EQ(Query(":MARK:MODE OFF;*OPC?"), "1");
  EXPECT_EQ(CommandErrors(), "");
}

// What the measurement engine asks of the program answers from the owners: the slot placed at
// start (V max of channel 1) is in use and re-measures its record, the shown channel counts as
// displayed for the math functions, the zoom window is the display's second window, a source's
// panel colour and kind come from the display and its signal, and the histogram is defined only
// while it is on. Slots, signals and types out of range answer no slot, -1 or "no value".
TEST_F(LiveMeasureOwners, TheEnginesNeighboursAnswerFromTheirOwners) {
  constexpr int32_t kSlotOwner = 1, kNoValue = 4, kVMax = 33, kPhase = 142;
  constexpr int32_t kChannelOneColour = 21;
  constexpr uint32_t kSecondWindowShown = 0x2;
  ASSERT_EQ(Query(":MEAS:CLE;:CHAN1:DISP ON;:CHAN2:DISP OFF;:MEAS:VMAX CHAN1;*OPC?"), "1");
  ASSERT_TRUE(Single());
  EXPECT_TRUE(IsMeasurementSlotInUse(0));
  EXPECT_FALSE(IsMeasurementSlotInUse(1));
  EXPECT_FALSE(IsMeasurementSlotInUse(-1));
  EXPECT_FALSE(IsMeasurementSlotInUse(kMeasurementSlotCount));
  EXPECT_EQ(UpdateMeasurementResult(kSlotOwner, 0), 0);
  const sMeasInstance* i = FindMeasurementInstance(kMeasOwnedBySlot, 0, nullptr);
  ASSERT_NE(i, nullptr);
  EXPECT_NEAR(i->lastValue, 0.5, 0.05);
  EXPECT_EQ(UpdateMeasurementResult(kSlotOwner, 1), kNoValue);
  EXPECT_EQ(UpdateMeasurementResult(kSlotOwner, kMeasurementSlotCount), kNoValue);

  cDerivedEvalNeighbours& eval = DerivedEvalNeighbours();
  EXPECT_TRUE(eval.IsSignalDisplayed(kChannel1));
  EXPECT_FALSE(eval.IsSignalDisplayed(1));
  EXPECT_FALSE(eval.IsSignalDisplayed(-1));
  EXPECT_EQ(eval.DisplayWindowFlags() & kSecondWindowShown, 0u);
  ASSERT_EQ(Query(":TIM:VIEW WIND;*OPC?"), "1");
  EXPECT_EQ(eval.DisplayWindowFlags() & kSecondWindowShown, kSecondWindowShown);
  ASSERT_EQ(Query(":TIM:VIEW MAIN;*OPC?"), "1");

  cMeasSlotNeighbours& slots = MeasSlotNeighbours();
  EXPECT_EQ(slots.SourceColour(kChannel1), kChannelOneColour);
  EXPECT_FALSE(slots.HistogramDefined());
  ASSERT_EQ(Query(":HIST:MODE WAV;*OPC?"), "1");
  EXPECT_TRUE(slots.HistogramDefined());
  ASSERT_EQ(Query(":HIST:MODE OFF;*OPC?"), "1");
  EXPECT_FALSE(slots.HistogramDefined());

  cMeasureSetupNeighbours& setup = MeasureSetupNeighbours();
  EXPECT_EQ(setup.SignalKind(kChannel1), g_pSignalMgr->Signal(kChannel1)->GetKind(kContextCurrent));
  EXPECT_EQ(setup.SignalKind(-1), -1);
  EXPECT_EQ(setup.SignalKind(kSignalCount), -1);
  EXPECT_FALSE(setup.IsTwoSourceMeasurement(kVMax));
  EXPECT_TRUE(setup.IsTwoSourceMeasurement(kPhase));
  EXPECT_FALSE(setup.IsTwoSourceMeasurement(-1));
  EXPECT_EQ(Query(":MEAS:CLE;*OPC?"), "1");
  EXPECT_EQ(CommandErrors(), "");
}

// The statistics panels carry their row labels from the moment a measurement shows them, and a
// threshold change prints them again into those shown.
TEST_F(LiveMeasureOwners, TheStatisticsPanelsCarryTheirRowLabels) {
  auto labelled = [](const char* panel) {
    std::string missing;
    const sTextWin* win = FindTextWin(panel);
    for (int32_t row = 0; row < kStatisticsRows; ++row) {
      const char* text = win != nullptr ? GetTextWinText(win, 1 + row, 0) : nullptr;
      const std::string label = StatisticsLabel(row);
      if (text == nullptr || std::string(text).compare(0, label.size(), label) != 0)
        missing += label + ";";
    }
    return missing;
  };
  ASSERT_EQ(Query(":MEAS:CLE;:CHAN1:DISP ON;:MEAS:VPP CHAN1;*OPC?"), "1");
  EXPECT_EQ(labelled("Measurements"), "");
  ASSERT_TRUE(Single());
  ASSERT_EQ(Query(":MEAS:DEF THR,T2080;*OPC?"), "1");
  for (const char* panel : {"Measurements", "Marker Meas"})
    if (!IsTextWinHidden(FindTextWin(panel))) EXPECT_EQ(labelled(panel), "") << panel;
  // Emptied and shown again, the panel has them again.
  ASSERT_EQ(Query(":MEAS:DEF THR,STAN;:MEAS:CLE;:MEAS:VMAX CHAN1;*OPC?"), "1");
  EXPECT_EQ(labelled("Measurements"), "");
  EXPECT_EQ(Query(":MEAS:CLE;*OPC?"), "1");
  EXPECT_EQ(CommandErrors(), "");
}

// The long edge search's prompt is the progress dialog: it opens at the search's first progress
// with the search's texts, its Cancel ends the search and removes every measurement, and the
// search's end closes it.
TEST_F(LiveMeasureOwners, TheLongEdgeSearchShowsItsProgressAndItsCancelRemovesTheMeasurements) {
  constexpr int32_t kHalf = 50;
  auto open = [] { return ViewNeighbours().IsDialogOpen(kProgressDialogId); };
  ASSERT_EQ(Query(":MEAS:CLE;:CHAN1:DISP ON;:MEAS:VMAX CHAN1;*OPC?"), "1");
  ASSERT_TRUE(IsMeasurementSlotInUse(0));
  cEdgeFindingNeighbours& n = EdgeFindingNeighbours();
  n.SearchBegin(kChannel1);
  EXPECT_FALSE(n.SearchProgress(kChannel1, kHalf));
  ASSERT_TRUE(PumpUntil(open));
  auto* dialog = dynamic_cast<CCancelProgressMsgDlg*>(g_pDlgMgr->GetOpenDialog(kProgressDialogId));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(ui::GetWindowTextString(dialog->Hwnd()),
            std::string(kEdgeSearchPromptTitle) +
                g_pSignalMgr->Signal(kChannel1)->GetLabel(kContextCurrent) + " ...");
  EXPECT_EQ(ui::GetWindowTextString(dialog->Message().Hwnd()), kEdgeSearchPromptMessage);
  dialog->OnStdButton(nullptr, IDCANCEL);
  EXPECT_TRUE(n.SearchProgress(kChannel1, kHalf + 1)) << "the search goes on";
  EXPECT_TRUE(PumpUntil([] { return !IsMeasurementSlotInUse(0); })) << "the measurement stays";
  n.SearchEnd();
  EXPECT_TRUE(PumpUntil([&] { return !open(); }));
  // The next search starts without the cancel.
  n.SearchBegin(kChannel1);
  EXPECT_FALSE(n.SearchProgress(kChannel1, kHalf));
  n.SearchEnd();
  EXPECT_TRUE(PumpUntil([&] { return !open(); }));
  EXPECT_EQ(CommandErrors(), "");
}

}  // namespace live_measure_owners_test
