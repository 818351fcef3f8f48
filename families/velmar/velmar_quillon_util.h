// The Velmar board's memory-controller utility: its chip initialisation before an acquisition
// run, which brings the chips up once and then does nothing until the clocks stop.
#pragma once
#include "hardware/memctl/quillon_util.h"

namespace Velmar {

class cVelmarQuillonUtil : public cQuillonUtil {
 public:
  // Runs the chips' bring-up unless the clocks already run or it already ran; answers whether
  // the ADC clocks run afterwards.
  bool InitChips();
};

}  // namespace Velmar
