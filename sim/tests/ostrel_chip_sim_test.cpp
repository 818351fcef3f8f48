// The instrument's Ostrel chip image over the simulated Velmar board's Ostrel bus, through the
// board's real serial outputs: the chips probe their chain lengths by loop-back, pass the chain
// test on their chains, read back what they hold and put it back after a test.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <vector>

#include "acquisition/hw_reg.h"
#include "acquisition/meas_adc.h"
#include "acquisition/serial_out.h"
#include "acquisition/shift_reg.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "hardware/chips/ostrel/ostrel_cal_block.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "platform/device/mmio.h"
#include "sim/acquisition_board.h"
#include "sim/ostrel_chain_state.h"
#include "sim/converter_test_lines.h"
#include "sim/model_log.h"
#include "sim/ostrel_converter.h"
#include "sim/signal_sample_source.h"
#include "sim/velmar_board_regs.h"

namespace ostrel_chip_sim_test {

namespace mmio = plat::mmio;
using Bus = sim::cOstrelBus;

constexpr uint32_t kWindowSize = 0x10000;
constexpr int32_t kVelmarModel = 22;

class NoInterrupts final : public sim::cBoardInterrupts {};

// The Ostrel outputs of one chip as the board wires them: data 0x1120, read-back 0x1124, status
// 0x1128, and the bit count, start, chip select and address lines in 0x1110.
class ChipOutputs {
 public:
  ChipOutputs(uint8_t* base, int32_t chip)
      : data_(base + Bus::kRegData, 0),
        second_(base + Bus::kRegCapture, 0),
        status_(base + Bus::kRegStatus, 0),
        count_(base + Bus::kRegLatches, &shadow_, Bus::kBitCountMask, 0),
        start_(base + Bus::kRegLatches, &shadow_, Bus::kStart, 0),
        frame_(base + Bus::kRegLatches, &shadow_, 0x40u << chip, 0),
        address_(base + Bus::kRegLatches, &shadow_, Bus::kAddressLine, 0),
        data(&data_, &second_, &status_, &count_, &start_, &frame_),
        addr(&data_, &second_, &status_, &count_, &start_, &frame_, &address_) {}

 private:
  uint32_t shadow_ = 0;
  cHwReg<unsigned int> data_, second_, status_;
  cLatchBits<unsigned int> count_, start_, frame_, address_;

 public:
  cOstrelSerialOut data;
  cOstrelAddrSerialOut addr;
};

class OstrelOnSimBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    hwPresent_ = g_HwPresent.exchange(0);  // no timer hardware: the bit delays return at once
    g_InstrumentInfo.SetForcedModelId(kVelmarModel);
    g_InstrumentInfo.SelectModel();
    g_InstrumentInfo.SetHwPresent(cInstrumentInfo::kAllHwPresent);
    Build({});
  }
  void TearDown() override {
    chips.clear();
    outputs.clear();
    if (id_ != 0) mmio::RemoveWindow(id_);
    g_InstrumentInfo.ClearHwPresent();
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
    g_HwPresent.store(hwPresent_);
  }
  void Build(sim::sOstrelChainShape shape) {
    chips.clear();
    outputs.clear();
    if (id_ != 0) mmio::RemoveWindow(id_);
    std::fill(memory_.begin(), memory_.end(), 0);
    board_ = std::make_shared<sim::cAcquisitionBoard>(std::as_writable_bytes(std::span(memory_)),
                                                      0x18, sink_);
    models = sim::AddVelmarBoardRegisters(*board_, shape);
    ASSERT_TRUE(models.ostrel);
    id_ = mmio::AddWindow(memory_.data(), kWindowSize, board_);
    ASSERT_NE(id_, 0u);
  }
  // Chips 0-3 on their outputs (each probes its chains as it is made).
  void MakeChips() {
    auto* base = reinterpret_cast<uint8_t*>(memory_.data());
    for (int32_t n = 0; n < Bus::kChips; ++n) {
      outputs.push_back(std::make_unique<ChipOutputs>(base, n));
      chips.push_back(
          std::make_unique<cOstrelChip>(n, &outputs[n]->data, &outputs[n]->addr, nullptr));
    }
  }

  sim::sVelmarBoardModels models;
  std::vector<std::unique_ptr<ChipOutputs>> outputs;
  std::vector<std::unique_ptr<cOstrelChip>> chips;

 private:
  std::vector<uint32_t> memory_ = std::vector<uint32_t>(kWindowSize / 4);
  NoInterrupts sink_;
  std::shared_ptr<sim::cAcquisitionBoard> board_;
  uint32_t id_ = 0;
  int32_t hwPresent_ = 0;
};

