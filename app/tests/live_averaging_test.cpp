// Averaging on the simulated Velmar board, in the program's own process: channel 2's default
// square (10 MHz, 0.8 Vpp about 0 V) at 200 mV/div and the default 100 ns/div, with averaging
// switched on and off while the instrument is stopped, as a remote client or the menu does; and
// a noisy sine's records as a client downloads them over the socket server, plain and averaged.
#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/tests/live_channel2.h"
#include "core/run_state.h"
#include "remote/lan/tests/lan_test_support.h"
#include "remote/lan_library.h"
#include "remote/remote_if.h"
#include "settings/acquisition_settings.h"
#include "settings/control_db.h"
#include "sim/scope_device.h"
#include "sim/signal_sample_source.h"

namespace live_averaging_test {

using namespace vantor::testing::live_channel2;

constexpr int32_t kLastControlGroup = 44;
constexpr int32_t kAverageCount = 2;

class LiveAveraging : public LiveChannel2Test {
 protected:
  static void SetAveraging(int32_t on, int32_t count = kAverageCount) {
    SetControlIntById(kGroupAcquisition, kAcqAverageCount, count);
    SetControlIntById(kGroupAcquisition, kAcqAveraging, on);
    UpdateControls(0, kLastControlGroup);
    ui::testkit::PumpUntilIdle();
  }
  void ExpectTheSquare(const char* what) {
    EXPECT_NEAR(Measured(":MEAS:VMAX? CHAN2"), kAmplitude / 2, 0.05 * kAmplitude + kLsb) << what;
    EXPECT_NEAR(Measured(":MEAS:VMIN? CHAN2"), -kAmplitude / 2, 0.05 * kAmplitude + kLsb) << what;
    EXPECT_NEAR(Measured(":MEAS:FREQ? CHAN2"), kFrequency, 0.005 * kFrequency) << what;
  }
};

// Switched on at run time the averaging loop takes the records (the ring is built again for
// it): the averaged record is the square over the whole window, the waveform says it is an
// average of as many records as the count, and switched off the records are plain again. (The
// ring once kept its plain loop and the averaged record read one constant; then the loop's
// reads took the display's reduction and input choice and only a third of the record was
// valid.)
TEST_F(LiveAveraging, TheAveragedSquareKeepsItsLevelsAndCountsItsRecords) {
  SetAveraging(1);
  ASSERT_TRUE(RunRecords());
  ExpectTheSquare("averaged");
  EXPECT_EQ(Query(":WAV:SOUR CHAN2;:WAV:TYPE?"), "AVER");
  EXPECT_EQ(std::stoi(Query(":WAV:SOUR CHAN2;:WAV:COUN?")), kAverageCount);
  SetAveraging(0);
  ASSERT_TRUE(RunRecords());
  ExpectTheSquare("plain");
  EXPECT_EQ(Query(":WAV:SOUR CHAN2;:WAV:TYPE?"), "NORM");
}

// A digitize and a single with averaging on each take a whole average of their own before they
// end (they took one acquisition, and a measurement after them answered "no result yet").
TEST_F(LiveAveraging, DigitizeAndSingleTakeAWholeAverage) {
  SetAveraging(1);
  uint64_t before = Completed();
  Query(":DIG");
  EXPECT_GE(Completed(), before + kAverageCount);
  EXPECT_EQ(std::stoi(Query(":WAV:SOUR CHAN2;:WAV:COUN?")), kAverageCount);
  ExpectTheSquare("digitized");

  before = Completed();
  Query(":SING");
  ui::testkit::PumpUntil([] { return GetRunState() == 0; }, std::chrono::seconds(kWatchdogSeconds));
  ASSERT_EQ(GetRunState(), 0) << "the single never ended";
  EXPECT_GE(Completed(), before + kAverageCount);
  EXPECT_EQ(std::stoi(Query(":WAV:SOUR CHAN2;:WAV:COUN?")), kAverageCount);
  ExpectTheSquare("single");
}


// A sine on channel 2 with white noise, as a client downloads its records: the least-squares
// sine of the known frequency through the points (its amplitude, its level and its value at the
// trigger) and the rms of what is left, the noise.
constexpr double kSineFrequency = 100e6, kSineVpp = 0.8, kNoiseRms = 0.02;
constexpr int32_t kAveragedRecords = 64;
constexpr double kPi = 3.14159265358979323846;
constexpr std::chrono::seconds kSocketWatchdog{240};

struct sSineFit {
  double vpp = 0, level = 0, atTrigger = 0, slopeSign = 0, noise = 0;
  size_t points = 0;
};

sSineFit FitSine(const std::vector<double>& t, const std::vector<double>& y) {
  // Normal equations of y = a sin(wt) + b cos(wt) + c.
  double m[3][4] = {};
  const double w = 2 * kPi * kSineFrequency;
  for (size_t i = 0; i < y.size(); ++i) {
    const double row[3] = {std::sin(w * t[i]), std::cos(w * t[i]), 1.0};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m[r][c] += row[r] * row[c];
      m[r][3] += row[r] * y[i];
    }
  }
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) {
      if (k == i || m[i][i] == 0) continue;
      const double f = m[k][i] / m[i][i];
      for (int c = 0; c < 4; ++c) m[k][c] -= f * m[i][c];
    }
  }
  const double a = m[0][3] / m[0][0], b = m[1][3] / m[1][1], c = m[2][3] / m[2][2];
  sSineFit f;
  f.vpp = 2 * std::hypot(a, b);
  f.level = c;
  f.atTrigger = b + c;
  f.slopeSign = a >= 0 ? 1 : -1;
  double sum = 0;
  for (size_t i = 0; i < y.size(); ++i) {
    const double e = y[i] - (a * std::sin(w * t[i]) + b * std::cos(w * t[i]) + c);
    sum += e * e;
  }
  f.points = y.size();
  f.noise = y.empty() ? 0 : std::sqrt(sum / static_cast<double>(y.size()));
  return f;
}

