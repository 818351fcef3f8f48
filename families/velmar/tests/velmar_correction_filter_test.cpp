/*
 * Exercises the choice of a correction filter, the bank that holds the coefficients, and the
 * filtering itself. A sample interval becomes a mode, and the mode with a class, channel and scale
 * becomes a filter number, which also indexes the bank's tap counts and coefficients. Banks built
 * inside a test are filled by BuildNative, or by Load from files the test writes under a temporary
 * root. The bank returned by Bank() is shared, so a rate set through one filter object shows
 * there.
 */
#include "families/velmar/velmar_correction_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "families/velmar/velmar_acq_if.h"
#include "testing/temp_root.h"

namespace velmar_correction_filter_test {

using Velmar::cVelmarCorrectionFilter;
using Velmar::cVelmarFilterBank;

constexpr uint32_t kHardwareRealTime = 0x800;
// Ends in a slash because the tests append the bare file name to it.
constexpr const char* kCalFolder = "drives/c/scope/cal/";

// From the sample interval through the acquisition mode to the filter, as Select picks it.
TEST(VelmarCorrectionFilter, EachModeClassChannelAndScaleHasItsFilter) {
  // For model 21 the expected number is a base plus 7 x channel + scale, the base being 0 at 20
  // GSa/s, 31 at 10 GSa/s and 60 at 5 GSa/s: the third channel on scale 4 gives 31 + 14 + 4 = 49.
  // Channel 7 folds to 0 and gives 32; unfolded it would give 81, a number in the 5 GSa/s block.
  struct {
    const char* what;
    double interval;
    int32_t filterClass, channel, scale, filter;
  } const cases[] = {
      {"model 21, 10 GSa/s, third channel on scale 4", 1e-10, 0, 2, 4, 49},
      {"model 21, 20 GSa/s, first channel on scale 0", 5e-11, 0, 0, 0, 0},
      {"model 21, 5 GSa/s, fourth channel on scale 6", 2e-10, 0, 3, 6, 87},
      {"model 21, a channel above the fourth counts as the first", 1e-10, 0, 7, 1, 32},
      {"model 22, 20 GSa/s", 5e-11, 1, 1, 3, 28},
      {"model 22, 10 GSa/s", 1e-10, 1, 1, 3, 59},
      {"model 22, 5 GSa/s", 2e-10, 1, 1, 3, 88},
      {"model 23, 20 GSa/s", 5e-11, 2, 3, 2, 29},
      {"model 23, 10 GSa/s", 1e-10, 2, 3, 2, 30},
      {"model 23, 5 GSa/s", 2e-10, 2, 0, 5, 89},
      {"2.5 GSa/s: no correction", 4e-10, 0, 1, 4, cVelmarCorrectionFilter::kNoFilter},
  };
  for (const auto& c : cases) {
    const int32_t mode = Velmar::CorrectionFilterForInterval(kHardwareRealTime, c.interval);
    EXPECT_EQ(cVelmarCorrectionFilter::FilterFor(mode, c.filterClass, c.channel, c.scale), c.filter)
        << c.what;
  }
}

// With no filter selected, the zero delay and the gain of 1 make Apply a plain conversion to
// float, so each sample keeps its index.
TEST(VelmarCorrectionFilter, WithoutASignalNothingIsFiltered) {
  cVelmarCorrectionFilter filter(0);
  EXPECT_EQ(filter.SelectedFilter(), cVelmarCorrectionFilter::kFirstSelected);
  filter.Select(nullptr);
  EXPECT_EQ(filter.SelectedFilter(), cVelmarCorrectionFilter::kNoFilter);
  EXPECT_EQ(filter.GetHalfLength(), 0);
  EXPECT_EQ(filter.GetDelay(), 0);
  EXPECT_EQ(filter.IsActive(nullptr), 0);
  EXPECT_DOUBLE_EQ(filter.GetGain(), 1.0);
  const int16_t samples[3] = {5, -7, 9};
  float out[3] = {};
  filter.Apply(3, samples, out);
  EXPECT_EQ(out[1], -7.0f);
}

TEST(VelmarCorrectionFilter, TheRateTableAndTheNearestRate) {
  // The 13 rates lie 0.5e9 apart. 6.25e9 is halfway between 6.0e9 and 6.5e9 and takes the lower
  // index 10, while 6.3e9 takes 11. Rates beyond either end are held at index 0 or 12.
  struct {
    double rate;
    int32_t index;
  } const cases[] = {{6.25e9, 10}, {6.2e9, 10}, {6.3e9, 11}, {1.25e9, 0}, {0.5e9, 0},
                     {1.0e9, 0},   {7.0e9, 12}, {9.0e9, 12}, {2.74e9, 3}, {6.0e9, 10}};
  for (const auto& c : cases)
    EXPECT_EQ(cVelmarCorrectionFilter::RateIndexFor(c.rate), c.index) << c.rate;
  cVelmarCorrectionFilter filter(0);
  ASSERT_EQ(filter.GetBandwidthTableSize(), 13);
  EXPECT_FLOAT_EQ(filter.GetBandwidthTable()[0], 1.0e9f);
  EXPECT_FLOAT_EQ(filter.GetBandwidthTable()[12], 7.0e9f);
  EXPECT_DOUBLE_EQ(filter.GetMaxBandwidth(), 6.0e9);
}

TEST(VelmarCorrectionFilter, OnlyAnotherRateBuildsItsFilters) {
  cVelmarCorrectionFilter filter(0);
  cVelmarFilterBank& bank = cVelmarCorrectionFilter::Bank();
  filter.SetSampleRate(6.0e9, 0);
  // Read after index 10 is in place, so the count does not depend on the rate an earlier test left
  // in the shared bank.
  const int32_t builds = bank.RateBuilds();
  // Both rates map to index 10, so a build depends on the table index and not on the exact rate
  // asked for.
  filter.SetSampleRate(6.25e9, 0);
  filter.SetSampleRate(6.2e9, 0);
  EXPECT_EQ(filter.RateSelected(), 10);
  EXPECT_EQ(bank.RateBuilds(), builds);
  filter.SetSampleRate(6.3e9, 0);
  EXPECT_EQ(filter.RateSelected(), 11);
  EXPECT_EQ(bank.RateBuilds(), builds + 1);
  EXPECT_EQ(bank.BuiltRate(), 11);
  EXPECT_EQ(bank.RateTaps(), 81);
  filter.SetSampleRate(1.0e9, 0);
  EXPECT_EQ(bank.RateTaps(), 127);
  // Puts index 10 back, since the shared bank outlives this filter object.
  filter.SetSampleRate(6.0e9, 0);
}

// Every derived filter: half its source's taps (rounded up) summing to 1, on both built-in sets.
TEST(VelmarFilterBank, DerivedFiltersHaveHalfTheTapsAndUnitGain) {
  // The pairs form chains: 31 comes from 0 and is itself the source of 60, so a source has to be
  // complete before its derived filter is built.
  struct {
    int32_t from, to;
  } const derived[] = {{0, 31}, {27, 58}, {31, 60}, {58, 87}, {28, 59}, {59, 88}, {30, 89}};
  for (int32_t set : {0, 1}) {
    cVelmarFilterBank bank(set);
    bank.BuildNative();
    for (const auto& d : derived) {
      SCOPED_TRACE(testing::Message() << "set " << set << " filter " << d.to);
      EXPECT_EQ(bank.Taps(d.to), (bank.Taps(d.from) + 1) / 2);
      double sum = 0;
      for (int32_t k = 0; k < bank.Taps(d.to); ++k) sum += bank.Native(d.to)[k];
      EXPECT_NEAR(sum, 1.0, 1e-6);
    }
  }
  cVelmarFilterBank set1(1);
  set1.BuildNative();
  // The halving traced: (69 + 1) / 2 = 35 for filter 31, then (35 + 1) / 2 = 18 for filter 60,
  // which is an even count.
  EXPECT_EQ(set1.Taps(0), 69);
  EXPECT_EQ(set1.Taps(31), 35);
  EXPECT_EQ(set1.Taps(60), 18);
  EXPECT_EQ(set1.Taps(88), 16);
}

TEST(VelmarFilterBank, FileNamesFollowChannelAndScale) {
  char name[64];
  // Below 28 the number is 7 x (channel - 1) + scale, so 11 is channel 2 on scale 4 and 27 is
  // channel 4 on scale 6. From 28 on the name carries neither.
  struct {
    int32_t filter;
    const char* name;
  } const cases[] = {{0, "sr_20GSa_1_0010.txt"}, {6, "sr_20GSa_1_1000.txt"},
                     {11, "sr_20GSa_2_0200.txt"}, {27, "sr_20GSa_4_1000.txt"},
                     {28, "jr_20GSa.txt"},        {29, "baby_20GSa.txt"},
                     {30, "baby_10GSa.txt"}};
  for (const auto& c : cases) {
    cVelmarFilterBank::FileName(c.filter, name, sizeof name);
    EXPECT_STREQ(name, c.name);
  }
}

// Builds one block as Load reads it: a count line, then one coefficient a line. The word after
// each number checks that only the leading number is taken.
std::string Block(const std::vector<std::string>& coefficients) {
  std::string text = std::to_string(coefficients.size()) + " taps\n";
  for (const std::string& c : coefficients) text += c + " coefficient\n";
  return text;
}

class VelmarFilterFiles : public vantor::testing::TempRootTest {};

TEST_F(VelmarFilterFiles, AFilesBlockReplacesItsFilterAfterAllFilters) {
  // The two blocks differ in length, 3 and 2 taps, so the tap count alone tells which one a filter
  // took.
  root.WriteFile(std::string(kCalFolder) + "all_filters.txt",
                 Block({"0.25", "0.5", "0.25"}) + Block({"1", "0"}));
  root.WriteFile(std::string(kCalFolder) + "sr_20GSa_1_0010.txt",
                 Block({"0.125", "0.75", "0.125", "0", "0"}));
  cVelmarFilterBank bank(0);
  bank.Load();
  EXPECT_EQ(bank.Taps(0), 5);
  EXPECT_DOUBLE_EQ(bank.Coefficients(0)[1], 0.75);
  EXPECT_DOUBLE_EQ(bank.Coefficients(0)[4], 0.0);
  // Every other filter takes all_filters.txt's first block.
  for (int32_t f : {1, 27, 28, 30}) {
    EXPECT_EQ(bank.Taps(f), 3) << f;
    EXPECT_DOUBLE_EQ(bank.Coefficients(f)[1], 0.5) << f;
  }
}

TEST_F(VelmarFilterFiles, BadFilesKeepTheBuiltInFilter) {
  std::string many = "257 taps\n";
  for (int32_t k = 0; k < 257; ++k) many += "0.001 c\n";
  struct {
    const char* what;
    std::string text;
  } const cases[] = {
      {"more than 256 taps", many},
      {"no taps", "0 taps\n"},
      {"a negative count", "-3 taps\n0.5 c\n"},
      {"short", "4 taps\n0.25 c\n0.25 c\n"},
      {"not a number", Block({"0.25", "half", "0.25"})},
      {"not a count", "many taps\n0.5 c\n"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    root.WriteFile(std::string(kCalFolder) + "sr_20GSa_2_0050.txt", c.text);
    cVelmarFilterBank bank(1);
    bank.Load();
    const int32_t filter = 9;  // channel 2, scale 2
    // 69 is the built-in count of set 1, and tap 34 is the middle of taps 0 to 68; a coefficient
    // taken from the file would replace the 1.0 there.
    EXPECT_EQ(bank.Taps(filter), 69) << c.what;
    EXPECT_DOUBLE_EQ(bank.Coefficients(filter)[34], 1.0) << c.what;
  }
}

// The built-in filters pass a level unchanged and the output count is the input count less twice
// the half length, also for the even tap counts (the last output included).
TEST(VelmarCorrectionFilter, ApplyKeepsALevelAndWritesEveryOutput) {
  cVelmarCorrectionFilter filter(0);  // filter 31 selected: a derived, even or odd count
  constexpr int32_t kCount = 200;
  std::vector<int16_t> samples(kCount, 1000);
  std::vector<float> out(kCount, -1.0f);
  const int32_t outputs = filter.GetOutputCount(kCount);
  ASSERT_GT(outputs, 0);
  EXPECT_EQ(outputs, kCount - filter.GetDelay());
  filter.Apply(kCount, samples.data(), out.data());
  for (int32_t i = 0; i < outputs; ++i) ASSERT_NEAR(out[i], 1000.0f, 0.05f) << i;
  // The -1 fill is still there just past the last output, so Apply writes no further. The index
  // stays within the vector as long as the delay is above 0.
  EXPECT_EQ(out[outputs], -1.0f);
}

}  // namespace velmar_correction_filter_test
