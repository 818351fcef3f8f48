/*
 * Measures the time interpolator by pairs of long and short interval readings and turns their
 * averages into gain, offset and slope. RunStep decides when a periodic measurement is due,
 * RunReport makes a trial one, and both go through ComputeInterpCal, which stores the constants
 * only after every reading and the limit check have passed. Other code gets the result through
 * InterpConstants.
 */
#include "families/kandor/kandor_self_cal.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/user_messages.h"
#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/quillon_util.h"

namespace Kandor {

cKandorSelfCal* gKandorSelfCal = nullptr;

namespace {
std::atomic<int32_t> g_kandorSelfCalLive{0};
constexpr int32_t kModeLong = 1, kModeShort = 0;
constexpr int32_t kLongPathLatch = 14;
constexpr double kNanoseconds = 1e9;

void PutText(char* text, const char* what) {
  if (!text) return;
  std::snprintf(text, cKandorSelfCal::kTextBytes, "%s", what);
}
}  // namespace

bool cInterpReader::Read(int32_t mode, int16_t* x, int16_t* y, char* text) {
  char own[kQuillonTextSize] = {};
  char* t = text ? text : own;
  if (!g_pQuillonUtil) {
    std::snprintf(t, kQuillonTextSize, "%s", "Timeout - interpolator cal did not complete");
    return false;
  }
  // Mode 1 measures over the chip's long calibration path (slice latch 14), mode 0 the short one.
  cQuillonChip* master = g_pQuillonMgr ? g_pQuillonMgr->Live(g_pQuillonMgr->Master()) : nullptr;
  // The latch must be set before the acquisition starts, and it goes back to 0 afterwards whether
  // or not the run completed.
  if (master) master->slice.Latch(kLongPathLatch)->Write(mode == kModeLong ? 1 : 0);
  const bool done = g_pQuillonUtil->RunInterpolatorCal(mode, x, y, t);
  if (master) master->slice.Latch(kLongPathLatch)->Write(0);
  return done;
}

cKandorSelfCal::cKandorSelfCal(cInterpReader* reader)
    : reader_(reader ? reader : &ownReader_) {
  ++g_kandorSelfCalLive;
}
cKandorSelfCal::~cKandorSelfCal() { --g_kandorSelfCalLive; }
int32_t cKandorSelfCal::LiveCount() { return g_kandorSelfCalLive.load(); }

int32_t cKandorSelfCal::ComputeInterpCal(int32_t n, char* text) {
  if (n <= 0) return 0;
  double sum = 0, s0 = 0;
  for (int32_t i = 0; i < n; ++i) {
    int16_t x1 = 0, y1 = 0, x0 = 0, y0 = 0;
    char reason[kQuillonTextSize] = {};
    if (!reader_->Read(kModeLong, &x1, &y1, reason) || !reader_->Read(kModeShort, &x0, &y0, reason)) {
      if (text)
        PutText(text, reason);
      else
        ShowUserMessage(kMsgInterpHandshake);
      return 0;
    }
    // The gain is the larger root of g^2 - (x1 - x0)g + (y1 - y0) = 0. With x1 - x0 = 50 and y1 -
    // y0 = 225, f is 25, disc is 625 - 225 = 400 and the gain is 25 + 20 = 45, inside the limits
    // of about 40.2 to 49.2.
    const double f = (static_cast<double>(x1) - x0) / 2;
    const double d = static_cast<double>(y1) - y0;
    const double disc = f * f - d;
    if (disc < 0) {
      if (text)
        PutText(text, "Error in computing time interp gain.");
      else
        ShowUserMessage(kMsgInterpHandshake);
      return 0;
    }
    sum += f + std::sqrt(disc);
    s0 += x0;
  }
  const double gain = sum / n;
  const double nominal = InterpDefaultGain();
  if (gain < kInterpGainLow * nominal || gain > kInterpGainHigh * nominal) {
    if (text)
      PutText(text, "Error, time interp gain outside limits.");
    else
      ShowUserMessage(kMsgInterpGain);
    return 0;
  }
  // s0 / n is the mean short reading, so the offset is span x mean x (1/g^2 - 1/g). At the default
  // gain, g^2 = 2000 gives the default slope.
  const double m = 1 / (gain * gain);
  gain_ = gain;
  offset_ = kInterpSpan * (m * s0 - s0 / gain) / n;
  slope_ = kInterpSpan * m;
  return 1;
}

int32_t cKandorSelfCal::RunReport(char* text) {
  // A successful measurement overwrites the members, so they are saved here and put back once the
  // text is written. A failed one leaves them untouched.
  const sInterpConstants kept = Constants();
  if (!ComputeInterpCal(kCheckReadings, text)) return 0;
  if (text)
    std::snprintf(text, kTextBytes, "Passed: Gain = %01.4f, Offset = %01.4f nS", gain_,
                  offset_ * kNanoseconds);
  SetConstants(kept);
  return 1;
}

int32_t cKandorSelfCal::RunStep(int32_t force) {
  if (g_pQuillonUtil) g_pQuillonUtil->RestartAdcClocks();
  // The counter restarts at 1 after a measurement, even a failed one: runs with 1 to 9 (4 to 36 s)
  // are skipped, and at 10 the 40 s are reached.
  if (!force && !firstRun_ && kStepPeriod * counter_ < kMeasurePeriod) {
    ++counter_;
    return 1;
  }
  const int32_t result = ComputeInterpCal(kPeriodicReadings, nullptr);
  counter_ = 1;
  firstRun_ = false;
  return result;
}

sInterpConstants InterpConstants() {
  if (gKandorSelfCal) return gKandorSelfCal->Constants();
  return {InterpDefaultGain(), kInterpDefaultOffset, kInterpDefaultSlope};
}

}  // namespace Kandor
