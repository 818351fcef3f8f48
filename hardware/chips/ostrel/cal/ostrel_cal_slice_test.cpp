/*
 * Checks a chip's digital output by loading coefficients that allow just two output codes,
 * acquiring, and counting whatever else arrives. Run tries the pair 85 and 170 first, then walks a
 * single set bit and its complement through the eight bits, stopping at the first pair that fails.
 * That pair is programmed again and its errors are broken down by slice and bit. Both tests
 * overwrite the chip's coefficients, so each applies the calibration data again before it returns.
 */
#include "hardware/chips/ostrel/cal/ostrel_cal_slice_test.h"

#include <bit>
#include <vector>

#include "calibration/cal_progress.h"
#include "calibration/cal_step.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/chips/ostrel/ostrel_if.h"
#include "hardware/chips/ostrel/ostrel_mgr.h"
#include "hardware/chips/ostrel/ostrel_quillon_acquire.h"
#include "platform/os/file.h"

namespace ostrel_cal_slice_test {
constexpr int32_t kPatternGroup = 3;
constexpr int32_t kFixedGroup = 2;
constexpr uint32_t kFixedCoefficient = 1024;
constexpr int32_t kLowCodes = 4;
constexpr int32_t kEighths = 8;
constexpr int32_t kByte = 0xFF;
// A code nearer `first` than this many bits was meant to be `first`.
constexpr int32_t kNearBits = 5;
}  // namespace ostrel_cal_slice_test

// Coefficients are in eighths of a code, so pattern 85 is stored as 680 and 170 as 1360. The fixed
// group holds 1024 for each of its codes, the same offset as in the pipeline step's scale, and the
// other groups hold 0 so that they add nothing to the output.
void cTestOstrelPipelineCalStep::ProgramPatterns(int32_t first, int32_t second) {
  using namespace ostrel_cal_slice_test;
  cOstrelChip* chip = g_pOstrelMgr ? g_pOstrelMgr->GetChip(chip_) : nullptr;
  if (!chip) return;
  for (int32_t s = 0; s < cOstrelChip::kSlices; ++s) {
    chip->Set12BitMode(s, 0);
    for (int32_t g = 0; g < cOstrelChip::kCoefficients; ++g)
      for (int32_t j = 0; j < cOstrelChip::kWeights; ++j) {
        uint32_t v = 0;
        if (g == kFixedGroup) v = kFixedCoefficient;
        if (g == kPatternGroup)
          v = static_cast<uint32_t>((j < kLowCodes ? first : second) * kEighths);
        chip->SetRadixCoef(s, g, j, v);
      }
  }
  // The loops set the coefficients of all the slices first; this one call then writes them out.
  chip->WriteRadixCoefs();
}

// On failure *codes is left as the caller set it, so callers start from null and rely on the count
// of 0 to skip their loops.
int32_t cTestOstrelPipelineCalStep::AcquireCodes(const int16_t** codes) {
  if (!g_pOstrelAcquire) return 0;
  sOstrelAcqRequest request;
  request.channel = chip_;
  request.points = kPoints;
  request.startOffset = 0;
  request.resetDecimation = 1;
  request.interleaved = 0;
  if (g_pOstrelAcquire->Setup(request) == 0) return 0;
  int16_t* samples = nullptr;
  if (g_pOstrelAcquire->Acquire(&samples, 0) == 0 || !samples) return 0;
  *codes = samples;
  return g_pOstrelAcquire->Points();
}

int32_t cTestOstrelPipelineCalStep::SliceTest(int32_t first, int32_t second) {
  ProgramPatterns(first, second);
  // The codes that are neither pattern (the memory controller's compare block counts the same);
  // an acquisition that fails counts as a failed test.
  int64_t strays = 0;
  bool acquired = true;
  // A cancel ends the loop without counting as a failure, so a cancelled test can still return
  // passed; Run therefore asks the clock itself before it believes a pass.
  for (int32_t i = 0; i < kAcquisitions && acquired && !CalProgressClock().Cancelled(); ++i) {
    const int16_t* codes = nullptr;
    const int32_t n = AcquireCodes(&codes);
    if (n <= 0) acquired = false;
    for (int32_t k = 0; k < n; ++k)
      if (codes[k] != first && codes[k] != second) ++strays;
  }
  ApplyCalData();
  if (acquired && strays == 0) return kOstrelStepPassed;
  CalLogPrintf("Failed SliceTest");
  return kOstrelStepFailed;
}