// The point a chip's VOLT_TEST selects reaches the measurement ADC where the instrument reads a
// chip's test points (its inputs 1 and 6 at the chip's base): the point's volts, doubled on input
// 1 (read as half the ADC's volts); the other chips' codes answer their own points.
TEST_F(OstrelOnSimBoard, TheSelectedVoltageTestPointReachesTheMeasurementAdc) {
  MakeChips();
  const int32_t points[Bus::kChips] = {0, 13, 31, 8};
  for (int32_t n = 0; n < Bus::kChips; ++n) chips[n]->SetVoltageTest(points[n]);
  const auto selected = [&](int32_t chip) {
    return static_cast<int32_t>(models.ostrel->ChainField(chip, Bus::kVoltTestAddress, 0, 5));
  };
  constexpr int32_t kMainInput = 1, kSecondInput = 6;
  for (int32_t n = 0; n < Bus::kChips; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(selected(n), points[n]);
    const double volts = sim::ConverterTestPointVolts(points[n]);
    const auto main = sim::ConverterTestPointAdcVolts(
        cHSMeasAdc::SelectCode(kMainInput, static_cast<uint32_t>(n)), selected);
    const auto second = sim::ConverterTestPointAdcVolts(
        cHSMeasAdc::SelectCode(kSecondInput, static_cast<uint32_t>(n)), selected);
    ASSERT_TRUE(main && second);
    EXPECT_DOUBLE_EQ(*main, 2.0 * volts);
    EXPECT_DOUBLE_EQ(*second, volts);
  }
  EXPECT_DOUBLE_EQ(sim::ConverterTestPointVolts(8), 3.1);  // A3VDD, read on the second input
  EXPECT_FALSE(sim::ConverterTestPointAdcVolts(sim::ConverterTestLineSelect(0, 0), selected));
}

TEST_F(OstrelOnSimBoard, ChipsProbeTheirChainsAtTheBoardsLengths) {
  struct Case {
    sim::sOstrelChainShape shape;
    bool longVoltTest;
    int32_t layout, voltTestBits, rostelBits;
  };
  const Case cases[] = {
      {{false, false}, false, cOstrelChip::kLayoutShort, 5, 54},
      {{true, true}, true, cOstrelChip::kLayoutThermal, 6, 66},
  };
  for (const Case& c : cases) {
    Build(c.shape);
    MakeChips();
    for (int32_t n = 0; n < Bus::kChips; ++n) {
      const cOstrelChip& chip = *chips[n];
      EXPECT_EQ(chip.HasLongVoltTest(), c.longVoltTest) << n;
      EXPECT_EQ(chip.GetRostelLayout(), c.layout) << n;
      EXPECT_EQ(chip.GetChain(kOstrelVoltTest)->Length(), c.voltTestBits) << n;
      EXPECT_EQ(chip.GetChain(kOstrelRostelCtl)->Length(), c.rostelBits) << n;
    }
  }
}

TEST_F(OstrelOnSimBoard, EveryChainOfTheImagePassesItsLoopBackAndAWrongLengthFails) {
  MakeChips();
  cOstrelChip& chip = *chips[1];
  // Single and repeated chains, partial and whole 32-bit words, and the longest one.
  for (int32_t address : {kOstrelVoltTest, kOstrelMemCtl, kOstrelAcqCtl, kOstrelReadout,
                          kOstrelMemBist, kOstrelSamplCal, kOstrelRadixCoefs})
    EXPECT_TRUE(chip.TestChain(*chip.GetChain(address))) << address;
  for (int32_t length : {72, 74}) {
    cOstrelShiftReg wrong(length, &outputs[1]->data, 1, &outputs[1]->addr, kOstrelAcqCtl, 5, 8);
    EXPECT_FALSE(chip.TestChain(wrong)) << length;
  }
  cOstrelShiftReg nowhere(5, &outputs[1]->data, 1, &outputs[1]->addr, 30, 5, 1);
  EXPECT_FALSE(chip.TestChain(nowhere)) << "no chain at address 30";
}

