// The probe's answers to the channel settings: what the probe of an input fixes (impedance and
// coupling, when its input block says so), its attenuation with the external scaling, its offset
// and its skew; the user-defined probe a setup keeps. The application installs it as the channels' probe operations.
#pragma once
#include "settings/channel_groups.h"

class cProbeChannelOps final : public cChannelProbeOps {
 public:
  sProbeInputLimits InputLimits(int32_t n) override;
  float Factor(int32_t n) override;
  float Offset(int32_t n) override;
  float Skew(int32_t source) override;
  int32_t UserProbe(int32_t n, float* ratio) override;
  void RestoreUserProbe(int32_t n, int32_t record, float ratio) override;
};
