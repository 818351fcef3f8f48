// The vertical, acquisition and timebase commands on the simulated instrument, over its socket
// server: channel 1's scale and offset move its trace on the screen as the front panel would,
// the measurement still reads the signal, and the modes, ranges and setup queries answer in
// their forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/tests/live_sine_screen.h"
#include "app/tests/screen_grid.h"
#include "app/tests/vantor_process.h"
#include "platform/ui/gfx_png.h"
#include "testing/temp_root.h"

namespace live_channel_commands_test {

using vantor::testing::FreePort;
using vantor::testing::IsMeasuredNumber;
using vantor::testing::LanClient;
using vantor::testing::SimControl;
using vantor::testing::Vantor;
using namespace vantor::testing;  // the screen's grid

// Records the instrument completes after a change before its screen and readings are taken.
constexpr uint64_t kRecordsToSettle = 3;
// Looks at the screen a settled trace is waited for in at most.
constexpr int kRecordsToMove = 60;
// Readings a measurement is averaged over.
constexpr int kReadings = 5;

// The rows of the trace on a screen: the highest and lowest, from the grid's top; both -1 when
// no trace shows.
struct sTraceRows {
  int top = -1, bottom = -1;
  int Span() const { return bottom - top; }
  double Centre() const { return (top + bottom) * 0.5; }
};

sTraceRows TraceRows(const gfx::Surface& screen) {
  int points = 0;
  const COLORREF trace = TraceColour(screen, &points);
  sTraceRows rows;
  if (points == 0) return rows;
  for (int y = kGridTop + 1; y < kGridBottom; ++y)
    for (int x = kGridLeft + 1; x < kGridRight; ++x) {
      if (x == kCentreColumn || screen.GetPixel(x, y) != trace) continue;
      if (rows.top < 0) rows.top = y - kGridTop;
      rows.bottom = y - kGridTop;
    }
  return rows;
}

class LiveChannelCommandsTest : public vantor::testing::LiveSineScreenTest {
 protected:
  // The trace's rows once a few records of the settings have been drawn.
  static sTraceRows RowsAfterRecords(SimControl& sim) {
    if (!sim.WaitForRecords(sim.Records().completed + kRecordsToSettle)) return {};
    std::vector<uint8_t> png;
    if (!sim.Screen(png)) return {};
    const auto screen = gfx::DecodePng(png);
    return screen ? TraceRows(*screen) : sTraceRows{};
  }
  // The trace's rows once the screen shows the same rows at two looks a few records apart and
  // they differ from `before` by more than a quarter division in span or centre (the screen
  // follows the records with a lag and may be caught mid-drawing), or after kRecordsToMove
  // looks: the last rows seen.
  static sTraceRows SettledRows(SimControl& sim, const sTraceRows& before = {}) {
    const double quarter = 0.25 * kRowsPerDivision;
    constexpr int kSameRows = 2;
    sTraceRows last, seen;
    for (int i = 0; i < kRecordsToMove; ++i) {
      last = seen;
      seen = RowsAfterRecords(sim);
      const bool changed = before.Span() <= 0 || std::abs(seen.Span() - before.Span()) > quarter ||
                           std::fabs(seen.Centre() - before.Centre()) > quarter;
      const bool still = std::abs(seen.top - last.top) <= kSameRows &&
                         std::abs(seen.bottom - last.bottom) <= kSameRows;
      if (seen.Span() > 0 && changed && still) break;
    }
    return seen;
  }
  // The mean of a few readings of a measurement (NAN when one is not a value).
  static double Measured(LanClient& c, const std::string& query) {
    return LiveSineScreenTest::Measured(c, query, kReadings);
  }

};

TEST_F(LiveChannelCommandsTest, ScaleOffsetModeAndRangeOverTheSocketServer) {
  Vantor v({});
  ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
  SimControl sim(v);
  ASSERT_TRUE(sim.Reached()) << v.ErrorText();
  LanClient c(port, v);
  ASSERT_TRUE(c.Connected()) << v.ErrorText();
  // The screen at the start-up timebase: on a loaded machine it may still show it for a while
  // after the timebase below.
  const sTraceRows start = RowsAfterRecords(sim);
  ASSERT_EQ(Ask(c, ":TIM:SCAL 2E-4;:RUN;*OPC?"), "1");

  // 1 Vpp at 1 V/div spans one division; at 200 mV/div five.
  EXPECT_EQ(Ask(c, ":CHAN1:SCAL?"), "1.00E+00");
  const sTraceRows wide = SettledRows(sim, start);
  ASSERT_GT(wide.Span(), 0) << "no trace on the screen\n" << v.ErrorText();
  EXPECT_NEAR(wide.Span(), kRowsPerDivision, 0.15 * kRowsPerDivision);
  ASSERT_EQ(Ask(c, ":CHAN1:SCAL 0.2;:CHAN1:SCAL?"), "2.00E-01");
  const sTraceRows fine = SettledRows(sim, wide);
  EXPECT_NEAR(fine.Span(), 5 * kRowsPerDivision, 0.1 * 5 * kRowsPerDivision);
  EXPECT_NEAR(fine.Centre(), kCentreRow, 0.25 * kRowsPerDivision);
  EXPECT_EQ(Ask(c, ":CHAN1:RANG?"), "1.60E+00");
  EXPECT_NEAR(Measured(c, ":MEAS:VPP? CHAN1"), 1.0, 0.02);

  // 100 mV of offset moves the trace half a division down (the screen's centre is at +100 mV).
  ASSERT_EQ(Ask(c, ":CHAN1:OFFS 0.1;:CHAN1:OFFS?"), "1.0000E-01");
  const sTraceRows moved = SettledRows(sim, fine);
  EXPECT_NEAR(moved.Centre() - fine.Centre(), 0.5 * kRowsPerDivision, 0.2 * kRowsPerDivision);
  EXPECT_NEAR(moved.Span(), fine.Span(), 0.1 * fine.Span());

  EXPECT_EQ(Ask(c, ":ACQ:MODE PDET;:ACQ:MODE?"), "PDET");
  EXPECT_EQ(Ask(c, ":ACQ:MODE RTIM;:ACQ:MODE?"), "RTIM");
  EXPECT_EQ(Ask(c, ":TIM:RANG 1E-3;:TIM:SCAL?"), "1.00E-04");
  EXPECT_EQ(Ask(c, ":TIM:RANG?"), "1.00E-03");
  // Two periods on the grid, for the frequency's two rising edges.
  EXPECT_EQ(Ask(c, ":TIM:RANG 2E-3;:TIM:SCAL?"), "2.00E-04");
  EXPECT_NEAR(Measured(c, ":MEAS:FREQ? CHAN1"), 1e3, 10);

  // Each setup query answers one line, with its headers in the short form.
  const std::string channel = Ask(c, ":CHAN1:SET?");
  EXPECT_EQ(channel.rfind(":CHAN1:DISP 1;", 0), 0u) << channel;
  EXPECT_NE(channel.find(";:CHAN1:SCAL 2.00E-01"), std::string::npos) << channel;
  const std::string timebase = Ask(c, ":TIM:SET?");
  EXPECT_EQ(timebase.rfind(":TIM:RANG 2.00E-03;:TIM:DEL ", 0), 0u) << timebase;
  EXPECT_EQ(Ask(c, ":SYST:HEAD?"), "0");
  EXPECT_EQ(Ask(c, "*OPC?"), "1");
  v.Signal(SIGTERM);
  EXPECT_EQ(v.Wait(), 0) << v.ErrorText();
}

// The instrument as a whole over the socket server: the learn string taken at 200 mV/div and sent
// back after a change restores the scale and the trace; a single acquisition adds one record and
// leaves the display stopped; an unknown header is -113; autoscale finds the sine.
TEST_F(LiveChannelCommandsTest, LearnStringSingleAndAutoscaleOverTheSocketServer) {
  Vantor v({});
  ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
  SimControl sim(v);
  ASSERT_TRUE(sim.Reached()) << v.ErrorText();
  LanClient c(port, v);
  ASSERT_TRUE(c.Connected()) << v.ErrorText();
  ASSERT_EQ(Ask(c, "*CLS;:TIM:SCAL 2E-4;:CHAN1:SCAL 0.2;:RUN;*OPC?"), "1");
  const sTraceRows fine = SettledRows(sim);
  ASSERT_GT(fine.Span(), 0) << "no trace on the screen\n" << v.ErrorText();

  ASSERT_TRUE(c.Send(":SYST:SET?\n"));
  const std::string learn = c.ReadBlock();
  ASSERT_EQ(learn.size(), 20584u);
  EXPECT_EQ(learn[0], 6);
  ASSERT_EQ(Ask(c, ":CHAN1:SCAL 0.5;:CHAN1:SCAL?"), "5.00E-01");
  const sTraceRows coarse = SettledRows(sim, fine);
  EXPECT_LT(coarse.Span(), fine.Span());
  ASSERT_TRUE(c.Send(":SYST:SET #800020584" + learn + "\n"));
  EXPECT_EQ(Ask(c, ":SYST:ERR? STR"), "0,\"No error\"");
  EXPECT_EQ(Ask(c, ":CHAN1:SCAL?"), "2.00E-01");
  // Refused blocks keep the setup, and the error queue tells why.
  const struct {
    const char* what;
    std::string block;
    const char* error;
  } refused[] = {
      {"noise", std::string(1, '\x06') + std::string(20583, '\xA5'), "112,\"Unknown file type.\""},
      {"longer than a setup", learn + std::string(4000, '\0'), "-223,\"Too much data\""},
  };
  for (const auto& r : refused) {
    const std::string n = std::to_string(r.block.size());
    ASSERT_TRUE(c.Send(":SYST:SET #" + std::to_string(n.size()) + n + r.block + "\n"));
    EXPECT_EQ(Ask(c, ":SYST:ERR? STR"), r.error) << r.what;
    EXPECT_EQ(Ask(c, ":CHAN1:SCAL?"), "2.00E-01") << r.what;
  }
  const sTraceRows back = SettledRows(sim, coarse);
  EXPECT_NEAR(back.Span(), fine.Span(), 0.1 * fine.Span()) << "the trace returns";

  ASSERT_EQ(Ask(c, ":STOP;*OPC?"), "1");
  ASSERT_TRUE(sim.WaitForDisplay("stopped"));
  const uint64_t before = sim.Records().completed;
  ASSERT_EQ(Ask(c, ":SING;*OPC?"), "1");
  ASSERT_TRUE(sim.WaitForRecords(before + 1));
  EXPECT_TRUE(sim.WaitForDisplay("stopped"));
  EXPECT_TRUE(sim.WaitUntilStill());
  EXPECT_EQ(sim.Records().completed, before + 1) << "one record";

  // A digitize of channel 1 keeps it selected with its display off; Run shows it again, and a
  // channel the user switched off stays off.
  ASSERT_EQ(Ask(c, ":CHAN2:DISP OFF;:DIG CHAN1;*OPC?"), "1");
  EXPECT_EQ(Ask(c, ":CHAN1:DISP?"), "0");
  ASSERT_EQ(Ask(c, ":RUN;*OPC?"), "1");
  EXPECT_EQ(Ask(c, ":CHAN1:DISP?"), "1");
  EXPECT_EQ(Ask(c, ":CHAN2:DISP?"), "0");

  ASSERT_TRUE(c.Send(":FOO\n"));
  EXPECT_EQ(Ask(c, ":SYST:ERR? STR"), "-113,\"Undefined header\"");
  EXPECT_EQ(Ask(c, ":AUT?"), "1");
  v.Signal(SIGTERM);
  EXPECT_EQ(v.Wait(), 0) << v.ErrorText();
}

// The trace's rows and its first and last columns on a screen (all -1 without a trace).
struct sTracePlace {
  sTraceRows rows;
  int left = -1, right = -1;
};
sTracePlace TracePlace(const gfx::Surface& screen) {
  int points = 0;
  const COLORREF trace = TraceColour(screen, &points);
  sTracePlace place;
  if (points == 0) return place;
  place.rows = TraceRows(screen);
  for (int x = kGridLeft + 1; x < kGridRight; ++x) {
    if (x == kCentreColumn) continue;
    for (int y = kGridTop + 1; y < kGridBottom; ++y)
      if (screen.GetPixel(x, y) == trace) {
        if (place.left < 0) place.left = x;
        place.right = x;
        break;
      }
  }
  return place;
}

// Looks at the screen until `shows` holds for the trace on it (the stopped screen is redrawn
// right after the change is answered), or kRecordsToMove looks: the last place seen.
template <class Shows>
sTracePlace LookUntil(SimControl& sim, Shows shows) {
  sTracePlace seen;
  for (int i = 0; i < kRecordsToMove; ++i) {
    std::vector<uint8_t> png;
    if (!sim.Screen(png)) continue;
    const auto screen = gfx::DecodePng(png);
    if (!screen) continue;
    seen = TracePlace(*screen);
    if (shows(seen)) break;
  }
  return seen;
}

// A Stop sent with a change and *OPC? leaves the last record wholly on the screen when the answer
// comes, never a grid caught between a record's erase and its redraw; the changes and queries
// that follow on the stopped instrument (queries commit nothing there) leave it whole too, and
// the record is redrawn as its display settings change.
TEST_F(LiveChannelCommandsTest, AStopWithAChangeLeavesTheWholeRecordOnTheScreen) {
  Vantor v({});
  ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
  SimControl sim(v);
  ASSERT_TRUE(sim.Reached()) << v.ErrorText();
  LanClient c(port, v);
  ASSERT_TRUE(c.Connected()) << v.ErrorText();
  ASSERT_EQ(Ask(c, ":TIM:SCAL 2E-4;:CHAN1:SCAL 0.2;:RUN;*OPC?"), "1");
  const sTraceRows settled = SettledRows(sim);
  ASSERT_GT(settled.Span(), 0) << "no trace on the screen\n" << v.ErrorText();
  std::vector<uint8_t> png;
  ASSERT_TRUE(sim.Screen(png));
  const auto running = gfx::DecodePng(png);
  ASSERT_TRUE(running);
  int points = 0;
  const COLORREF trace = TraceColour(*running, &points);
  // A record spans all but a few grid columns.
  const int wholeRecord = kGridRight - kGridLeft - 8;

  // Each round stops a running instrument in the middle of its records; one look that catches a
  // redraw half done is enough to fail.
  constexpr int kRounds = 4;
  const char* const stopped[] = {":CHAN1:OFFS 0.1;*OPC?", "*OPC?", ":CHAN1:OFFS 0;:CHAN1:OFFS?",
                                 ":CHAN1:SCAL 0.2;*OPC?", ":MEAS:VPP? CHAN1"};
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(Ask(c, ":RUN;*OPC?"), "1");
    ASSERT_TRUE(sim.WaitForRecords(sim.Records().completed + kRecordsToSettle));
    ASSERT_EQ(Ask(c, ":STOP;:CHAN1:SCAL 0.5;*OPC?"), "1");
    ASSERT_TRUE(sim.Screen(png));
    auto screen = gfx::DecodePng(png);
    ASSERT_TRUE(screen);
    EXPECT_GE(TraceColumns(*screen, trace), wholeRecord) << "at the Stop's *OPC?";
    for (const char* command : stopped) {
      SCOPED_TRACE(command);
      ASSERT_FALSE(Ask(c, command).empty());
      ASSERT_TRUE(sim.Screen(png));
      screen = gfx::DecodePng(png);
      ASSERT_TRUE(screen);
      EXPECT_GE(TraceColumns(*screen, trace), wholeRecord);
    }
  }