TEST_F(OstrelOnSimBoard, ALoopBackLeavesTheChipAndTheImageAsTheyWere) {
  MakeChips();
  cOstrelChip& chip = *chips[2];
  chip.SetReadoutStart(1234);
  chip.SetField(eOstrelField::kNoAcq, 1);
  chip.WriteAcqCtl();
  std::vector<uint8_t> before(chip.GetChain(kOstrelAcqCtl)->Image(),
                              chip.GetChain(kOstrelAcqCtl)->Image() + 10);
  ASSERT_TRUE(chip.TestChain(*chip.GetChain(kOstrelAcqCtl)));
  EXPECT_EQ(std::vector<uint8_t>(chip.GetChain(kOstrelAcqCtl)->Image(),
                                 chip.GetChain(kOstrelAcqCtl)->Image() + 10),
            before);
  EXPECT_EQ(models.ostrel->ChainField(2, kOstrelAcqCtl, 40, 14), 1234u);
  EXPECT_EQ(models.ostrel->ChainField(2, kOstrelAcqCtl, 72, 1), 1u);
  EXPECT_EQ(models.ostrel->ChainField(1, kOstrelAcqCtl, 40, 14), 0u) << "chip 1 untouched";
}

TEST_F(OstrelOnSimBoard, AReadBackReturnsWhatTheChipHolds) {
  MakeChips();
  cOstrelChip& chip = *chips[3];
  chip.SetVoltageTest(13);
  chip.GetChain(kOstrelVoltTest)->SetBits(0, std::vector<uint8_t>{0}.data(), 5);
  EXPECT_EQ(chip.ReadVoltageTest(), 13);
  chip.SetReadoutNum(777);
  chip.WriteAcqCtl();
  chip.SetReadoutNum(1);
  chip.ReadAcqCtl();
  EXPECT_EQ(chip.GetReadoutNum(), 777u);
}

// What the board makes of a converter's record settings is what the chip image says: the decimation
// and its sub-mode, the post-trigger count (both coded parts) and so the trigger time, the
// read-out window, and stream mode, which leaves the record to the memory controllers.
TEST_F(OstrelOnSimBoard, TheBoardReadsTheRecordSettingsTheChipWasGiven) {
  MakeChips();
  struct Case {
    int32_t chip, factor, subMode;
    double delaySeconds;
    uint32_t readoutStart, readoutNum;
    bool streamOnly;
  };
  const Case cases[] = {
      {0, 1, 0, 500e-9, 300, 301, false},
      {1, 4, 3, 2e-6, 6557, 6558, false},
      {2, 80, 41, 20.0, 12, 5, false},  // a count beyond 32 bits
      {3, 10, 0, 1e-6, 40, 41, true},
  };
  for (const Case& c : cases) {
    cOstrelChip& chip = *chips[c.chip];
    chip.SetDecimation(c.factor, c.subMode, 0);
    chip.SetPostTriggerDelay(c.delaySeconds);
    chip.SetReadoutStart(c.readoutStart);
    chip.SetReadoutNum(c.readoutNum);
    chip.SetField(eOstrelField::kStreamOnly, c.streamOnly ? 1 : 0);
    chip.WriteAcqCtl();
    const sim::sConverterSettings s = sim::ReadConverter(*models.ostrel, c.chip);
    EXPECT_EQ(s.ndec, c.factor) << c.chip;
    EXPECT_EQ(s.subMode, c.subMode) << c.chip;
    EXPECT_EQ(s.postCount, chip.GetPostTriggerDelayCount()) << c.chip;
    EXPECT_NEAR(s.StopNs() * 1e-9, chip.GetTriggerTime(), 1e-12) << c.chip;
    EXPECT_NEAR(s.SampleNs() * 1e-9, chip.GetSamplePeriod() * c.factor, 1e-18) << c.chip;
    EXPECT_EQ(s.readoutStart, c.readoutStart) << c.chip;
    EXPECT_EQ(s.readoutNum, c.readoutNum) << c.chip;
    EXPECT_EQ(s.Acquires(), !c.streamOnly) << c.chip;
  }
  EXPECT_FALSE(sim::ReadConverter(*models.ostrel, 4).Acquires()) << "no fifth chip";
}

