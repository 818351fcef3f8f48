// The Velmar family programming the simulated board: what it writes to the front end's DACs and
// the trigger chip is what the simulated inputs and trigger take, so that the instrument, with its
// own volts per code and offset of the programmed settings, reads the volts the signals carry.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "acquisition/front_end.h"
#include "app/app.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_cal_mgr.h"
#include "families/velmar/velmar_front_end.h"
#include "families/velmar/velmar_gain.h"
#include "families/velmar/velmar_hw_obj.h"
#include "families/velmar/velmar_offset.h"
#include "families/velmar/velmar_trig_level.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/winuser.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "sim/scope_device.h"
#include "sim/signal_sample_source.h"
#include "testing/sim_device_root.h"
#include "trigger/model/trig_group.h"
#include "trigger/model/trig_services.h"
#include "trigger/trig_driver.h"

namespace velmar_signal_chain_test {

using sim::eSignalKind;
using sim::sSignal;

constexpr double kPi = 3.14159265358979323846;
constexpr double kNominal[7] = {0.08, 0.16, 0.4, 0.8, 1.6, 4.0, 8.0};

class VelmarSignalChain : public vantor::testing::SimDeviceRootTest {
 protected:
  void SetUp() override {
    SimDeviceRootTest::SetUp();
    app = std::make_unique<CScopeApp>("");
    ASSERT_TRUE(app->InitInstance());
    fe = dynamic_cast<Velmar::cVelmarFrontEnd*>(GetFrontEnd(0));
    ASSERT_NE(fe, nullptr);
  }
  void TearDown() override {
    if (app) {
      ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
      EXPECT_EQ(app->Run(), 0);
      app.reset();
    }
    for (const auto& box : boxes.Shown()) ADD_FAILURE() << "box: " << box.text;
    SimDeviceRootTest::TearDown();
  }

  sim::cSignalSampleSource& Signals() { return device->Signals(); }
  void SetSignal(const sSignal& s) { Signals().SetSignal(0, s); }
  static sSignal Dc(double volts) {
    sSignal s;
    s.kind = eSignalKind::kDc;
    s.offset = volts;
    return s;
  }
  // The instrument's reading of a stored code at the settings it programmed: the correction
  // table of the scale's linearity curve, its volts per sample value times the expansion, and the
  // held offset (volts = (table[code] + 1008) x increment + offset).
  struct sReading {
    double voltsPerCode;  // across the whole code range, for the tolerance
    std::vector<double> volts;
  };
  sReading Instrument() {
    Velmar::cVelmarFtEndDriver& gain = *fe->GetGainDriver();
    const Velmar::sVelmarScaleCal& cal =
        Velmar::g_pVelmarCalMgr->Block().vert[0].scale[gain.GetScale()];
    int16_t table[256];
    const double v =
        Velmar::cVelmarFtEndDriver::BuildCorrectionTable(cal.linearity, table) * gain.GetExpansion();
    sReading r;
    r.voltsPerCode = (table[255] - table[0]) * v / 255;
    for (int32_t code = 0; code < 256; ++code)
      r.volts.push_back((table[code] + 1008) * v + fe->GetOffsetDriver()->GetHeldOffset());
    return r;
  }
  // The mean reading of `n` samples of a record, `stepNs` apart.
  double MeanVolts(int32_t n, uint64_t acquisition) {
    const sReading r = Instrument();
    double sum = 0;
    for (int32_t i = 0; i < n; ++i) {
      sim::sSampleAt at;
      at.acquisition = acquisition;
      at.index = i;
      at.clockSeconds = 1000.0L + i * 1e-9L;
      sum += r.volts[Signals().Code(0, at)];
    }
    return sum / n;
  }

