// The probe calibration runs: pressing probe control 9 (attenuation/offset) or 10 (skew) of an
// input checks the probe's configuration with the user, puts the instrument into a calibration
// state (front panel off, external scaling, mask test and math functions off, the user's setup in
// setup slot 11), lets the probe measure, stores the results in the input's probe settings record,
// puts the instrument back and reports the outcome in "Probe Calibration Done".
#pragma once
#include <cstdint>
#include <string>

struct sControl;

// The notify routines of probe controls 9 and 10.
void OnCalibrateAttenPressed(sControl* control, uint32_t flags);
void OnCalibrateSkewPressed(sControl* control, uint32_t flags);

// What the checks before a calibration found and changed.
struct sProbeCalChecks {
  bool acRemoved = false;       // the AC coupling adapter was set back
  bool adapterRemoved = false;  // an attenuator or extension adapter was set back
  bool extension = false;       // an extension adapter is attached
  int32_t couplingCode = 0;     // the coupling setting chosen before (0: left alone)
  int32_t attenCode = 0;        // the attenuation setting chosen before (0: left alone)
};

// The checks: true to go on. `largest` is the largest attenuation the calibration accepts.
bool CheckAcCoupler(int32_t n, sProbeCalChecks* checks);
bool CheckAttenuation(int32_t n, float largest, sProbeCalChecks* checks);
// The article of the configuration check's message for an adapter attenuation ratio.
std::string AdapterArticle(float ratio, bool extension);
// The result message's text for the two result codes and the checks' notes.
std::string ProbeCalResultText(int32_t first, int32_t second, const sProbeCalChecks& checks);
