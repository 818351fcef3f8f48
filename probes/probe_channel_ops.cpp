#include "probes/probe_channel_ops.h"

#include <cmath>

#include "probes/probe.h"
#include "probes/probe_manager.h"
#include "probes/probe_settings.h"

sProbeInputLimits cProbeChannelOps::InputLimits(int32_t n) {
  cProbe* p = g_ProbeManager ? g_ProbeManager->GetProbe(n) : nullptr;
  if (!p) return cChannelProbeOps::InputLimits(n);
  return {p->FixesImpedance(), p->GetRequiredImpedance(), p->FixesCoupling(),
          p->GetRequiredCoupling()};
}

float cProbeChannelOps::Factor(int32_t n) {
  if (n < 0 || n >= kProbeInputs) return 1.0f;
  const float f = GetProbeGain(n) * GetProbeCalAttenFactor(n);
  return std::isfinite(f) && f > 0.0f ? f : 1.0f;
}

float cProbeChannelOps::Offset(int32_t n) {
  return n >= 0 && n < kProbeInputs ? GetProbeCalOffset(n) : 0.0f;
}

float cProbeChannelOps::Skew(int32_t source) {
  if (source >= 0 && source < kProbeInputs) return GetProbeSkew(source);
  return cChannelProbeOps::Skew(source);
}
