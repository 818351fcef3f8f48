// The 2 GSa check of a chip: for each of its ten decimation phases a clipped DC input, low and
// then high, must give the same code on every sample of a short streamed record.
#pragma once
#include <cstdint>

#include "hardware/chips/ostrel/cal/ostrel_cal_step.h"

class cOstrel2GSaCalStep : public cOstrelCalStep {
 public:
  static constexpr int32_t kPhases = 10;
  static constexpr int32_t kPoints = 1024;
  static constexpr int32_t kOffsets = 8;
  // More wrong codes than this at one offset (of its 128 samples) fail the phase.
  static constexpr int32_t kMostWrongCodes = 95;

  explicit cOstrel2GSaCalStep(const sOstrelStepSetup& setup) : cOstrelCalStep(setup) {}
  int32_t Run() override;

  // The wrong codes of each offset (sample index mod 8) among `count` samples.
  static void CountWrongCodes(const int16_t* samples, int32_t count, int32_t expected,
                              int32_t wrong[kOffsets]);
  // Bit o set for every offset with more than kMostWrongCodes wrong codes.
  static uint32_t FailingOffsets(const int16_t* samples, int32_t count, int32_t expected);
};
