// A test engineer's script over the socket server of the instrument that runs in the test's own
// process on the simulated Velmar board: a 1 MHz 1 Vpp sine 0.2 V above ground on channel 1 beside
// a 1 MHz 0.8 Vpp square with a duty cycle of 0.3 on channel 2 (written into sim/signals.conf).
// ":DIGitize" then measurements and the status registers; ":WAVeform:DATA?" in WORD, BYTE and
// ASCii at the timebases from 100 ns/div to 10 us/div, converted to volts with the preamble; the
// data query of a source without a record; "*OPC?" after ":SINGle" answering once the record is
// taken; a measurement of the colour-grade database; and a stopped instrument measuring a square
// and a sine a quarter period apart, and a function of the two channels, without taking new
// records. One started instrument serves every test.
#include <poll.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/tests/live_socket_suite.h"
#include "core/run_state.h"
#include "settings/acquisition_settings.h"
#include "sim/signal_sample_source.h"

namespace live_script_test {

constexpr int32_t kSineChannel = 0, kSquareChannel = 1;
constexpr double kPi = 3.14159265358979323846;

// The signals at the inputs.
constexpr double kFrequency = 1e6, kPeriod = 1 / kFrequency;
constexpr double kSineVpp = 1.0, kSineOffset = 0.2, kSineAmplitude = kSineVpp / 2;
constexpr double kSquareVpp = 0.8, kDuty = 0.3, kEdge = 20e-9;
constexpr double kSquareTop = kSquareVpp / 2, kSquareBase = -kSquareVpp / 2;
constexpr double kVoltsPerDivision = 0.2;

// Tolerances: converter codes of the channel for levels (the extremes and the peak-to-peak take
// the front end's noise at their ends), 1 % for times, 2 % of the amplitude for a download.
constexpr double kLevelCodes = 2, kExtremeCodes = 3, kPeakToPeakCodes = 4;
constexpr double kTimeFraction = 0.01;
constexpr double kDownloadFraction = 0.02;

// Preamble fields.
constexpr size_t kPreFormat = 0, kPrePoints = 2, kPreCount = 3, kPreXIncrement = 4,
                 kPreXOrigin = 5, kPreXReference = 6, kPreYIncrement = 7, kPreYOrigin = 8,
                 kPreYReference = 9, kPreCompletion = 19;
constexpr int kWholeRecordPercent = 100;
// The last points of a download, compared with the signal.
constexpr size_t kTailPoints = 16;

constexpr const char* kNoAnswer = "(no answer)";
// More entries than the error queue holds.
constexpr int kErrorQueueDepth = 40;

std::string Number(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", x);
  return text;
}

std::vector<std::string> Fields(const std::string& text) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted)
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

// Amplitude and offset of a sine of known frequency through points (t, v): the least-squares fit
// of a sin + b cos + c.
struct sSineFit {
  double peakToPeak = 0, offset = 0;
  double a = 0, b = 0;  // the sine and cosine terms
  double At(double t, double frequency) const {
    const double phase = 2 * kPi * frequency * t;
    return a * std::sin(phase) + b * std::cos(phase) + offset;
  }
};
sSineFit FitSine(const std::vector<double>& t, const std::vector<double>& v, double frequency) {
  double m[3][4] = {};
  for (size_t i = 0; i < t.size(); ++i) {
    const double phase = 2 * kPi * frequency * t[i];
    const double row[3] = {std::sin(phase), std::cos(phase), 1.0};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m[r][c] += row[r] * row[c];
      m[r][3] += row[r] * v[i];
    }
  }
  for (int p = 0; p < 3; ++p) {
    for (int r = p + 1; r < 3; ++r) {
      const double f = m[r][p] / m[p][p];
      for (int c = p; c < 4; ++c) m[r][c] -= f * m[p][c];
    }
  }
  double x[3] = {};
  for (int r = 2; r >= 0; --r) {
    double sum = m[r][3];
    for (int c = r + 1; c < 3; ++c) sum -= m[r][c] * x[c];
    x[r] = sum / m[r][r];
  }
  return {2 * std::hypot(x[0], x[1]), x[2], x[0], x[1]};
}

