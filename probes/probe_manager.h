// The probes of the analog inputs: detection at start-up, the probe of each input, and the
// probes' control groups (one per input).
//
// This holds what the start-up calls; the probe records and their queries are added here.
#pragma once
#include <cstdint>

class cProbe {
 public:
  // Fixed impedance and coupling (capability bits 0x10 and 0x20 of the probe's descriptor);
  // false without a descriptor.
  bool FixesImpedance() const { return false; }
  bool FixesCoupling() const { return false; }
};

class cProbeManager {
 public:
  // Identifies the probe of every input (start-up). Sets the upgraded flag when probe
  // calibration data had to be upgraded.
  void DetectAll();
  // Applies the probe of input n to its channel and marks the channel's probe group changed.
  void ApplyProbe(int32_t n);
  // The probe of input n (0-3), or null.
  cProbe* GetProbe(int32_t n);
  bool WasCalDataUpgraded() const { return calDataUpgraded_ != 0; }
  void ClearCalDataUpgraded() { calDataUpgraded_ = 0; }

 private:
  cProbe probes_[4];
  int32_t calDataUpgraded_ = 0;
};

extern cProbeManager g_ProbeManager;

// The nine-word control-group descriptor of probe n (0 to 3): four tag-and-value pairs for the
// control list and the three group handlers, then 0. Empty (the end tag only) while the probe
// controls are not built; null for n outside 0-3.
const uint32_t* ProbeGroupDescriptor(int32_t n);
