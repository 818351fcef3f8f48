// "TimebaseClk": the time scale's calibration against an accurate 10 MHz source on the first
// input. The user chooses in the "Time Scale Calibration" dialog to calibrate, keep the factors in
// use or load the factory's; calibrating trims the board's 10 MHz reference DAC until the source,
// sampled at 10 MSa/s, beats slowest against the sample clock.
#pragma once
#include <cstdint>
#include <functional>

#include "calibration/cal_step.h"

namespace Velmar {

class cTimeBaseClockCal : public cCal {
 public:
  // The scale search: a signal spanning more codes than this is on screen.
  static constexpr int32_t kLeastSignalCodes = 240;
  // The coarse frequency a 10 MHz source must read.
  static constexpr double kLowestSourceHz = 9.5e6, kHighestSourceHz = 1.05e7;
  // The reference DAC's search: the codes bracketing it, its start and the first step.
  static constexpr int32_t kLowCode = 8397, kHighCode = 10445, kStartCode = 9421, kFirstStep = 512;
  // Times the check prompts are answered before the step gives up (nobody at the instrument).
  static constexpr int32_t kMostRetries = 10;

  cTimeBaseClockCal() : cCal(1, "TimebaseClk") {}
  int32_t Run(int32_t channel) override;
  // The NVRAM's clock record when it is valid, else the nominal code, never calibrated.
  void SetDefaults(int32_t channel) override;
  void NameValues(int32_t first) override { SetValueName(first, "Clock Dac"); }
  void RecordValues(int32_t first) override;

  // One calibration: the scale that shows the source, its coarse frequency, then the reference
  // DAC's search, stored as the clock record. kCalPassed, kCalFailed (logged; BadFrequency() set
  // when the source is no 10 MHz) or kCalAborted.
  int32_t RunClockCal(int32_t channel);
  bool BadFrequency() const { return badFrequency_; }

 private:
  int32_t Calibrate(int32_t channel);
  int32_t FindSignalScale(int32_t channel, double* range, double* offset);

  bool badFrequency_ = false;
};
cTimeBaseClockCal& TimeBaseClockCal();

// The reference DAC's search: `beat` writes a code and measures the beat (the smaller the nearer),
// answering kCalPassed, or kCalFailed or kCalAborted, which end the search with that result. From
// the brackets at the low and high codes and the start code, halving steps of kFirstStep down to 1
// move towards the bracket with the smaller beat; the code of the smallest beat seen is the result
// (logged).
int32_t SearchReferenceDac(const std::function<int32_t(int32_t code, double* beat)>& beat,
                           int32_t* code);

// The records of the step: the centring's raw points and the beat's rate (0: 490000 points and
// 10 MSa/s). A 10 MHz source beats the same against any rate it is a whole multiple of; the tests
// take short records (the simulated board's screens read records of some 48000 points whole).
void SetClockCalRecords(int32_t centringPoints, double beatRate);

}  // namespace Velmar
