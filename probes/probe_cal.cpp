#include "probes/probe_cal.h"

#include "probes/probe_hw_if.h"

namespace {
constexpr int32_t kNotCalibrated = 1;
}  // namespace

int32_t cProbeCal::CalibrateGain(const sProbeRange&, float, int32_t, float*) {
  return kNotCalibrated;
}

int32_t cProbeCal::CalibrateOffsetGain(const sProbeRange&, float, float, float*, float*) {
  return kNotCalibrated;
}

int32_t cProbeCal::CalibrateSkew(float* skew) {
  return hw_ ? hw_->CalibrateSkew(input_, skew, nullptr) : kNotCalibrated;
}