  ui::testkit::BoxScript boxes;
  std::unique_ptr<CScopeApp> app;
  Velmar::cVelmarFrontEnd* fe = nullptr;
};

// DC levels read back within 1 % and a code at three scales and two offsets.
TEST_F(VelmarSignalChain, DcLevelsReadBackThroughTheInstrumentsOwnConversion) {
  uint64_t acquisition = 100;
  for (double range : {1.6, 4.0, 8.0}) {
    for (double offset : {0.0, 0.2}) {
      fe->SetScale(range, 1);
      fe->GetOffsetDriver()->SetOffset(offset);
      for (double dc : {-0.3, 0.0, 0.5}) {
        SCOPED_TRACE(testing::Message() << range << " V full scale, offset " << offset << " V, "
                                        << dc << " V");
        SetSignal(Dc(dc));
        const double read = MeanVolts(2000, ++acquisition);
        EXPECT_NEAR(read, dc, 0.01 * std::fabs(dc) + Instrument().voltsPerCode);
      }
    }
  }
}

// For every scale, and ranges between them, the volts per division and the offset the model takes
// from the DAC codes are the instrument's.
TEST_F(VelmarSignalChain, TheModelsScaleAndOffsetAreTheInstrumentsForEveryScale) {
  std::vector<double> ranges(std::begin(kNominal), std::end(kNominal));
  for (double between : {0.12, 1.0, 2.5, 6.0}) ranges.push_back(between);
  for (double range : ranges) {
    SCOPED_TRACE(testing::Message() << range << " V full scale");
    fe->SetScale(range, 1);
    const double offset = -0.1 * range;
    fe->GetOffsetDriver()->SetOffset(offset);
    const Velmar::cVelmarFtEndDriver& gain = *fe->GetGainDriver();
    const sim::sVelmarInput in = Signals().Input(0);
    ASSERT_TRUE(in.programmed) << in.why;
    EXPECT_EQ(in.scale, gain.GetScale());
    const double perDivision =
        gain.GetExpansion() * Velmar::cVelmarFtEndDriver::GetNominalRange(gain.GetScale()) / 8;
    EXPECT_NEAR(in.VoltsPerDivision(), perDivision, 1e-4 * perDivision);
    // One offset DAC code is the resolution.
    EXPECT_NEAR(in.offset, fe->GetOffsetDriver()->GetHeldOffset(),
                std::fabs(fe->GetOffsetDriver()->GetVoltsPerCode()));
  }
}

// A 1 kHz sine of 1 Vpp on channel 1 at 200 mV/div: every sample reads the sine's volts at its
// time within two codes.
TEST_F(VelmarSignalChain, ASineAtTwoHundredMillivoltsPerDivisionReadsItsVolts) {
  fe->SetScale(1.6, 1);
  fe->GetOffsetDriver()->SetOffset(0.0);
  const sReading r = Instrument();
  double low = 1e9, high = -1e9;
  for (int32_t i = 0; i < 1000; ++i) {
    sim::sSampleAt at;
    at.acquisition = 7;
    at.index = i;
    at.clockSeconds = 2000.0L + i * 1e-6L;  // one period in 1000 samples
    const double volts = r.volts[Signals().Code(0, at)];
    const long double cycles = at.clockSeconds * 1e3L;
    const double truth =
        0.5 * std::sin(2 * kPi * static_cast<double>(cycles - std::floor(cycles)));
    ASSERT_NEAR(volts, truth, 2 * r.voltsPerCode) << "sample " << i;
    low = std::min(low, volts);
    high = std::max(high, volts);
  }
  EXPECT_NEAR(high - low, 1.0, 0.01 + 2 * r.voltsPerCode);
}

// An edge trigger the instrument sets on channel 1 decodes into its source, slope and level, and
// the crossing the model hands the board is the square's first after the fill (on the slope
// asked for; on either edge for "either"), within a sample.
TEST_F(VelmarSignalChain, AnEdgeTriggerDecodesAndFiresAtTheTrueCrossing) {
  fe->SetScale(8.0, 1);
  fe->GetOffsetDriver()->SetOffset(0.0);
  sSignal square;
  square.kind = eSignalKind::kSquare;
  square.freq = 1e6;
  square.vpp = 3.0;
  square.offset = 1.5;
  SetSignal(square);
  constexpr int32_t kChannelOne = 0, kAutoSweep = 2, kNormalSensitivity = 0;
  constexpr int32_t kFalling = 0, kRising = 1, kEither = 2;
  struct sCase {
    float level;
    int32_t slope;
  };
  const sCase cases[] = {{1.0f, kRising}, {2.0f, kRising}, {1.0f, kFalling},
                         {2.0f, kFalling}, {1.0f, kEither}, {2.0f, kEither}};
  uint64_t acquisition = 500;
  for (const sCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.level << " V, slope " << c.slope);
    SetEdgeTrigger(kChannelOne, c.slope, c.level, kAutoSweep, kNormalSensitivity);
    UpdateControls(0, 44);
    SetControlIntById(kGroupTrigger, kTrigApply, 1);
    UpdateControls(0, 44);
    const sim::sVelmarTrigger t = Signals().Trigger();
    ASSERT_TRUE(t.decoded) << t.why;
    EXPECT_EQ(t.source, 0);
    EXPECT_EQ(t.either, c.slope == kEither);
    if (c.slope != kEither) EXPECT_EQ(t.rising, c.slope == kRising);
    EXPECT_NEAR(t.level, c.level, 8.0 / 5344);

    // Rising edges at whole microseconds, falling ones half way.
    for (uint64_t late : {123ull, 623ull}) {
      const uint64_t filledNs = 1'000'000'000'000ull + late + 7'000ull * acquisition;
      const auto delay = Signals().TriggerDelayNs(++acquisition, filledNs);
      ASSERT_TRUE(delay.has_value());
      const long double filled = filledNs * 1e-9L;
      const long double step = c.slope == kEither ? 0.5e-6L : 1e-6L;
      const long double shift = c.slope == kFalling ? 0.5e-6L : 0.0L;
      const long double edge = std::ceil((filled - shift) / step) * step + shift;
      EXPECT_NEAR(*delay, static_cast<double>((edge - filled) * 1e9L),
                  sim::cSimAcquisition::kSampleNs)
          << late;
    }
  }
}

