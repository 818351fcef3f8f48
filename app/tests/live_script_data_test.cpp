// What a test engineer's script reads back from the instrument that runs in the test's own process
// on the simulated Velmar board, over its socket server: a 1 MHz 1 Vpp sine 0.2 V above ground on
// channel 1 and a 1 MHz 0.8 Vpp square of duty 0.3 on channel 2 (written into sim/signals.conf),
// at 1 us/div. A text export holds the samples and times of the download of the same record; a
// function of the two channels is their arithmetic, point by point, before and after a change of
// a source's scale and offset, digitized with them just after its definition, defined anew on a
// stopped instrument, and on a stopped record after a source's scale change; a setting out of
// range queues one error; a setup recalled in one step brings back every setting it holds, a mask
// inverted or not among them. One started instrument serves every test; each test takes its own
// records and stops.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/live_socket_suite.h"
#include "gui/dlg_mgr.h"
#include "gui/grat_bottom_dlg.h"
#include "gui/grat_top_dlg.h"
#include "platform/ui/window.h"
#include "testing/comma_locale.h"

namespace live_script_data_test {

constexpr const char kDataFolder[] = "drives/c/scope/data/";
// A measurement of a record against the same record's download.
constexpr double kMeasuredFraction = 0.01;

// The preamble's fields: x increment, x origin, x reference, y increment, y origin, y reference.
constexpr size_t kXIncrement = 4, kXOrigin = 5, kXReference = 6, kYIncrement = 7, kYOrigin = 8,
                 kYReference = 9;

// A record as the download gives it: volts and times of every point, and its codes' step.
struct sDownload {
  std::vector<double> volts;
  double xIncrement = 0, xOrigin = 0, yIncrement = 0;
  double Time(size_t i) const { return xOrigin + static_cast<double>(i) * xIncrement; }
  // The index of time t, or -1 when t is not one of the record's points.
  long IndexOf(double t) const {
    const long i = std::lround((t - xOrigin) / xIncrement);
    if (i < 0 || static_cast<size_t>(i) >= volts.size()) return -1;
    return std::fabs(Time(static_cast<size_t>(i)) - t) < xIncrement / 100 ? i : -1;
  }
};

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

class LiveScriptData : public vantor::testing::LiveSocketSuite<LiveScriptData> {
 protected:
  static void SetUpTestSuite() {
    if (!StartInstrument(
            "ch1.kind = sine\nch1.freq = 1e6\nch1.vpp = 1\nch1.offset = 0.2\n"
            "ch2.kind = square\nch2.freq = 1e6\nch2.vpp = 0.8\nch2.duty = 0.3\n"
            "ch2.rise = 20e-9\n"))
      return;
    if (Query(":CHAN2:DISP ON;:TIM:SCAL 1E-6;:WAV:FORM WORD;*OPC?") != "1")
      why_ = "the first settings were not taken";
    Errors();
  }
  // Runs until the board has completed another record, then stops.
  static bool Acquire() {
    if (!device_->InjectKey(kRunKey)) return false;
    const uint64_t before = Completed();
    const bool done = PumpUntil([&] { return Completed() > before; });
    return Stop() && done;
  }

  // A query answered with a definite-length block: its bytes; empty when the answer is none.
  static std::string BlockQuery(const std::string& line) {
    std::string block;
    return QueryBlock(line, block) ? block : std::string();
  }
  // The command that sends a learn string back.
  static std::string SendBack(const std::string& learnt) {
    const std::string length = std::to_string(learnt.size());
    return ":SYST:SET #" + std::to_string(length.size()) + length + learnt;
  }
  // The error queue, emptied.
  static std::vector<std::string> Errors() {
    std::vector<std::string> errors;
    for (std::string e = Query(":SYST:ERR? STR"); !e.empty() && e[0] != '0' && e[0] != '+';
         e = Query(":SYST:ERR? STR"))
      errors.push_back(e);
    return errors;
  }

  // One record taken as a script takes it, with ":SINGle": the channels and the functions on
  // them all come from it.
  static bool Single() {
    const uint64_t before = Completed();
    return Query(":SING;*OPC?") == "1" &&
           PumpUntil([&] { return Completed() > before && GetRunState() == 0; });
  }