int32_t cTestOstrelPipelineCalStep::AnalyseBitErrors(int32_t first, int32_t second) {
  using namespace ostrel_cal_slice_test;
  ProgramPatterns(first, second);
  const int32_t slices = cOstrelChip::kSlices;
  std::vector<int64_t> errors(slices, 0);
  std::vector<int64_t> bitErrors(slices * kPatternBits, 0), wanted0(slices * kPatternBits, 0),
      wanted1(slices * kPatternBits, 0);
  for (int32_t i = 0; i < kAcquisitions && !CalProgressClock().Cancelled(); ++i) {
    const int16_t* codes = nullptr;
    const int32_t n = AcquireCodes(&codes);
    for (int32_t k = 0; k < n; ++k) {
      const int32_t u = codes[k] & kByte;
      if (u == first || u == second) continue;
      // Samples arrive in slice order starting at slice 0, so the index modulo the slice count
      // names the slice.
      const int32_t s = k % slices;
      ++errors[s];
      // The two patterns are complements, so a code that differs from one in d bits differs from
      // the other in 8 - d; a tie at 4 goes to first. With 0x55 and 0xAA, the code 0x54 is one bit
      // from 0x55 and counts as bit 0 wanted 1, while 0xAB is seven bits away and counts as bit 0
      // of 0xAA wanted 0.
      const int32_t wanted = std::popcount(static_cast<uint32_t>(u ^ first)) < kNearBits ? first
                                                                                         : second;
      const int32_t diff = u ^ wanted;
      for (int32_t b = 0; b < kPatternBits; ++b) {
        if (!(diff & (1 << b))) continue;
        ++bitErrors[s * kPatternBits + b];
        ++((wanted & (1 << b)) ? wanted1 : wanted0)[s * kPatternBits + b];
      }
    }
  }
  plat::crt::File report;
  const bool open = report.Open(kReportPath, "w");
  // Without the report file the counts still go to the log.
  if (!open) CalLogPrintf("Could not create %s", kReportPath);
  CalLogPrintf("Val1: 0x%x Val2: 0x%x", first, second);
  int32_t result = 0;
  for (int32_t s = 0; s < slices; ++s) {
    if (errors[s] == 0) continue;
    CalLogPrintf("Errors in Slice %d", s);
    for (int32_t b = 0; b < kPatternBits; ++b) {
      const int32_t i = s * kPatternBits + b;
      if (bitErrors[i] == 0) continue;
      CalLogPrintf("  Slice %d Bit %d : Num Errors %d", s, b, static_cast<int32_t>(bitErrors[i]));
      if (open)
        report.Printf("Slice %d Bit %d : Num Errors %d : Wanted0 %d : Wanted1 %d\n", s, b,
                      static_cast<int32_t>(bitErrors[i]), static_cast<int32_t>(wanted0[i]),
                      static_cast<int32_t>(wanted1[i]));
      result = 1;
    }
  }
  if (open) report.Close();
  ApplyCalData();
  return result;
}

int32_t cTestOstrelPipelineCalStep::Run() {
  using namespace ostrel_cal_slice_test;
  CalLogPrintf("*** Ostril Test Cal ***");
  SetInputMode(cOstrelIF::kInputSliceTest);
  int32_t first = kFirstPattern, second = kSecondPattern;
  if (SliceTest(first, second) == 0) {
    bool allPassed = true;
    for (int32_t i = 0; i < kPatternBits && allPassed && !CalProgressClock().Cancelled(); ++i) {
      // Step 0 gives 0x01 and 0xFE, step 7 gives 0x80 and 0x7F. The loop ends before changing a
      // failing pair, so first and second still hold it for the analysis below.
      first = 1 << i;
      second = ~(1 << i) & kByte;
      allPassed = SliceTest(first, second) == 0;
    }
    if (allPassed && !CalProgressClock().Cancelled()) return kOstrelStepPassed;
  }
  // A cancelled test (a device clear) stops here: its codes say nothing of the chip.
  if (CalProgressClock().Cancelled()) {
    CalLogPrintf("SliceTest cancelled");
    return kOstrelStepFailed;
  }
  // The answer is ignored: the pair has already failed once, and a repeat that finds no errors
  // does not turn that into a pass.
  AnalyseBitErrors(first, second);
  return kOstrelStepFailed;
}
