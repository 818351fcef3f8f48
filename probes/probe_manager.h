// The probes of the analog inputs: detection at start-up, the probe of each input, and the
// probes' control groups (one per input).
//
// This holds what the start-up calls; the probe records and their queries are added here.
#pragma once
#include <cstdint>

struct sGroupTag;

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
  // The board reported a probe connected or removed: every input still reports no probe, so
  // nothing changes.
  void OnProbeEvent() {}
  bool WasCalDataUpgraded() const { return calDataUpgraded_ != 0; }
  void ClearCalDataUpgraded() { calDataUpgraded_ = 0; }

 private:
  cProbe probes_[4];
  int32_t calDataUpgraded_ = 0;
};

extern cProbeManager g_ProbeManager;

// The control-group descriptor of probe n (0 to 3; group n + 5): the control list and the three
// group handlers, handed to the control database before it fills its descriptors. Null while the
// probe code has no table of its own (the database's own table of the group is used) and for n
// outside 0-3.
const sGroupTag* ProbeGroupDescriptor(int32_t n);
