#include "signals/hw_fetch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "signals/acq_record_words.h"
#include "signals/hw_data_chips.h"
#include "signals/hw_data_strategy.h"
#include "signals/tests/data_strategy_test_util.h"

namespace hw_fetch_test {

// A memory-controller double: a record of known codes (code i = i - 500) that the chip reduces
// to (max, min) rows in the peak modes.
class Chip : public cHwDataChip {
 public:
  bool IsReadable() const override { return readable; }
  int32_t PipelineDelay() const override { return pipeline; }
  void SetReducer(int32_t m, int32_t d) override {
    mode = m;
    decimation = d;
  }
  void SetScalerBypass(bool) override { ++scalerWrites; }
  void WriteScaler(int32_t, int32_t, int16_t, int16_t, int16_t, int16_t) override {
    ++scalerWrites;
  }
  static int16_t Code(int32_t i) { return static_cast<int16_t>(i - 500); }
  bool Readout(int32_t address, int32_t n, int16_t* dst) override {
    ++reads;
    if (mode == 3 || mode == 4) {
      for (int32_t p = 0; p < n / 2; ++p) {
        int16_t hi = -32768, lo = 32767;
        for (int32_t k = 0; k < decimation; ++k) {
          const int16_t v = Code(address + p * decimation + k);
          hi = std::max(hi, v);
          lo = std::min(lo, v);
        }
        dst[2 * p] = hi;
        dst[2 * p + 1] = lo;
      }
    } else {
      for (int32_t i = 0; i < n; ++i) dst[i] = Code(address + i);
    }
    return true;
  }
  bool readable = true;
  int32_t mode = -1, decimation = 0, reads = 0, scalerWrites = 0, pipeline = 0;
};

class Board : public cHwDataNeighbours {
 public:
  explicit Board(Chip* chip) : chip_(chip) {}
  cHwDataChip* ChipForSource(int32_t) override { return chip_; }
  bool IsRollMode() override { return roll; }
  sHwReconstruction Reconstruction(int32_t) override { return recon; }
  // A stand-in filter: every input word repeated `interpolation` times.
  const int16_t* Reconstruct(int32_t, const int16_t* in, int32_t n, int32_t interpolation) override {
    ++filterRuns;
    filterInput = n;
    filtered.assign(static_cast<size_t>(n) * interpolation, 0);
    for (size_t i = 0; i < filtered.size(); ++i) filtered[i] = in[i / interpolation];
    return filtered.data();
  }
  bool roll = false;
  sHwReconstruction recon;
  std::vector<int16_t> filtered;
  int32_t filterRuns = 0, filterInput = 0;

 private:
  Chip* chip_;
};

struct HwFetch : ::testing::Test {
  void SetUp() override {
    auto b = std::make_unique<Board>(&chip);
    board = b.get();
    InstallHwDataNeighbours(std::move(b));
    signal.SetGeometry(1e-6, -5e-4);
    // The raw record's geometry, which a reconstructed record's read-out keeps.
    signal.SetSampleInterval(1e-6, kContextStored);
    signal.SetSampleOrigin(-5e-4, kContextStored);
    signal.SetLastIndex(999, kContextStored);
    signal.SetHorizontalSpan(1e-3, kContextCurrent);
    AcqRecordWords(0) = sAcqRecordWords{};
    buffer.data = reinterpret_cast<uint8_t*>(storage.data());
    buffer.size = static_cast<int32_t>(storage.size() * 2);
  }
  void TearDown() override { InstallHwDataNeighbours(nullptr); }