  // The source's record as 16-bit codes, in volts through its preamble.
  static sDownload Download(const std::string& source) {
    sDownload d;
    const std::vector<std::string> pre = Split(Query(":WAV:SOUR " + source + ";:WAV:PRE?"), ',');
    if (pre.size() <= kYReference) return d;
    d.xIncrement = std::stod(pre[kXIncrement]);
    d.xOrigin = std::stod(pre[kXOrigin]) - std::stod(pre[kXReference]) * d.xIncrement;
    d.yIncrement = std::stod(pre[kYIncrement]);
    const double yOrigin = std::stod(pre[kYOrigin]), yReference = std::stod(pre[kYReference]);
    const std::string block = BlockQuery(":WAV:DATA?");
    // Most significant byte first, the transfer's default order.
    for (size_t i = 0; i + 1 < block.size(); i += 2) {
      const auto code = static_cast<int16_t>(static_cast<uint8_t>(block[i]) << 8 |
                                             static_cast<uint8_t>(block[i + 1]));
      d.volts.push_back((code - yReference) * d.yIncrement + yOrigin);
    }
    return d;
  }

  // FUNCtion1's download against the channels' downloads (`expect` compares them), then its
  // peak-to-peak: its automatic screen holds the result, so it is measured, not reported clipped.
  template <typename Expect>
  static void ExpectFunctionOfTheChannels(Expect expect) {
    const sDownload a = Download("CHAN1"), b = Download("CHAN2"), f = Download("FUNC1");
    expect(a, b, f);
    ASSERT_FALSE(f.volts.empty());
    const auto [lo, hi] = std::minmax_element(f.volts.begin(), f.volts.end());
    EXPECT_NEAR(Measured(":MEAS:VPP? FUNC1"), *hi - *lo,
                2 * f.yIncrement + kMeasuredFraction * (*hi - *lo));
  }

  static std::string Stored(const std::string& name) {
    return root_->ReadFile(std::string(kDataFolder) + name);
  }
  static std::string StoreCommand(const std::string& name) {
    return ":DISK:STOR CHAN1,\"c:\\scope\\data\\" + name + "\";*OPC?";
  }
};

// Each exported line: the time and value of a point of the download (values within half a code of
// the 16-bit record); a file without times holds the values of the lines with times, in order.
TEST_F(LiveScriptData, ATextExportHoldsTheSamplesAndTimesOfTheDownload) {
  ASSERT_TRUE(Acquire());
  const sDownload d = Download("CHAN1");
  ASSERT_GT(d.volts.size(), 1000u);
  struct sCase {
    const char* name;
    char separator;  // 0: values only
  };
  std::vector<double> timed;
  for (const sCase& c : {sCase{"x.csv", ','}, sCase{"x.tsv", '\t'}, sCase{"x.txt", 0}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Query(StoreCommand(c.name)), "1");
    EXPECT_TRUE(Errors().empty());
    std::vector<std::string> lines = Split(Stored(c.name), '\n');
    // The export shows at least the screen's points.
    ASSERT_GT(lines.size(), d.volts.size() * 9 / 10);
    std::vector<double> values;
    size_t wrong = 0;
    for (std::string& line : lines) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (c.separator == 0) {
        values.push_back(std::stod(line));
        continue;
      }
      const std::vector<std::string> fields = Split(line, c.separator);
      ASSERT_EQ(fields.size(), 2u) << line;
      const long i = d.IndexOf(std::stod(fields[0]));
      ASSERT_GE(i, 0) << line << " is not a time of the record";
      values.push_back(std::stod(fields[1]));
      if (std::fabs(values.back() - d.volts[static_cast<size_t>(i)]) > d.yIncrement / 2 &&
          wrong++ < 5)
        ADD_FAILURE() << line << ": the download has " << d.volts[static_cast<size_t>(i)];
    }
    EXPECT_EQ(wrong, 0u);
    if (c.separator != 0 && timed.empty()) timed = values;
    if (c.separator == 0) EXPECT_EQ(values, timed);
  }
}

