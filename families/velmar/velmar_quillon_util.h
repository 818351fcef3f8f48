// The Velmar board's memory-controller utility: its chip initialisation before an acquisition
// run, which brings the chips up once and then does nothing until the clocks stop.
#pragma once
#include "hardware/memctl/quillon_util.h"

namespace Velmar {

class cVelmarInterp;

class cVelmarQuillonUtil : public cQuillonUtil {
 public:
  // The master's acquisition time-out while the chips come up, in seconds.
  static constexpr double kBringUpTimeout = 1e-05;

  // The chips' bring-up, unless the clocks already run or it already ran: the master's control
  // block reset, the RAM-capture timing, the register check, every chip's interleave
  // configuration, master and chain flags and port clocks, the master's clock and start, one
  // interpolator capture, then the clock checks, the ADC clocks started and the RAM calibration.
  // Findings are shown only while memory-controller chip 0 is present. Answers whether the ADC
  // clocks run afterwards; without an available chip nothing is marked done, so it runs again
  // before the next acquisition.
  bool InitChips();

  // The interpolator whose capture pulse the bring-up gives (null: none); set by bring-up.
  cVelmarInterp* interp = nullptr;
};

}  // namespace Velmar
