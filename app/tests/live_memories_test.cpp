// The waveform memories on the simulated instrument, over its socket server: a memory filled by a
// store or a file load, switched on, or switched on again by a recalled setup, is drawn, measured
// and described by the waveform preamble, while channel 1's 1 kHz, 1 Vpp sine comes in.
#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/tests/live_sine_screen.h"
#include "app/tests/screen_grid.h"
#include "app/tests/vantor_process.h"

namespace live_memories_test {

using vantor::testing::IsMeasuredNumber;
using vantor::testing::kCentreRow;
using vantor::testing::kGridBottom;
using vantor::testing::kGridLeft;
using vantor::testing::kGridRight;
using vantor::testing::kGridTop;
using vantor::testing::LanClient;
using vantor::testing::kRowsPerDivision;
using vantor::testing::SimControl;
using vantor::testing::SplitFields;
using vantor::testing::Vantor;

constexpr double kAmplitude = 1.0;
constexpr double kAmplitudeTolerance = 0.07;  // two converter codes at the default scale
// A trace across the grid lights at least a pixel in most of its 600 columns.
constexpr int kTracePixels = 300;
// Looks at the screen before a trace that should be there is given up on.
constexpr int kScreenLooks = 100;
// Records seen come in between the steps (the screen follows the settings).
constexpr uint64_t kRecordsBetweenSteps = 3;
constexpr int kErrorQueueDepth = 30;
// Preamble fields: the record count and the X increment.
constexpr size_t kPreambleCount = 3, kPreambleXIncrement = 4, kPreambleFields = 24;

struct sMemoryPath {
  const char* name;
  const char* before;  // fills and hides the memory as the path needs, or ""
  const char* path;    // what shows it
  int memory;
};

const sMemoryPath kPaths[] = {
    {"store", "", ":STOR:WAV CHAN1,WMEM1", 1},
    {"file load", ":DISK:STOR CHAN1,\"sine.wfm\"", ":DISK:LOAD \"sine.wfm\",WMEM2", 2},
    {"switched on", ":STOR:WAV CHAN1,WMEM3;:WMEM3:DISP OFF", ":WMEM3:DISP ON", 3},
    {"recalled setup", ":STOR:WAV CHAN1,WMEM4;*SAV 2;:WMEM4:DISP OFF", "*RCL 2", 4},
};

void PrintTo(const sMemoryPath& p, std::ostream* os) { *os << p.name; }

class LiveMemoriesBase : public vantor::testing::LiveSineScreenTest {
 protected:
  // One run of the program.
  struct sRun {
    Vantor program{std::vector<std::string>{}};
    std::optional<SimControl> sim;
    std::optional<LanClient> c;
    // The last screen before any memory shows, with the channel's trace drawn, and the colours
    // in the grid of every look (the channels' traces, the grid and the background).
    std::unique_ptr<gfx::Surface> before;
    std::set<COLORREF> known;
  };
  // Starts it and notes its screen before any memory shows.
  void StartNotingColours(sRun& r) {
    ASSERT_NO_FATAL_FAILURE(Start(r));
    // On a loaded machine the screen lags the records: the channel's trace may not be drawn yet
    // at the first look. The colours of later looks join until the trace is drawn and a few looks
    // in a row add none.
    constexpr int kSettledLooks = 3;
    int traced = 0;
    for (int look = 0, quiet = 0; look < kScreenLooks && (quiet < kSettledLooks || traced == 0);
         ++look) {
      std::unique_ptr<gfx::Surface> screen = Look(*r.sim);
      ASSERT_TRUE(screen);
      const size_t before = r.known.size();
      for (COLORREF colour : GridColours(*screen)) r.known.insert(colour);
      quiet = r.known.size() == before ? quiet + 1 : 0;
      vantor::testing::TraceColour(*screen, &traced);
      r.before = std::move(screen);
    }
    ASSERT_TRUE(r.before);
  }
  // Starts it, at 200 us/div with records coming in.
  void Start(sRun& r) {
    ASSERT_TRUE(r.program.WaitRunning()) << r.program.ErrorText();
    r.sim.emplace(r.program);
    ASSERT_TRUE(r.sim->Reached()) << r.program.ErrorText();
    r.c.emplace(port, r.program);
    ASSERT_TRUE(r.c->Connected()) << r.program.ErrorText();
    ASSERT_EQ(Ask(*r.c, ":TIM:SCAL 2E-4;*OPC?"), "1");
    ASSERT_TRUE(RunOn(*r.c, *r.sim)) << r.program.ErrorText();
  }
  // Records go on coming in; true once a few more have completed.
  static bool RunOn(LanClient& c, SimControl& sim) {
    if (Ask(c, ":RUN;*OPC?") != "1") return false;
    return sim.WaitForRecords(sim.Records().completed + kRecordsBetweenSteps);
  }
  // The colours inside the grid.
  static std::set<COLORREF> GridColours(const gfx::Surface& screen) {
    std::set<COLORREF> colours;
    for (int y = kGridTop + 1; y < kGridBottom; ++y)
      for (int x = kGridLeft + 1; x < kGridRight; ++x) colours.insert(screen.GetPixel(x, y));
    return colours;
  }
  // The grid's pixels in none of the `known` colours.
  static int NewPixels(const gfx::Surface& screen, const std::set<COLORREF>& known) {
    int n = 0;
    for (int y = kGridTop + 1; y < kGridBottom; ++y)
      for (int x = kGridLeft + 1; x < kGridRight; ++x) n += known.count(screen.GetPixel(x, y)) == 0;
    return n;
  }
  static std::unique_ptr<gfx::Surface> Look(SimControl& sim) {
    std::vector<uint8_t> png;
    return sim.Screen(png) ? gfx::DecodePng(png) : nullptr;
  }
  // The instrument's "not valid" reports among the queued errors.
  static int NotValidReports(LanClient& c) {
    int n = 0;
    for (int i = 0; i < kErrorQueueDepth; ++i) {
      const std::string e = Ask(c, ":SYST:ERR? STR");
      if (e.empty() || e[0] == '0') break;
      n += e.rfind("41,", 0) == 0;
    }
    return n;
  }
};

class LiveMemoriesTest : public LiveMemoriesBase, public ::testing::WithParamInterface<sMemoryPath> {};

TEST_P(LiveMemoriesTest, TheMemoryIsDrawnMeasuredAndDescribed) {
  const sMemoryPath& p = GetParam();
  const std::string wmem = "WMEM" + std::to_string(p.memory);
  if (*p.before) {
    // What the path starts from is made by an earlier run of the program: what it leaves (a
    // memory's own file, a saved setup, a waveform file, its settings) is there when the next one
    // starts, and no trace of the memory is on that one's screen yet.
    sRun earlier;
    ASSERT_NO_FATAL_FAILURE(Start(earlier));
    ASSERT_EQ(Ask(*earlier.c, std::string(p.before) + ";*OPC?"), "1");
    EXPECT_EQ(NotValidReports(*earlier.c), 0);
    // Closed as a user closes it: the setup it leaves is the next run's.
    earlier.program.Signal(SIGTERM);
    ASSERT_EQ(earlier.program.Wait(), 0) << earlier.program.ErrorText();
  }
  sRun run;
  ASSERT_NO_FATAL_FAILURE(Start(run));
  Vantor& v = run.program;
  SimControl& sim = *run.sim;
  LanClient& c = *run.c;
  ASSERT_EQ(Ask(c, wmem + ":DISP?"), "0");
  NotValidReports(c);

  // The screen's colours before: the channels' traces, the grid and the background.
  const std::unique_ptr<gfx::Surface> before = Look(sim);
  ASSERT_TRUE(before);
  const std::set<COLORREF> known = GridColours(*before);

  ASSERT_EQ(Ask(c, std::string(p.path) + ";*OPC?"), "1");
  ASSERT_TRUE(RunOn(c, sim)) << v.ErrorText();
  EXPECT_EQ(Ask(c, wmem + ":DISP?"), "1");
  EXPECT_EQ(NotValidReports(c), 0);

  // Drawn: a trace in a colour of its own.
  int shown = 0;
  for (int look = 0; look < kScreenLooks && shown < kTracePixels; ++look) {
    const std::unique_ptr<gfx::Surface> screen = Look(sim);
    ASSERT_TRUE(screen);
    shown = NewPixels(*screen, known);
  }
  EXPECT_GE(shown, kTracePixels);

  // Measured: the stored sine.
  const std::string vpp = Ask(c, ":MEAS:VPP? " + wmem);
  ASSERT_TRUE(IsMeasuredNumber(vpp)) << vpp;
  EXPECT_NEAR(std::stod(vpp), kAmplitude, kAmplitudeTolerance);

  // Described: one record, with its sample interval.
  const std::vector<std::string> preamble =
      SplitFields(Ask(c, ":WAV:SOUR " + wmem + ";:WAV:PRE?"), ',');
  ASSERT_EQ(preamble.size(), kPreambleFields);
  EXPECT_EQ(preamble[kPreambleCount], "1");
  EXPECT_GT(std::stod(preamble[kPreambleXIncrement]), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Paths, LiveMemoriesTest, ::testing::ValuesIn(kPaths),
                         [](const ::testing::TestParamInfo<sMemoryPath>& info) {
                           std::string name;
                           for (const char* ch = info.param.name; *ch; ++ch)
                             if (*ch != ' ') name += *ch;
                           return name;
                         });

// Where a memory's trace lies on the screen: the mean row of the grid's pixels in none of the
// colours shown before the memory was, and how many they are.
struct sTracePlace {
  int pixels = 0;
  double row = 0;
};
sTracePlace PlaceOf(const gfx::Surface& screen, const std::set<COLORREF>& known) {
  sTracePlace p;
  double sum = 0;
  for (int y = kGridTop + 1; y < kGridBottom; ++y)
    for (int x = kGridLeft + 1; x < kGridRight; ++x)
      if (known.count(screen.GetPixel(x, y)) == 0) {
        ++p.pixels;
        sum += y;
      }
  if (p.pixels > 0) p.row = sum / p.pixels;
  return p;
}

// A memory's settings change what the screen shows of it: its offset moves its trace (the old one
// goes), and switched off, running or stopped, it leaves no trace behind.
struct sMemoryStep {
  const char* name;
  const char* command;
  double divisionsBelowCentre;  // where the trace's middle lies; NAN: no trace at all
};
constexpr double kNoTrace = NAN;
const sMemoryStep kMemorySteps[] = {
    {"offset up", ":WMEM1:YOFF -2", -2.0},  {"offset down", ":WMEM1:YOFF 2", 2.0},
    {"stopped, switched off", ":STOP;:WMEM1:DISP OFF", kNoTrace},
    {"running, switched on", ":RUN;:WMEM1:DISP ON", 2.0},
    {"running, switched off", ":WMEM1:DISP OFF", kNoTrace},
};
constexpr double kPlaceToleranceDivisions = 0.2;
// Stray pixels of another colour (the channel's trace crossing the grid's dots) that are no trace.
constexpr int kStrayPixels = 20;

using LiveMemorySettingsTest = LiveMemoriesBase;

TEST_F(LiveMemorySettingsTest, TheScreenFollowsTheMemorysOffsetAndSwitch) {
  sRun run;
  ASSERT_NO_FATAL_FAILURE(StartNotingColours(run));
  const std::set<COLORREF>& known = run.known;
  LanClient& c = *run.c;
  SimControl& sim = *run.sim;
  ASSERT_EQ(Ask(c, ":STOR:WAV CHAN1,WMEM1;*OPC?"), "1");
  ASSERT_EQ(Ask(c, ":WMEM1:YRAN?"), "8.00000E+00");  // 1 V a division, as the channel
  for (const sMemoryStep& step : kMemorySteps) {
    ASSERT_EQ(Ask(c, std::string(step.command) + ";*OPC?"), "1") << step.name;
    const bool none = std::isnan(step.divisionsBelowCentre);
    const double row = kGridTop + kCentreRow + step.divisionsBelowCentre * kRowsPerDivision;
    auto there = [&](const sTracePlace& p) {
      return none ? p.pixels <= kStrayPixels
                  : p.pixels >= kTracePixels &&
                        std::fabs(p.row - row) <= kPlaceToleranceDivisions * kRowsPerDivision;
    };
    sTracePlace place;
    for (int look = 0; look < kScreenLooks && !there(place); ++look) {
      const std::unique_ptr<gfx::Surface> screen = Look(sim);
      ASSERT_TRUE(screen);
      place = PlaceOf(*screen, known);
    }
    EXPECT_TRUE(there(place)) << step.name << ": " << place.pixels << " pixels about row "
                              << place.row << ", expected " << (none ? 0.0 : row);
  }
}

// Where a memory's trace lies on the screen: its pixels (those in none of the colours shown before
// the memory was), their mean row and their first and last columns (-1 without any).
struct sMemoryPlace {
  sTracePlace rows;
  int left = -1, right = -1;
};
sMemoryPlace MemoryPlaceOf(const gfx::Surface& screen, const std::set<COLORREF>& known) {
  sMemoryPlace p;
  p.rows = PlaceOf(screen, known);
  for (int x = kGridLeft + 1; x < kGridRight; ++x)
    for (int y = kGridTop + 1; y < kGridBottom; ++y)
      if (known.count(screen.GetPixel(x, y)) == 0) {
        if (p.left < 0) p.left = x;
        p.right = x;
        break;
      }
  return p;
}

// On a stopped instrument no record comes to redraw the screen: each setting of the memory moves
// its trace as soon as the change is answered, the channel's held record stays whole beside it,
// and the memory switched off leaves and comes back where it was.
enum eMemoryMove { kMovesUp, kScaledAbout, kEndsEarlier, kNarrows, kLeaves, kComesBack };
struct sStoppedMemoryStep {
  const char* command;
  eMemoryMove move;
  double divisions;  // where the trace's middle lies for kMovesUp and kScaledAbout
};
const sStoppedMemoryStep kStoppedMemorySteps[] = {
    {":WMEM1:YOFF -2", kMovesUp, -2.0},        // 2 V at 1 V a division
    {":WMEM1:YRAN 16", kScaledAbout, -1.0},  // the same 2 V at 2 V a division
    {":WMEM1:XOFF 2E-4", kEndsEarlier, 0},     // a division at 200 us a division
    {":WMEM1:XRAN 4E-3", kNarrows, 0},         // twice the 2 ms stored: half the columns
    {":WMEM1:DISP OFF", kLeaves, 0},
    {":WMEM1:DISP ON", kComesBack, 0},
};
constexpr int kColumnsPerDivision = (kGridRight - kGridLeft) / 10;
constexpr double kColumnTolerance = 0.25 * kColumnsPerDivision;
// The channel's record spans all but a few grid columns.
constexpr int kWholeRecordColumns = kGridRight - kGridLeft - 20;

TEST_F(LiveMemorySettingsTest, AStoppedInstrumentRedrawsTheMemoryAtOnce) {
  sRun run;
  ASSERT_NO_FATAL_FAILURE(StartNotingColours(run));
  const std::set<COLORREF>& known = run.known;
  LanClient& c = *run.c;
  SimControl& sim = *run.sim;
  int points = 0;
  const COLORREF channel = vantor::testing::TraceColour(*run.before, &points);
  ASSERT_GT(points, 0);
  ASSERT_EQ(Ask(c, ":STOR:WAV CHAN1,WMEM1;*OPC?"), "1");
  ASSERT_TRUE(RunOn(c, sim)) << run.program.ErrorText();
  ASSERT_EQ(Ask(c, ":STOP;*OPC?"), "1");
  const uint64_t records = sim.Records().completed;
  sMemoryPlace last;
  for (int look = 0; look < kScreenLooks && last.rows.pixels < kTracePixels; ++look) {
    const std::unique_ptr<gfx::Surface> screen = Look(sim);
    ASSERT_TRUE(screen);
    last = MemoryPlaceOf(*screen, known);
  }
  ASSERT_GE(last.rows.pixels, kTracePixels) << "the stored memory is not on the screen";
  sMemoryPlace shown = last;  // the last place with a trace

  const double rowTolerance = kPlaceToleranceDivisions * kRowsPerDivision;
  for (const sStoppedMemoryStep& step : kStoppedMemorySteps) {
    SCOPED_TRACE(step.command);
    ASSERT_EQ(Ask(c, std::string(step.command) + ";*OPC?"), "1");
    const double row = kGridTop + kCentreRow + step.divisions * kRowsPerDivision;
    const auto there = [&](const sMemoryPlace& p) {
      const bool trace = p.rows.pixels >= kTracePixels;
      const bool sameRow = std::fabs(p.rows.row - shown.rows.row) <= rowTolerance;
      const bool sameLeft = std::abs(p.left - shown.left) <= kColumnTolerance;
      const bool sameRight = std::abs(p.right - shown.right) <= kColumnTolerance;
      switch (step.move) {
        case kMovesUp:
          return trace && std::fabs(p.rows.row - row) <= rowTolerance && sameLeft && sameRight;
        case kScaledAbout: return trace && std::fabs(p.rows.row - row) <= rowTolerance;
        case kEndsEarlier:
          return trace && sameRow &&
                 std::abs(p.right - (shown.right - kColumnsPerDivision)) <= kColumnTolerance;
        case kNarrows:
          return trace && sameRow &&
                 std::fabs((p.right - p.left) - 5.0 * kColumnsPerDivision) <= kColumnTolerance;
        case kLeaves: return p.rows.pixels <= kStrayPixels;
        case kComesBack: return trace && sameRow && sameLeft && sameRight;
      }
      return false;
    };
    sMemoryPlace place;
    int channelColumns = 0;
    for (int look = 0; look < kScreenLooks && (look == 0 || !there(place)); ++look) {
      const std::unique_ptr<gfx::Surface> screen = Look(sim);
      ASSERT_TRUE(screen);
      place = MemoryPlaceOf(*screen, known);
      channelColumns = vantor::testing::TraceColumns(*screen, channel);
    }
    EXPECT_TRUE(there(place)) << place.rows.pixels << " pixels about row " << place.rows.row
                              << " in columns " << place.left << "-" << place.right << " after "
                              << shown.rows.pixels << " about row " << shown.rows.row
                              << " in columns " << shown.left << "-" << shown.right;
    EXPECT_GE(channelColumns, kWholeRecordColumns) << "the channel's record is not whole";
    if (step.move != kLeaves) shown = place;
  }
  // All of it drawn from what the instrument held: it stayed stopped.
  EXPECT_EQ(sim.Records().completed, records);
}

// A store right after a timebase change holds a whole record taken at the new timebase: its
// range is the new one and its sine rises through zero at the trigger, as every record does.
const char* const kTimebases[] = {"5E-4", "1E-4", "2E-4", "5E-4"};
constexpr double kHorizontalDivisions = 10;
constexpr double kSinePeriod = 1e-3;
constexpr double kZeroBand = 0.1;   // volts about zero at the trigger (a 0.5 V amplitude)
constexpr double kRisenBy = 0.35;   // volts a quarter period after it
constexpr size_t kPreambleXOrigin = 5;

TEST_F(LiveMemorySettingsTest, AStoreAfterATimebaseChangeHoldsAWholeRecordAtTheNewTimebase) {
  sRun run;
  ASSERT_NO_FATAL_FAILURE(Start(run));
  LanClient& c = *run.c;
  ASSERT_EQ(Ask(c, ":WAV:FORM ASC;*OPC?"), "1");
  for (const char* scale : kTimebases) {
    const double range = std::stod(scale) * kHorizontalDivisions;
    ASSERT_EQ(Ask(c, std::string(":TIM:SCAL ") + scale + ";:STOR:WAV CHAN1,WMEM1;*OPC?"), "1");
    EXPECT_NEAR(std::stod(Ask(c, ":WMEM1:XRAN?")), range, range * 1e-3) << scale;
    const std::vector<std::string> preamble =
        SplitFields(Ask(c, ":WAV:SOUR WMEM1;:WAV:PRE?"), ',');
    ASSERT_EQ(preamble.size(), kPreambleFields) << scale;
    const double step = std::stod(preamble[kPreambleXIncrement]);
    const double origin = std::stod(preamble[kPreambleXOrigin]);
    ASSERT_GT(step, 0.0) << scale;
    std::vector<double> v;
    for (const std::string& f : SplitFields(Ask(c, ":WAV:DATA?"), ','))
      if (!f.empty()) v.push_back(std::stod(f));
    EXPECT_GE(static_cast<double>(v.size()) * step, range * 0.99) << scale;
    const auto at = [&](double t) {
      const auto i = static_cast<size_t>(std::lround((t - origin) / step));
      return i < v.size() ? v[i] : NAN;
    };
    EXPECT_LT(std::fabs(at(0.0)), kZeroBand) << scale;
    EXPECT_GT(at(kSinePeriod / 4), kRisenBy) << scale;
  }
}

}  // namespace live_memories_test