// A file that cannot be written is reported with its reason and leaves the folder as it was.
TEST_F(LiveScriptData, AnExportThatCannotBeWrittenIsReportedAndLeavesNoFile) {
  ASSERT_TRUE(Acquire());
  const std::string folder = root_->Host(kDataFolder);
  root_->WriteFile(std::string(kDataFolder) + "kept.csv", "old");
  ASSERT_EQ(::chmod((folder + "kept.csv").c_str(), S_IRUSR | S_IRGRP | S_IROTH), 0);
  auto names = [&] {
    std::vector<std::string> all;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      all.push_back(e.path().filename().string());
    std::sort(all.begin(), all.end());
    return all;
  };
  const std::vector<std::string> before = names();
  struct sCase {
    const char* target;
    const char* error;  // the error the queue holds
  };
  for (const sCase& c : {sCase{"c:\\scope\\nowhere\\x.csv", "-256,"},
                         sCase{"c:\\scope\\data\\kept.csv", "111,"}}) {
    SCOPED_TRACE(c.target);
    ASSERT_EQ(Query(std::string(":DISK:STOR CHAN1,\"") + c.target + "\";*OPC?"), "1");
    const std::vector<std::string> errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
  }
  EXPECT_EQ(Stored("kept.csv"), "old");
  EXPECT_EQ(names(), before);
}

// A setting beyond its control's limits queues one error, whichever way the control takes it:
// clamped to a limit or already at it, at either end, a float, a double or a whole number. (A
// value clamped to its limit queued -222 twice: once from the message on the screen, once from
// the command's own status.)
TEST_F(LiveScriptData, ASettingOutOfRangeQueuesOneError) {
  struct sCase {
    const char* before;  // taken without an error
    const char* setting;
  };
  const sCase cases[] = {
      {":CHAN1:PROB 1;:CHAN1:SCAL 0.2", ":CHAN1:SCAL 2"},      // clamped to the maximum
      {":CHAN1:SCAL 1", ":CHAN1:SCAL 2"},                      // already at the maximum
      {":CHAN1:SCAL 0.2", ":CHAN1:SCAL 1E-6"},                 // clamped to the minimum
      {":CHAN1:PROB 10;:CHAN1:SCAL 2", ":CHAN1:SCAL 200"},     // the probe's own maximum
      {":CHAN1:PROB 1;:TIM:SCAL 1E-6", ":TIM:SCAL 1000"},      // a double
      {":ACQ:COUN 8", ":ACQ:COUN 100000"},                     // a whole number
  };
  const std::string putBack = ":CHAN1:PROB 1;:CHAN1:SCAL " + Query(":CHAN1:SCAL?") +
                              ";:TIM:SCAL " + Query(":TIM:SCAL?") + ";:ACQ:COUN " +
                              Query(":ACQ:COUN?") + ";*OPC?";
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.setting);
    ASSERT_EQ(Query(std::string(c.before) + ";*OPC?"), "1");
    ASSERT_TRUE(Errors().empty());
    ASSERT_EQ(Query(std::string(c.setting) + ";*OPC?"), "1");
    const std::vector<std::string> errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("-222,", 0), 0u) << errors[0];
  }
  EXPECT_EQ(Query(putBack), "1");
  EXPECT_TRUE(Errors().empty());
}

// An operator of the function table: its arithmetic and the largest difference a code of each
// operand can make.
struct sOperator {
  const char* command;
  std::function<double(double, double)> value;
  std::function<double(double, double, double, double)> step;
};
const sOperator kOperators[] = {
    {"ADD", [](double a, double b) { return a + b; },
     [](double, double, double ia, double ib) { return ia + ib; }},
    {"SUBTract", [](double a, double b) { return a - b; },
     [](double, double, double ia, double ib) { return ia + ib; }},
    {"MULTiply", [](double a, double b) { return a * b; },
     [](double a, double b, double ia, double ib) {
       return std::fabs(b) * ia + std::fabs(a) * ib + ia * ib;
     }},
};

