/*
 * Covers the filter bank and the correction filter that works from it. The file tests write
 * coefficient files into a temporary root, load a bank and look at its taps; the filter tests give
 * a bank to a filter and compare its output with a sum worked out directly. Filters 0 to 27 pair
 * four channels with seven scale classes, and the set from 28 on repeats that layout for rate
 * class 2. Files have to be written before Load is called.
 */
#include "families/tolvi/tolvi_correction_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/temp_root.h"

namespace tolvi_correction_filter_test {

using Tolvi::cTolviCorrectionFilter;
using Tolvi::cTolviFilterBank;

constexpr const char* kCalFolder = "drives/c/scope/cal/";

// Writes one filter in the form the loader reads: a line with the count, then a line per tap. 17
// significant digits bring a double back exactly, so the text adds no rounding.
std::string Block(const std::vector<double>& taps) {
  std::string text = std::to_string(taps.size()) + " taps\n";
  char line[64];
  for (double t : taps) {
    std::snprintf(line, sizeof line, "%.17g c\n", t);
    text += line;
  }
  return text;
}

// Taps of 1 to 5 repeating, scaled to the sum 1; 20 of them add up to 60 before scaling. The row
// is not symmetric, so taps used in the wrong order change a result.
std::vector<double> Ramp(int32_t n) {
  std::vector<double> taps(n);
  double sum = 0;
  for (int32_t k = 0; k < n; ++k) sum += taps[k] = 1.0 + k % 5;
  for (double& t : taps) t /= sum;
  return taps;
}

class TolviFilterFiles : public vantor::testing::TempRootTest {
 protected:
  void Write(const std::string& name, const std::string& text) {
    root.WriteFile(std::string(kCalFolder) + name, text);
  }
};

TEST_F(TolviFilterFiles, OnlyTheCommonFileGivesTwentyEightIdenticalFilters) {
  // The first block serves filters 0 to 27, the second those from 28 on; their lengths, 4 and 2,
  // tell which one a filter took.
  Write("all_filters.txt", Block({0.25, 0.5, 0.25, 0.0}) + Block({1.0, 0.0}));
  cTolviFilterBank bank;
  bank.Load();
  EXPECT_FALSE(bank.NoFiles());
  for (int32_t f = 0; f < cTolviFilterBank::kFilters; ++f) {
    const int32_t like = f < cTolviFilterBank::kFileFilters ? 0 : cTolviFilterBank::kFileFilters;
    ASSERT_EQ(bank.Taps(f), bank.Taps(like)) << f;
    for (int32_t k = 0; k < bank.Taps(f); ++k) ASSERT_EQ(bank.Filter(f)[k], bank.Filter(like)[k]);
  }
  EXPECT_EQ(bank.Taps(0), 4);
  EXPECT_FLOAT_EQ(bank.Filter(27)[1], 0.5f);
  EXPECT_EQ(bank.Taps(28), 2);
}

TEST_F(TolviFilterFiles, AChannelFileOverridesAndDerivesHalfTheTapsSummingToOne) {
  Write("all_filters.txt", Block({0.25, 0.5, 0.25}));
  Write("sr_40GSa_2_0020.txt", Block(Ramp(20)));  // channel 2, scale class 1: filter 8
  cTolviFilterBank bank;
  bank.Load();
  // The file for filter 8 also yields filter 28 + 8, with 10 taps from 20. Filter 7 has no file of
  // its own and keeps the common 3.
  EXPECT_EQ(bank.Taps(8), 20);
  EXPECT_EQ(bank.Taps(7), 3);
  EXPECT_EQ(bank.Taps(28 + 8), 10);
  double sum = 0;
  for (int32_t k = 0; k < 10; ++k) sum += bank.Filter(28 + 8)[k];
  EXPECT_NEAR(sum, 1.0, 1e-6);
  char name[64];
  // Naming goes from the number back to the file: 27 is 3 * 7 + 6, the fourth channel's last scale
  // class.
  cTolviFilterBank::FileName(27, name, sizeof name);
  EXPECT_STREQ(name, "sr_40GSa_4_1000.txt");
}

// A file that cannot be read whole changes nothing: the filter keeps the common file's taps.
TEST_F(TolviFilterFiles, BadFilesAreRefusedWhole) {
  std::string many = "257 taps\n";
  for (int32_t k = 0; k < 257; ++k) many += "0.001 c\n";
  struct {
    const char* what;
    std::string text;
  } const cases[] = {
      {"more than 256 taps", many},
      {"short of its coefficients", "4 taps\n0.25 c\n0.25 c\n"},
      {"a line that is not a number", "3 taps\n0.25 c\nhalf c\n0.25 c\n"},
      {"no count", "many taps\n"},
  };
  Write("all_filters.txt", Block({0.25, 0.5, 0.25}));
  for (const auto& c : cases) {
    // The cases overwrite the one file that belongs to filter 0, and a new bank loads each, so no
    // taps remain from the case before.
    Write("sr_40GSa_1_0010.txt", c.text);
    cTolviFilterBank bank;
    bank.Load();
    EXPECT_EQ(bank.Taps(0), 3) << c.what;
    EXPECT_DOUBLE_EQ(bank.Coefficients(0)[1], 0.5) << c.what;
  }
}

TEST_F(TolviFilterFiles, WithoutAnyFileNothingIsCorrected) {
  cTolviFilterBank bank;
  bank.Load();
  EXPECT_TRUE(bank.NoFiles());
}

// With kind 0, rate class 3 gives 7 * entry and class 2 gives 28 more, so entry 3 becomes 28 + 21
// = 49. The other rate classes and a nonzero kind give 57.
TEST(TolviCorrectionFilter, TheTwoHighestRatesTakeTheChannelsFilters) {
  struct {
    int32_t rateClass, kind, signalId, filter;
  } const cases[] = {
      {0, 0, 0, 57}, {1, 0, 2, 57}, {2, 0, 0, 28}, {3, 0, 0, 0}, {3, 0, 2, 14}, {2, 0, 3, 49},
      {3, 1, 0, 57}, {2, 2, 1, 57},
      {3, 0, 5, 0},  // a signal above the fourth channel takes channel 1's filters
      {2, 0, 9, 28},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cTolviCorrectionFilter::FilterFor(c.rateClass, c.kind,
                                                cTolviCorrectionFilter::EntryOf(c.signalId)),
              c.filter)
        << c.rateClass << " " << c.kind << " " << c.signalId;
}

class TolviApplyFilter : public TolviFilterFiles {};

TEST_F(TolviApplyFilter, EqualsALongDoubleConvolutionWithTwoMoreOutputs) {
  const std::vector<double> taps = Ramp(20);
  Write("all_filters.txt", Block(taps));
  cTolviFilterBank bank;
  bank.Load();
  cTolviCorrectionFilter filter(0, &bank);
  filter.ForceFilter(3);
  constexpr int32_t kCount = 97;
  const int32_t m = 20;
  EXPECT_EQ(filter.GetHalfLength(), m / 2 - 1);
  EXPECT_EQ(filter.GetDelay(), 2 * (m / 2 - 1));
  // 97 samples and 20 taps give 79 outputs: 78 where all the taps fit, and one more.
  ASSERT_EQ(filter.GetOutputCount(kCount), kCount - m + 2);
  std::vector<int16_t> x(kCount);
  for (int32_t i = 0; i < kCount; ++i) x[i] = static_cast<int16_t>((i * 7919) % 4001 - 2000);
  // No output can reach this value, since the samples stay within 2000 and the positive taps add
  // up to 1; it shows where writing stopped.
  std::vector<float> y(kCount, -12345.0f);
  filter.ApplyFilter(kCount, x.data(), y.data());
  const float* h = bank.Filter(3);
  for (int32_t j = 0; j < kCount - m + 2; ++j) {
    // Twenty products of a small integer and a float add up without rounding at this precision, so
    // the only rounding is the last one to float and exact equality can be asked for.
    long double want = 0;
    // The last output leaves out the first tap.
    const int32_t last = j <= kCount - m ? m : m - 1;
    for (int32_t k = 0; k < last; ++k) want += static_cast<long double>(x[j + k]) * h[m - 1 - k];
    ASSERT_EQ(y[j], static_cast<float>(want)) << j;
  }
  EXPECT_EQ(y[kCount - m + 2], -12345.0f);
}

TEST_F(TolviApplyFilter, ARecordShorterThanTheFilterGivesNoOutput) {
  Write("all_filters.txt", Block(Ramp(20)));
  cTolviFilterBank bank;
  bank.Load();
  cTolviCorrectionFilter filter(0, &bank);
  filter.ForceFilter(0);
  // One sample fewer than taps. The output count used above would still come to 19 - 20 + 2 = 1,
  // so this length needs a refusal of its own.
  std::vector<int16_t> x(19, 100);
  std::vector<float> y(19, -1.0f);
  filter.ApplyFilter(19, x.data(), y.data());
  for (float v : y) EXPECT_EQ(v, -1.0f);
}

TEST_F(TolviApplyFilter, NoFilterSelectedHasNoDelay) {
  cTolviFilterBank bank;
  cTolviCorrectionFilter filter(0, &bank);
  EXPECT_EQ(filter.SelectedFilter(), cTolviCorrectionFilter::kFirstSelected);
  filter.SelectFilter(nullptr);
  EXPECT_EQ(filter.SelectedFilter(), cTolviCorrectionFilter::kNoFilter);
  EXPECT_EQ(filter.GetHalfLength(), 0);
  EXPECT_EQ(filter.IsFilterActive(nullptr), 0);
  EXPECT_DOUBLE_EQ(filter.GetGain(), 1.0);
}

}  // namespace tolvi_correction_filter_test