class LiveScript : public vantor::testing::LiveSocketSuite<LiveScript> {
 protected:
  static void SetUpTestSuite() {
    if (!StartInstrument(SignalsConf())) return;
    const std::string setup = ":STOP;:MEAS:SEND ON;:CHAN2:DISP ON;:CHAN1:SCAL " +
                              Number(kVoltsPerDivision) + ";:CHAN2:SCAL " +
                              Number(kVoltsPerDivision) + ";:CHAN1:OFFS 0;:CHAN2:OFFS 0;*OPC?";
    if (Query(setup) != "1") why_ = "the set-up was not taken";
  }
  // One line and its answer line (kNoAnswer when none came).
  static std::string Query(const std::string& line) {
    return LiveSocketSuite::Query(line, kNoAnswer);
  }

  static std::string SignalsConf() {
    return "ch1.kind = sine\nch1.freq = " + Number(kFrequency) + "\nch1.vpp = " +
           Number(kSineVpp) + "\nch1.offset = " + Number(kSineOffset) +
           "\nch2.kind = square\nch2.freq = " + Number(kFrequency) + "\nch2.vpp = " +
           Number(kSquareVpp) + "\nch2.duty = " + Number(kDuty) + "\nch2.rise = " +
           Number(kEdge) + "\n";
  }

  // One converter code of the channel as it is set now.
  static double Lsb(int32_t n) { return device_->Signals().Input(n).voltsPerCode; }

  // Whether the error queue holds a command error (-100 to -199); the queue is emptied.
  static bool CommandErrorQueued() {
    constexpr int kLastCommandError = -100, kFirstCommandError = -199;
    bool found = false;
    for (int i = 0; i < kErrorQueueDepth; ++i) {
      const std::string e = Query(":SYST:ERR?");
      const int code = std::atoi(e.c_str());
      if (code == 0) break;
      found = found || (code <= kLastCommandError && code >= kFirstCommandError);
    }
    return found;
  }

  // Runs (the query `run` starts the run and answers "1") until the board has completed `records`
  // more records, then stops; whether all of it happened.
  static bool RunRecords(const std::string& run, uint64_t records) {
    if (Query(run) != "1") return false;
    const uint64_t before = Completed();
    const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
    while (Completed() < before + records && std::chrono::steady_clock::now() < deadline)
      if (Query("*OPC?") != "1") return false;
    return Query(":STOP;*OPC?") == "1" && Completed() >= before + records;
  }

  // Takes one record with ":SINGle" and waits for its acquisition-done event.
  static bool Single() {
    Query(":ADER?");
    if (!Send(":SINGle")) return false;
    const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
    while (std::chrono::steady_clock::now() < deadline)
      if (Query(":ADER?") == "+1") return true;
    return false;
  }
};

// ":DIGitize CHANnel1,CHANnel2" takes one record of both channels: it raises the acquisition-done
// event (":ADER?" and bit 0 of ":OPERegister?"), every measurement of the two channels gives its
// value on that record without taking another, the preamble counts the record whole, and a later
// ":DIGitize" without sources does the same.
TEST_F(LiveScript, DigitizeThenMeasure) {
  ASSERT_EQ(Query(":STOP;:TIM:SCAL 500E-9;*OPC?"), "1");
  Query(":ADER?");
  Query(":OPER?");
  ASSERT_EQ(Query(":DIGitize CHANnel1,CHANnel2;*OPC?"), "1");
  EXPECT_EQ(Query(":ADER?"), "+1");
  EXPECT_EQ(std::atoi(Query(":OPER?").c_str()) & 1, 1);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "after :DIGitize CHANnel1,CHANnel2" : "after :DIGitize");
    const uint64_t records = Completed();
    const double sineLsb = Lsb(kSineChannel), squareLsb = Lsb(kSquareChannel);
    const struct {
      const char* query;
      double expected, tolerance;
    } checks[] = {
        {":MEAS:VPP? CHAN1", kSineVpp, kPeakToPeakCodes * sineLsb},
        {":MEAS:VMAX? CHAN1", kSineOffset + kSineAmplitude, kExtremeCodes * sineLsb},
        {":MEAS:VMIN? CHAN1", kSineOffset - kSineAmplitude, kExtremeCodes * sineLsb},
        {":MEAS:VAV? DISP,CHAN1", kSineOffset, kLevelCodes * sineLsb},
        {":MEAS:FREQ? CHAN1", kFrequency, kTimeFraction * kFrequency},
        {":MEAS:VTOP? CHAN2", kSquareTop, kLevelCodes * squareLsb},
        {":MEAS:VBAS? CHAN2", kSquareBase, kLevelCodes * squareLsb},
        {":MEAS:DUTY? CHAN2", kDuty * 100, kTimeFraction * kDuty * 100},
        {":MEAS:PER? CHAN2", kPeriod, kTimeFraction * kPeriod},
    };
    for (const auto& c : checks) EXPECT_NEAR(Measured(c.query), c.expected, c.tolerance) << c.query;
    EXPECT_EQ(Completed(), records) << "the measurements took records of their own";
    const std::vector<std::string> pre = Fields(Query(":WAV:SOUR CHAN1;:WAV:PRE?"));
    ASSERT_GT(pre.size(), kPreCompletion);
    EXPECT_GE(std::atoi(pre[kPreCount].c_str()), 1);
    EXPECT_EQ(std::atoi(pre[kPreCompletion].c_str()), kWholeRecordPercent);
    if (pass == 0) {
      ASSERT_EQ(Query(":DIGitize;*OPC?"), "1");
      EXPECT_EQ(Query(":ADER?"), "+1");
    }
  }
}

