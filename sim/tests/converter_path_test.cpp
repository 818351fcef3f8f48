// Records on the converters' path of the simulated Velmar board: a chip whose Ostrel converter
// acquires holds the converter's dump at the converter's interval, its trigger-address registers
// answer half the dump's last (odd) address, and the trigger timing places every sample where the
// instrument's converter-path formula puts it; the memory controllers' post-trigger count ends
// the record.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <mutex>

#include "sim/ostrel_converter.h"
#include "sim/tests/sim_acq_rig.h"

namespace converter_path_test {

using sim_rig::SimAcqTest;
using Acq = sim::cSimAcquisition;
using sim::sConverterSettings;

constexpr uint64_t kCrossingAfterFillNs = 300;
constexpr uint8_t kCode = 200;
constexpr uint32_t kDecimationRatio = 8;  // the memory controllers' R on the converters' path
constexpr double kCountNs = 64.0;         // 16 stored samples at R = 8
constexpr double kPathNs = 75.07;         // the converters' path's fixed delay

sConverterSettings Converter(int32_t ndec, int32_t subMode, uint64_t postCount,
                             uint32_t readoutStart, uint32_t readoutNum) {
  sConverterSettings c;
  c.streamOnly = false;
  c.ndec = ndec;
  c.subMode = subMode;
  c.postCount = postCount;
  c.readoutStart = readoutStart;
  c.readoutNum = readoutNum;
  return c;
}

class ConverterPathTest : public SimAcqTest {
 protected:
  void SetUp() override {
    SimAcqTest::SetUp();
    sim::cPatternSource::sPattern p = sim::cPatternSource::Constant(kCode);
    p.triggerDelayNs = kCrossingAfterFillNs;
    std::lock_guard<std::mutex> hold(Acq().Mutex());
    Acq().SetSource(std::make_shared<sim::cPatternSource>(p));
  }
  // The converters, and the memory controllers' post-trigger counts as the instrument programs
  // them for a dump: the converter's count in 64 ns units, 5 per 80-sample word, and 2 more.
  void Program(const std::array<sConverterSettings, 4>& converters) {
    std::lock_guard<std::mutex> hold(Acq().Mutex());
    Acq().SetConverters([converters](int32_t chip) { return converters[chip]; });
    for (int32_t i = 0; i < 4; ++i) {
      const sConverterSettings& c = converters[i];
      Acq().Chip(i).interval = c.Acquires() ? kDecimationRatio : 1;
      Acq().Chip(i).postCount =
          static_cast<uint32_t>((c.postCount + 2) / 16 + 5 * uint64_t{c.readoutNum} + 2);
    }
  }
  bool Complete() { return status->IsAcqDone(status->ReadStatus()); }
  // C - F in ns as the instrument reads it: the master's coarse register x 8 ns less the
  // interpolator's fine time.
  double IntervalNs() {
    const double coarse = plat::mmio::Load(chips[0] + (87 ^ 3));
    return PlacedTriggerNs(0) - 7.569 - (coarse - 1) * 0.5;
  }
};

TEST_F(ConverterPathTest, TheDumpLiesWhereTheConverterPathFormulaPlacesIt) {
  const std::array<sConverterSettings, 4> converters = {
      Converter(1, 0, 200, 300, 301),  // the 301 words before the stop
      Converter(4, 2, 1000, 100, 101),
      Converter(1, 0, 250, 50, 20),  // the dump ends 31 words before the stop
      sConverterSettings{},          // stream mode: the memory controllers' path
  };
  Program(converters);
  status->Arm(1);
  AllChips(1);
  clock->AdvanceNs(Acq::kPreTriggerNs + kCrossingAfterFillNs);
  const double endNs = Acq().Chip(0).postCount * kCountNs;
  clock->AdvanceNs(static_cast<uint64_t>(endNs) - 1);
  EXPECT_FALSE(Complete()) << "the memory controllers' count has not run out";
  clock->AdvanceNs(1);
  ASSERT_TRUE(Complete());

  const double cf = IntervalNs();
  const double dt0 = converters[0].SampleNs();
  EXPECT_GE(cf, Acq::kConverterLeadNs - 1e-3);
  EXPECT_LT(cf, Acq::kConverterLeadNs + dt0 + 1e-3);
  // The master converter stops on its sample clock, which last ticked the drawn lead before the
  // run started.
  const double stop = static_cast<double>(Acq::kPreTriggerNs + kCrossingAfterFillNs) + kPathNs +
                      converters[0].StopNs() + cf + Acq().ClockLeadNs();
  EXPECT_NEAR(std::remainder(stop, dt0), 0.0, 1e-3);

  uint32_t registers[4][2] = {};  // 92 and 96 (the chips take the lock themselves)
  for (int32_t i = 0; i < 4; ++i) {
    registers[i][0] = TriggerAddress(i, 92);
    registers[i][1] = TriggerAddress(i, 96);
  }
  std::lock_guard<std::mutex> hold(Acq().Mutex());
  for (int32_t i = 0; i < 3; ++i) {
    const sConverterSettings& c = converters[i];
    const Acq::sSegment& s = Acq().Segment(i);
    const uint64_t last = 2 * uint64_t{registers[i][1]} + 1;
    EXPECT_EQ(registers[i][0], registers[i][1]) << i;
    EXPECT_NEAR(s.sampleNs, c.SampleNs(), 1e-12) << i;
    // The instrument: the sample at the trigger address lies at a + t - m x dt, with a the
    // converter's trigger time, t = C - F less the path's delay (-75.07 ns), m the samples
    // between the dump's end and the stop.
    const double placed = c.StopNs() + cf + kPathNs - c.DumpEndBeforeStop() * c.SampleNs();
    EXPECT_NEAR(s.At(last).seconds * 1e9, placed, 1e-3) << i;
    EXPECT_NEAR(s.At(last - 7).seconds * 1e9, placed - 7 * c.SampleNs(), 1e-3) << i;
    const uint64_t first = last - c.DumpSamples() + 1;
    EXPECT_EQ(device->MemCtlChip(i).CodeLocked(first), kCode) << i;
    EXPECT_EQ(device->MemCtlChip(i).CodeLocked(last), kCode) << i;
    EXPECT_EQ(device->MemCtlChip(i).CodeLocked(first - 1), 0) << i << ": not written";
  }
  // The chip in stream mode kept the memory controllers' record.
  const Acq::sSegment& own = Acq().Segment(3);
  EXPECT_FALSE(own.converter);
  EXPECT_NEAR(own.sampleNs, Acq::kSampleNs, 1e-12);
  EXPECT_EQ(registers[3][1], own.triggerAddress);
  EXPECT_EQ(device->MemCtlChip(3).CodeLocked(own.triggerAddress - 5000), kCode);
}

// A dump longer than the memory controller's segment keeps its last segment's worth.
TEST_F(ConverterPathTest, ADumpLongerThanTheSegmentKeepsItsEnd) {
  std::array<sConverterSettings, 4> converters{};
  converters[0] = Converter(1, 0, 100, 6557, 6558);  // 524,640 samples
  Program(converters);
  {
    std::lock_guard<std::mutex> hold(Acq().Mutex());
    Acq().Chip(0).writeLog2 = 16;
  }
  status->Arm(1);
  AllChips(1);
  clock->AdvanceNs(Acq::kPreTriggerNs + kCrossingAfterFillNs);
  clock->AdvanceNs(static_cast<uint64_t>(Acq().Chip(0).postCount * kCountNs));
  ASSERT_TRUE(Complete());
  const uint64_t last = 2 * uint64_t{TriggerAddress(0, 96)} + 1;
  std::lock_guard<std::mutex> hold(Acq().Mutex());
  EXPECT_LT(last, uint64_t{1} << 16);
  for (uint64_t back : {uint64_t{0}, (uint64_t{1} << 16) - 1})
    EXPECT_EQ(device->MemCtlChip(0).CodeLocked(last - back), kCode) << back;
}

}  // namespace converter_path_test