  // The stopped record follows the display settings at once, drawn from the samples it was
  // acquired with: a new scale or offset redraws it where the new setting puts it, a moved or
  // wider timebase shows it as far as the record reaches, and the channel switched off leaves the
  // screen and comes back where it was when switched on.
  const uint64_t records = sim.Records().completed;
  sTracePlace before = LookUntil(sim, [](const sTracePlace& p) { return p.rows.Span() > 0; });
  ASSERT_GT(before.rows.Span(), 0);
  const double quarter = 0.25 * kRowsPerDivision;
  constexpr int kColumnsPerDivision = (kGridRight - kGridLeft) / 10;
  constexpr double kQuarterColumns = 0.25 * kColumnsPerDivision;
  // The record holds the 2 ms of ten divisions at 200 us/div.
  constexpr double kRecordDivisionsAtTheWiderScale = 10 * 2e-4 / 4e-4;
  enum eMove { kSpanShrinks, kMovesDown, kEndsEarlier, kNarrows, kLeaves, kStays };
  struct Step {
    const char* command;
    eMove move;
  };
  const Step steps[] = {
      {":CHAN1:SCAL 0.5;*OPC?", kSpanShrinks},  // from 0.2 V/div: 0.4 of the rows
      {":CHAN1:OFFS 0.25;*OPC?", kMovesDown},   // half a division at 0.5 V/div
      {":TIM:POS 2E-4;*OPC?", kEndsEarlier},    // a division at 200 us/div
      {":TIM:SCAL 4E-4;*OPC?", kNarrows},
      {":CHAN1:DISP OFF;*OPC?", kLeaves},
      {":CHAN1:DISP ON;*OPC?", kStays},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command);
    ASSERT_EQ(Ask(c, step.command), "1");
    const auto shows = [&](const sTracePlace& p) {
      const bool sameSpan = std::fabs(p.rows.Span() - before.rows.Span()) < quarter;
      const bool sameRows = sameSpan && std::fabs(p.rows.Centre() - before.rows.Centre()) < quarter;
      const bool sameEnd = std::abs(p.right - before.right) < kQuarterColumns;
      switch (step.move) {
        case kSpanShrinks:
          return p.rows.Span() > 0 && std::fabs(p.rows.Span() - 0.4 * before.rows.Span()) < quarter;
        case kMovesDown:
          return p.rows.Span() > 0 && sameSpan &&
                 std::fabs(p.rows.Centre() - (before.rows.Centre() + 0.5 * kRowsPerDivision)) <
                     quarter;
        case kEndsEarlier:
          return sameRows && std::abs(p.right - (before.right - kColumnsPerDivision)) < kQuarterColumns;
        case kNarrows:
          return sameRows && std::fabs((p.right - p.left) - kRecordDivisionsAtTheWiderScale *
                                                                kColumnsPerDivision) < kQuarterColumns;
        case kLeaves: return p.right < 0;
        case kStays: return sameRows && sameEnd;
      }
      return false;
    };
    const sTracePlace now = LookUntil(sim, shows);
    EXPECT_TRUE(shows(now)) << "rows " << now.rows.top << "-" << now.rows.bottom << ", columns "
                            << now.left << "-" << now.right << " after rows "
                            << before.rows.top << "-" << before.rows.bottom << ", columns "
                            << before.left << "-" << before.right;
    if (step.move != kLeaves) before = now;
  }
  // All of it from the one record: the instrument stayed stopped.
  EXPECT_EQ(sim.Records().completed, records);
  EXPECT_TRUE(sim.WaitForDisplay("stopped"));
  v.Signal(SIGTERM);
  EXPECT_EQ(v.Wait(), 0) << v.ErrorText();
}

}  // namespace live_channel_commands_test