// The record's volts from a download: the preamble's scale over the codes of the format.
struct sDownload {
  std::vector<double> times, volts;
};

// ":WAVeform:DATA?" after ":SINGle" at every timebase from 100 ns/div to 10 us/div, in WORD, BYTE
// and ASCii: the point count the preamble announces, and, converted with the preamble ((code -
// Y reference) x Y increment + Y origin at (index - X reference) x X increment + X origin), the
// sine's peak-to-peak and offset within 2 % of its amplitude.
TEST_F(LiveScript, DownloadsAtEveryTimebaseInEveryFormat) {
  ASSERT_EQ(Query(":STOP;:WAV:SOUR CHAN1;:WAV:BYT MSBF;*OPC?"), "1");
  for (const double timebase : {100e-9, 200e-9, 400e-9, 500e-9, 1e-6, 2e-6, 5e-6, 10e-6}) {
    SCOPED_TRACE(testing::Message() << timebase << " s/div");
    ASSERT_EQ(Query(":TIM:SCAL " + Number(timebase) + ";*OPC?"), "1");
    ASSERT_TRUE(Single());
    for (const char* format : {"WORD", "BYTE", "ASC"}) {
      SCOPED_TRACE(format);
      const std::vector<std::string> pre =
          Fields(Query(std::string(":WAV:FORM ") + format + ";:WAV:PRE?"));
      ASSERT_GT(pre.size(), kPreYReference);
      const long points = std::atol(pre[kPrePoints].c_str());
      ASSERT_GT(points, 0);
      const double xInc = std::atof(pre[kPreXIncrement].c_str());
      const double xOrigin = std::atof(pre[kPreXOrigin].c_str());
      const double xRef = std::atof(pre[kPreXReference].c_str());
      const double yInc = std::atof(pre[kPreYIncrement].c_str());
      const double yOrigin = std::atof(pre[kPreYOrigin].c_str());
      const double yRef = std::atof(pre[kPreYReference].c_str());
      std::vector<double> codes;
      if (std::string(format) == "ASC") {
        EXPECT_EQ(pre[kPreFormat], "0");
        const std::string text = Query(":WAV:DATA?");
        for (const std::string& v : Fields(text))
          if (!v.empty()) codes.push_back((std::atof(v.c_str()) - yOrigin) / yInc + yRef);
      } else {
        const bool bytes = std::string(format) == "BYTE";
        std::string block;
        ASSERT_TRUE(QueryBlock(":WAV:DATA?", block));
        const size_t width = bytes ? 1 : 2;
        ASSERT_EQ(block.size(), static_cast<size_t>(points) * width);
        for (size_t i = 0; i + width <= block.size(); i += width) {
          const auto hi = static_cast<uint8_t>(block[i]);
          codes.push_back(bytes ? static_cast<int8_t>(hi)
                                : static_cast<int16_t>(hi << 8 | static_cast<uint8_t>(block[i + 1])));
        }
      }
      ASSERT_EQ(codes.size(), static_cast<size_t>(points));
      EXPECT_FALSE(CommandErrorQueued()) << "the line end after the block was taken for a command";
      sDownload d;
      for (size_t i = 0; i < codes.size(); ++i) {
        d.times.push_back((static_cast<double>(i) - xRef) * xInc + xOrigin);
        d.volts.push_back((codes[i] - yRef) * yInc + yOrigin);
      }
      const sSineFit fit = FitSine(d.times, d.volts, kFrequency);
      EXPECT_NEAR(fit.peakToPeak, kSineVpp, kDownloadFraction * kSineVpp);
      EXPECT_NEAR(fit.offset, kSineOffset, kDownloadFraction * kSineVpp);
      // The record's last points too are the signal's (the memory's older contents once came
      // there): their mean distance from the fit is the noise's.
      double tail = 0;
      for (size_t i = d.volts.size() - kTailPoints; i < d.volts.size(); ++i)
        tail += d.volts[i] - fit.At(d.times[i], kFrequency);
      EXPECT_NEAR(tail / kTailPoints, 0, kDownloadFraction * kSineVpp) << "the last points";
    }
  }
}