class LiveAveragedDownload : public LiveAveraging {
 protected:
  void SetUp() override {
    LiveAveraging::SetUp();
    if (HasFatalFailure()) return;
    sim::sSignal sine = sim::sSignal::Default(kChannel2);
    sine.kind = sim::eSignalKind::kSine;
    sine.freq = kSineFrequency;
    sine.vpp = kSineVpp;
    sine.noise = kNoiseRms;
    device->Signals().SetSignal(kChannel2, sine);
    const int port = LanLibraryServerPort(RemoteLanStream(), false);
    ASSERT_GT(port, 0) << "no socket server";
    client = std::make_unique<lan_test::Client>(port);
    ASSERT_GE(client->socket(), 0);
  }
  void TearDown() override {
    client.reset();
    LiveAveraging::TearDown();
  }

  // Waits for `n` bytes of the socket, the program's messages pumped meanwhile (the commands run
  // on its GUI thread, which is this one); false when the watchdog ran out first.
  bool Receive(char* into, size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + kSocketWatchdog;
    size_t got = 0;
    while (got < n) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      ui::testkit::PumpUntilIdle();
      pollfd p{client->socket(), POLLIN, 0};
      if (::poll(&p, 1, 5) <= 0) continue;
      const ssize_t r = ::recv(client->socket(), into + got, n - got, 0);
      if (r <= 0) return false;
      got += static_cast<size_t>(r);
    }
    return true;
  }
  bool Send(const std::string& line) {
    const std::string text = line + "\n";
    return ::send(client->socket(), text.data(), text.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(text.size());
  }
  std::string Line(const std::string& query) {
    if (!Send(query)) return "";
    std::string answer;
    char c = 0;
    while (Receive(&c, 1) && c != '\n') answer.push_back(c);
    return answer;
  }
  // Channel 2's record as WORD codes, converted with the preamble to times and volts.
  bool Download(std::vector<double>& t, std::vector<double>& y) {
    const std::string pre = Line(":WAV:SOUR CHAN2;:WAV:FORM WORD;:WAV:BYT MSBF;:WAV:PRE?");
    std::vector<double> field;
    for (size_t at = 0; at <= pre.size();) {
      const size_t comma = std::min(pre.find(',', at), pre.size());
      field.push_back(std::atof(pre.substr(at, comma - at).c_str()));
      at = comma + 1;
    }
    if (field.size() < 10) return false;
    const double xIncrement = field[4], xOrigin = field[5], xReference = field[6];
    const double yIncrement = field[7], yOrigin = field[8], yReference = field[9];
    if (!Send(":WAV:DATA?")) return false;
    char head[2] = {};
    if (!Receive(head, 2) || head[0] != '#' || head[1] < '1' || head[1] > '9') return false;
    std::string digits(static_cast<size_t>(head[1] - '0'), ' ');
    if (!Receive(digits.data(), digits.size())) return false;
    std::vector<char> block(std::stoul(digits) + 1);  // the block and the line's end
    if (!Receive(block.data(), block.size())) return false;
    const size_t points = (block.size() - 1) / 2;
    t.resize(points);
    y.resize(points);
    for (size_t i = 0; i < points; ++i) {
      const auto code = static_cast<int16_t>(static_cast<uint8_t>(block[2 * i]) << 8 |
                                             static_cast<uint8_t>(block[2 * i + 1]));
      t[i] = (static_cast<double>(i) - xReference) * xIncrement + xOrigin;
      y[i] = (code - yReference) * yIncrement + yOrigin;
    }
    return points > 0;
  }

  std::unique_ptr<lan_test::Client> client;
};