// The converter model takes the calibration settings the chip image sent: each slice's DACs,
// coefficients and minor vernier where the chain order puts them, the group DACs, the majors,
// the peaking DACs of either control-chain form and 12-bit mode; until the coefficient chain has
// been loaded whole the chip is not modelled.
TEST_F(OstrelOnSimBoard, TheConverterModelReadsTheCalibrationTheChipWasGiven) {
  for (const sim::sOstrelChainShape shape : {sim::sOstrelChainShape{false, false},
                                              sim::sOstrelChainShape{true, true}}) {
    Build(shape);
    MakeChips();
    cOstrelChip& chip = *chips[2];
    sim::sOstrelChipState state;
    EXPECT_FALSE(sim::ReadOstrelChipState(*models.ostrel, 2, &state)) << "never loaded";
    for (int32_t s = 0; s < cOstrelChip::kSlices; ++s) {
      chip.SetSliceGainDac(s, s % 32);
      chip.SetSliceOffsetDac(s, (s * 7) % 16);
      chip.SetMinorTime(s, s % 64 - 32);
      chip.Set12BitMode(s, 1);
      for (int32_t g = 0; g < cOstrelChip::kCoefficients; ++g)
        for (int32_t j = 0; j < cOstrelChip::kWeights; ++j)
          chip.SetRadixCoef(s, g, j, static_cast<uint32_t>((s + 3 * g + 5 * j) % 64));
    }
    for (int32_t g = 0; g < cOstrelChip::kGlobalGainDacs; ++g) chip.SetGlobalGainDac(g, 20 + g);
    for (int32_t m = 0; m < cOstrelChip::kMajorTimes; ++m) chip.SetMajorTime(m, m - 12);
    chip.SetPeak(0, 101);
    chip.SetPeak(1, -96);  // the peaking DACs are signed
    chip.WriteRostelCtl();
    chip.WriteSamplCal();
    chip.WriteRadixCoefs();
    ASSERT_TRUE(sim::ReadOstrelChipState(*models.ostrel, 2, &state));
    for (int32_t s = 0; s < cOstrelChip::kSlices; ++s) {
      EXPECT_EQ(state.sliceGainDac[s], s % 32) << s;
      EXPECT_EQ(state.sliceOffsetDac[s], (s * 7) % 16) << s;
      EXPECT_EQ(state.minor[s], s % 64 - 32) << s;
      for (int32_t g = 0; g < cOstrelChip::kCoefficients; ++g)
        for (int32_t j = 0; j < cOstrelChip::kWeights; ++j)
          EXPECT_EQ(state.coef[s][g][j], static_cast<uint32_t>((s + 3 * g + 5 * j) % 64))
              << s << " " << g << " " << j;
    }
    for (int32_t g = 0; g < cOstrelChip::kGlobalGainDacs; ++g)
      EXPECT_EQ(state.groupGainDac[g], 20 + g) << g;
    for (int32_t m = 0; m < cOstrelChip::kMajorTimes; ++m) EXPECT_EQ(state.major[m], m - 12) << m;
    EXPECT_EQ(state.peak[0], 101);
    EXPECT_EQ(state.peak[1], -96);
    EXPECT_EQ(state.twelveBit, 1);
    EXPECT_FALSE(sim::ReadOstrelChipState(*models.ostrel, 1, &state)) << "chip 1 never loaded";
  }
}

// Chip n's calibration at its defaults: DACs 24, 24 and 8, the default coefficients, verniers 0.
void LoadDefaultCalibration(cOstrelChip& chip) {
  for (int32_t s = 0; s < cOstrelChip::kSlices; ++s) {
    chip.SetSliceGainDac(s, 24);
    chip.SetSliceOffsetDac(s, 8);
    chip.SetMinorTime(s, 0);
    chip.Set12BitMode(s, 0);
    for (int32_t g = 0; g < cOstrelChip::kCoefficients; ++g)
      for (int32_t j = 0; j < cOstrelChip::kWeights; ++j)
        chip.SetRadixCoef(s, g, j, OstrelRadixCoefficient(kOstrelDefaultRadix, g, j));
  }
  for (int32_t g = 0; g < cOstrelChip::kGlobalGainDacs; ++g) chip.SetGlobalGainDac(g, 24);
  for (int32_t m = 0; m < cOstrelChip::kMajorTimes; ++m) chip.SetMajorTime(m, 0);
  chip.WriteSamplCal();
  chip.WriteRadixCoefs();
}