// The largest difference between the function's points and the operator's arithmetic of the
// channels' points at the same times, in steps of the codes (of each operand and of the function).
void ExpectArithmetic(const sOperator& op, const sDownload& a, const sDownload& b,
                      const sDownload& f) {
  ASSERT_GT(f.volts.size(), a.volts.size() * 9 / 10);
  double worst = 0;
  for (size_t k = 0; k < f.volts.size(); ++k) {
    const long i = a.IndexOf(f.Time(k)), j = b.IndexOf(f.Time(k));
    ASSERT_TRUE(i >= 0 && j >= 0) << "point " << k << " lies on no point of the channels";
    const double va = a.volts[static_cast<size_t>(i)], vb = b.volts[static_cast<size_t>(j)];
    const double tolerance = op.step(va, vb, a.yIncrement, b.yIncrement) + f.yIncrement;
    worst = std::max(worst, std::fabs(f.volts[k] - op.value(va, vb)) / tolerance);
  }
  EXPECT_LE(worst, 1.0) << "the largest difference in steps of the codes";
}

// FUNCtion1 of the two channels equals the arithmetic of their downloads at every point of its
// record (within a code of each operand and of the function), and its peak-to-peak is measured;
// after a change of channel 1's scale and channel 2's offset the same holds.
TEST_F(LiveScriptData, FunctionsOfTwoChannelsAreTheirArithmeticBeforeAndAfterAScaleChange) {
  // The measurements answer with their status.
  ASSERT_EQ(Query(":MEAS:SEND ON;*OPC?"), "1");
  const char* settings[] = {":CHAN1:SCAL 0.2;:CHAN2:SCAL 0.2;:CHAN2:OFFS 0",
                            ":CHAN1:SCAL 0.5;:CHAN2:OFFS 0.1"};
  for (const char* setting : settings) {
    ASSERT_EQ(Query(std::string(setting) + ";*OPC?"), "1");
    for (const sOperator& op : kOperators) {
      SCOPED_TRACE(std::string(setting) + " " + op.command);
      ASSERT_EQ(Query(std::string(":FUNC1:") + op.command + " CHAN1,CHAN2;:FUNC1:DISP ON;*OPC?"),
                "1");
      ASSERT_TRUE(Single());
      ExpectFunctionOfTheChannels(
          [&](const sDownload& a, const sDownload& b, const sDownload& f) {
            ExpectArithmetic(op, a, b, f);
          });
      EXPECT_TRUE(Errors().empty());
    }
  }
  ASSERT_EQ(Query(":FUNC1:DISP OFF;:MEAS:SEND OFF;:CHAN1:SCAL 0.2;:CHAN2:OFFS 0;*OPC?"), "1");
}

// A function defined anew and then digitized with its channels: the three downloads are of the
// digitized record, the function the arithmetic of the channels, and no download takes a record.
// (The new definition's scales, taken over after the record, marked the function changed; its
// download then took a record of its own, and the channels' downloads no longer matched it.)
TEST_F(LiveScriptData, ADigitizedFunctionIsTheArithmeticOfTheDigitizedChannels) {
  ASSERT_EQ(Query(":CHAN1:SCAL 0.2;:CHAN2:SCAL 0.2;:CHAN2:OFFS 0;*OPC?"), "1");
  for (const sOperator& op : kOperators) {
    SCOPED_TRACE(op.command);
    ASSERT_EQ(Query(std::string(":FUNC1:") + op.command + " CHAN1,CHAN2;:FUNC1:DISP ON;*OPC?"),
              "1");
    ASSERT_EQ(Query(":DIG CHAN1,CHAN2,FUNC1;*OPC?"), "1");
    const uint64_t records = Completed();
    const sDownload f = Download("FUNC1"), a = Download("CHAN1"), b = Download("CHAN2");
    EXPECT_EQ(Completed(), records) << "a download took a record";
    ExpectArithmetic(op, a, b, f);
  }
  ASSERT_EQ(Query(":FUNC1:DISP OFF;*OPC?"), "1");
}

