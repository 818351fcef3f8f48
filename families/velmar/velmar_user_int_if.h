// The Velmar board's user-interface object: the ids of the family's service dialogs, no front
// panel of its own, and the front-panel indicator bits of the trigger state.
#pragma once
#include <cstdint>

#include "acquisition/acq_if.h"

namespace Velmar {

// Board control bits of the indicators: which to set and which to clear.
struct sPanelIndicatorBits {
  uint32_t set = 0;
  uint32_t clear = 0;
};
constexpr uint32_t kIndicatorTriggered = 1u << 3;
constexpr uint32_t kIndicatorAuto = 1u << 4;
constexpr uint32_t kIndicatorSpare = (1u << 5) | (1u << 6);

// The indicators for roll mode, whether a trigger source other than the auxiliary input and the
// line is in use, and the trigger mode (0 auto).
sPanelIndicatorBits PanelIndicatorsFor(bool rollMode, bool anyChannelSource, int32_t trigMode);

class cVelmarUserIntIF : public cUserIntIF {
 public:
  // The dialog of a kind: 1500-1502 for kinds 0-2, 1503-1505 for kinds 4-6, else 0.
  static int32_t GetDialogId(int32_t kind);
  static int32_t HasFrontPanel() { return 0; }
};

}  // namespace Velmar
