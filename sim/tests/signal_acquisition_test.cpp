// The simulated signals in the acquisition memory of the simulated board: the board's DACs and
// trigger chip set up through its registers as the Velmar family sets them, records run on the
// virtual clock, and the stored codes read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <mutex>
#include <vector>

#include "sim/aux_out.h"
#include "sim/signal_sample_source.h"
#include "sim/tests/sim_acq_rig.h"

namespace signal_acquisition_test {

using sim::eSignalKind;
using sim::sSignal;
using sim_rig::SimAcqTest;
using Acq = sim::cSimAcquisition;

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kInput = 0;

class SignalAcquisitionTest : public SimAcqTest {
 protected:
  void Store(uint32_t offset, uint32_t value) {
    plat::mmio::Store(reinterpret_cast<volatile uint32_t*>(board + offset), value);
  }
  // One AD5532 command: load, write, chip `chip` selected (its select bit low).
  void Dac(int32_t chip, int32_t channel, int32_t code) {
    const uint32_t selects = (0xFu & ~(1u << chip)) << 24;
    Store(0x110, (1u << 29) | (1u << 22) | selects | (static_cast<uint32_t>(channel) << 14) |
                     static_cast<uint32_t>(code));
  }
  static int32_t VoltsCode(double volts) {
    return static_cast<int32_t>(std::trunc((volts + 10.0) / 0.0012816));
  }
  // The codes the family writes for a scale at its nominal range, and an offset.
  void ProgramScale(int32_t scale, double offset) {
    struct sStages {
      int32_t pad, atten, stage4dB;
    };
    const sStages stages[7] = {{0, 0, 1}, {0, 0, 0}, {0, 2, 0}, {0, 3, 0},
                               {1, 0, 0}, {1, 2, 0}, {1, 3, 0}};
    const double codesPerVolt[7] = {-28000, -28000, -9000, -5200, -3000, -960, -551};
    const int32_t attenCodes[4][4] = {{0, 0x3FFF, 0, 0x3FFF},
                                      {0, 0x3FFF, 0x3FFF, 0},
                                      {0x3FFF, 0, 0, 0x3FFF},
                                      {0x3FFF, 0, 0x3FFF, 0}};  // channels 5, 4, 3, 2
    const sStages& s = stages[scale];
    Dac(kInput, 0, s.pad ? 0x3FFF : 0);
    Dac(kInput, 1, s.pad ? 0 : 0x3FFF);
    for (int32_t k = 0; k < 4; ++k) Dac(kInput, 5 - k, attenCodes[s.atten][k]);
    Dac(kInput, 9, 12288);
    Dac(kInput, 10, 8192);
    Dac(kInput, 11, VoltsCode(-3.0));
    Dac(kInput, 12, s.stage4dB ? 0x3FFF : VoltsCode(-3.0));
    Dac(kInput, 7, static_cast<int32_t>(std::floor(8192 + codesPerVolt[scale] * offset + 0.5)));
  }
  // A bank frame of the primary trigger chip: 16 value bits and 2 bank bits, lowest first.
  void TriggerBank(int32_t bank, uint32_t value) {
    const uint32_t frame = (value & 0xFFFF) | (static_cast<uint32_t>(bank) << 16);
    Store(0x1200, 0x800);
    for (int32_t i = 0; i < 18; ++i) {
      const uint32_t bit = (frame >> i) & 1;
      Store(0x1208, bit);
      Store(0x1208, bit | 2);
    }
    Store(0x1208, 0);
    Store(0x1200, 0);
  }
  void SetSignal(const sSignal& s) { device->Signals().SetSignal(kInput, s); }
  void Chip0(uint32_t interval, uint64_t samplesAfterTrigger) {
    std::lock_guard<std::mutex> hold(Acq().Mutex());
    Acq().Chip(0).interval = interval;
    Acq().Chip(0).postCount = static_cast<uint32_t>(samplesAfterTrigger / 16 + 1);
  }
  // One record: armed, the chips started, forced or left to the signal's trigger; false when it
  // does not complete within a simulated second.
  bool Record(bool force) {
    status->Arm(1);
    AllChips(1);
    runStartNs = plat::clock::NowNs();
    clock->AdvanceNs(Acq::kPreTriggerNs);
    if (force) status->ForceTrigger();
    for (int32_t i = 0; i < 1000; ++i) {
      if (status->IsAcqDone(status->ReadStatus())) {
        status->ClearForceTrigger();
        AllChips(4);
        return true;
      }
      clock->AdvanceNs(1'000'000);
    }
    return false;
  }
  const Acq::sSegment& Segment() { return Acq().Segment(0); }
  // The stored codes from the trigger sample on.
  std::vector<int32_t> Codes(uint64_t count) {
    std::vector<int32_t> codes;
    std::lock_guard<std::mutex> hold(Acq().Mutex());
    const uint64_t first = Acq().Segment(0).triggerAddress;
    for (uint64_t i = 0; i < count; ++i) codes.push_back(device->MemCtlChip(0).CodeLocked(first + i));
    return codes;
  }
  long double CrossingSeconds() {
    const Acq::sSegment& s = Segment();
    return (static_cast<long double>(s.crossingNs) + s.crossingFractionNs) * 1e-9L;
  }

