/*
 * Checks the acquisitions that pair an Ostrel converter with a memory controller: how Setup turns
 * a request into a read-out window and a controller count, which requests it refuses, and how the
 * samples come back as codes or slice means. The converters sit on the fake bus and the
 * controllers on a register rig, and the acquisitions find the converters through the global
 * manager. For the tests that read samples, Setup comes first, then Dma attaches a code pattern to
 * the acquisition's buffer, and the acquiring call sets off the fill through its own register
 * writes.
 */
#include "hardware/chips/ostrel/ostrel_quillon_acquire.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hardware/chips/ostrel/ostrel_cal_mgr.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/chips/ostrel/ostrel_if.h"
#include "hardware/chips/ostrel/tests/ostrel_fake_bus.h"
#include "hardware/chips/ostrel/tests/ostrel_test_env.h"
#include "hardware/memctl/tests/quillon_test_rig.h"

namespace ostrel_quillon_acquire_test {

using quillon_test::cRig;

// Chip offsets of the memory controllers' read-out count and channel 0 end address.
constexpr uint32_t kTransferCount = 460, kEndAddress0 = 96;
// The end address every chip answers: far enough on for any read-out of these tests.
constexpr uint32_t kStop = 30000;

// Four Ostrel chips on the fake bus and four memory controllers on the rig, with the clocks
// running; each controller's DMA fills the buffer the test names with codes it computes.
class OstrelQuillonAcquire : public cOstrelTestEnv {
 protected:
  void SetUp() override {
    cOstrelTestEnv::SetUp();
    rig = std::make_unique<cRig>(std::vector<int32_t>{0, 1, 2, 3}, nullptr, &Reads);
    g_InstrumentInfo.ClearHwPresent();
    // Slots 0 to 3 match the four controllers of the rig and the four chips added below.
    for (int32_t s = 0; s < 4; ++s) g_InstrumentInfo.SetHwPresent(s);
    g_pQuillonUtil->StartAdcClocks(0);
    g_pOstrelMgr = &mgr;
    for (int32_t n = 0; n < 4; ++n) {
      auto chip = std::make_unique<cOstrelChip>(n, &bus.data, &bus.addr, &bus.second);
      auto ostrelIf = std::make_unique<cOstrelIF>(n);
      // The calibration manager takes raw pointers before both objects are moved into the manager.
      // Moving a unique_ptr does not move the object, so the pointers stay good.
      auto cal = std::make_unique<cOstrelCalMgr>(ostrelIf.get(), chip.get());
      mgr.AddChip(n, std::move(chip), nullptr, nullptr, nullptr, std::move(ostrelIf),
                  std::move(cal));
    }
  }
  void TearDown() override {
    // The hooks hold pointers to buffers of acquisitions that were local to the test body and are
    // gone by now. They are dropped first, so that a register write during the teardown cannot
    // reach such a buffer.
    for (auto& m : rig->models)
      if (m) m->onWrite = nullptr;
    rig.reset();
    g_pOstrelMgr = nullptr;
    cOstrelTestEnv::TearDown();
  }
  // Supplies kStop for the channel 0 end address; for any other register it returns false and
  // leaves the value untouched.
  static bool Reads(int32_t, uint32_t chip, uint32_t, uint32_t* value) {
    if (chip != kEndAddress0) return false;
    *value = kStop;
    return true;
  }
  // The slot's DMA: once the completion transfer is set up, sample i of the buffer gets code(i)
  // in its high byte.
  void Dma(int32_t slot, sBufferDesc* buffer, std::function<uint8_t(uint32_t)> code) {
    // The count has to survive from one register write to a later one, after Dma has returned, so
    // the hook shares ownership of it.
    auto count = std::make_shared<uint32_t>(0);
    rig->models[slot]->onWrite = [buffer, code, count](uint32_t chip, uint32_t, uint32_t v) {
      if (chip != kTransferCount) return;
      // Writes to the count register come in two kinds: a value other than 2 is remembered as the
      // number of samples, and a 2 is taken as the completion transfer that triggers the fill. A
      // real transfer of two samples can therefore not be imitated.
      if (v != 2) {
        *count = v;
        return;
      }
      auto* s = reinterpret_cast<uint16_t*>(buffer->data);
      // A code of 10 is stored as 0x0A00, with the low byte zero.
      for (uint32_t i = 0; i < *count; ++i) s[i] = static_cast<uint16_t>(code(i) << 8);
      *buffer->status = 0;
    };
  }