// A function defined anew on a stopped instrument is evaluated on the records the channels show:
// at once its range is the automatic one of the new operator (the one the next record gives too),
// its download is the arithmetic of the channels' downloads, and no record is taken for it.
// (The new definition waited for the next record: its range stayed the old operator's and its
// measurements answered "no result yet".)
TEST_F(LiveScriptData, AFunctionDefinedAnewOnAStoppedInstrumentIsEvaluatedOnTheRecordsShown) {
  ASSERT_EQ(Query(":CHAN1:SCAL 0.2;:CHAN2:SCAL 0.2;:CHAN2:OFFS 0;:FUNC1:ADD CHAN1,CHAN2;"
                  ":FUNC1:DISP ON;*OPC?"),
            "1");
  ASSERT_TRUE(Single());
  // Each operator differs from the one before it.
  for (auto op = std::rbegin(kOperators); op != std::rend(kOperators); ++op) {
    SCOPED_TRACE(op->command);
    const sDownload a = Download("CHAN1"), b = Download("CHAN2");
    const uint64_t records = Completed();
    const std::string range = Query(std::string(":FUNC1:") + op->command + " CHAN1,CHAN2;:FUNC1:RANG?");
    const sDownload f = Download("FUNC1");
    EXPECT_EQ(Completed(), records) << "the new definition took a record";
    ExpectArithmetic(*op, a, b, f);
    ASSERT_TRUE(Single());
    EXPECT_EQ(Query(":FUNC1:RANG?"), range) << "the range after the next record";
  }
  EXPECT_TRUE(Errors().empty());
  ASSERT_EQ(Query(":FUNC1:DISP OFF;*OPC?"), "1");
}

// A function on a stopped instrument, stopped by :STOP while it ran or after a :SINGle, follows a
// change of a source's scale at once: its download is the arithmetic of the
// channels' downloads of the records they hold, its peak-to-peak is measured on it, and its range
// is the one the next record gives. (The function waited for its other source's report, which a
// stopped instrument never sends, and the next records were paired one apart; every later query
// analysed the channel again, and a download could read the function while it was recomputed.)
TEST_F(LiveScriptData, AFunctionOnAStoppedRecordFollowsASourcesScaleChange) {
  ASSERT_EQ(Query(":MEAS:SEND ON;:CHAN1:SCAL 0.2;:CHAN2:SCAL 0.2;:CHAN2:OFFS 0;*OPC?"), "1");
  // A stop while the instrument runs aborts the record the chips were writing: the first query
  // takes one fresh record, the one it describes.
  struct sStop {
    const char* name;
    bool recordWhole;
    std::function<bool()> take;
  };
  const sStop stops[] = {
      {":STOP", false,
       [] {
         const uint64_t before = Completed();
         return Query(":RUN;*OPC?") == "1" && PumpUntil([&] { return Completed() > before; }) &&
                Query(":STOP;*OPC?") == "1" && PumpUntil([] { return GetRunState() == 0; });
       }},
      {":SINGle", true, [] { return Single(); }},
  };
  for (const sStop& stop : stops) {
    for (const sOperator& op : kOperators) {
      SCOPED_TRACE(std::string(stop.name) + " " + op.command);
      ASSERT_EQ(Query(std::string(":CHAN2:SCAL 0.2;:FUNC1:") + op.command +
                      " CHAN1,CHAN2;:FUNC1:DISP ON;*OPC?"),
                "1");
      ASSERT_TRUE(stop.take());
      const uint64_t records = Completed();
      ASSERT_EQ(Query(":CHAN2:SCAL 0.1;*OPC?"), "1");
      ExpectFunctionOfTheChannels(
          [&](const sDownload& a, const sDownload& b, const sDownload& f) {
            ExpectArithmetic(op, a, b, f);
          });
      const std::string range = Query(":FUNC1:RANG?");
      if (stop.recordWhole) EXPECT_EQ(Completed(), records) << "a query took a record";
      ASSERT_TRUE(Single());
      EXPECT_EQ(Query(":FUNC1:RANG?"), range) << "the range after the next record";
      ExpectArithmetic(op, Download("CHAN1"), Download("CHAN2"), Download("FUNC1"));
    }
  }
  EXPECT_TRUE(Errors().empty());
  ASSERT_EQ(Query(":FUNC1:DISP OFF;:MEAS:SEND OFF;:CHAN2:SCAL 0.2;*OPC?"), "1");
}

