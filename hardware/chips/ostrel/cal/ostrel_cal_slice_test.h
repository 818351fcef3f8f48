// The slice test of a chip's digital path: every slice's coefficients are set so that the chip
// puts out one of two fixed codes (by the top pipeline group's code), the chip is acquired, and
// any other code is a fault. After the first failing pattern pair the errors are counted per slice
// and bit into c:\scope\temp\slicetest.txt.
#pragma once
#include <cstdint>

#include "hardware/chips/ostrel/cal/ostrel_cal_step.h"

class cTestOstrelPipelineCalStep : public cOstrelCalStep {
 public:
  static constexpr int32_t kPoints = 1000000;
  static constexpr int32_t kAcquisitions = 20;
  static constexpr int32_t kPatternBits = 8;
  static constexpr int32_t kFirstPattern = 85;
  static constexpr int32_t kSecondPattern = 170;
  static constexpr const char* kReportPath = "c:\\scope\\temp\\slicetest.txt";

  explicit cTestOstrelPipelineCalStep(const sOstrelStepSetup& setup) : cOstrelCalStep(setup) {}
  int32_t Run() override;
  // 0 when every acquired code is one of the two; 1 otherwise ("Failed SliceTest").
  int32_t SliceTest(int32_t first, int32_t second);
  // 1 when any bit error was found; the counts go to the log and the report file.
  int32_t AnalyseBitErrors(int32_t first, int32_t second);

 protected:
  // One acquisition of the chip's codes: the count of codes in *codes, 0 on failure.
  virtual int32_t AcquireCodes(const int16_t** codes);
  // Every slice's coefficients give `first` while the top group's code is below 4, else second.
  void ProgramPatterns(int32_t first, int32_t second);
};
