/*
 * Checks the slice test and the effective-bits functions, both by their answers and by the text
 * files they write. For the slice test a derived step replaces the acquisition with codes computed
 * from the coefficients loaded in the chip, so the pattern loading and the error analysis run as
 * usual. For the effective bits a record is filled with a computed sine. The files land in a
 * temporary root directory, and the tests read them back from there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "hardware/chips/ostrel/cal/ostrel_cal_slice_test.h"
#include "hardware/chips/ostrel/cal/ostrel_eff_bits.h"
#include "hardware/chips/ostrel/cal/tests/ostrel_cal_fixture.h"
#include "testing/temp_root.h"

namespace ostrel_cal_report_test {
using namespace ostrel_cal_fixture;

// The chip's output for the loaded coefficient table, the top group's code alternating between 0
// and 4, with a pattern-sensitive fault: code `badCode` of slice `badSlice` reads as `reads`.
class cPatternSliceTest : public cTestOstrelPipelineCalStep {
 public:
  using cTestOstrelPipelineCalStep::cTestOstrelPipelineCalStep;
  // With -1 no slice matches, so the chip is healthy unless a test sets a fault.
  int32_t badSlice = -1, badCode = -1, reads = 0;
  // The first code of each pattern in the order seen, which tells a test which patterns were run
  // and where the step stopped.
  std::vector<int32_t> firsts;

 protected:
  int32_t AcquireCodes(const int16_t** codes) override {
    cOstrelChip* chip = g_pOstrelMgr->GetChip(Chip());
    buffer_.assign(800, 0);
    for (int32_t i = 0; i < 800; ++i) {
      // Samples go round the 80 slices, and the top group's code flips after each round. In 800
      // samples a slice therefore gives ten, five of each value.
      const int32_t s = i % 80, j = (i / 80) % 2 ? 4 : 0;
      uint32_t sum = 0;
      for (int32_t g = 0; g < 4; ++g) sum += chip->GetRadixCoef(s, g, g == 3 ? j : 0);
      // The coefficients are in eighths of a code with 128 codes added, so a sum of 1024 is code 0
      // and 1032 is code 1.
      int32_t code = static_cast<int32_t>(sum / 8) - 128;
      if (s == badSlice && code == badCode) code = reads;
      buffer_[i] = static_cast<int16_t>(code);
    }
    // Repeated acquisitions of one pattern are entered once. Sample 0 is slice 0 with the top
    // group at 0, so the first value of a pattern pair is the one recorded.
    if (firsts.empty() || firsts.back() != buffer_[0]) firsts.push_back(buffer_[0]);
    *codes = buffer_.data();
    return 800;
  }

 private:
  // A member because AcquireCodes hands out a pointer into it; the next acquisition overwrites the
  // contents.
  std::vector<int16_t> buffer_;
};

class OstrelReports : public OstrelCalTest {
 protected:
  void SetUp() override {
    OstrelCalTest::SetUp();
    // The reports are written to this directory, so it has to exist before a step runs.
    std::filesystem::create_directories(root.Host("drives/c/scope/temp"));
  }
  std::string Report(const char* name) { return root.ReadFile(std::string("drives/c/scope/temp/") + name); }
  vantor::testing::TempRoot root;
};

TEST_F(OstrelReports, SliceTestPassesAHealthyChip) {
  cPatternSliceTest step(setup);
  // The count is read before the run and compared as a difference, as the fixture may have applied
  // data already.
  const int32_t applies = cals[0]->applies;
  EXPECT_EQ(step.Run(), 0);
  // 85/170 and the eight walking patterns, each followed by the real coefficients.
  EXPECT_EQ(step.firsts, (std::vector<int32_t>{85, 1, 2, 4, 8, 16, 32, 64, 128}));
  EXPECT_EQ(cals[0]->applies - applies, 9);
  EXPECT_EQ(ifs[0]->input, cOstrelIF::kInputSliceTest);
  EXPECT_EQ(Report("slicetest.txt"), "");
}

TEST_F(OstrelReports, SliceTestAnalysesTheFirstFailingPatternOnly) {
  cPatternSliceTest step(setup);
  step.badSlice = 5;
  step.badCode = 4;  // 4 reads as 0: only the walking pattern (4, 251) shows it
  step.reads = 0;
  EXPECT_EQ(step.Run(), 1);
  // The list ends at 4: patterns 8 to 128 are not loaded once one has failed.
  EXPECT_EQ(step.firsts, (std::vector<int32_t>{85, 1, 2, 4}));
  EXPECT_TRUE(Logged("Failed SliceTest"));
  EXPECT_TRUE(Logged("Val1: 0x4 Val2: 0xfb"));
  EXPECT_TRUE(Logged("Errors in Slice 5"));
  EXPECT_TRUE(Logged("  Slice 5 Bit 2 : Num Errors 100"));
  // Bit 2 is 1 in code 4 and 0 in 251, so the errors all fall under Wanted1. An acquisition holds
  // five samples of code 4 from slice 5, so 100 errors correspond to 20 acquisitions.
  EXPECT_EQ(Report("slicetest.txt"), "Slice 5 Bit 2 : Num Errors 100 : Wanted0 0 : Wanted1 100\r\n");
}

// Samples of a sine of amplitude `a` codes at `f`, with a deterministic noise of `noise` codes.
void FillSine(cOstrelAcqRec& rec, double f, double a, double noise) {
  sOstrelSampleRec* r = rec.Samples(0);
  for (int32_t j = 0; j < r->count; ++j) {
    const double t = j * 50e-12;
    // The root of 2 gives the wobble an RMS of about `noise` codes, as a sine's RMS is its
    // amplitude divided by that root.
    const double wobble = noise * std::sin(12.9898 * j) * std::sqrt(2.0);
    r->entries[j] = {t, static_cast<int32_t>(std::lround(127.5 + a * std::sin(6.283185307179586 * f * t) + wobble)), 0.0};
  }
}

TEST_F(OstrelReports, EffectiveBitsReport) {
  cOstrelAcqRec rec(1, 16000, 0, 0, 80);
  FillSine(rec, 10.3e6, 100.0, 1.0);
  float enob = 0.0f, maxNoise = 0.0f;
  ASSERT_EQ(OstrelEffectiveBits(rec, 10.3e6, &enob, &maxNoise), 1);
  // An amplitude of 100 is 70.7 codes RMS, against about 1.04 for the noise and the rounding to
  // whole codes. That is some 36.6 dB, or 5.8 bits, inside the window of 5 to 8.
  EXPECT_GT(enob, 5.0f);
  EXPECT_LT(enob, 8.0f);
  EXPECT_GT(maxNoise, 0.0f);
  std::istringstream in(Report("EffBits.txt"));
  std::string line;
  // Lines end in CR LF and getline removes just the LF, so the CR is cut off here.
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line.substr(0, line.find('\r')));
  // A heading, seven harmonics, a blank line and three result lines.
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], "Harm#,Phase,PeakAmplitude,Delay");
  for (int32_t k = 1; k <= 7; ++k) EXPECT_EQ(lines[k].substr(0, 2), std::to_string(k) + ",");
  EXPECT_EQ(lines[8], "");
  EXPECT_EQ(lines[10].rfind("EffBits = ", 0), 0u);
  EXPECT_EQ(lines[11].rfind("Max Noise = ", 0), 0u);
}

TEST_F(OstrelReports, SliceZeroStartsTheFileAndTheOthersAppend) {
  cOstrelAcqRec rec(1, 80 * 200, 0, 0, 80);
  FillSine(rec, 10.3e6, 100.0, 1.0);
  // Stale contents show whether slice 0 replaces the file; the later slices must then leave its
  // text at the front.
  root.WriteFile("drives/c/scope/temp/EffBits.txt", "old contents\n");
  for (int32_t s = 0; s < 3; ++s) EXPECT_EQ(OstrelSliceEffectiveBitsDump(rec, 10.3e6, s), 1);
  const std::string text = Report("EffBits.txt");
  EXPECT_EQ(text.find("old contents"), std::string::npos);
  EXPECT_EQ(text.rfind("Slice#: 0\r\nHarm#,Phase,PeakAmplitude,Delay\r\n", 0), 0u);
  EXPECT_NE(text.find("Slice#: 2\r\n"), std::string::npos);
  EXPECT_EQ(OstrelSliceEffectiveBitsDump(rec, 10.3e6, 80), 0);  // no such slice
}

TEST_F(OstrelReports, CapturesWithoutAFigureFail) {
  struct Case {
    const char* what;
    int32_t points;
    double amplitude, noise;
  };
  for (const Case& c : {Case{"three samples", 3, 100.0, 1.0}, Case{"a constant: no fundamental, no noise", 16000, 0.0, 0.0}}) {
    cOstrelAcqRec rec(1, c.points, 0, 0, 80);
    FillSine(rec, 10.3e6, c.amplitude, c.noise);
    // Starting at 1 shows that a failing call itself sets the effective bits to 0.
    float enob = 1.0f, maxNoise = 1.0f;
    EXPECT_EQ(OstrelEffectiveBits(rec, 10.3e6, &enob, &maxNoise), 0) << c.what;
    EXPECT_EQ(enob, 0.0f) << c.what;
  }
}

}  // namespace ostrel_cal_report_test
