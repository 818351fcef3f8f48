// The Kandor muxing configuration: the depth of each channel kind, unpaired and paired, and the
// converters' calibration sets of each muxing mode.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "families/kandor/kandor_acq_hw_vars.h"
#include "families/kandor/kandor_muxing_config.h"

namespace kandor_muxing_config_test {

using Kandor::cKandorAcqHwVars;
using Kandor::cKandorMuxingConfig;

constexpr int32_t kDeepest = cKandorAcqHwVars::kAnalogDepth;       // 8,200,000
constexpr int32_t kReduced = cKandorAcqHwVars::kReducedDepthCap;   // 1,048,576
constexpr int32_t kMemory = 4194304;

// The calibration sets the converters were given, in order.
class RecordingMuxing : public cKandorMuxingConfig {
 public:
  using cKandorMuxingConfig::cKandorMuxingConfig;
  std::vector<std::pair<int32_t, int32_t>> applied;

 protected:
  void ApplyCalSet(int32_t converter, int32_t set) override { applied.emplace_back(converter, set); }
};

TEST(KandorMuxingConfig, EachKindHasTheDepthOfItsMemoryUnpairedAndPaired) {
  cKandorAcqHwVars vars;
  struct sRow {
    int32_t mode;  // muxing mode set first (0: unpaired, 1: a pairing)
    int32_t full, kind, depth;
  };
  const sRow rows[] = {
      {0, 1, 0, kDeepest},     {0, 0, 0, kDeepest / 2}, {0, 1, 1, kReduced},
      {0, 0, 1, kReduced},     {0, 0, 2, kDeepest},     {0, 1, 3, kDeepest},
      {1, 1, 0, 2 * kDeepest}, {1, 0, 0, kDeepest},     {1, 1, 1, 2 * kReduced},
      {1, 0, 2, 2 * kDeepest},
  };
  for (const sRow& r : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << r.mode << ", full " << r.full << ", kind " << r.kind);
    RecordingMuxing m(nullptr, &vars, kDeepest, kMemory);
    m.SetMuxingMode(r.mode);
    EXPECT_EQ(m.IsPairedActive(), r.mode != 0);
    EXPECT_EQ(m.GetMaxRecordDepth(r.full, r.kind, 0, 0), r.depth);
    EXPECT_EQ(m.GetCurrentDepth(), r.mode != 0 ? 2 * kMemory : kMemory);
  }
}

TEST(KandorMuxingConfig, AModeGivesBothConvertersTheirCalibrationSets) {
  cKandorAcqHwVars vars;
  using Sets = std::vector<std::pair<int32_t, int32_t>>;
  const std::pair<int32_t, Sets> rows[] = {
      {0, {{0, 2}, {1, 2}}}, {1, {{0, 0}, {1, 0}}}, {2, {{0, 0}, {1, 1}}},
      {3, {{0, 1}, {1, 0}}}, {4, {{0, 1}, {1, 1}}}, {7, {}},
      {-1, {}},
  };
  for (const auto& [mode, sets] : rows) {
    SCOPED_TRACE(mode);
    RecordingMuxing m(nullptr, &vars, kDeepest, kMemory);
    m.SetMuxingMode(mode);
    EXPECT_EQ(m.applied, sets);
    // The same mode again changes nothing.
    m.applied.clear();
    m.SetMuxingMode(mode);
    EXPECT_TRUE(m.applied.empty());
  }
}

}  // namespace kandor_muxing_config_test