// Each slice's mean code of a DC input over a converter dump of 100 samples a slice.
std::vector<double> SliceMeans(const sim::cSignalSampleSource& source, int32_t input) {
  constexpr int32_t kSlices = 80, kPerSlice = 100;
  std::vector<double> means(kSlices, 0.0);
  for (int32_t k = 0; k < kSlices * kPerSlice; ++k) {
    sim::sSampleAt at;
    at.acquisition = 1;
    at.index = k;
    at.converterSample = k;
    at.dumpPosition = k;
    at.clockSeconds = 1.0L + k * 50e-12L;
    means[k % kSlices] += source.Code(input, at) / static_cast<double>(kPerSlice);
  }
  return means;
}

// The converters behind the inputs: a chip never loaded passes the front end's codes on; a loaded
// one takes every sample through its slices, without seeded errors at its default calibration
// giving the front end's codes back sample for sample, with them spreading its slices apart. The
// test lines read the converter's input in volts.
TEST_F(OstrelOnSimBoard, TheConvertersGiveTheFrontEndsCodesAtTheirDefaults) {
  MakeChips();
  LoadDefaultCalibration(*chips[0]);
  LoadDefaultCalibration(*chips[1]);
  sim::cModelLog log;
  sim::cSignalSampleSource plain(nullptr, nullptr, 6e9, log);
  sim::cSignalSampleSource converted(nullptr, nullptr, 6e9, log);
  std::array<sim::sFrontEndError, sim::kSimInputs> errors{};
  errors[1].converterErrors = true;
  converted.SetErrors(errors);
  converted.SetConverters(models.ostrel, 0x5EED);
  // A converter without errors, its model at the default calibration chip 0 was given.
  sim::cOstrelSliceModel ideal(0x5EED, 2, false);
  ASSERT_TRUE(sim::ReadOstrelChipState(*models.ostrel, 0, &ideal.state));
  struct Case {
    int32_t input;
    double volts;
    double mostSliceError;  // from the front end's mean code
    double leastSpread;     // of the slice means
  };
  const Case cases[] = {
      {0, 0.0, 0.0, 0.0}, {0, 1.7, 0.0, 0.0},   {0, -2.9, 0.0, 0.0},
      {1, 0.0, 20.0, 3.0}, {1, 1.7, 20.0, 3.0}, {3, 0.9, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    sim::sSignal dc;
    dc.offset = c.volts;
    plain.SetSignal(c.input, dc);
    converted.SetSignal(c.input, dc);
    const std::vector<double> expected = SliceMeans(plain, c.input);
    const std::vector<double> got = SliceMeans(converted, c.input);
    double front = 0.0, mean = 0.0, lo = 1e9, hi = -1e9;
    for (size_t s = 0; s < got.size(); ++s) {
      front += expected[s] / static_cast<double>(got.size());
      mean += got[s] / static_cast<double>(got.size());
      lo = std::min(lo, got[s]);
      hi = std::max(hi, got[s]);
    }
    for (size_t s = 0; s < got.size(); ++s)
      EXPECT_NEAR(got[s], c.mostSliceError == 0.0 ? expected[s] : front, c.mostSliceError + 1e-9)
          << c.input << " " << c.volts << " " << s;
    if (c.mostSliceError < 2.0) {
      EXPECT_NEAR(mean, front, 0.25) << c.input << " " << c.volts;
    }
    EXPECT_GE(hi - lo, c.leastSpread) << c.input << " " << c.volts;
    // The front end of an input the board never programmed: 0.03 V a code, 0 V at mid-scale.
    const double input = c.volts / 0.03 / sim::cSignalSampleSource::ConverterCodesPerVolt();
    ASSERT_TRUE(converted.ConverterInputVolts(c.input).has_value());
    EXPECT_NEAR(*converted.ConverterInputVolts(c.input), input, 1e-9);
    const auto read = [&](int32_t chip) { return converted.ConverterInputVolts(chip); };
    EXPECT_NEAR(*sim::ConverterTestLineAdcVolts(sim::ConverterTestLineSelect(c.input, 0), read) -
                    *sim::ConverterTestLineAdcVolts(sim::ConverterTestLineSelect(c.input, 1), read),
                2.0 * input, 1e-9);
  }
  EXPECT_FALSE(plain.ConverterInputVolts(0).has_value()) << "no converters";
  EXPECT_FALSE(sim::ConverterTestLineAdcVolts(5, [](int32_t) { return 0.0; }).has_value());
  // A converter without errors at its default calibration rounds every analog code as the front
  // end does, at every slice: up to the steps between codes, and clipped at both ends.
  const struct {
    double analog;
    int32_t code;
  } rounding[] = {{-40.0, 0},  {0.0, 0},      {0.4999, 0},  {0.5001, 1},  {30.2, 30},
                  {30.4999, 30}, {30.5001, 31}, {127.5001, 128}, {127.4999, 127}, {200.45, 200},
                  {254.4999, 254}, {254.5001, 255}, {255.9, 255}, {400.0, 255}};
  for (const auto& r : rounding)
    for (int32_t slice = 0; slice < 80; ++slice)
      ASSERT_EQ(ideal.Convert(slice, ideal.AnalogCode(slice, (r.analog - 127.5) /
                                                                 sim::cSignalSampleSource::ConverterCodesPerVolt())),
                r.code)
          << r.analog << " " << slice;
  // Every step of code between them too.
  for (int32_t k = 1; k <= 255; ++k) {
    EXPECT_EQ(ideal.Convert(k % 80, k - 0.5 - 1e-9), k - 1) << k;
    EXPECT_EQ(ideal.Convert(k % 80, k - 0.5 + 1e-9), k) << k;
  }
}

// A read-out's batch through the converters (taken slice by slice, a long one shared out among
// the workers) gives every sample the code it has one by one: through a converter with and
// without seeded errors and past a chip never loaded, on a sine and on pulses, on runs of samples
// of two records, in order and in any order, in short batches and long ones.
TEST_F(OstrelOnSimBoard, ABatchThroughTheConvertersGivesTheCodesOneByOne) {
  MakeChips();
  LoadDefaultCalibration(*chips[0]);
  LoadDefaultCalibration(*chips[1]);
  sim::cModelLog log;
  sim::cSignalSampleSource source(nullptr, nullptr, 6e9, log);
  std::array<sim::sFrontEndError, sim::kSimInputs> errors{};
  errors[1].converterErrors = true;
  source.SetErrors(errors);
  source.SetConverters(models.ostrel, 0x5EED);
  sim::sSignal pulses;
  pulses.kind = sim::eSignalKind::kPulse;
  pulses.freq = 5e6;
  pulses.vpp = 0.5;
  pulses.noise = 0.002;
  source.SetSignal(1, pulses);
  constexpr double kSampleSeconds = 50e-12;
  constexpr size_t kRun = 6000;
  std::mt19937_64 random(11);
  const struct {
    int32_t input;
    size_t samples;
  } cases[] = {{0, 200}, {0, 20000}, {1, 200}, {1, 20000}, {2, 5000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "input " << c.input << ", " << c.samples << " samples");
    std::vector<sim::sSampleAt> at(c.samples);
    for (size_t i = 0; i < at.size(); ++i) {
      sim::sSampleAt& a = at[i];
      // Runs of 6000 samples of one record, then of the other: the first's in order, the
      // second's from anywhere.
      const bool second = (i / kRun) % 2 == 1;
      a.acquisition = second ? 2 : 1;
      a.index = second ? static_cast<int64_t>(random() % 400000) : static_cast<int64_t>(i);
      a.converterSample = a.index;
      a.seconds = static_cast<double>(a.index) * kSampleSeconds;
      a.clockSeconds = 1.0L + a.acquisition * 1e-3L + a.seconds;
    }
    std::vector<uint8_t> batch(at.size());
    source.Codes(c.input, at.data(), at.size(), batch.data());
    for (size_t i = 0; i < at.size(); ++i)
      ASSERT_EQ(batch[i], source.Code(c.input, at[i])) << "sample " << i;
  }
}

// A completed record keeps the converters it was acquired through: planting new errors (which
// makes the source new converter models) while the record is kept leaves it readable, with the
// codes it had.
TEST_F(OstrelOnSimBoard, AKeptRecordOutlivesTheConvertersNewErrorsReplace) {
  MakeChips();
  LoadDefaultCalibration(*chips[0]);
  sim::cModelLog log;
  sim::cSignalSampleSource source(nullptr, nullptr, 6e9, log);
  source.SetConverters(models.ostrel, 0x5EED);
  std::vector<sim::sSampleAt> at(2000);
  for (size_t i = 0; i < at.size(); ++i) {
    at[i].acquisition = 1;
    at[i].index = static_cast<int64_t>(i);
    at[i].converterSample = at[i].index;
    at[i].seconds = static_cast<double>(i) * 50e-12;
    at[i].clockSeconds = 1.0L + at[i].seconds;
  }
  std::vector<uint8_t> before(at.size()), after(at.size());
  source.Codes(0, at.data(), at.size(), before.data());
  source.RecordCompleted(1);
  std::array<sim::sFrontEndError, sim::kSimInputs> errors{};
  errors[0].converterErrors = true;
  source.SetErrors(errors);
  source.Codes(0, at.data(), at.size(), after.data());
  EXPECT_EQ(after, before);
}

// The simulated chip's nominal coefficient table is the one its driver loads by default.
TEST(OstrelSliceModel, TheNominalCoefficientsAreTheDriversDefaultTable) {
  for (int32_t g = 0; g < 4; ++g)
    for (int32_t j = 0; j < 8; ++j)
      EXPECT_EQ(sim::cOstrelSliceModel::NominalCoefficient(g, j),
                OstrelRadixCoefficient(kOstrelDefaultRadix, g, j))
          << g << " " << j;
}

// A converter's own dumps follow its output tests, for a converter without seeded errors too:
// the ports' test pattern forces bits of the even (port 0) and odd (port 1) samples, a slice whose
// coefficient runs are each constant gives their code whatever the input, and a planted stuck
// output bit reads 1 on the dumps only.
TEST_F(OstrelOnSimBoard, TheDumpsFollowTheConvertersOutputTests) {
  MakeChips();
  cOstrelChip& chip = *chips[0];
  LoadDefaultCalibration(chip);
  sim::cModelLog log;
  sim::cSignalSampleSource source(nullptr, nullptr, 6e9, log);
  source.SetConverters(models.ostrel, 0x5EED);
  sim::sSignal dc;
  dc.offset = 0.0;
  source.SetSignal(0, dc);
  // Each record takes the chips' settings as they are when it starts.
  uint64_t record = 1;
  auto code = [&](int64_t position, bool dump = true) {
    sim::sSampleAt at;
    at.acquisition = record;
    at.index = position;
    at.converterSample = position;
    at.dumpPosition = dump ? position : -1;
    at.clockSeconds = 1.0L + position * 50e-12L;
    return static_cast<int32_t>(source.Code(0, at));
  };
  const int32_t mid = code(0);
  ASSERT_GT(mid, 0);
  ASSERT_LT(mid, 255);
  struct sCase {
    const char* name;
    uint32_t port0, port1;  // the rows' 2-bit modes for every bit
    int32_t even, odd;      // -1: the input's code
  };
  const sCase cases[] = {
      {"normal", 0, 0, -1, -1},
      {"all zeros", 2, 2, 0x00, 0x00},
      {"all ones", 1, 1, 0xFF, 0xFF},
      {"port 1 only", 0, 1, -1, 0xFF},
  };
  for (const sCase& c : cases) {
    chip.SetTestPatternRow(0, c.port0);
    chip.SetTestPatternRow(1, c.port1);
    chip.WriteTestMode();
    ++record;
    EXPECT_EQ(code(4), c.even < 0 ? code(4, false) : c.even) << c.name;
    EXPECT_EQ(code(7), c.odd < 0 ? code(7, false) : c.odd) << c.name;
  }
  chip.SetTestPatternRow(0, 0);
  chip.SetTestPatternRow(1, 0);
  chip.WriteTestMode();
  // Slice s made to output s; a slice with its ordinary coefficients follows its input.
  for (int32_t s = 0; s < 79; ++s)
    for (int32_t b = 0; b < cOstrelChip::kWeights; ++b) {
      chip.SetRadixCoef(s, 0, b, 0);
      chip.SetRadixCoef(s, 1, b, 0);
      chip.SetRadixCoef(s, 2, b, 1024);
      chip.SetRadixCoef(s, 3, b, 8u * static_cast<uint32_t>(s));
    }
  chip.WriteRadixCoefs();
  ++record;
  for (int32_t s : {0, 1, 41, 78}) EXPECT_EQ(code(160 + s), s) << s;
  EXPECT_EQ(code(160 + 79), code(160 + 79, false)) << "slice 79 kept its coefficients";
  std::array<sim::sFrontEndError, sim::kSimInputs> errors{};
  errors[0].stuckOutputBits = 0x40;
  source.SetErrors(errors);
  ++record;
  EXPECT_EQ(code(160 + 1), 1 | 0x40);
  // The memory controllers take the converter's codes too, without the dumps' stuck line.
  for (int64_t k = 0; k < 8; ++k) EXPECT_EQ(code(k, false), k) << k;
}

}  // namespace ostrel_chip_sim_test
