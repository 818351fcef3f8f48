// The application's HS wiring over the simulated memory controller: the hardware data strategy
// fetches a channel's record through the application's chip adapter, which reads the simulated
// chip by DMA through the memory-controller utility.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "acquisition/hs/hs_chip.h"
#include "acquisition/hs/hs_neighbours.h"
#include "app/hs_wiring.h"
#include "calibration/numeric/prbs_gen.h"
#include "signals/acq_record_words.h"
#include "signals/hw_data_chips.h"
#include "signals/hw_data_strategy.h"
#include "signals/tests/data_strategy_test_util.h"
#include "sim/memctl_chip.h"
#include "sim/tests/sim_acq_rig.h"

namespace hs_wiring_sim_test {

class HSWiringOverModel : public sim_rig::SimAcqTest {
 protected:
  static constexpr int32_t kPoints = 4000;
  static constexpr int32_t kPreTrigger = 2000;

  void SetUp() override {
    SimAcqTest::SetUp();
    sim::cPatternSource::sPattern p = sim::cPatternSource::Ramp(3, 1);
    p.noiseCodes = 3;
    {
      std::lock_guard<std::mutex> hold(Acq().Mutex());
      Acq().SetSource(std::make_shared<sim::cPatternSource>(p));
    }
    StartInstrument();
    g_pQuillonUtil->Init();
    // The post-trigger counter, pattern-coded as the driver writes it.
    plat::mmio::Store(reinterpret_cast<volatile uint32_t*>(chips[0] + 336),
                      PrbsPatternMapWord(400u));
    status->ClearForceTrigger();
    status->Arm(1);
    AllChips(1);
    status->ForceTrigger();
    clock->AdvanceNs(1'000'000);
    ASSERT_TRUE(status->IsAcqDone(status->ReadStatus()));
    InstallHSContracts();
    {
      std::lock_guard<std::mutex> hold(Acq().Mutex());
      segment = Acq().Segment(0).Size();
    }
    // The record as the loops place it: kPreTrigger samples before the trigger sample.
    start = (static_cast<int64_t>(TriggerAddress(0)) - kPreTrigger) & (segment - 1);
    signal.SetGeometry(0.5e-9, 0);
    signal.SetHorizontalSpan(kPoints * 0.5e-9, kContextCurrent);
    AcqRecordWords(0) = sAcqRecordWords{};
    buffer.data = reinterpret_cast<uint8_t*>(storage.data());
    buffer.size = static_cast<int32_t>(storage.size() * 2);
  }
  void TearDown() override {
    InstallHSChipSet(nullptr);
    InstallHwDataNeighbours(nullptr);
    InstallHSNeighbours(nullptr);
    SimAcqTest::TearDown();
  }
  // The model's sample at a record index, with the chip's present settings.
  int16_t Sample(int64_t index) {
    std::lock_guard<std::mutex> hold(Acq().Mutex());
    return device->MemCtlChip(0).SampleLocked(static_cast<uint64_t>(start + index));
  }

  int64_t segment = 0;
  int64_t start = 0;
  datatest::Signal signal{0, 0, kPoints - 1};
  std::vector<int16_t> storage = std::vector<int16_t>(16384, 0x7777);
  sBufferDesc buffer;
  sSignalDataDesc d;
  cHwDataStrategy st;
};

TEST_F(HSWiringOverModel, ARecordStartBeforeOrPastTheSegmentIsReadWhereItWraps) {
  cHwDataChip* chip = HwDataNeighbours().ChipForSource(0);
  ASSERT_NE(chip, nullptr);
  ASSERT_TRUE(chip->IsReadable());
  ASSERT_EQ(chip->ReadSegmentWords(), segment) << "the read segment is the record's segment";
  ASSERT_NE(HSChipSet().ChipForSource(0), nullptr);
  EXPECT_EQ(HSChipSet().ChipForSource(0)->ReadSegmentWords(), segment) << "the loops' ring too";
  // The loops give a start before the segment when the trigger sample lies early in it; the
  // same record may also be described past the segment's end.
  for (const int64_t recordStart : {start, start - segment, start + segment}) {
    AcqRecordWords(0).startAddress = static_cast<int32_t>(recordStart);
    for (const int32_t first : {0, 1990}) {
      d = sSignalDataDesc{};
      st.FetchSamples(&signal, first, first + 59, 60, 1, buffer, 1, d);
      ASSERT_EQ(d.count, 60) << recordStart << " " << first;
      const auto* v = static_cast<const int16_t*>(d.data);
      for (int32_t i = 0; i < 60; ++i)
        ASSERT_EQ(v[i], Sample(first + i)) << recordStart << " " << first << " point " << i;
    }
  }
}

TEST_F(HSWiringOverModel, ARecordRunningPastTheSegmentEndContinuesAtItsStart) {
  // The record starts 20 samples before the segment's end: its index 20 is address 0.
  start = segment - 20;
  AcqRecordWords(0).startAddress = static_cast<int32_t>(start);
  st.FetchSamples(&signal, 0, 59, 60, 1, buffer, 1, d);
  ASSERT_EQ(d.count, 60);
  const auto* v = static_cast<const int16_t*>(d.data);
  for (int32_t i = 0; i < 60; ++i) ASSERT_EQ(v[i], Sample(i)) << i;
}

// A reduced fetch that walks the decimation pattern (as the display asks for a long record)
// reads the record with the seed the loops left in it, one sample of each interval; the plain
// fetch after it clears the pattern again and reads every sample.
TEST_F(HSWiringOverModel, APatternDecimatedFetchReadsOneSampleOfEachInterval) {
  AcqRecordWords(0).startAddress = static_cast<int32_t>(start);
  AcqRecordWords(0).prbsSeed = 0x2468ACE1u;
  constexpr int32_t kReduced = 400, kPatternMode = 2;
  st.FetchScaledLfd(&signal, 0, kPoints - 1, kReduced, 0, buffer, 1, d);
  const int32_t step = st.Choice().decimation;
  ASSERT_GT(step, 1);
  ASSERT_EQ(st.Choice().chosenMode, kPatternMode);
  ASSERT_GT(d.count, 0) << "the reduced read gave no data";
  const auto* v = static_cast<const int16_t*>(d.data);
  const int64_t first = st.Choice().start;
  for (int32_t i = 0; i < d.count; ++i) {
    bool inInterval = false;
    for (int32_t k = 0; k < step && !inInterval; ++k)
      inInterval = v[i] == Sample(first + int64_t{i} * step + k);
    ASSERT_TRUE(inInterval) << "point " << i;
  }
  d = sSignalDataDesc{};
  st.FetchSamples(&signal, 0, 59, 60, 1, buffer, 1, d);
  ASSERT_EQ(d.count, 60) << "the plain read after the pattern read";
  v = static_cast<const int16_t*>(d.data);
  for (int32_t i = 0; i < 60; ++i) ASSERT_EQ(v[i], Sample(i)) << i;
}

}  // namespace hs_wiring_sim_test