  uint64_t runStartNs = 0;
};

// The phase of a 1 kHz sine in a record, fitted over its samples (times from the crossing).
double FittedPhase(const std::vector<int32_t>& codes, double sampleNs, double fractionNs,
                   double freq) {
  double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
  double mean = 0;
  for (int32_t c : codes) mean += c;
  mean /= static_cast<double>(codes.size());
  for (size_t i = 0; i < codes.size(); ++i) {
    const double t = (static_cast<double>(i) * sampleNs - fractionNs) * 1e-9;
    const double s = std::sin(2 * kPi * freq * t), c = std::cos(2 * kPi * freq * t);
    const double y = codes[i] - mean;
    ss += s * s;
    sc += s * c;
    cc += c * c;
    ys += y * s;
    yc += y * c;
  }
  // y = a sin + b cos: the normal equations.
  const double det = ss * cc - sc * sc;
  const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
  return std::atan2(b, a);
}

double Wrapped(double radians) { return std::remainder(radians, 2 * kPi); }

// The sine is a function of the platform clock: the phase each record holds is the phase of the
// clock time at its trigger, so two records join without a jump.
TEST_F(SignalAcquisitionTest, ASineIsContinuousAcrossRecords) {
  ProgramScale(4, 0.0);  // 200 mV/div
  constexpr double kFreq = 1e3;
  constexpr uint32_t kInterval = 2000;  // 1 us a sample: 1000 samples a period
  Chip0(kInterval, 1500);
  const double sampleNs = Acq::kSampleNs * kInterval;
  std::vector<double> clockPhases, fitted;
  for (int32_t r = 0; r < 2; ++r) {
    clock->AdvanceNs(333'700 + 17 * static_cast<uint64_t>(r));  // no whole number of periods
    ASSERT_TRUE(Record(true)) << r;
    const std::vector<int32_t> codes = Codes(1000);
    fitted.push_back(FittedPhase(codes, sampleNs, Segment().triggerFractionNs, kFreq));
    const long double cycles = CrossingSeconds() * kFreq;
    clockPhases.push_back(static_cast<double>(cycles - std::floor(cycles)) * 2 * kPi);
  }
  for (int32_t r = 0; r < 2; ++r)
    EXPECT_NEAR(Wrapped(fitted[r] - clockPhases[r]), 0, 0.01) << "record " << r;
  EXPECT_NEAR(Wrapped((fitted[1] - fitted[0]) - (clockPhases[1] - clockPhases[0])), 0, 0.01);
}

TEST_F(SignalAcquisitionTest, ASquareOfDutyPointThreeIsHighForThirtyPercentOfItsSamples) {
  ProgramScale(4, 0.0);
  sSignal s;
  s.kind = eSignalKind::kSquare;
  s.freq = 1e6;  // 2000 samples a period at 0.5 ns
  s.vpp = 1.0;
  s.duty = 0.3;
  SetSignal(s);
  constexpr int32_t kPeriods = 10, kPerPeriod = 2000;
  Chip0(1, kPeriods * kPerPeriod);
  ASSERT_TRUE(Record(true));
  const std::vector<int32_t> codes = Codes(kPeriods * kPerPeriod);
  int32_t high = 0;
  for (int32_t c : codes) high += c > 128 ? 1 : 0;
  EXPECT_NEAR(high, kPeriods * kPerPeriod * 0.3, kPeriods) << "within a sample a period";
}

TEST_F(SignalAcquisitionTest, NoiseOfTenMillivoltsRmsMeasuresWithinTenPercent) {
  ProgramScale(0, 0.0);  // 10 mV/div: 0.5 mV a code
  sSignal s;
  s.kind = eSignalKind::kNoise;
  s.noise = 0.010;
  SetSignal(s);
  Chip0(1, 20000);
  ASSERT_TRUE(Record(true));
  const std::vector<int32_t> codes = Codes(20000);
  double sum = 0, squares = 0;
  for (int32_t c : codes) sum += c;
  const double mean = sum / static_cast<double>(codes.size());
  for (int32_t c : codes) squares += (c - mean) * (c - mean);
  const double rms = std::sqrt(squares / static_cast<double>(codes.size())) * 0.0005;
  EXPECT_NEAR(rms, 0.010, 0.001);
  EXPECT_NEAR(mean, 127.5, 1.0);
}

// A square from 0 to 3 V: triggered at 1 V and 2 V on either slope, the record's crossing lies
// within a sample of the edge the signal crosses first after the pre-trigger fill, and the
// samples about it are on either side of the level.
TEST_F(SignalAcquisitionTest, TheTriggerFallsOnTheTrueCrossing) {
  ProgramScale(6, 0.0);  // 1 V/div: 8 V full scale, 30 mV a code
  sSignal s;
  s.kind = eSignalKind::kSquare;
  s.freq = 1e6;
  s.vpp = 3.0;
  s.offset = 1.5;
  SetSignal(s);
  Chip0(1, 4000);
  struct sCase {
    double level;
    bool rising;
  };
  for (const sCase& c : {sCase{1.0, true}, sCase{2.0, true}, sCase{1.0, false}, sCase{2.0, false}}) {
    SCOPED_TRACE(testing::Message() << c.level << (c.rising ? " V rising" : " V falling"));
    Dac(kInput, 19, static_cast<int32_t>(std::trunc(8192 - 5344 / 8.0 * c.level + 0.5)));
    TriggerBank(3, 0xA050);
    TriggerBank(2, 0);
    TriggerBank(1, c.rising ? 0x4 : 0x8);
    TriggerBank(0, 0);
    const sim::sVelmarTrigger t = device->Signals().Trigger();
    ASSERT_TRUE(t.decoded) << t.why;
    EXPECT_EQ(t.source, 0);
    EXPECT_EQ(t.rising, c.rising);
    EXPECT_NEAR(t.level, c.level, 8.0 / 5344);

    clock->AdvanceNs(123'457);
    ASSERT_TRUE(Record(false)) << "the signal triggers by itself";
    const long double filled = (runStartNs + Acq::kPreTriggerNs) * 1e-9L;
    const long double crossing = CrossingSeconds();
    // The edges: rising at whole microseconds, falling 0.5 us later.
    const long double shift = c.rising ? 0.0L : 0.5e-6L;
    const long double edge = std::ceil((filled - shift) * 1e6L) / 1e6L + shift;
    EXPECT_NEAR(static_cast<double>(crossing - edge) * 1e9, 0.0, Acq::kSampleNs);
    // The instrument's reading of the interpolator and coarse registers puts the trigger sample
    // where it lies from the crossing, to the fine count's step.
    EXPECT_NEAR(PlacedTriggerNs(0), -Segment().triggerFractionNs, 2e-4);
    const std::vector<int32_t> codes = Codes(3);
    std::vector<int32_t> before;
    {
      std::lock_guard<std::mutex> hold(Acq().Mutex());
      before.push_back(device->MemCtlChip(0).CodeLocked(Segment().triggerAddress - 2));
    }
    const int32_t levelCode = static_cast<int32_t>(127.5 + c.level / 0.03);
    EXPECT_EQ(before[0] < levelCode, c.rising) << before[0];
    EXPECT_EQ(codes[2] > levelCode, c.rising) << codes[2];
  }
}

// A trigger on an input with a seeded trigger skew comes that long after the signal's crossing,
// and the record's trigger is the first that comes once the pre-trigger samples are in: a crossing
// just after the fill's end whose early trigger came before it arms nothing (the next edge's
// does), and one just before it whose late trigger comes after it is taken. A 1 MHz square
// triggered at its mid level, its rising edges a few ps about whole microseconds, the fill ending
// on a whole microsecond.
TEST_F(SignalAcquisitionTest, ASkewedTriggerIsTheFirstToComeAfterThePreTriggerFill) {
  ProgramScale(6, 0.0);
  constexpr double kFreq = 1e6;
  constexpr long double kPeriod = 1e-6L;
  Chip0(1, 4000);
  Dac(kInput, 19, 8192 - 5344 / 8 * 3 / 2);  // 1.5 V: the square's mid level
  TriggerBank(3, 0xA050);
  TriggerBank(2, 0);
  TriggerBank(1, 0x4);
  TriggerBank(0, 0);
  struct sCase {
    double edgePs, skewPs;
  };
  for (const sCase& c : {sCase{10, -30}, sCase{-10, 30}, sCase{10, 30}, sCase{-10, -30}}) {
    SCOPED_TRACE(testing::Message() << "edge " << c.edgePs << " ps, skew " << c.skewPs << " ps");
    sSignal s;
    s.kind = eSignalKind::kSquare;
    s.freq = kFreq;
    s.vpp = 3.0;
    s.offset = 1.5;
    s.phase = -360.0 * kFreq * c.edgePs * 1e-12;  // a negative phase moves the edges later
    SetSignal(s);
    auto errors = device->Signals().Errors();
    errors[kInput].trigSkewNs = c.skewPs * 1e-3;
    device->Signals().SetErrors(errors);
    clock->AdvanceNs(1000 - plat::clock::NowNs() % 1000 + 5000);  // the fill ends on a whole us
    ASSERT_TRUE(Record(false));
    const long double filled = (runStartNs + Acq::kPreTriggerNs) * 1e-9L;
    ASSERT_EQ(runStartNs % 1000, 0u);
    const long double late = c.skewPs * 1e-12L, edge = c.edgePs * 1e-12L;
    const long double first = std::ceil((filled - late - edge) / kPeriod) * kPeriod + edge + late;
    EXPECT_NEAR(static_cast<double>(CrossingSeconds() - first) * 1e12, 0.0, 0.1);
  }
}

// Banks of 0 have no source: nothing triggers until forced. A mode the model does not decode
// triggers on the first rising edge of the source the banks select (input 1 when they select
// none) at its mid level, and says so.
TEST_F(SignalAcquisitionTest, UndecodedModesFallBackToTheSourcesFirstRisingEdge) {
  ProgramScale(6, 0.0);
  sSignal s;
  s.kind = eSignalKind::kSquare;
  s.freq = 1e6;
  s.vpp = 2.0;
  s.offset = 1.0;
  SetSignal(s);  // input 2 keeps its default: a 10 MHz square about 0 V
  Chip0(1, 4000);
  status->Arm(1);
  AllChips(1);
  clock->AdvanceNs(10'000'000);
  EXPECT_FALSE(status->IsAcqDone(status->ReadStatus())) << "no source, no trigger";
  status->Abort();
  AllChips(4);

  struct sCase {
    uint32_t bank1;
    const char* says;
    double period;
  };
  for (const sCase& c : {sCase{0x800, "triggering on input 2's first rising edge", 100e-9},
                         sCase{0, "triggering on input 1's first rising edge", 1e-6}}) {
    SCOPED_TRACE(c.says);
    TriggerBank(3, 0x9082);  // a glitch trigger
    TriggerBank(1, c.bank1);
    clock->AdvanceNs(333);  // the fill ends between edges
    ASSERT_TRUE(Record(false));
    EXPECT_TRUE(Acq().Log().Contains(c.says));
    EXPECT_TRUE(Acq().Log().Contains("mode word 0x9082 is not an edge trigger"));
    const long double filled = (runStartNs + Acq::kPreTriggerNs) * 1e-9L;
    const long double edge = std::ceil(filled / c.period) * c.period;
    EXPECT_NEAR(static_cast<double>(CrossingSeconds() - edge) * 1e9, 0.0, Acq::kSampleNs);
  }
}

// A completed record keeps the codes it was acquired with, as an acquisition memory does: a
// change of the front end or of the signal after it reads nothing new from it, and the next
// record has it. A DC level of 20 mV at 10 mV/div (40 codes above the middle) to start.
TEST_F(SignalAcquisitionTest, ACompletedRecordKeepsItsCodesWhateverChangesAfter) {
  struct sCase {
    const char* change;
    std::function<void()> apply;
    double nextMean;  // the next record's mean code
  };
  const sCase cases[] = {
      {"a scale of 200 mV/div", [this] { ProgramScale(4, 0.0); },
       127.5 + 0.020 / 0.006},
      {"an offset of 10 mV", [this] { ProgramScale(0, 0.010); },
       127.5 + 0.010 / 0.0005},
      {"a signal at 30 mV",
       [this] {
         sSignal s;
         s.offset = 0.030;
         SetSignal(s);
       },
       127.5 + 0.030 / 0.0005},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.change);
    ProgramScale(0, 0.0);
    sSignal s;
    s.offset = 0.020;
    SetSignal(s);
    Chip0(1, 4000);
    ASSERT_TRUE(Record(true));
    const std::vector<int32_t> stored = Codes(4000);
    double mean = 0;
    for (int32_t code : stored) mean += code;
    EXPECT_NEAR(mean / 4000.0, 167.5, 0.1);
    c.apply();
    EXPECT_EQ(Codes(4000), stored) << "the record read again";
    ASSERT_TRUE(Record(true));
    const std::vector<int32_t> next = Codes(4000);
    mean = 0;
    for (int32_t code : next) mean += code;
    EXPECT_NEAR(mean / 4000.0, c.nextMean, 0.2) << "the next record";
  }
}

// The mean code of a forced record of 4000 samples on input 1.
class FrontEndErrorTest : public SignalAcquisitionTest {
 protected:
  double MeanCode() {
    Chip0(1, 4000);
    EXPECT_TRUE(Record(true));
    double sum = 0;
    const std::vector<int32_t> codes = Codes(4000);
    for (int32_t c : codes) sum += c;
    return sum / static_cast<double>(codes.size());
  }
  // The calibrator output as the family drives it: the strobed level code, then the mode.
  void AuxOut(int32_t code, uint32_t mode) {
    Store(sim::cAuxOut::kRegLevel, static_cast<uint32_t>(code) | sim::cAuxOut::kStrobeBit);
    Store(sim::cAuxOut::kRegLevel, static_cast<uint32_t>(code));
    Store(sim::cAuxOut::kRegMode, mode);
  }
};

// A DC level of 20 mV at 10 mV/div (0.5 mV a code): 40 codes above the middle without errors;
// a gain error shrinks the step, an offset error adds its codes.
TEST_F(FrontEndErrorTest, SeededErrorsMoveTheCodesOfADcLevel) {
  ProgramScale(0, 0.0);
  sSignal s;
  s.offset = 0.020;
  SetSignal(s);
  struct sCase {
    double gain, offsetCodes, mean;
  };
  for (const sCase& c : {sCase{0, 0, 167.5}, sCase{0.25, 0, 159.5}, sCase{0, -6.0, 161.5},
                         sCase{-0.2, 4.0, 181.5}}) {
    SCOPED_TRACE(c.gain);
    std::array<sim::sFrontEndError, 4> errors{};
    errors[0] = {c.gain, c.offsetCodes};
    device->Signals().SetErrors(errors);
    EXPECT_NEAR(MeanCode(), c.mean, 0.1);
  }
}

// Every scale decodes to its own figures; the 4 dB stage switched on as well (as a stage stuck on
// does) halves the full scale and takes the volts per code down by the stage's share.
TEST_F(FrontEndErrorTest, The4dBStageOnWithAnyOtherStagesScalesTheInput) {
  const double fullScale[7] = {0.08, 0.16, 0.4, 0.8, 1.6, 4.0, 8.0};
  const double voltsPerCode[7] = {0.0005, 0.00062, 0.0015, 0.003, 0.006, 0.015, 0.03};
  for (int32_t scale = 0; scale < 7; ++scale) {
    SCOPED_TRACE(scale);
    ProgramScale(scale, 0.0);
    sim::sVelmarInput in = device->Signals().Input(kInput);
    ASSERT_TRUE(in.programmed) << in.why;
    EXPECT_NEAR(in.fullScale, fullScale[scale], 1e-12);
    EXPECT_NEAR(in.voltsPerCode, voltsPerCode[scale], 1e-12);
    if (scale == 0) continue;
    Dac(kInput, 12, 0x3FFF);
    in = device->Signals().Input(kInput);
    ASSERT_TRUE(in.programmed) << in.why;
    EXPECT_NEAR(in.fullScale, fullScale[scale] / 2, 1e-12);
    EXPECT_NEAR(in.voltsPerCode, voltsPerCode[scale] * 0.0005 / 0.00062, 1e-12);
  }
}

// A gain DAC with a top: past the knee (15200) the range narrows again up to the top and widens
// past it; without a top the range follows the code to the end.
TEST_F(FrontEndErrorTest, AGainDacTopFoldsTheRangeBack) {
  ProgramScale(0, 0.0);
  sSignal s;
  s.offset = 0.020;
  SetSignal(s);
  struct sCase {
    int32_t top, code, rangeCode;
  };
  for (const sCase& c : {sCase{0, 15700, 15700}, sCase{15700, 15000, 15000},
                         sCase{15700, 15700, 14700}, sCase{15700, 16000, 15000},
                         sCase{16383, 16383, 14017}}) {
    SCOPED_TRACE(testing::Message() << "top " << c.top << " code " << c.code);
    std::array<sim::sFrontEndError, 4> errors{};
    errors[0].gainTop = c.top;
    device->Signals().SetErrors(errors);
    Dac(kInput, 9, c.code);
    const double expansion = (c.rangeCode - 4096) / 8192.0;
    EXPECT_NEAR(MeanCode(), 127.5 + 0.020 / (0.0005 * expansion), 0.1);
  }
}

// The gain DAC drives the 6 dB stage: from code 8192 down to code 1 the stage is at its highest
// gain (the range the curve gives at 8192), and code 0 switches it out, 6 dB less gain (twice the
// range); from 8192 up the range curve holds.
TEST_F(FrontEndErrorTest, TheGainDacsCodeZeroSwitchesTheSixDbStageOut) {
  ProgramScale(0, 0.0);
  sSignal s;
  s.offset = 0.020;
  SetSignal(s);
  struct sCase {
    int32_t code;
    double expansion;
  };
  for (const sCase& c : {sCase{0, 1.0}, sCase{1, 0.5}, sCase{4096, 0.5}, sCase{8192, 0.5},
                         sCase{12288, 1.0}, sCase{13824, 1.1875}}) {
    SCOPED_TRACE(c.code);
    Dac(kInput, 9, c.code);
    const sim::sVelmarInput in = device->Signals().Input(kInput);
    ASSERT_TRUE(in.programmed) << in.why;
    EXPECT_NEAR(in.expansion, c.expansion, 1e-12);
    EXPECT_NEAR(MeanCode(), 127.5 + 0.020 / (0.0005 * c.expansion), 0.1);
  }
}

// An input's bias moves it 10.6 uV per null DAC code away from its null when open, a tenth of
// that on the Aux Out cable, nothing under a shorting cap.
TEST_F(FrontEndErrorTest, TheInputBiasFollowsTheNullDacAndTheTermination) {
  ProgramScale(0, 0.0);
  SetSignal(sSignal{});
  std::array<sim::sFrontEndError, 4> errors{};
  errors[0].biasNull = 9000;
  device->Signals().SetErrors(errors);
  auto& auxOut = *device->VelmarRegisters().auxOut;
  AuxOut(32768, sim::cAuxOut::kDcMode);
  const double perCode = 10.6e-6 / 0.0005;  // ADC codes per null code at 10 mV/div
  struct sCase {
    const char* what;
    uint32_t cable, caps;
    int32_t null;
    double mean;
  };
  const sCase cases[] = {{"open at the null", 0, 0, 9000, 127.5},
                         {"open above it", 0, 0, 9500, 127.5 + 500 * perCode},
                         {"open below it", 0, 0, 8000, 127.5 - 1000 * perCode},
                         {"on the cable", 1, 0, 9500, 127.5 + 50 * perCode},
                         {"capped", 0, 1, 9500, 127.5},
                         {"capped on the cable", 1, 1, 9500, 127.5},
                         {"another input capped", 0, 2, 9500, 127.5 + 500 * perCode}};
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    auxOut.Connect(c.cable);
    auxOut.Cap(c.caps);
    Dac(kInput, 6, c.null);
    EXPECT_NEAR(MeanCode(), c.mean, 0.1);
  }
}

// The splitter's fixture lifts an input off the cable for its null DAC's first sweep (code 0 up
// to 16065 in steps of 255), leaving it open, and shorts it for the second, from code 0 after the first's top to the
// first other code after the second's; a code off the sweep's steps ends a sweep.
TEST_F(FrontEndErrorTest, TheSplittersRelaysFollowTheNullSweeps) {
  ProgramScale(0, 0.0);
  // The input's own signal, which a lifted input does not see either (an open input).
  sSignal own;
  own.offset = -0.020;
  SetSignal(own);
  std::array<sim::sFrontEndError, 4> errors{};
  errors[0].biasNull = 9000;
  device->Signals().SetErrors(errors);
  auto& auxOut = *device->VelmarRegisters().auxOut;
  AuxOut(32768, sim::cAuxOut::kDcMode);
  auxOut.Connect(sim::cAuxOut::kAllInputs);
  auxOut.SetAutoCap(true);
  constexpr double kOpenPerCode = 10.6e-6 / 0.0005, kCablePerCode = kOpenPerCode * 0.1;
  constexpr int32_t kStep = sim::cAuxOut::kNullSweepStep, kTop = sim::cAuxOut::kNullSweepTop;
  // Codes near the seeded null, where the open input stays on the grid.
  constexpr int32_t kCheckedCode = 35 * kStep;
  enum class eSeen { kCable, kLifted, kShorted };
  auto expect = [&](int32_t null, eSeen seen) {
    SCOPED_TRACE(testing::Message() << "null " << null);
    Dac(kInput, 6, null);
    const double perCode = seen == eSeen::kLifted ? kOpenPerCode : kCablePerCode;
    const double mean = seen == eSeen::kShorted ? 127.5 : 127.5 + (null - 9000) * perCode;
    EXPECT_NEAR(MeanCode(), std::clamp(mean, 0.0, 255.0), 0.1);
  };
  expect(8608, eSeen::kCable);
  // The relays see each code of a sweep as the calibration does: with a record taken on it.
  auto pass = [&](int32_t code) {
    Dac(kInput, 6, code);
    MeanCode();
  };
  for (int32_t code = 0; code <= kTop; code += kStep)
    if (code == kCheckedCode || code == 0) expect(code, eSeen::kLifted);
    else pass(code);
  expect(0, eSeen::kShorted);
  for (int32_t code = kStep; code <= kTop; code += kStep)
    if (code == kCheckedCode) expect(code, eSeen::kShorted);
    else pass(code);
  expect(9200, eSeen::kCable);
  expect(0, eSeen::kLifted);
  expect(8608, eSeen::kCable);
}

// The Aux Out cable puts the calibrator's DC level (13148 codes a volt about 32768) in place of
// the input's signal, in DC mode only; unplugged, the signal is back.
TEST_F(FrontEndErrorTest, AnInputOnTheAuxOutCableSeesTheCalibratorsDcLevel) {
  ProgramScale(0, 0.0);
  sSignal s;
  s.offset = -0.020;
  SetSignal(s);
  auto& auxOut = *device->VelmarRegisters().auxOut;
  AuxOut(32768 + 263, sim::cAuxOut::kDcMode);  // 20.0 mV
  EXPECT_NEAR(MeanCode(), 87.5, 0.1) << "not on the cable";
  auxOut.Connect(1);
  EXPECT_NEAR(MeanCode(), 127.5 + 263.0 / 13148 / 0.0005, 0.1);
  AuxOut(32768 - 263, sim::cAuxOut::kDcMode);
  EXPECT_NEAR(MeanCode(), 127.5 - 263.0 / 13148 / 0.0005, 0.1) << "a new level";
  AuxOut(32768 + 263, 2);
  EXPECT_NEAR(MeanCode(), 127.5, 0.1) << "a pulse mode leaves 0 V";
  auxOut.Connect(sim::cAuxOut::kAllInputs & ~1u);
  AuxOut(32768 + 263, sim::cAuxOut::kDcMode);
  EXPECT_NEAR(MeanCode(), 87.5, 0.1) << "the cable reaches the other inputs";
}

// A probe on the input divides the calibrator's level on the cable by its true attenuation, as a
// probe's tip held to Aux Out does.
TEST_F(FrontEndErrorTest, AProbeOnTheCableDividesTheCalibratorsLevel) {
  ProgramScale(0, 0.0);
  sSignal s;
  s.probe = 10.3;
  SetSignal(s);
  device->VelmarRegisters().auxOut->Connect(1);
  AuxOut(32768 + 2630, sim::cAuxOut::kDcMode);  // 200 mV at Aux Out
  EXPECT_NEAR(MeanCode(), 127.5 + 2630.0 / 13148 / 10.3 / 0.0005, 0.1);
}

// In a pulse mode Aux Out gives pulses (50 MHz in mode 8, 5 MHz in the others) from 0 V down to
// the amplitude DAC's volts (0.5 V at code 11264), at 0 V for the duty DAC's share of each period
// (50 % at 7624); the profile's
// errors scale the amplitude and shift the duty. Mode 8 with the amplitude and edge DACs at
// 0x3FFF is the converters' timing signal and leaves the front end at 0 V.
TEST_F(FrontEndErrorTest, ThePulseModesFollowTheAmplitudeAndDutyDacs) {
  ProgramScale(4, 0.0);  // 1.6 V full scale
  auto& auxOut = *device->VelmarRegisters().auxOut;
  auxOut.Connect(1);
  struct sCase {
    const char* what;
    uint32_t mode;
    int32_t amplitude, duty, rise;
    double amplitudeError, dutyError;
    double vpp, duty0V;
  };
  const sCase cases[] = {
      {"nominal", 2, 11264, 7624, 8192, 0, 0, 0.5, 0.5},
      {"the edge mode", 8, 11264, 7624, 8192, 0, 0, 0.5, 0.5},
      {"a quarter duty, less amplitude", 1, 5632, 3812, 0, 0, 0, 0.25, 0.25},
      {"seeded errors", 2, 11264, 7624, 16383, 0.1, -0.02, 0.55, 0.48},
      {"the timing signal", 8, 0x3FFF, 7624, 0x3FFF, 0, 0, 0.0, 1.0},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    auxOut.SetPulseErrors(c.amplitudeError, c.dutyError);
    Dac(3, sim::cAuxOut::kAmplitudeChannel, c.amplitude);
    Dac(3, sim::cAuxOut::kDutyChannel, c.duty);
    Dac(3, sim::cAuxOut::kRiseTimeChannel, c.rise);
    AuxOut(32768, c.mode);
    Chip0(1, 8000);  // 4 us: 200 periods at 50 MHz, 20 at 5 MHz
    ASSERT_TRUE(Record(true));
    const std::vector<int32_t> codes = Codes(8000);
    const auto [lo, hi] = std::minmax_element(codes.begin(), codes.end());
    const sim::sVelmarInput in = device->Signals().Input(0);
    EXPECT_NEAR((*hi - *lo) * in.voltsPerCode, c.vpp, 4 * in.voltsPerCode + 0.02 * c.vpp);
    const double mid = (*hi + *lo) / 2.0;
    const double atZero = static_cast<double>(std::count_if(
                              codes.begin(), codes.end(), [&](int32_t v) { return v > mid; })) /
                          static_cast<double>(codes.size());
    if (c.vpp > 0) EXPECT_NEAR(atZero, c.duty0V, 0.03);  // 40 samples a period
  }
}

// The aux trigger input as the primary chip's edge source (bank 2: 0x800 rising, 0x810 falling)
// triggers on the calibrator's pulses at their mid level while Aux Out pulses, and never on a DC
// level.
TEST_F(FrontEndErrorTest, TheAuxTriggerInputTriggersOnTheCalibratorsPulses) {
  ProgramScale(4, 0.0);
  auto& auxOut = *device->VelmarRegisters().auxOut;
  TriggerBank(3, 0xA050);
  TriggerBank(1, 0);
  TriggerBank(0, 0);
  Chip0(1, 4000);
  AuxOut(32768, sim::cAuxOut::kDcMode);
  TriggerBank(2, 0x810);
  status->Arm(1);
  AllChips(1);
  clock->AdvanceNs(10'000'000);
  EXPECT_FALSE(status->IsAcqDone(status->ReadStatus())) << "a DC level has no edges";
  status->Abort();
  AllChips(4);

  Dac(3, sim::cAuxOut::kAmplitudeChannel, 11264);
  Dac(3, sim::cAuxOut::kDutyChannel, 3812);  // 25 % duty: high for 50 ns of 200
  Dac(3, sim::cAuxOut::kRiseTimeChannel, 8192);
  AuxOut(32768, 2);
  constexpr long double kPeriod = 200e-9L, kHigh = 50e-9L;
  struct sCase {
    uint32_t bank2;
    long double edgeInPeriod;
  };
  for (const sCase& c : {sCase{0x810, kHigh}, sCase{0x800, 0}}) {
    SCOPED_TRACE(c.bank2);
    TriggerBank(2, c.bank2);
    clock->AdvanceNs(333);
    ASSERT_TRUE(Record(false));
    const long double filled = (runStartNs + Acq::kPreTriggerNs) * 1e-9L;
    const long double edge =
        std::ceil((filled - c.edgeInPeriod) / kPeriod) * kPeriod + c.edgeInPeriod;
    EXPECT_NEAR(static_cast<double>(CrossingSeconds() - edge) * 1e9, 0.0, 1e-3);
  }
}

// The primary trigger chip's latch (status bit 18, cleared by a pulse of switch 0x2) on input 1's
// path-0 comparator at 1.6 V full scale, its level at 0 V and its stimulus the calibrator's DC
// level on the cable: it sets when the stimulus moves past the far edge of the comparator's
// hysteresis band, which is 0.15 divisions (30 mV) wide at hysteresis code 1148.
class TriggerLatchTest : public FrontEndErrorTest {
 protected:
  static constexpr uint32_t kLatched = 1u << 18;
  void SetUp() override {
    FrontEndErrorTest::SetUp();
    ProgramScale(4, 0.0);
    Dac(kInput, 19, 8192);               // the level: 0 V
    Dac(kInput, 24, VoltsCode(6.0));     // not bypassed
    Dac(kInput, 21, 1148);               // the hysteresis code
    TriggerBank(1, 0x4);                 // input 1's path-0 comparator to the latch
    device->VelmarRegisters().auxOut->Connect(1);
  }
  void Comparator(bool falling, bool hysteresis) {
    Dac(kInput, 23, VoltsCode(falling ? 0.0 : 6.0));
    Dac(kInput, 22, VoltsCode(hysteresis ? 0.0 : 6.0));
  }
  void Volts(double v) { AuxOut(32768 + static_cast<int32_t>(std::lround(v * 13148)), 4); }
  void Reset() {
    Store(0x1160, 2);
    Store(0x1160, 0);
  }
  bool Latched() {
    return (plat::mmio::Load(reinterpret_cast<volatile uint32_t*>(board + 0x1000)) & kLatched) != 0;
  }
  // From `from` volts, the latch cleared, to `to` volts: latched?
  bool Trip(double from, double to) {
    Volts(from);
    Reset();
    Volts(to);
    return Latched();
  }
};

TEST_F(TriggerLatchTest, TheLatchSetsPastTheFarEdgeOfTheHysteresisBand) {
  struct sCase {
    bool falling, hysteresis;
    double from, to;
    bool latched;
  };
  const sCase cases[] = {
      {false, true, -0.1, 0.010, false}, {false, true, -0.1, 0.020, true},
      {false, true, 0.1, -0.1, false},   {true, true, 0.1, -0.010, false},
      {true, true, 0.1, -0.020, true},   {false, false, -0.1, 0.003, true},
      {true, false, 0.1, -0.003, true},  {false, true, 0.1, 0.2, false},
  };
  for (const sCase& c : cases) {
    Comparator(c.falling, c.hysteresis);
    EXPECT_EQ(Trip(c.from, c.to), c.latched)
        << (c.falling ? "falling" : "rising") << (c.hysteresis ? " with" : " without")
        << " hysteresis, " << c.from << " V to " << c.to << " V";
  }
  Comparator(false, true);
  EXPECT_TRUE(Trip(-0.1, 0.1));
  Volts(-0.1);
  EXPECT_TRUE(Latched()) << "the latch holds until it is cleared";
  Reset();
  EXPECT_FALSE(Latched());
}

// Seeded comparator errors move where it switches: 2 % of full scale higher, 20 % more hysteresis.
TEST_F(TriggerLatchTest, SeededErrorsMoveTheSwitchingLevel) {
  auto errors = device->Signals().Errors();
  errors[kInput].trigOffset = 0.02;
  errors[kInput].hystGain = 0.2;
  device->Signals().SetErrors(errors);
  Comparator(false, true);
  EXPECT_FALSE(Trip(-0.1, 0.032 + 0.017));
  EXPECT_TRUE(Trip(-0.1, 0.032 + 0.019));
  EXPECT_NEAR(device->Signals().Input(kInput).TripLevel(0), 0.032 + 0.018, 1e-9);
}

// A signal that moves by itself trips the latch when it crosses the level between two looks.
TEST_F(TriggerLatchTest, ASineTripsItBetweenTwoReads) {
  device->VelmarRegisters().auxOut->Connect(0);
  Comparator(false, false);
  sSignal s;
  s.kind = eSignalKind::kSine;
  s.vpp = 0.4;
  SetSignal(s);
  Reset();
  clock->AdvanceNs(2'000'000);
  EXPECT_TRUE(Latched());
  Dac(kInput, 19, 8192 - 5344 / 4);  // 0.4 V: above the sine's peak
  Reset();
  clock->AdvanceNs(2'000'000);
  EXPECT_FALSE(Latched());
}

// The aux trigger input sees Aux Out only on the cable, its level (code - 8192) / 810 V.
TEST_F(TriggerLatchTest, TheAuxTriggerInputSwitchesAtItsLevelDac) {
  TriggerBank(1, 0);
  TriggerBank(2, 0x800);
  Dac(2, 31, 8192 + 405);  // 0.5 V
  auto& aux = *device->VelmarRegisters().auxOut;
  EXPECT_FALSE(Trip(0.0, 0.6)) << "not on the cable";
  aux.Connect(sim::cAuxOut::kAuxTrigIn);
  EXPECT_FALSE(Trip(0.0, 0.45));
  EXPECT_TRUE(Trip(0.0, 0.55));
  TriggerBank(2, 0x810);  // falling
  EXPECT_FALSE(Trip(0.6, 0.55));
  EXPECT_TRUE(Trip(0.6, 0.45));
}

// A pattern word makes the latch watch the pattern of the inputs the banks select.
TEST_F(TriggerLatchTest, APatternSetsTheLatchOnTheMoveItsQualifierNames) {
  Comparator(false, false);
  TriggerBank(2, 0x4);  // input 1 a pattern input
  TriggerBank(3, 0xA090);  // entered
  EXPECT_TRUE(Trip(-0.1, 0.1));
  EXPECT_FALSE(Trip(0.1, -0.1));
  TriggerBank(3, 0xA050);  // exited
  EXPECT_FALSE(Trip(-0.1, 0.1));
  EXPECT_TRUE(Trip(0.1, -0.1));
  TriggerBank(1, 0x8);  // input 1 inverted: the pattern holds below the level
  EXPECT_TRUE(Trip(-0.1, 0.1));
  // The level's DAC moves the pattern out and back between two reads: the DAC commands are seen.
  TriggerBank(1, 0x4);
  Volts(0.1);
  Reset();
  Dac(kInput, 19, 8192 - 5344 / 4);  // 0.4 V: the pattern no longer holds
  Dac(kInput, 19, 8192);
  EXPECT_TRUE(Latched());
}

// The planted fault: the input's comparators see it stuck low whatever it carries.
TEST_F(TriggerLatchTest, AnInputStuckLowNeverTripsTheLatch) {
  Comparator(false, false);
  ASSERT_TRUE(Trip(-0.1, 0.1));
  auto errors = device->Signals().Errors();
  errors[kInput].triggerStuckLow = true;
  device->Signals().SetErrors(errors);
  EXPECT_FALSE(Trip(-0.1, 0.1));
  Comparator(true, false);
  EXPECT_FALSE(Trip(0.1, -0.1));
  TriggerBank(2, 0x4);
  TriggerBank(3, 0xA090);  // a pattern entered: input 1 never reaches it
  Comparator(false, false);
  EXPECT_FALSE(Trip(-0.1, 0.1));
}

TEST(LatchPatternTest, TheBanksAndTheLogicTriggerGiveThePattern) {
  using sim::ePatternQualifier;
  struct sCase {
    const char* what;
    std::array<uint32_t, 4> banks;
    std::vector<std::pair<int32_t, uint32_t>> logic;
    ePatternQualifier qualifier;
    double bound;
    std::vector<std::pair<int32_t, bool>> members;  // input, inverted
  };
  const sCase cases[] = {
      {"entered", {0x4, 0x4 | 0x800, 0x7, 0xA090}, {}, ePatternQualifier::kEntered, 0,
       {{0, false}, {1, true}, {2, false}}},
      {"exited", {0, 0x4, 0x4, 0xA050}, {}, ePatternQualifier::kExited, 0, {{0, false}}},
      {"an edge", {0, 0x4, 0, 0xA050}, {}, ePatternQualifier::kNone, 0, {}},
      {"longer, analog", {0, 0x8, 0x4, 0x8041}, {}, ePatternQualifier::kLongerThan, 0,
       {{0, true}}},
      {"shorter, analog", {0, 0x4, 0x4, 0x9041}, {}, ePatternQualifier::kShorterThan, 0,
       {{0, false}}},
      {"shorter, counted", {0, 0x4 | 0x400, 0x4, 0xA050}, {{49, 1}, {22, 4}, {23, 0x80 | 9}},
       ePatternQualifier::kShorterThan, 25e-9, {{0, false}, {1, true}}},
      {"longer, counted beyond the codes", {0, 0x4, 0x4, 0xA050},
       {{49, 1}, {28, 102}, {30, 0x10}, {31, 0x27}}, ePatternQualifier::kLongerThan,
       10007e-8 - 5e-9, {{0, false}}},
      {"no input", {0, 0, 0x4, 0xA090}, {}, ePatternQualifier::kNone, 0, {}},
  };
  for (const sCase& c : cases) {
    sim::LogicTriggerRegisters logic{};
    for (const auto& [reg, value] : c.logic) logic[static_cast<size_t>(reg)] = value;
    const sim::sLatchPattern p = sim::DecodeLatchPattern(c.banks, logic);
    EXPECT_EQ(p.qualifier, c.qualifier) << c.what;
    if (p.qualifier == ePatternQualifier::kNone) continue;
    EXPECT_NEAR(p.boundSeconds, c.bound, 1e-12) << c.what;
    ASSERT_EQ(p.members.size(), c.members.size()) << c.what;
    for (size_t i = 0; i < p.members.size(); ++i) {
      EXPECT_EQ(p.members[i].input, c.members[i].first) << c.what;
      EXPECT_EQ(p.members[i].inverted, c.members[i].second) << c.what;
    }
  }
}

// State words: the input with 0x40 or 0x80 clocks the others that bank 2 enables.
TEST(LatchPatternTest, TheStateWordsGiveTheClockAndItsPattern) {
  struct sCase {
    const char* what;
    std::array<uint32_t, 4> banks;
    int32_t clock;  // -1: no edge sets the latch
    bool clockInverted, off;
    std::vector<std::pair<int32_t, bool>> members;  // input, inverted
  };
  const sCase cases[] = {
      {"and, clock 1 rising", {0x8 | 0x400, 0x40 | 0x800, 0xF, 0xA101}, 0, false, false,
       {{1, true}, {2, true}, {3, false}}},
      {"nand, clock 3 falling", {0x80 | 0x400, 0x4, 0x1 | 0x2 | 0x4, 0xA102}, 2, true, true,
       {{0, false}, {3, false}}},
      {"a member bank 2 leaves out", {0x400, 0x4 | 0x4000, 0x2, 0xA101}, 1, false, false,
       {{3, false}}},
      {"every clock edge", {0, 0x80, 0x8, 0xA110}, 0, true, false, {}},
      {"no clock edge", {0, 0x40, 0x8, 0xA100}, -1, false, false, {}},
      {"no clock", {0x4, 0x4, 0xF, 0xA101}, -1, false, false, {}},
  };
  for (const sCase& c : cases) {
    const sim::sLatchPattern p = sim::DecodeLatchPattern(c.banks, {});
    EXPECT_EQ(p.qualifier, sim::ePatternQualifier::kState) << c.what;
    EXPECT_EQ(p.clock.input, c.clock) << c.what;
    if (c.clock < 0) continue;
    EXPECT_EQ(p.clock.inverted, c.clockInverted) << c.what;
    EXPECT_EQ(p.stateOff, c.off) << c.what;
    ASSERT_EQ(p.members.size(), c.members.size()) << c.what;
    for (size_t i = 0; i < p.members.size(); ++i) {
      EXPECT_EQ(p.members[i].input, c.members[i].first) << c.what;
      EXPECT_EQ(p.members[i].inverted, c.members[i].second) << c.what;
    }
  }
}

// The latch sets on the clock's rising output when the pattern is on (or off for the NAND word),
// never on its falling output, and never without a clock.
TEST(LatchPatternTest, AStateTriggerSetsOnAClockEdgeThatFindsThePattern) {
  struct sCase {
    int32_t clock;
    bool off, holds, from, to;
    bool latched;
  };
  const sCase cases[] = {
      {0, false, true, false, true, true},  {0, false, false, false, true, false},
      {0, false, true, true, false, false}, {0, true, false, false, true, true},
      {0, true, true, false, true, false},  {-1, false, true, false, true, false},
  };
  for (const sCase& c : cases) {
    sim::sLatchPattern p;
    p.qualifier = sim::ePatternQualifier::kState;
    p.clock.input = c.clock;
    p.stateOff = c.off;
    sim::cVelmarTriggerLatch latch;
    latch.ClearState(c.from, 0);
    EXPECT_EQ(latch.SeeState(p, c.holds, c.to, 1), c.latched)
        << c.clock << c.off << c.holds << c.from << c.to;
  }
}

TEST(LatchPatternTest, TimedQualifiersMeasureTheHold) {
  using sim::ePatternQualifier;
  struct sCase {
    ePatternQualifier qualifier;
    double bound, held;
    bool latched;
  };
  const sCase cases[] = {
      {ePatternQualifier::kLongerThan, 0.5, 0.4, false},
      {ePatternQualifier::kLongerThan, 0.5, 0.6, true},
      {ePatternQualifier::kLongerThan, 0, 1e-6, true},
      {ePatternQualifier::kShorterThan, 0.5, 0.4, true},
      {ePatternQualifier::kShorterThan, 0.5, 0.6, false},
      {ePatternQualifier::kShorterThan, 0, 1e-6, false},
  };
  for (const sCase& c : cases) {
    sim::sLatchPattern p;
    p.qualifier = c.qualifier;
    p.boundSeconds = c.bound;
    sim::cVelmarTriggerLatch latch;
    latch.ClearPattern(false, 0);
    EXPECT_FALSE(latch.SeePattern(p, true, 1)) << "entering";
    EXPECT_EQ(latch.SeePattern(p, false, 1 + c.held), c.latched) << c.bound << " " << c.held;
  }
}

TEST(LatchRouteTest, TheBanksRouteOneComparator) {
  struct sCase {
    std::array<uint32_t, 4> banks;
    bool routed, aux;
    int32_t input, path;
    bool inverted;
  };
  const sCase cases[] = {
      {{0, 0x4, 0, 0xA050}, true, false, 0, 0, false},
      {{0, 0x8, 0, 0xA050}, true, false, 0, 0, true},
      {{0, 0x100, 0, 0}, true, false, 1, 1, false},
      {{0x4, 0, 0, 0}, true, false, 2, 0, false},
      {{0x200, 0, 0, 0}, true, false, 3, 1, true},
      {{0, 0, 0x810, 0}, true, true, 0, 0, true},
      {{0, 0, 0, 0xA050}, false, false, 0, 0, false},
  };
  for (const sCase& c : cases) {
    const sim::sLatchRoute r = sim::DecodeLatchRoute(c.banks);
    EXPECT_EQ(r.routed, c.routed) << c.banks[0] << " " << c.banks[1] << " " << c.banks[2];
    if (!c.routed) continue;
    EXPECT_EQ(r.aux, c.aux);
    EXPECT_EQ(r.input, c.input);
    EXPECT_EQ(r.path, c.path);
    EXPECT_EQ(r.inverted, c.inverted);
  }
}

}  // namespace signal_acquisition_test