// ":SINGle;*OPC?" answers once the single record is complete: when the answer comes the record is
// taken and the run has stopped. With a trigger level no record reaches, the answer waits while
// the single stays armed, and comes when the single ends (the Stop key here).
TEST_F(LiveScript, OperationCompleteWaitsForTheSingleRecord) {
  ASSERT_EQ(Query(":STOP;:TIM:SCAL 1E-6;:TRIG:SWE TRIG;:TRIG:LEV CHAN1,0.2;*OPC?"), "1");
  constexpr int kSingles = 3;
  for (int i = 0; i < kSingles; ++i) {
    const uint64_t before = Completed();
    ASSERT_EQ(Query(":SING;*OPC?"), "1");
    EXPECT_GT(Completed(), before) << "answered before the record was taken (" << i << ")";
    EXPECT_EQ(GetRunState(), 0) << i;
  }
  constexpr double kAboveTheSignal = 3;
  ASSERT_EQ(Query(":TRIG:LEV CHAN1," + Number(kAboveTheSignal) + ";*OPC?"), "1");
  const uint64_t before = Completed();
  ASSERT_TRUE(Send(":SING;*OPC?"));
  ASSERT_TRUE(PumpUntil([] { return g_SingleArmed.load() != 0 && GetRunState() != 0; }));
  pollfd p{client_->socket(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0) << "answered while the single waits for its trigger";
  EXPECT_EQ(pending_.find('\n'), std::string::npos);
  ASSERT_TRUE(device_->InjectKey(kStopKey));
  std::string answer;
  ASSERT_TRUE(ReceiveUntil([] { return pending_.find('\n') != std::string::npos; }));
  ASSERT_TRUE(Take(pending_.find('\n') + 1, answer));
  EXPECT_EQ(answer, "1\n");
  EXPECT_EQ(Completed(), before) << "a record was triggered above the signal";
  EXPECT_EQ(Query(":TRIG:LEV CHAN1,0.2;:TRIG:SWE AUTO;*OPC?"), "1");
}

// A device clear on the connection's control port ends the wait of an *OPC? for a single whose
// trigger never comes: the query is dropped with the rest of the output (no late "1" answers the
// next query), the single stays armed without a record, and the session serves its next query.
TEST_F(LiveScript, ADeviceClearEndsTheWaitForTheSingleRecord) {
  constexpr double kAboveTheSignal = 3;
  ASSERT_EQ(Query(":STOP;:TIM:SCAL 1E-6;:TRIG:SWE TRIG;:TRIG:LEV CHAN1," +
                  Number(kAboveTheSignal) + ";*OPC?"),
            "1");
  const int port = std::atoi(Query(":SYST:COMM:TCP:CONT?").c_str());
  ASSERT_GT(port, 0);
  lan_test::Client control(port);
  const uint64_t before = Completed();
  ASSERT_TRUE(Send(":SING;*OPC?"));
  ASSERT_TRUE(PumpUntil([] { return g_SingleArmed.load() != 0 && GetRunState() != 0; }));
  ASSERT_TRUE(control.Send("DCL\n"));
  // The control connection is read a little at a time while the program's messages are pumped.
  constexpr int kControlLookMs = 10;
  std::string acknowledged;
  ASSERT_TRUE(PumpUntil([&] {
    acknowledged +=
        control.ReadUntil([](const std::string& b) { return !b.empty(); }, kControlLookMs);
    return acknowledged.find('\n') != std::string::npos;
  }));
  EXPECT_EQ(acknowledged, "DCL\n");
  const std::string identity = Query("*IDN?");
  EXPECT_EQ(identity.rfind("Corvane Technologies,", 0), 0u) << identity;
  EXPECT_NE(GetRunState(), 0) << "the clear stopped the single";
  EXPECT_EQ(Completed(), before) << "a record was triggered above the signal";
  ASSERT_TRUE(Stop());
  EXPECT_EQ(Query(":TRIG:LEV CHAN1,0.2;:TRIG:SWE AUTO;*OPC?"), "1");
}

// A measurement whose record waits for a trigger that never comes (a level above the signal, a
// triggered sweep) answers with no result instead of holding the session until the pass's
// longest wait: with a single armed and in a run alike, the channel's offset changed just before
// (so that only a fresh record would do). The session answers the next query, and no record was
// triggered above the signal.
TEST_F(LiveScript, AMeasurementWaitingForATriggerThatNeverComesAnswers) {
  constexpr double kAboveTheSignal = 3, kMovedOffset = 0.01;
  // Far below the longest pass a lost trigger held the session for before.
  constexpr std::chrono::milliseconds kAnswersWithin{kAcqPassLongestWaitMs / 4};
  const char* const starts[] = {":SING", ":RUN"};
  for (const char* start : starts) {
    for (const double offset : {kMovedOffset, 0.0}) {
      ASSERT_EQ(Query(":STOP;:TIM:SCAL 1E-6;:TRIG:SWE TRIG;:TRIG:LEV CHAN1," +
                      Number(kAboveTheSignal) + ";*OPC?"),
                "1");
      ASSERT_TRUE(Send(std::string(start) + ";:CHAN1:OFFS " + Number(offset)));
      ASSERT_TRUE(PumpUntil([] { return GetRunState() != 0; }));
      const uint64_t before = Completed();
      const auto asked = std::chrono::steady_clock::now();
      const std::string answer = Query(":MEAS:VPP? CHAN1");
      const auto waited = std::chrono::steady_clock::now() - asked;
      EXPECT_LT(waited, kAnswersWithin) << start << " offset " << offset;
      EXPECT_EQ(answer.rfind("9.99999E+37", 0), 0u) << start << " offset " << offset << ": "
                                                     << answer;
      // (Not "*OPC?": an armed single is an operation that it waits for.)
      EXPECT_NE(Query(":TRIG:SWE?"), kNoAnswer) << start;
      EXPECT_EQ(Completed(), before) << start << ": a record was triggered above the signal";
    }
  }
  EXPECT_EQ(Query(":STOP;:TRIG:LEV CHAN1,0.2;:TRIG:SWE AUTO;:CHAN1:OFFS 0;*CLS;*OPC?"), "1");
}

// With colour grade on, a measurement of the colour-grade database of channel 1 answers its value
// (its source keyword is CGRade, as ":MEASure:SOURce?" names it); with colour grade off, the
// no-result value.
TEST_F(LiveScript, AMeasurementOfTheColourGradeDatabaseAnswers) {
  constexpr uint64_t kRecords = 3;
  ASSERT_TRUE(RunRecords(
      ":STOP;:CHAN2:DISP OFF;:TIM:SCAL 1E-6;:TRIG:SWE AUTO;:DISP:CGR ON;:RUN;*OPC?", kRecords));
  EXPECT_NEAR(Measured(":MEAS:VMAX? CGR"), kSineOffset + kSineAmplitude,
              kDownloadFraction * kSineVpp);
  EXPECT_EQ(Query(":MEAS:SOUR CGR;:MEAS:SOUR?"), "CGR,CGR");
  EXPECT_EQ(Query(":DISP:CGR OFF;:MEAS:VMAX? CGR"), "9.99999E+37,4");
  EXPECT_FALSE(CommandErrorQueued());
  EXPECT_EQ(Query(":MEAS:SOUR CHAN1;:CHAN2:DISP ON;*OPC?"), "1");
}

// The data query of a source that holds no record answers the empty block (WORD) or the empty
// line (ASCii) at once.
TEST_F(LiveScript, DataOfASourceWithoutARecordIsEmpty) {
  ASSERT_EQ(Query(":STOP;*OPC?"), "1");
  std::string block;
  ASSERT_EQ(Query(":WAV:SOUR WMEM4;:WAV:FORM WORD;*OPC?"), "1");
  ASSERT_TRUE(QueryBlock(":WAV:DATA?", block));
  EXPECT_TRUE(block.empty());
  EXPECT_EQ(Query(":WAV:FORM ASC;:WAV:DATA?"), "");
  EXPECT_EQ(Query("*CLS;*OPC?"), "1");
}

// A square on channel 1 and a sine of its frequency a quarter period later on channel 2, stopped:
// the phase reads 90 degrees, and query after query reads the same record, taking no new one.
TEST_F(LiveScript, AStoppedInstrumentMeasuresTheRecordItShows) {
  constexpr double kSlowFrequency = 250e3, kQuarterPeriodDegrees = -90;
  constexpr uint64_t kRunRecords = 2;
  sim::sSignal square = device_->Signals().Signal(kSquareChannel);
  square.freq = kSlowFrequency;
  square.duty = 0.5;
  sim::sSignal sine = device_->Signals().Signal(kSineChannel);
  sine.freq = kSlowFrequency;
  sine.offset = 0;
  sine.phase = kQuarterPeriodDegrees;
  const sim::sSignal savedSine = device_->Signals().Signal(kSineChannel);
  const sim::sSignal savedSquare = device_->Signals().Signal(kSquareChannel);
  device_->Signals().SetSignal(kSineChannel, square);
  device_->Signals().SetSignal(kSquareChannel, sine);
  // A :SINGle left the sweep single: the run goes on with the automatic sweep.
  ASSERT_TRUE(RunRecords(":TRIG:SWE AUTO;:TIM:SCAL 2E-6;:RUN;*OPC?", kRunRecords))
      << "the run took no records";
  const double phase = Measured(":MEAS:PHAS? CHAN1,CHAN2");
  EXPECT_NEAR(std::fabs(phase), 90.0, 1.0);
  const uint64_t records = Completed();
  constexpr int kQueries = 3;
  for (int i = 0; i < kQueries; ++i) {
    EXPECT_EQ(Measured(":MEAS:PHAS? CHAN1,CHAN2"), phase) << i;
    EXPECT_EQ(Measured(":MEAS:VAMP? CHAN1"), Measured(":MEAS:VAMP? CHAN1")) << i;
  }
  EXPECT_EQ(Completed(), records) << "the queries took records of their own";
  device_->Signals().SetSignal(kSineChannel, savedSine);
  device_->Signals().SetSignal(kSquareChannel, savedSquare);
}

// A function of the two channels on a stopped instrument: query after query measures the record it
// shows and takes no new one. (After each record the function's scales are applied again from
// their single-precision settings; a span 2e-13 s off marked the function moved, and the next
// measurement took a record of its own first, so its answers changed from query to query.)
TEST_F(LiveScript, AStoppedInstrumentMeasuresAFunctionOnTheRecordItShows) {
  constexpr uint64_t kRunRecords = 2;
  constexpr int kQueries = 10;
  for (const char* op : {"SUBT", "ADD", "MULT", "SUBT"}) {
    SCOPED_TRACE(op);
    ASSERT_TRUE(RunRecords(std::string(":FUNC2:") + op +
                               " CHAN1,CHAN2;:FUNC2:DISP ON;:TRIG:SWE AUTO;:TIM:SCAL 1E-6;:RUN;*OPC?",
                           kRunRecords));
    // The answer whole, its status with it: the function may run past its screen (status 1).
    const std::string first = Query(":MEAS:VPP? FUNC2");
    ASSERT_LT(std::strtod(first.c_str(), nullptr), kNoValue) << first;
    const uint64_t records = Completed();
    for (int i = 0; i < kQueries; ++i) EXPECT_EQ(Query(":MEAS:VPP? FUNC2"), first) << i;
    EXPECT_EQ(Completed(), records) << "the queries took records of their own";
  }
  EXPECT_EQ(Query(":FUNC2:DISP OFF;*OPC?"), "1");
}

}  // namespace live_script_test
