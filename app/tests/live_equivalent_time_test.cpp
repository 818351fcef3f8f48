// Equivalent time on the simulated Velmar board, in the program's own process: at the fastest
// timebases the record's points lie closer than the converters' samples (50 ps), and the loops
// build it from many triggers, each at its own phase of the sample clock. Channel 2 (triggered
// on) carries a square with 300 ps edges, a 1 GHz sine and a noisy DC level in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "acquisition/hs/hs_et_steps.h"
#include "app/tests/live_channel2.h"
#include "settings/acquisition_settings.h"
#include "settings/control_db.h"
#include "signals/signal_buffer_mgr.h"
#include "sim/scope_device.h"
#include "sim/signal_sample_source.h"
#include "sim/signal_source.h"

namespace live_equivalent_time_test {

using namespace vantor::testing::live_channel2;

constexpr int32_t kLastControlGroup = 44;
constexpr int32_t kEquivalentTime = 0, kRealTime = 1;
constexpr double kConverterInterval = 50e-12;
// Acquisitions within which every bin of a record is filled.
constexpr int32_t kFillAcquisitions = 1000;
constexpr double kRise = 300e-12;

class LiveEquivalentTime : public LiveChannel2Test {
 protected:
  void SetUp() override {
    LiveChannel2Test::SetUp();
    Query(":TRIG:EDGE:SOUR CHAN2;:TRIG:EDGE:LEV 0");
    SetSamplingMode(kEquivalentTime);
  }
  void TearDown() override {
    SetSamplingMode(kRealTime);
    device->Signals().SetSignal(kChannel2, sim::sSignal::Default(kChannel2));
    LiveChannel2Test::TearDown();
  }
  static void SetSamplingMode(int32_t mode) {
    SetControlIntById(kGroupAcquisition, kAcqSamplingMode, mode);
    UpdateControls(0, kLastControlGroup);
    ui::testkit::PumpUntilIdle();
  }
  void SetSignal(const std::string& settings) {
    sim::sSignal s = sim::sSignal::Default(kChannel2);
    std::string error;
    size_t at = 0;
    while (at < settings.size()) {
      const size_t end = std::min(settings.find(' ', at), settings.size());
      const std::string word = settings.substr(at, end - at);
      const size_t eq = word.find('=');
      ASSERT_TRUE(s.Set(word.substr(0, eq), word.substr(eq + 1), error)) << error;
      at = end + 1;
    }
    device->Signals().SetSignal(kChannel2, s);
  }
  // A channel's record as the loop left it in the signal's buffer.
  static std::vector<int16_t> Record(int32_t channel = kChannel2) {
    const cScopeSignal* s = g_pSignalMgr->Signal(channel);
    const auto* codes = reinterpret_cast<const int16_t*>(s->GetBufferMgr()->GetTypedBuffer(kMainRecord));
    const int32_t n = s->GetLastIndex(kContextCurrent) + 1;
    return codes && n > 0 ? std::vector<int16_t>(codes, codes + n) : std::vector<int16_t>{};
  }
  // The time of the record's rising crossing of its middle level nearest the trigger.
  static double EdgeTime(const std::vector<int16_t>& r) {
    const cScopeSignal* s = g_pSignalMgr->Signal(kChannel2);
    const auto [lo, hi] = std::minmax_element(r.begin(), r.end());
    const double mid = (static_cast<double>(*lo) + *hi) / 2;
    const double origin = s->GetSampleOrigin(kContextCurrent);
    const double dt = s->GetSampleInterval(kContextCurrent);
    double best = NAN;
    for (size_t i = 0; i + 1 < r.size(); ++i) {
      if (!(r[i] < mid && r[i + 1] >= mid)) continue;
      const double t = origin + (i + (mid - r[i]) / (r[i + 1] - r[i])) * dt;
      if (std::isnan(best) || std::fabs(t) < std::fabs(best)) best = t;
    }
    return best;
  }
  // Runs until channel `channel`'s record holds `count` acquisitions since it was last emptied:
  // a settings change that reaches the loops during the run empties it again, and the board's
  // count of records also counts the ones before that.
  bool RunUntilTheRecordHolds(int32_t count, int32_t channel = kChannel2) {
    const cScopeSignal* s = g_pSignalMgr->Signal(channel);
    return RunRecords(static_cast<uint64_t>(count),
                      [s, count] { return s->GetAcquisitionCount() >= count; });
  }
  void SetTimebase(const char* scale) {
    Query(std::string(":TIM:SCAL ") + scale);
    ui::testkit::PumpUntilIdle();
  }
};

// A square with 300 ps edges at 100 and 200 ps/div: the record's points lie closer than the
// converters' samples, every bin is filled within 1000 acquisitions, the rise time reads the
// input's, and the edge stays at the trigger record after record.
TEST_F(LiveEquivalentTime, AFastEdgeFillsTheRecordAndStaysAtTheTrigger) {
  SetSignal("kind=square freq=1e8 vpp=0.8 rise=3e-10");
  for (const char* scale : {"100E-12", "200E-12"}) {
    SCOPED_TRACE(scale);
    SetTimebase(scale);
    ASSERT_TRUE(RunUntilTheRecordHolds(kFillAcquisitions));
    const double xinc = std::stod(Query(":WAV:SOUR CHAN2;:WAV:XINC?"));
    EXPECT_GT(xinc, 0);
    EXPECT_LT(xinc, kConverterInterval);
    const std::vector<int16_t> r = Record();
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(std::count(r.begin(), r.end(), kETEmptyBin), 0)
        << "bins left empty after " << g_pSignalMgr->Signal(kChannel2)->GetAcquisitionCount()
        << " acquisitions in the record";
    EXPECT_NEAR(Measured(":MEAS:RIS? CHAN2"), kRise, 0.1 * kRise);
  }
  constexpr int32_t kEdgeRecords = 20;
  constexpr double kEdgeSlack = 10e-12;
  for (int32_t k = 0; k < kEdgeRecords; ++k) {
    ASSERT_TRUE(RunRecords()) << k;
    EXPECT_NEAR(EdgeTime(Record()), 0.0, kEdgeSlack) << k;
  }
}

// A 1 GHz sine at 500 ps/div measures its frequency and amplitude; a DC level with noise,
// averaged 16 times, keeps a fraction of the noise: a per-bin mean of 16 reduces it 4 times,
// the running average over 16 that follows (each sample moves the bin by 1/16) about 5.6.
TEST_F(LiveEquivalentTime, ASineMeasuresRightAndAveragesReduceTheNoise) {
  SetSignal("kind=sine freq=1e9 vpp=0.8");
  // Five periods on the screen. The frequency is one cycle's: at the sine's crossings one
  // converter step (6.25 mV at 200 mV/div) spans 2.5 ps, five points of the record, and each of
  // the cycle's two crossings lies where the record's codes step across the middle level, up to
  // about a step from the sine's own crossing (readings 2.5 ps off, 0.25 %, were seen on records
  // whose every point was right, alone as after other tests).
  constexpr double kOneCycleSlack = 0.005;
  SetTimebase("500E-12");
  ASSERT_TRUE(RunUntilTheRecordHolds(kFillAcquisitions));
  EXPECT_NEAR(Measured(":MEAS:FREQ? CHAN2"), 1e9, kOneCycleSlack * 1e9);
  EXPECT_NEAR(Measured(":MEAS:VPP? CHAN2"), 0.8, 0.03 * 0.8);

  // Triggered on channel 2's square, channel 1 carries the noise (its samples fall at random
  // times of the edges).
  SetSignal("kind=square freq=1e7 vpp=0.8");
  sim::sSignal dc = sim::sSignal::Default(kChannel1);
  dc.kind = sim::eSignalKind::kDc;
  dc.vpp = 0;
  dc.noise = 0.02;
  device->Signals().SetSignal(kChannel1, dc);
  SetControlIntById(ChannelGroup(kChannel1), kChDisplay, 1);
  Query(":CHAN1:SCAL 0.1");
  // The rms of the record's filled bins about their mean, in codes.
  const auto rms = [](const std::vector<int16_t>& r) {
    double sum = 0, squares = 0;
    int32_t n = 0;
    for (const int16_t c : r) {
      if (c == kETEmptyBin) continue;
      sum += c;
      squares += static_cast<double>(c) * c;
      ++n;
    }
    return n > 1 ? std::sqrt(std::max(squares / n - (sum / n) * (sum / n), 0.0)) : NAN;
  };
  constexpr int32_t kAverages = 16;
  double noise[2] = {};
  for (const int32_t averaging : {0, 1}) {
    SetControlIntById(kGroupAcquisition, kAcqAverageCount, kAverages);
    SetControlIntById(kGroupAcquisition, kAcqAveraging, averaging);
    UpdateControls(0, kLastControlGroup);
    ui::testkit::PumpUntilIdle();
    Query(":CDIS");
    // Averaged, each bin takes 16 samples and more (a bin sees one acquisition in a hundred).
    ASSERT_TRUE(RunRecords((averaging ? 3 : 1) * kFillAcquisitions)) << averaging;
    noise[averaging] = rms(Record(kChannel1));
  }
  RecordProperty("noise_reduction", std::to_string(noise[0] / noise[1]));
  EXPECT_GT(noise[0] / noise[1], 4 - 0.8) << noise[0] << " / " << noise[1];
  EXPECT_LT(noise[0] / noise[1], std::sqrt(2 * kAverages - 1) + 1) << noise[0] << " / " << noise[1];
  SetControlIntById(kGroupAcquisition, kAcqAveraging, 0);
  UpdateControls(0, kLastControlGroup);
  device->Signals().SetSignal(kChannel1, sim::sSignal::Default(kChannel1));
}

}  // namespace live_equivalent_time_test
