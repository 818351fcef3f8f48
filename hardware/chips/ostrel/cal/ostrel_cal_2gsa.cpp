/*
 * Drives the input to -1 V and then +1 V, streams one short record per decimation phase and
 * counts, for each sample position modulo 8, the codes that miss the expected one. Run owns the
 * hardware sequence; the static helpers work on the samples alone, turning them into counts and
 * then into a bit mask. A bad position is logged and the sweep goes on, while a setup or
 * acquisition error ends it at once.
 */
#include "hardware/chips/ostrel/cal/ostrel_cal_2gsa.h"

#include <algorithm>

#include "calibration/cal_step.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/chips/ostrel/ostrel_if.h"
#include "hardware/chips/ostrel/ostrel_mgr.h"
#include "hardware/chips/ostrel/ostrel_quillon_acquire.h"

namespace ostrel_cal_2gsa {
struct sLevelPass {
  double volts;
  int32_t code;
};
// A row's index is what the failure message prints as Level: 0 for the low pass, 1 for the high
// one.
constexpr sLevelPass kPasses[] = {{-1.0, 0}, {1.0, 255}};
}  // namespace ostrel_cal_2gsa

void cOstrel2GSaCalStep::CountWrongCodes(const int16_t* samples, int32_t count, int32_t expected,
                                         int32_t wrong[kOffsets]) {
  for (int32_t o = 0; o < kOffsets; ++o) wrong[o] = 0;
  for (int32_t i = 0; i < count; ++i)
    if (samples[i] != expected) ++wrong[i % kOffsets];
}

uint32_t cOstrel2GSaCalStep::FailingOffsets(const int16_t* samples, int32_t count,
                                            int32_t expected) {
  int32_t wrong[kOffsets];
  CountWrongCodes(samples, count, expected, wrong);
  uint32_t mask = 0;
  // In a full record 96 wrong codes among an offset's 128 samples set its bit and 95 do not.
  // Offsets 0 and 3 failing give the mask 0x9.
  for (int32_t o = 0; o < kOffsets; ++o)
    if (wrong[o] > kMostWrongCodes) mask |= 1u << o;
  return mask;
}

int32_t cOstrel2GSaCalStep::Run() {
  using namespace ostrel_cal_2gsa;
  CalLogPrintf("*** Ostrel 2GSa Slice Cal ***");
  cOstrelIF* ostrelIf = Interface();
  cOstrelChip* chip = g_pOstrelMgr ? g_pOstrelMgr->GetChip(chip_) : nullptr;
  if (!ostrelIf || !chip || !g_pOstrelAcquireStream) {
    CalLogPrintf("Failed: OstrelDoStream: Error configuring Ostrel/Quillon");
    return kOstrelStepFailed;
  }
  ostrelIf->SelectInput(cOstrelIF::kInputDc);
  bool failed = false;
  for (int32_t p = 0; p < static_cast<int32_t>(std::size(kPasses)); ++p) {
    SetInputLevel(kPasses[p].volts, nullptr);
    for (int32_t m = 0; m < kPhases; ++m) {
      chip->SetDecimationPhase(m, 0);
      sOstrelStreamRequest request;
      request.channel = g_pOstrelMgr->MapChannel(chip_);
      request.points = kPoints;
      request.decimation = 1;
      request.delay = 0.0;
      // Zero means failure here and in Acquire below.
      if (g_pOstrelAcquireStream->Setup(request) == 0) {
        CalLogPrintf("Failed: OstrelDoStream: Error configuring Ostrel/Quillon");
        return kOstrelStepFailed;
      }
      int16_t* samples = nullptr;
      if (g_pOstrelAcquireStream->Acquire(&samples) == 0 || !samples) {
        CalLogPrintf("Failed: OstrelDoStream: Error acquiring from Ostrel/Quillon");
        return kOstrelStepFailed;
      }
      // The cap keeps an offset to at most 128 samples, the number its limit of 95 is based on.
      const int32_t count = std::min(kPoints, g_pOstrelAcquireStream->Points());
      const uint32_t failing = FailingOffsets(samples, count, kPasses[p].code);
      for (int32_t o = 0; o < kOffsets; ++o)
        if (failing & (1u << o)) {
          CalLogPrintf("2GSa Slice Failure: Offset %d, Slice %d, Level = %d", o, m, p);
          failed = true;
        }
    }
  }
  return failed ? kOstrelStepFailed : kOstrelStepPassed;
}
