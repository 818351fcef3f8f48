// The instrument's hardware data strategy fetching a channel's record from the simulated
// memory controller: a chip adapter hands the strategy's reducer settings and read-outs to the
// memory-controller utility, which reads the chip model by DMA. The record's geometry is the one
// the acquisition loops give it: the trigger sample placed by the instrument's formulas, the
// record starting some samples before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "calibration/numeric/prbs_gen.h"
#include "signals/acq_record_words.h"
#include "signals/hw_data_chips.h"
#include "signals/hw_data_strategy.h"
#include "signals/tests/data_strategy_test_util.h"
#include "sim/memctl_chip.h"
#include "sim/tests/sim_acq_rig.h"

namespace hw_fetch_over_model_test {

using sim_rig::SimAcqTest;

// A memory-controller chip of the instrument as the data strategy sees it.
class ChipAdapter : public cHwDataChip {
 public:
  explicit ChipAdapter(int32_t slot) : slot_(slot) {}
  bool IsReadable() const override { return true; }
  void SetReducer(int32_t mode, int32_t decimation) override {
    cQuillonChip& c = *g_pQuillonMgr->Live(slot_);
    c.reducer.SetDecimationMode(mode);
    c.reducer.SetInterval(static_cast<uint32_t>(std::max(decimation, 1)));
  }
  bool Readout(int32_t address, int32_t n, int16_t* dst) override {
    sBufferDesc buf;
    const uint32_t count = static_cast<uint32_t>(n);
    if (n <= 0 || !g_pQuillonUtil->AllocReadoutBuffer(-1, slot_, count, &buf)) return false;
    char text[kQuillonTextSize] = {};
    if (!g_pQuillonUtil->Readout(slot_, static_cast<uint32_t>(address), count, &buf, 0, text, 0))
      return false;
    std::memcpy(dst, buf.data, count * sizeof(int16_t));
    return true;
  }

 private:
  int32_t slot_;
};

class Board : public cHwDataNeighbours {
 public:
  cHwDataChip* ChipForSource(int32_t) override { return &chip; }
  ChipAdapter chip{0};
};

class HwFetchOverModelTest : public SimAcqTest {
 protected:
  static constexpr int32_t kPoints = 40000;
  static constexpr int32_t kPreTrigger = 20000;

  void SetUp() override {
    SimAcqTest::SetUp();
    sim::cPatternSource::sPattern p = sim::cPatternSource::Ramp(3, 1);
    p.noiseCodes = 3;
    p.triggerDelayNs = 15001;  // the trigger sample lies past the pre-trigger window
    {
      std::lock_guard<std::mutex> hold(Acq().Mutex());
      Acq().SetSource(std::make_shared<sim::cPatternSource>(p));
    }
    StartInstrument();
    g_pQuillonUtil->Init();
    // A record triggered by the signal, long enough behind the trigger for the whole window.
    plat::mmio::Store(reinterpret_cast<volatile uint32_t*>(chips[0] + 336),
                      PrbsPatternMapWord(4000u));
    status->ClearForceTrigger();
    status->Arm(1);
    AllChips(1);
    clock->AdvanceNs(1'000'000);
    ASSERT_TRUE(status->IsAcqDone(status->ReadStatus()));
    // Placed as the acquisition loops place it.
    dtNs = 0.5;
    const uint32_t trigger = TriggerAddress(0);
    ASSERT_GE(trigger, static_cast<uint32_t>(kPreTrigger));
    start = trigger - kPreTrigger;
    x0 = (PlacedTriggerNs(0) - kPreTrigger * dtNs) * 1e-9;
    signal.SetGeometry(dtNs * 1e-9, x0);
    signal.SetHorizontalSpan(kPoints * dtNs * 1e-9, kContextCurrent);
    AcqRecordWords(0) = sAcqRecordWords{};
    AcqRecordWords(0).startAddress = static_cast<int32_t>(start);
    InstallHwDataNeighbours(std::make_unique<Board>());
    buffer.data = reinterpret_cast<uint8_t*>(storage.data());
    buffer.size = static_cast<int32_t>(storage.size() * 2);
  }
  void TearDown() override {
    InstallHwDataNeighbours(nullptr);
    SimAcqTest::TearDown();
  }
  // The model's sample at a record index, with the chip's present settings, and its time.
  int16_t Sample(int64_t index) {
    std::lock_guard<std::mutex> hold(Acq().Mutex());
    return device->MemCtlChip(0).SampleLocked(start + static_cast<uint64_t>(index));
  }
  double TimeOf(int64_t index) {
    std::lock_guard<std::mutex> hold(Acq().Mutex());
    const sim::cSimAcquisition::sSegment& s = Acq().Segment(0);
    const int64_t i = s.IndexOf(start + static_cast<uint64_t>(index));
    return (static_cast<double>(i) * s.sampleNs - s.triggerFractionNs) * 1e-9;
  }

  double dtNs = 0.5;
  uint64_t start = 0;
  double x0 = 0;
  datatest::Signal signal{0, 0, kPoints - 1};
  std::vector<int16_t> storage = std::vector<int16_t>(16384, 0x7777);
  sBufferDesc buffer;
  sSignalDataDesc d;
  cHwDataStrategy st;
};

TEST_F(HwFetchOverModelTest, SamplesAreTheModelsAtTheirTimes) {
  st.FetchSamples(&signal, 19990, 20049, 60, 1, buffer, 1, d);
  ASSERT_EQ(d.count, 60);
  EXPECT_DOUBLE_EQ(d.xIncrement, dtNs * 1e-9);
  EXPECT_NEAR(d.xFirst, TimeOf(19990), 2e-13);
  EXPECT_NEAR(TimeOf(kPreTrigger), PlacedTriggerNs(0) * 1e-9, 2e-13);
  const auto* v = static_cast<const int16_t*>(d.data);
  for (int32_t i = 0; i < 60; ++i) EXPECT_EQ(v[i], Sample(19990 + i)) << i;
}

// The adapter leaves the chip's scaler passing the words through, so the rows are raw: the
// smaller word first.
TEST_F(HwFetchOverModelTest, A4001PointPeakFetchIsTheModelsMinMaxRows) {
  st.FetchScaledPeak(&signal, 0, kPoints - 1, 4001, 0, buffer, 1, d);
  ASSERT_EQ(st.Choice().effectiveMode, 4);
  const int32_t dec = st.Choice().decimation;
  ASSERT_GT(dec, 1);
  ASSERT_GT(d.count, 0);
  EXPECT_NEAR(d.xIncrement, dec * dtNs * 1e-9, 1e-18);
  // The first row's first sample, from the row's time (its centre).
  const double first = (d.xFirst - x0) / (dtNs * 1e-9) - (dec - 1) * 0.5;
  const int64_t f = std::llround(first);
  EXPECT_NEAR(first, static_cast<double>(f), 1e-6);
  EXPECT_NEAR(d.xFirst, TimeOf(f) + (dec - 1) * 0.5 * dtNs * 1e-9, 2e-13);
  const auto* v = static_cast<const int16_t*>(d.data);
  for (int32_t p = 0; p < d.count; ++p) {
    int16_t hi = -32768, lo = 32767;
    for (int32_t k = 0; k < dec; ++k) {
      const int16_t s = Sample(f + int64_t{p} * dec + k);
      hi = std::max(hi, s);
      lo = std::min(lo, s);
    }
    ASSERT_EQ(v[2 * p], lo) << p;
    ASSERT_EQ(v[2 * p + 1], hi) << p;
  }
}

}  // namespace hw_fetch_over_model_test