// A function of a channel switched off, switched on itself: at once its range is the automatic one
// of its operator over the channels' screens (1.6 V each, about 0 V), with no record taken.
// (The definition waited for the switched-off channel's record, which never came: the range
// stayed the default 64 V.)
TEST_F(LiveScriptData, AFunctionOfAChannelSwitchedOffTakesItsAutomaticRangeAtOnce) {
  ASSERT_EQ(Query(":CHAN1:SCAL 0.2;:CHAN2:SCAL 0.2;:CHAN2:OFFS 0;:CHAN2:DISP OFF;*OPC?"), "1");
  struct sCase {
    const char* command;
    double range;
  };
  for (const sCase& c : {sCase{"ADD", 4.0}, sCase{"SUBTract", 4.0}, sCase{"MULTiply", 1.6}}) {
    SCOPED_TRACE(c.command);
    const uint64_t records = Completed();
    const std::string range =
        Query(std::string(":FUNC1:") + c.command + " CHAN1,CHAN2;:FUNC1:DISP ON;:FUNC1:RANG?");
    EXPECT_EQ(Completed(), records) << "the definition took a record";
    EXPECT_NEAR(std::stod(range), c.range, 1e-6) << range;
    ASSERT_EQ(Query(":FUNC1:DISP OFF;*OPC?"), "1");
  }
  EXPECT_TRUE(Errors().empty());
  ASSERT_EQ(Query(":CHAN2:DISP ON;*OPC?"), "1");
}

// A setup of twenty-one settings of every group saved, the instrument set otherwise (peak detect,
// probes of 10:1 and the send-valid option off among them), then recalled in one step: every
// setting is back and nothing was refused. The same through the learn string sent back. Each
// setting is one the instrument takes as it stands (1 V a division is the most a 1:1 probe
// gives): none of them queues an error. (After the test before it, the waveform memories' save
// source was function 1, which the recall switches on only after the memories' group: the save
// source was refused and set back to its default, queuing message 26.)
TEST_F(LiveScriptData, ARecallBringsBackEverySettingInOneStep) {
  struct sSetting {
    const char* header;
    const char* saved;
    const char* other;
  };
  const sSetting settings[] = {
      {":ACQ:POIN", "8192", "4096"},    {":TRIG:EDGE:SOUR", "CHAN2", "CHAN1"},
      {":CHAN1:SCAL", "0.2", "1"},      {":CHAN1:OFFS", "0.1", "0"},
      {":CHAN2:DISP", "1", "0"},        {":CHAN2:SCAL", "0.5", "0.1"},
      {":CHAN2:OFFS", "-0.2", "0"},     {":CHAN1:DISP", "1", "0"},
      {":ACQ:AVER", "1", "0"},          {":ACQ:COUN", "32", "8"},
      {":ACQ:MODE", "RTIM", "PDET"},    {":TIM:SCAL", "2E-6", "5E-6"},
      {":TIM:POS", "1E-6", "0"},        {":TIM:REF", "CENT", "LEFT"},
      {":FUNC1:DISP", "1", "0"},        {":CHAN1:PROB", "1", "10"},
      {":MARK:MODE", "MAN", "OFF"},     {":DISP:GRAT", "GRID", "FRAM"},
      {":DISP:PERS", "INF", "MIN"},     {":TRIG:EDGE:SLOP", "NEG", "POS"},
      {":MEAS:SEND", "1", "0"},
  };
  auto set = [&](bool saved) {
    for (const sSetting& s : settings) {
      const std::string command = std::string(s.header) + " " + (saved ? s.saved : s.other);
      Query(command + ";*OPC?");
      for (const std::string& e : Errors()) ADD_FAILURE() << command << ": " << e;
    }
  };
  auto answers = [&] {
    std::vector<std::string> all;
    for (const sSetting& s : settings) all.push_back(Query(std::string(s.header) + "?"));
    return all;
  };
  set(true);
  const std::vector<std::string> saved = answers();
  ASSERT_EQ(Query("*SAV 4;*OPC?"), "1");
  const std::string learnt = BlockQuery("*LRN?");
  ASSERT_FALSE(learnt.empty());
  struct sRecall {
    const char* name;
    std::function<std::string()> command;
  };
  const sRecall recalls[] = {
      {"*RCL", [] { return std::string("*RCL 4"); }},
      {"learn string", [&] { return SendBack(learnt); }},
  };
  for (const sRecall& r : recalls) {
    SCOPED_TRACE(r.name);
    set(false);
    ASSERT_NE(answers(), saved);
    ASSERT_EQ(Query(r.command() + ";*OPC?"), "1");
    for (const std::string& e : Errors()) ADD_FAILURE() << "the recall queued " << e;
    const std::vector<std::string> now = answers();
    for (size_t i = 0; i < now.size(); ++i)
      EXPECT_EQ(now[i], saved[i]) << settings[i].header;
  }
}

