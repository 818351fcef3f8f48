// The Velmar board's user-interface object: the ids of the family's service dialogs, no front
// panel of its own, the trigger sensitivity key, and the front-panel lamps of the trigger sensitivity (board control bits 3
// and 4; 5 and 6 kept dark).
#pragma once
#include <cstdint>

#include "acquisition/acq_if.h"

namespace Velmar {

// Board control bits of the indicators: which to set and which to clear.
struct sPanelIndicatorBits {
  uint32_t set = 0;
  uint32_t clear = 0;
};
constexpr uint32_t kIndicatorHighSensitivity = 1u << 3;
constexpr uint32_t kIndicatorLowSensitivity = 1u << 4;
constexpr uint32_t kIndicatorSpare = (1u << 5) | (1u << 6);
constexpr int32_t kFirstIndicatorBit = 3, kLastIndicatorBit = 6;

// The indicators for roll mode, whether a trigger source other than the auxiliary input and the
// line is in use, and the trigger sensitivity (0 low).
sPanelIndicatorBits PanelIndicatorsFor(bool rollMode, bool anyChannelSource, int32_t sensitivity);

class cVelmarUserIntIF : public cUserIntIF {
 public:
  // The dialog of a kind: 1500-1502 for kinds 0-2, 1503-1505 for kinds 4-6, else 0.
  static int32_t GetDialogId(int32_t kind);
  static int32_t HasFrontPanel() { return 0; }
  // The panel's trigger sensitivity key (index 45) switches the trigger's key sensitivity.
  static constexpr int32_t kSensitivityKey = 45, kSensitivityKeyMode = 32;
  void RegisterControls() override;
  // The lamps through the board's control bits, from the roll mode, the trigger source in use
  // and the trigger sensitivity.
  void UpdatePanelIndicators() override;
};

}  // namespace Velmar
