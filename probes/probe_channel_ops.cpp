#include "probes/probe_channel_ops.h"

#include <cmath>

#include "probes/probe.h"
#include "probes/probe_controls.h"
#include "probes/probe_lookups.h"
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

// An input without a probe, or with a user-defined one, has its attenuation from the user: the
// setup keeps it. A probe that identifies itself brings its own.
int32_t cProbeChannelOps::UserProbe(int32_t n, float* ratio) {
  const cProbe* p = g_ProbeManager ? g_ProbeManager->GetProbe(n) : nullptr;
  if (n < 0 || n >= kProbeInputs || p == nullptr) return kProbeRecordNone;
  if (p->GetType() == kProbeNone) return kProbeRecordNoUserProbe;
  if (p->GetType() != kProbeUser) return kProbeRecordNone;
  if (ratio) *ratio = ProbeCurrentRecord(n).attenRatio;
  return kProbeRecordUserProbe;
}

// The kept probe comes back only where the user chose the attenuation: an identified probe on
// the input keeps its own.
void cProbeChannelOps::RestoreUserProbe(int32_t n, int32_t record, float ratio) {
  const cProbe* p = g_ProbeManager ? g_ProbeManager->GetProbe(n) : nullptr;
  if (n < 0 || n >= kProbeInputs || p == nullptr) return;
  const int32_t type = p->GetType();
  if (type != kProbeNone && type != kProbeUser) return;
  const bool wanted = record == kProbeRecordUserProbe;
  if (wanted != (type == kProbeUser)) g_ProbeManager->ToggleUserProbe(n);
  if (!wanted || !IsUserDefinedProbe(n) || !std::isfinite(ratio) || !(ratio > 0.0f)) return;
  SetProbeAttenuationNow(n, ratio);
}