  Chip chip;
  Board* board = nullptr;
  datatest::Signal signal{0, 0, 999};
  std::vector<int16_t> storage = std::vector<int16_t>(8192, 0x7777);
  sBufferDesc buffer;
  sSignalDataDesc d;
  cHwDataStrategy st;
};

TEST_F(HwFetch, SamplesAreExactlyTheChipsCodes) {
  st.FetchSamples(&signal, 100, 149, 50, 1, buffer, 1, d);
  ASSERT_EQ(d.count, 50);
  const auto* v = static_cast<const int16_t*>(d.data);
  for (int32_t i = 0; i < 50; ++i) EXPECT_EQ(v[i], Chip::Code(100 + i)) << i;
  EXPECT_DOUBLE_EQ(d.xIncrement, 1e-6);
  EXPECT_DOUBLE_EQ(d.xFirst, 100 * 1e-6 - 5e-4);
  EXPECT_EQ(d.format, 10);
  EXPECT_EQ(chip.scalerWrites, 1) << "an unscaled fetch only bypasses the scaler";
}

TEST_F(HwFetch, ScaledPeaksComeAsMaxMinRows) {
  st.FetchScaledPeak(&signal, 0, 999, 100, 0, buffer, 1, d);
  EXPECT_EQ(d.format, 0);
  EXPECT_EQ(st.Choice().effectiveMode, 4);
  const int32_t dec = st.Choice().decimation;
  ASSERT_GT(dec, 1);
  ASSERT_GT(d.count, 0);
  const auto* v = static_cast<const int16_t*>(d.data);
  EXPECT_GT(v[0], v[1]);
  EXPECT_DOUBLE_EQ(d.xIncrement, dec * 1e-6);
}

TEST_F(HwFetch, AnUnreadableChipGivesNoDataRatherThanStaleContents) {
  chip.readable = false;
  st.FetchSamples(&signal, 0, 99, 100, 1, buffer, 1, d);
  EXPECT_EQ(d.count, 0);
  EXPECT_EQ(d.data, nullptr);
  EXPECT_EQ(st.Choice().noData, 1);
  EXPECT_EQ(chip.reads, 0);
  InstallHwDataNeighbours(nullptr);  // no chips at all
  st.FetchSamples(&signal, 0, 99, 100, 1, buffer, 1, d);
  EXPECT_EQ(d.count, 0);
}

TEST_F(HwFetch, WithoutTheReadFlagOnlyTheDescriptionIsComputed) {
  st.FetchSamples(&signal, 0, 99, 100, 1, buffer, 0, d);
  EXPECT_EQ(d.count, 100);
  EXPECT_EQ(chip.reads, 0);
  EXPECT_EQ(storage[0], 0x7777);
}

TEST_F(HwFetch, RequestsOutsideTheRecordOrBufferAreClamped) {
  st.FetchSamples(&signal, 900, 5000, 4101, 1, buffer, 1, d);
  EXPECT_EQ(d.count, 100) << "the record ends at index 999";
  st.FetchSamples(&signal, 50, 10, 1, 1, buffer, 1, d);
  EXPECT_EQ(d.count, 0) << "a negative word count reads nothing";
  sBufferDesc small = buffer;
  small.size = 20;
  st.FetchSamples(&signal, 0, 999, 1000, 1, small, 1, d);
  EXPECT_EQ(d.count, 10);
}

TEST_F(HwFetch, ThePeakCapableWordSaysWhetherTheRecordReadsAsPeaksAtThisDecimation) {
  const struct {
    const char* what;
    int32_t type, formatKind;
    bool peaks;  // a scaled peak fetch of the whole record (d = 10), else samples (d = 1)
    int32_t keep;
    int32_t want;
  } cases[] = {
      {"plain record at d 10", 0, 0, true, 1, 1},
      {"the same, sizing only", 0, 0, true, 0, 1},
      {"below the peak minimum", 0, 0, false, 1, 0},
      {"HiRes shift in use", 0, 2, true, 1, 0},
      {"a type the reducer has no peaks for", 5, 0, true, 1, 0},
      {"peak-detect record, minimum per sample pair", 4, 0, true, 1, 1},
  };
  for (const auto& c : cases) {
    AcqRecordWords(0).decimationType = c.type;
    AcqRecordWords(0).formatKind = c.formatKind;
    d = sSignalDataDesc{};
    if (c.peaks) {
      st.FetchScaledPeak(&signal, 0, 999, 100, 0, buffer, c.keep, d);
    } else {
      st.FetchSamples(&signal, 0, 99, 100, 1, buffer, c.keep, d);
    }
    EXPECT_EQ(d.reduced, c.want) << c.what;
    EXPECT_EQ(d.fromHardware, 1) << c.what;
  }
}

TEST(HwFetchRules, AddressesWrapWithinTheReadSegment) {
  const struct {
    int64_t address, segment;
    int32_t want;
  } cases[] = {{0, 4096, 0},     {4095, 4096, 4095}, {4096, 4096, 0},       {4101, 4096, 5},
               {-10, 4096, 4086}, {-4097, 4096, 4095}, {-10, 0, -10},        {12345, 0, 12345},
               {int64_t{1} << 33, int64_t{1} << 20, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(HwWrapAddress(c.address, c.segment), c.want) << c.address << " in " << c.segment;
}

TEST(HwFetchRules, GainWordsWithZeroLowBitsAreWrittenAsOne) {
  EXPECT_EQ(HwScalerGainWord(4.0, 1), 1);
  EXPECT_EQ(HwScalerGainWord(-4.0, 1), -1);
  EXPECT_EQ(HwScalerGainWord(0.5, 4), 32768);
  EXPECT_EQ(HwScalerGainWord(1.0, 4), 1) << "16384 x 4 = 65536";
  EXPECT_EQ(HwScalerRange(3.9), 0);
  EXPECT_EQ(HwScalerRange(200), 3);
  EXPECT_EQ(HwScalerRange(300), 4);
  EXPECT_EQ(SaturateToInt16(1e9, true), 32767);
  EXPECT_EQ(SaturateToInt16(-1e9, false), -32768);
  EXPECT_EQ(SaturateToInt16(1.2, true), 2);
}

TEST(HwFetchRules, AGlitchReadAtFullRateBecomesATimingPass) {
  sHwModeInputs in;
  in.requestedMode = 10;
  in.d = 1;
  in.type = 10;
  EXPECT_EQ(HwChooseHardwareMode(in), 8);
  in.type = 9;
  EXPECT_EQ(HwChooseHardwareMode(in), 8);
  in.d = 8;
  in.type = 10;
  EXPECT_EQ(HwChooseHardwareMode(in), 10);
  // Peaks at full rate read the plain record; filtered data read mode 1.
  in.requestedMode = 4;
  in.d = 1;
  in.type = 0;
  in.capacity = 0;
  in.requestedCount = 100;
  in.filtered = true;
  EXPECT_EQ(HwChooseHardwareMode(in), 1);
}

TEST(HwFetchRules, DataTypeCodes) {
  const struct {
    int32_t mode;
    bool scaled;
    int32_t code;
  } cases[] = {{2, true, 1}, {2, false, 8}, {3, true, 0}, {4, false, 9}, {6, true, 7},
               {7, false, 7}, {9, true, 3}, {9, false, 5}, {10, true, 4}, {10, false, 6},
               {1, true, 2},  {1, false, 10}, {5, true, 2}};
  for (const auto& c : cases) EXPECT_EQ(HwDataTypeCode(c.mode, c.scaled), c.code) << c.mode;
  EXPECT_EQ(HwSourceClass(2), 2);
  EXPECT_EQ(HwSourceClass(36), 4);
  EXPECT_EQ(HwSourceClass(54), 4);
  EXPECT_EQ(HwSourceClass(20), 5);
  EXPECT_EQ(HwChipSource(1, 1), 0);
  EXPECT_EQ(HwChipSource(2, 2), 3);
  EXPECT_EQ(HwChipSource(3, 0), 3);
}

TEST(HwFetchRules, ATwoPointPairRequestStepsBackSoThatTwoPointsFit) {
  // Record of 1000 points, d = 10, a two-point request at the very end.
  const int32_t start = HwAlignStart(995, 1, 10, 0, 0, 996, 2, 999);
  EXPECT_LE(start, 980);
  EXPECT_GE((999 - start + 1) / 10, 2);
  // Other requests keep their aligned start.
  EXPECT_EQ(HwAlignStart(995, 1, 10, 0, 0, 996, 0, 999), 1000);
  EXPECT_EQ(HwAlignStart(0, 1, 1, 0, 0, 1, 2, 999), 0);
}

TEST(HwFetchRules, AnOddAddressIsRoundedDownAndTheFirstPointMovesEarlier) {
  const sHwAddress a = HwStartAddress(101, 0, 1, 2, 2, 4, 1e-6, false, 4, 1);
  EXPECT_EQ(a.address, 100);
  EXPECT_DOUBLE_EQ(a.timeAdjust, -1e-6);
  const sHwAddress hires = HwStartAddress(101, 0, 1, 1, 1, 5, 1e-6, false, 1, 1);
  EXPECT_EQ(hires.address, 100);
  const sHwAddress plain = HwStartAddress(101, 0, 1, 1, 1, 1, 1e-6, false, 1, 1);
  EXPECT_EQ(plain.address, 101);
  EXPECT_EQ(plain.timeAdjust, 0.0);
}

TEST(HwFetchRules, RollAddressesKeepOutOfTheLastThreeEighthsOfABlock) {
  for (int32_t bits : {5, 6, 7}) {
    const int32_t address = 0x1000 + (bits << 4);
    const sHwAddress a = HwStartAddress(address, 0, 1, 1, 1, 1, 1e-6, true, 4, 1);
    EXPECT_LT(a.address & 0x70, 0x50) << bits;
    EXPECT_LT(a.address, address);
    EXPECT_GT(a.skipWords, 0);
    const sHwAddress b = HwStartAddress(address, 0, 1, 1, 1, 1, 1e-6, true, 128, 1);
    EXPECT_EQ(b.address & 0x70, 0x40) << "a decimation of whole blocks sets bits 4-6 to 4";
  }
  const sHwAddress untouched = HwStartAddress(0x1040, 0, 1, 1, 1, 1, 1e-6, true, 4, 1);
  EXPECT_EQ(untouched.address, 0x1040);
}

TEST(HwFetchRules, DecimationFollowsTheSpanAndTheRollLimit) {
  sHwDecimationInputs in;
  in.requestedMode = 4;
  in.span = 1e-3;
  in.interval = 1e-6;
  in.recordLength = 100000;
  in.requestedCount = 100;
  EXPECT_EQ(HwComputeDecimation(in), 10);
  in.requestedMode = 0;
  EXPECT_EQ(HwComputeDecimation(in), 1);
  in.requestedMode = 4;
  in.roll = true;
  in.maxRollDecimation = 64;
  EXPECT_EQ(HwComputeDecimation(in), 16) << "the smallest 64 / 2^k not below 10";
  in.span = 1e-1;
  EXPECT_EQ(HwComputeDecimation(in), 64);
  in.requestedCount = 0;
  EXPECT_GE(HwComputeDecimation(in), 1);
}



TEST(HwFetchRules, DigitalBitsPackLsbFirst) {
  struct Case {
    const char* name;
    std::vector<int16_t> in;
    int32_t mode, bit, bits;
    std::vector<uint16_t> out;
  } cases[] = {
      {"glitch pairs become 3-bit codes", {0, 0, 1, 0, 0, 1, 1, 1}, 10, 0, 12,
       {0 | 7 << 3 | 2 << 6 | 5 << 9}},
      {"one bit per word otherwise", {1, 0, 1, 1}, 9, 0, 4, {0xD}},
      {"the channel's own bit", {4, 3, 4}, 8, 2, 3, {0x5}},
      {"a code across a word boundary", {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1}, 10, 0, 18, {0xFFFF, 0x2}},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> out(c.out.size(), 0xAAAA);
    EXPECT_EQ(HwPackDigitalBits(c.in.data(), static_cast<int32_t>(c.in.size()), c.mode, c.bit,
                                out.data()),
              c.bits)
        << c.name;
    EXPECT_EQ(out, c.out) << c.name;
  }
  EXPECT_EQ(HwDigitalBit(6), 2);
  EXPECT_EQ(HwDigitalBit(21), 1);
}



TEST_F(HwFetch, AFilteredRecordRunsTheSoftwareFilterWhenTheChipDoesNot) {
  board->recon = sHwReconstruction{true, 4, 1, 2, 0};
  st.FetchSamples(&signal, 10, 49, 40, 1, buffer, 1, d);
  // Half the points plus the filter's margin are read; delay 1 + 4/2 - 1 = 2 samples.
  EXPECT_EQ(board->filterRuns, 1);
  EXPECT_EQ(board->filterInput, 40 / 2 + 4 + 3);
  EXPECT_EQ(d.count, 40) << "limited to the request";
  EXPECT_DOUBLE_EQ(d.xIncrement, 0.5e-6);
  // The points lie half the interpolator's taps less one after the read's start (the correction
  // filter, of no length here, shifts nothing).
  EXPECT_DOUBLE_EQ(d.xFirst, (5 + 1) * 1e-6 - 5e-4);
  EXPECT_EQ(d.data, board->filtered.data());
  EXPECT_EQ(d.derivation[kRawFiltered], 1);
  // An odd first index starts one output point into the filtered words.
  st.FetchSamples(&signal, 11, 50, 40, 1, buffer, 1, d);
  EXPECT_EQ(d.data, board->filtered.data() + 1);
  // Display codes of filtered words come from the display's table, never the chip's scaler.
  chip.scalerWrites = 0;
  st.FetchScaledLfd(&signal, 10, 49, 40, 0, buffer, 1, d);
  EXPECT_EQ(st.Choice().scalerTouched, 0);
}

// Every request of a reconstructed record, down to the few points around an edge, is served
// whole, at the raw record's times from the reconstruction window's first sample on (the record's
// current interval is already the interpolated one): the correction filter shifts its output by
// half its length, not by the samples it drops (taken for the shift, a 64-sample correction drew
// the screen's records 32 samples late).
TEST_F(HwFetch, AShortDelayFilterServesEveryRequestAtTheRawTimes) {
  struct Case {
    int32_t taps, delay, halfLength, ratio, first, last;
  };
  const Case cases[] = {
      {8, 0, 0, 8, 133, 136},  // four points around an edge, five into a raw sample
      {8, 0, 0, 8, 0, 3},
      {8, 0, 0, 16, 16, 16},
      {8, 0, 0, 8, 0, 999},
      {4, 1, 0, 2, 10, 49},    // a delay long enough for the margin alone
      {8, 64, 32, 16, 0, 639}, // a correction filter of 65 taps
  };
  constexpr double kRaw = 50e-12, kOrigin = -1e-7;
  constexpr int32_t kLead = 129;
  for (const Case& c : cases) {
    board->recon = sHwReconstruction{true, c.taps, c.delay, c.ratio, 0, c.halfLength};
    signal.SetSampleInterval(kRaw, kContextStored);
    signal.SetSampleOrigin(kOrigin, kContextStored);
    signal.SetGeometry(kRaw / c.ratio, kOrigin + kLead * kRaw);
    AcqRecordWords(0).filterLead = kLead;
    st.FetchSamples(&signal, c.first, c.last, c.last - c.first + 1, 1, buffer, 1, d);
    const int32_t asked = c.last - c.first + 1;
    EXPECT_EQ(d.count, asked) << c.first << ".." << c.last << " at " << c.ratio;
    EXPECT_NE(d.data, nullptr) << c.first;
    EXPECT_DOUBLE_EQ(d.xIncrement, kRaw / c.ratio) << c.first;
    const int32_t shift = c.halfLength + c.taps / 2 - 1;
    const double start = c.first / c.ratio + kLead;
    EXPECT_NEAR(d.xFirst, (start + shift) * kRaw + kOrigin + (c.first % c.ratio) * kRaw / c.ratio,
                kRaw * 1e-6)
        << c.first;
  }
  AcqRecordWords(0) = sAcqRecordWords{};
}

// A window reconstructed about the screen from a long record: its own points are far fewer than
// the raw samples before it, and the read-out is bounded by the raw record's end (it once took
// the window's last index for the raw record's and read nothing past it). A window that ends at
// the raw record's last sample, as the whole record a transfer sends, is read whole although the
// filter's read margin reaches past that sample; a window reaching further is cut.
TEST_F(HwFetch, AReconstructedWindowDeepInALongRecordIsReadWhole) {
  constexpr double kRaw = 50e-12, kOrigin = -3.3e-6;
  constexpr int32_t kRawLast = 131071, kWindowLast = 999, kRatio = 8;
  // The raw samples of a window of kWindowLast + 1 points with the stand-in's 8 taps.
  constexpr int32_t kWindowSamples = 132;
  const struct {
    int32_t lead;  // raw samples before the window
    bool whole;    // the raw record reaches past the window
  } cases[] = {{129, true},
               {65536, true},
               {kRawLast - 300, true},
               {kRawLast + 1 - kWindowSamples, true},
               {kRawLast - 60, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lead);
    board->recon = sHwReconstruction{true, 8, 0, kRatio, 0};
    signal.SetSampleInterval(kRaw, kContextStored);
    signal.SetSampleOrigin(kOrigin, kContextStored);
    signal.SetLastIndex(kRawLast, kContextStored);
    signal.SetGeometry(kRaw / kRatio, kOrigin + c.lead * kRaw);
    AcqRecordWords(0).filterLead = c.lead;
    st.FetchSamples(&signal, 0, kWindowLast, kWindowLast + 1, 1, buffer, 1, d);
    if (c.whole) {
      EXPECT_EQ(d.count, kWindowLast + 1);
    } else {
      EXPECT_GT(d.count, 0);
      EXPECT_LT(d.count, kWindowLast + 1);
    }
    ASSERT_NE(d.data, nullptr);
    // The stand-in filter repeats each raw word: the first point is the raw sample at the lead.
    EXPECT_EQ(static_cast<const int16_t*>(d.data)[0], Chip::Code(c.lead));
  }
  AcqRecordWords(0) = sAcqRecordWords{};
}

TEST_F(HwFetch, AChipWithAPipelineReconstructsItself) {
  board->recon = sHwReconstruction{true, 4, 1, 2, 0};
  chip.pipeline = 4;
  st.FetchSamples(&signal, 10, 49, 40, 1, buffer, 1, d);
  EXPECT_EQ(board->filterRuns, 0);
  EXPECT_EQ(d.count, 40);
}

TEST_F(HwFetch, AnUnfilteredRequestIsShiftedByTheIndexOffset) {
  board->recon.indexOffset = 5;
  st.FetchSamples(&signal, 0, 9, 10, 1, buffer, 1, d);
  ASSERT_EQ(d.count, 10);
  EXPECT_EQ(static_cast<const int16_t*>(d.data)[0], Chip::Code(5));
}

}  // namespace hw_fetch_test