  cFakeOstrelBus bus;
  cTestOstrelMgr mgr{&bus};
  std::unique_ptr<cRig> rig;
};

TEST_F(OstrelQuillonAcquire, TheWindowCoversWholeBlocksOfTheRequest) {
  struct Case {
    const char* name;
    bool dump;
    sOstrelAcqRequest request;
    int32_t points;  // per converter
    uint32_t blocks, start;
  };
  // For the plain requests the blocks are the points per converter divided by 80, rounded up, and
  // the start is blocks - 1 plus the offset in blocks. 100 points give 2 blocks and start 1, and
  // an offset of 160 moves that to 3. Interleaved, 20000 points are 10000 per converter, so 125
  // blocks and start 124. The dump from sample 5 has to read 100 + 5 = 105 points.
  const Case cases[] = {
      {"one point reads one block", false, {0, 1, 0, 0, 0}, 80, 1, 0},
      {"100 points read two blocks", false, {0, 100, 0, 0, 0}, 160, 2, 1},
      {"no points take the least", false, {0, 0, 0, 0, 0}, 80, 1, 0},
      {"negative points take the least", false, {1, -7, 0, 0, 0}, 80, 1, 0},
      {"a start offset moves the window", false, {2, 100, 160, 0, 0}, 160, 2, 3},
      {"interleaved, half a converter", false, {0, 20000, 0, 0, 1}, 10000, 125, 124},
      {"a dump reaching back 5 samples", true, {0, 100, -5, 0, 0}, 175, 2, 1},
      {"a dump from sample 5", true, {3, 100, 5, 0, 0}, 105, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cOstrelQuillonAcquire plain;
    cOstrelQuillonDump dump;
    // Both kinds are checked through the base class, so one loop serves them.
    cOstrelQuillonAcquire& acq = c.dump ? dump : plain;
    ASSERT_EQ(acq.Setup(c.request), 1);
    EXPECT_EQ(acq.Points(), c.points);
    cOstrelChip& adc = *acq.Adc();
    EXPECT_EQ(&adc, mgr.GetChip(c.request.channel));
    EXPECT_EQ(adc.GetReadoutNum(), c.blocks);
    EXPECT_EQ(adc.GetReadoutStart(), c.start);
    EXPECT_EQ(adc.GetField(eOstrelField::kNoAcq), c.dump ? 1u : 0u);
    EXPECT_EQ(adc.GetField(eOstrelField::kStreamOnly), 0u);
    EXPECT_EQ(acq.DecimationInterval(), cOstrelQuillonAcquire::kDumpDecimation);
    // The memory controller stops once the dump's blocks are in.
    const uint64_t post = c.dump ? 0 : (adc.GetPostTriggerDelayCount() + 2) >> 4;
    // Five counts for each block plus 2, after the post-trigger part: a dump of two blocks gives 0
    // + 10 + 2 = 12.
    EXPECT_EQ(acq.Chip()->timerBlock.counter[0]->LastLow(), post + 5 * c.blocks + 2);
    EXPECT_EQ(acq.PartnerAdc() != nullptr, c.request.interleaved != 0);
    if (acq.PartnerAdc()) {
      // The partner of channel 0 is chip 1, with the same number of blocks and a memory controller
      // of its own.
      EXPECT_EQ(acq.PartnerAdc(), mgr.GetChip(1));
      EXPECT_EQ(acq.PartnerAdc()->GetReadoutNum(), c.blocks);
      EXPECT_NE(acq.PartnerChip(), acq.Chip());
    }
  }
}

TEST_F(OstrelQuillonAcquire, RequestsThatCannotBeTakenFail) {
  struct Case {
    const char* name;
    sOstrelAcqRequest request;
    std::function<void()> before;
  };
  // 2000000000 points would be 25 million blocks, and converter 7 does not exist among the four
  // that were added.
  const Case cases[] = {
      {"more blocks than the window holds", {0, 2000000000, 0, 0, 0}, [] {}},
      {"a start offset past the window", {0, 100, -2000000000, 0, 0}, [] {}},
      {"no such converter", {7, 100, 0, 0, 0}, [] {}},
      {"no board", {0, 100, 0, 0, 0}, [] { g_InstrumentInfo.ClearHwPresent(); }},
      {"no converters", {0, 100, 0, 0, 0}, [] { g_pOstrelMgr = nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.before();
    cOstrelQuillonAcquire acq;
    EXPECT_EQ(acq.Setup(c.request), 0);
    int16_t* samples = nullptr;
    // Acquire must also fail after a failed Setup.
    EXPECT_EQ(acq.Acquire(&samples, 0), 0);
    // Undoes what the case's preparation took away, so that the next case fails for its own
    // reason.
    g_pOstrelMgr = &mgr;
    for (int32_t s = 0; s < 4; ++s) g_InstrumentInfo.SetHwPresent(s);
  }
}

TEST_F(OstrelQuillonAcquire, SliceMeansFollowTheSampleIndex) {
  cOstrelQuillonAcquireAvgAdcSlices acq;
  ASSERT_EQ(acq.Setup({0, 160, 0, 0, 0}), 1);
  // The pattern repeats every 80 samples, so both samples of slice s hold s + 10 and their mean is
  // exact.
  Dma(0, acq.ChipBuffer(), [](uint32_t i) { return static_cast<uint8_t>(i % 80 + 10); });
  float means[80] = {};
  ASSERT_EQ(acq.AcquireSliceMeans(means, 0), 1);
  for (int32_t s = 0; s < 80; ++s) EXPECT_FLOAT_EQ(means[s], s + 10.0f) << s;
  float mean = 0;
  ASSERT_EQ(acq.AcquireMean(&mean, 0), 1);
  // The codes run from 10 to 89, so the mean is (10 + 89) / 2 = 49.5.
  EXPECT_FLOAT_EQ(mean, 49.5f);
}

TEST_F(OstrelQuillonAcquire, ADumpOfFewSamplesLeavesTheOtherSlicesEmpty) {
  cOstrelQuillonDump dump;
  // Three points (a transfer of four: the fake DMA takes a count of 2 for the completion).
  ASSERT_EQ(dump.Setup({0, 3, 0, 0, 0}), 1);
  ASSERT_EQ(dump.Points(), 3);
  Dma(0, dump.ChipBuffer(), [](uint32_t i) { return static_cast<uint8_t>(100 + i); });
  float means[80] = {};
  ASSERT_EQ(dump.AcquireSliceMeans(means, 0), 1);
  for (int32_t s = 0; s < 3; ++s) EXPECT_FLOAT_EQ(means[s], 100.0f + s) << s;
  // A slice without a sample reports -1, which no mean of real codes can give.
  for (int32_t s = 3; s < 80; ++s) EXPECT_FLOAT_EQ(means[s], -1.0f) << s;
}

TEST_F(OstrelQuillonAcquire, AnInterleavedPairIsMergedSampleBySample) {
  cOstrelQuillonAcquire acq;
  ASSERT_EQ(acq.Setup({0, 320, 0, 0, 1}), 1);
  ASSERT_EQ(acq.Points(), 160);
  ASSERT_NE(acq.PartnerChip(), nullptr);
  Dma(acq.Chip()->slot, acq.ChipBuffer(), [](uint32_t) { return uint8_t{1}; });
  Dma(acq.PartnerChip()->slot, acq.PartnerBuffer(), [](uint32_t) { return uint8_t{2}; });
  int16_t* codes = nullptr;
  ASSERT_EQ(acq.Acquire(&codes, 0), 1);
  // The partner's sample comes first in each pair: even positions hold its 2, odd positions the
  // main converter's 1.
  for (int32_t i = 0; i < 320; ++i) ASSERT_EQ(codes[i], i % 2 ? 1 : 2) << i;
  // An interleaved pair has 160 slices, 80 from each converter, in the same alternating order, so
  // the array must be twice as long.
  float means[160] = {};
  ASSERT_EQ(acq.AcquireSliceMeans(means, 0), 1);
  EXPECT_FLOAT_EQ(means[0], 2.0f);
  EXPECT_FLOAT_EQ(means[159], 1.0f);
}

TEST_F(OstrelQuillonAcquire, AStreamReadsItsPointsWithTheMemoryControllersDecimation) {
  cOstrelQuillonAcquireStream stream;
  // A request for 0 points on channel 2 is raised to 2 points; the third value is the decimation,
  // which ends up as the controller's compressor interval.
  ASSERT_EQ(stream.Setup({2, 0, 4, 0.0}), 1);
  EXPECT_EQ(stream.Points(), 2);
  EXPECT_EQ(mgr.GetChip(2)->GetField(eOstrelField::kStreamOnly), 1u);
  EXPECT_EQ(rig->Chip(2).compressor.Interval(), 4u);
  EXPECT_EQ(stream.Setup({2, 100, 0, 0.0}), 0);  // no decimation
}

}  // namespace