// At 5 ns/div (the converters' path, whose records are reconstructed for the screen) a record of
// 64 averaged acquisitions is the sine with a 64th of the noise's power: its amplitude, its level
// and its crossing at the trigger those of the sine, what is left of the noise an eighth of a
// plain record's. (The averaged record is reconstructed in place: its download read the screen's
// reconstruction of the record, a few nanoseconds off, with the whole record's times.)
TEST_F(LiveAveragedDownload, AnAveragedRecordIsTheSignalWithTheNoiseOverTheRootOfTheCount) {
  EXPECT_EQ(Line(":TRIG:EDGE:SOUR CHAN2;:TRIG:LEV CHAN2,0;:TRIG:EDGE:SLOP POS;"
                 ":TIM:SCAL 5E-9;*OPC?"),
            "1");
  std::vector<double> t, y;
  SetAveraging(0);
  ASSERT_TRUE(RunRecords());
  ASSERT_TRUE(Download(t, y));
  const sSineFit plain = FitSine(t, y);
  EXPECT_NEAR(plain.vpp, kSineVpp, 0.02 * kSineVpp);
  EXPECT_GT(plain.noise, 0.5 * kNoiseRms) << "the plain record shows the noise";

  SetAveraging(1, kAveragedRecords);
  EXPECT_EQ(Line(":DIG;*OPC?"), "1");
  EXPECT_EQ(Line(":WAV:COUN?"), std::to_string(kAveragedRecords));
  ASSERT_TRUE(Download(t, y));
  const sSineFit averaged = FitSine(t, y);
  EXPECT_EQ(averaged.points, plain.points);
  EXPECT_NEAR(averaged.vpp, kSineVpp, 0.02 * kSineVpp);
  EXPECT_NEAR(averaged.level, 0.0, kLsb);
  EXPECT_NEAR(averaged.atTrigger, 0.0, 2 * kLsb) << "the sine crosses the trigger level at 0 s";
  EXPECT_EQ(averaged.slopeSign, 1) << "rising at the trigger";
  const double expected = plain.noise / std::sqrt(static_cast<double>(kAveragedRecords));
  EXPECT_GT(averaged.noise, 0.6 * expected);
  EXPECT_LT(averaged.noise, 1.5 * expected);
}

}  // namespace live_averaging_test