// The trigger driver's comparator read of each input reaches that input's comparator through
// the logic trigger: a DC level on the input reads high past the level in the direction of the
// edge, whatever the other inputs carry.
TEST_F(VelmarSignalChain, TheComparatorReadOfEachInputSeesItsOwnSignal) {
  ASSERT_TRUE(g_pTrigDriver);
  constexpr int32_t kAutoSweep = 2, kNormalSensitivity = 0, kFalling = 0, kRising = 1;
  constexpr double kDc = 0.3;
  struct sCase {
    double level;
    int32_t slope;
    bool high;
  };
  const sCase cases[] = {{0.0, kRising, true},
                         {0.6, kRising, false},
                         {0.0, kFalling, false},
                         {0.6, kFalling, true}};
  for (int32_t input = 0; input < 4; ++input) {
    // The other inputs sit where their comparators would read the other way.
    for (int32_t other = 0; other < 4; ++other) Signals().SetSignal(other, Dc(other == input ? kDc : -kDc));
    for (const sCase& c : cases) {
      SCOPED_TRACE(testing::Message() << "input " << input + 1 << ", " << c.level << " V, slope "
                                      << c.slope);
      SetEdgeTrigger(input, c.slope, static_cast<float>(c.level), kAutoSweep, kNormalSensitivity);
      UpdateControls(0, 44);
      SetControlIntById(kGroupTrigger, kTrigApply, 1);
      UpdateControls(0, 44);
      EXPECT_EQ(g_pTrigDriver->ProbeComparator(input, 1), c.high);
      EXPECT_EQ(g_pTrigDriver->ProbeComparator(input, 0), !c.high);
    }
  }
}

// With an edge trigger on input 1 the comparators of the other inputs are switched off, their
// thresholds parked on the board; the source's comparator triggers.
TEST_F(VelmarSignalChain, OnlyTheTriggerSourcesComparatorsAreOn) {
  constexpr int32_t kAutoSweep = 2, kNormalSensitivity = 0, kRising = 1;
  // Every input a trigger source first, so that each had its comparators on.
  for (int32_t input = 0; input < 4; ++input) {
    SetEdgeTrigger(input, kRising, 0.1f, kAutoSweep, kNormalSensitivity);
    UpdateControls(0, 44);
    SetControlIntById(kGroupTrigger, kTrigApply, 1);
    UpdateControls(0, 44);
  }
  SetEdgeTrigger(0, kRising, 0.1f, kAutoSweep, kNormalSensitivity);
  UpdateControls(0, 44);
  SetControlIntById(kGroupTrigger, kTrigApply, 1);
  UpdateControls(0, 44);
  constexpr int32_t kParked = Velmar::cVelmarTrigLvlDriver::kParkedLevelCode;
  EXPECT_TRUE(Signals().Input(0).comparators[0].on);
  EXPECT_NE(Signals().Input(0).comparators[0].levelCode, kParked);
  // The others are switched off: their thresholds parked out of reach on both paths.
  for (int32_t input = 1; input < 4; ++input) {
    auto* f = dynamic_cast<Velmar::cVelmarFrontEnd*>(GetFrontEnd(input));
    ASSERT_NE(f, nullptr);
    for (int32_t path = 0; path < 2; ++path) {
      EXPECT_EQ(f->GetTrigLvlDriver()->GetComparator(path).on, 0) << input << " path " << path;
      EXPECT_EQ(Signals().Input(input).comparators[path].levelCode, kParked)
          << input << " path " << path;
    }
  }
}

}  // namespace velmar_signal_chain_test
