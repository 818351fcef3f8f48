// The Tolvi board's probe chain: the Velmar board's probe interface chip on registers 0x30 and
// 0x34 with its DAC channels, bus and files, the skew calibration's hardware interface (no
// calibrator and no path skews of its own yet) and the Tolvi probe manager behind
// g_ProbeManager.
#pragma once
#include <cstdint>
#include <functional>

#include "probes/probe_hw_if.h"
#include "probes/probe_manager.h"

namespace Tolvi {

class cProbeTolviLumetrumHwIF final : public cProbeSkewHwIF {};

class cTolviProbeManager final : public cProbeManager {
 public:
  using cProbeManager::cProbeManager;
};

// Makes the chain over the board's window; `enableEvents` switches the board's probe events.
void CreateTolviProbeManager(volatile uint8_t* window, std::function<void(bool)> enableEvents);
void DeleteTolviProbeManager();
// The manager made (null before and after).
cProbeManager* TolviProbeManager();

}  // namespace Tolvi