// A mask whose kind may be inverted (an automask of channel 1 taken as a positive width), with its
// levels apart, saved with the inversion on (recalled by *RCL) and off (recalled by the learn string
// sent back), then recalled after the inversion was toggled: the switch, both levels, the kind, the
// channel's offset, the trigger's slope and the mask's polygons (its file written again) are back
// as saved.
TEST_F(LiveScriptData, ARecallAfterTheMaskInversionWasToggledBringsTheMaskBackAsSaved) {
  const char* const headers[] = {":MTES:INV?",  ":MTES:SCAL:Y1?", ":MTES:SCAL:Y2?",
                                 ":MTES:AFIT?", ":CHAN1:OFFS?",   ":TRIG:EDGE:SLOP?"};
  auto answers = [&] {
    std::vector<std::string> all;
    for (const char* h : headers) all.push_back(Query(h));
    return all;
  };
  const std::string maskFile = "drives/c/scope/masks/RECALLED.MSK";
  auto polygons = [&] {
    if (Query(":MTES:AMAS:SAVE \"RECALLED.MSK\";*OPC?") != "1") return std::string();
    const std::string text = root_->ReadFile(maskFile);
    std::filesystem::remove(root_->Host(maskFile));
    return text;
  };
  // The instrument is left as the suite's other tests expect it: without the mask, its setup sent
  // back.
  struct sPutBack {
    std::string command;
    ~sPutBack() {
      Query(":MTES:INV 0;:MTES:DEL;:MTES:ENAB 0;*OPC?");
      Query(command + ";*OPC?");
      for (const std::string& e : Errors()) ADD_FAILURE() << "putting the setup back: " << e;
    }
  } putBack{SendBack(BlockQuery("*LRN?"))};
  ASSERT_EQ(Query(":CHAN1:OFFS 0.1;:MTES:ENAB 1;:MTES:AMAS:SOUR CHAN1;:MTES:AMAS:CRE;*OPC?"), "1");
  ASSERT_EQ(Query(":MTES:AFIT PWID;:MTES:SCAL:Y1 0.2;:MTES:SCAL:Y2 0.7;*OPC?"), "1");
  for (const std::string& e : Errors()) ADD_FAILURE() << "creating the mask: " << e;
  struct sCase {
    const char* saved;
    const char* other;
    bool learnString;
  };
  const sCase cases[] = {{"1", "0", false}, {"0", "1", true}};
  for (const sCase& c : cases) {
    SCOPED_TRACE(std::string("saved inverted ") + c.saved + (c.learnString ? ", learn string" : ", *RCL"));
    ASSERT_EQ(Query(std::string(":MTES:INV ") + c.saved + ";*OPC?"), "1");
    const std::vector<std::string> saved = answers();
    const std::string savedPolygons = polygons();
    ASSERT_FALSE(savedPolygons.empty());
    ASSERT_EQ(Query("*SAV 5;*OPC?"), "1");
    const std::string learnt = BlockQuery("*LRN?");
    ASSERT_FALSE(learnt.empty());

    ASSERT_EQ(Query(std::string(":MTES:INV ") + c.other + ";*OPC?"), "1");
    ASSERT_NE(answers(), saved) << "the toggle mirrors the mask";
    const std::string recall = c.learnString ? SendBack(learnt) : std::string("*RCL 5");
    ASSERT_EQ(Query(recall + ";*OPC?"), "1");
    EXPECT_TRUE(Errors().empty());
    const std::vector<std::string> now = answers();
    for (size_t i = 0; i < now.size(); ++i) EXPECT_EQ(now[i], saved[i]) << headers[i];
    EXPECT_EQ(polygons(), savedPolygons) << "the mask's polygons";
  }
}

}  // namespace live_script_data_test

namespace live_script_data_test {

// Under a process locale whose decimal point is a comma, the replies, a comma-separated export and
// the bars' texts still write the point: the comma stays the export's separator only.
TEST_F(LiveScriptData, UnderACommaLocaleRepliesExportsAndBarsWriteThePoint) {
  // The locale is built beside the instrument's root (a root of its own would move the
  // instrument's files).
  const std::string locales = root_->Host("locales");
  std::filesystem::create_directories(locales);
  if (!vantor::testing::EnterCommaLocale(locales))
    GTEST_SKIP() << "no comma-decimal locale can be built here";
  struct sLeave {
    ~sLeave() { vantor::testing::LeaveCommaLocale(); }
  } leave;
  // Settings whose bar texts have a fraction, put back afterwards.
  const std::string scale = Query(":CHAN1:SCAL?"), timebase = Query(":TIM:SCAL?");
  struct sPutBack {
    std::string command;
    ~sPutBack() { Query(command); }
  } putBack{":CHAN1:SCAL " + scale + ";:TIM:SCAL " + timebase + ";*OPC?"};
  // (1.5 V a division was refused as out of range: a 1:1 probe gives at most 1 V, "1.00 V".)
  ASSERT_EQ(Query(":CHAN1:SCAL 1;:TIM:SCAL 2.5E-6;*OPC?"), "1");
  ASSERT_TRUE(Single());
  for (const std::string& e : Errors()) ADD_FAILURE() << e;
  // A number written with a decimal comma splits into two fields: the first field of each reply
  // (the x increment of the preamble) is a whole number with its point.
  struct sReply {
    const char* query;
    size_t field;
  };
  for (const sReply& r :
       {sReply{":TIM:SCAL?", 0}, sReply{":CHAN1:SCAL?", 0}, sReply{":MEAS:VPP? CHAN1", 0},
        sReply{":WAV:SOUR CHAN1;:WAV:PRE?", kXIncrement}}) {
    SCOPED_TRACE(r.query);
    const std::string reply = Query(r.query);
    const std::vector<std::string> fields = Split(reply, ',');
    ASSERT_GT(fields.size(), r.field) << reply;
    const std::string& number = fields[r.field];
    EXPECT_NE(number.find('.'), std::string::npos) << reply;
    size_t used = 0;
    EXPECT_NO_THROW(std::stod(number, &used)) << reply;
    EXPECT_EQ(used, number.size()) << reply;
  }
  ASSERT_EQ(Query(StoreCommand("comma.csv")), "1");
  for (const std::string& e : Errors()) ADD_FAILURE() << e;
  // The file is complete once its last line has its line end.
  const bool written = PumpUntil([] {
    const std::string text = Stored("comma.csv");
    return !text.empty() && text.back() == '\n';
  });
  EXPECT_TRUE(written);
  const std::vector<std::string> lines = Split(Stored("comma.csv"), '\n');
  ASSERT_GT(lines.size(), 100u);
  for (size_t i = 0; i < 100; ++i) {
    const std::vector<std::string> fields = Split(lines[i], ',');
    ASSERT_EQ(fields.size(), 2u) << lines[i];
    EXPECT_NE(fields[1].find('.'), std::string::npos) << lines[i];
  }
  auto* bottom = dynamic_cast<CGratBottomDlg*>(g_pDlgMgr->GetOpenDialog(kGratBottomDialogId));
  auto* top = dynamic_cast<CGratTopDlg*>(g_pDlgMgr->GetOpenDialog(kGratTopDialogId));
  ASSERT_NE(bottom, nullptr);
  ASSERT_NE(top, nullptr);
  for (const std::string text : {ui::GetWindowTextString(bottom->Scale().Hwnd()),
                                 ui::GetWindowTextString(top->Field(0).Hwnd())}) {
    EXPECT_NE(text.find('.'), std::string::npos) << text;
    EXPECT_EQ(text.find(','), std::string::npos) << text;
  }
}

}  // namespace live_script_data_test
