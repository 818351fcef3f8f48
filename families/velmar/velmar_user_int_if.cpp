/*
 * Turns the trigger state into front-panel lamps, binds the sensitivity key and maps dialog kinds
 * to ids. The lamp choice is a pure function of its arguments; the update method gathers the live
 * settings and applies the resulting masks bit by bit.
 */
#include "families/velmar/velmar_user_int_if.h"

#include "core/key_bindings.h"
#include "drivers/control_bits.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/display_switches.h"
#include "trigger/model/trig_group.h"
#include "trigger/model/trig_services.h"

namespace Velmar {

namespace {
constexpr int32_t kFirstDialog = 1500;
constexpr int32_t kSecondDialogs = 1503;
// The trigger sources that are not inputs of the board's channels.
constexpr int32_t kAuxTrigSource = 36, kLineSource = 37;
}  // namespace

sPanelIndicatorBits PanelIndicatorsFor(bool rollMode, bool anyChannelSource, int32_t sensitivity) {
  sPanelIndicatorBits b;
  // Neither sensitivity lamp is lit in roll mode or without a channel source, whatever the
  // sensitivity setting.
  if (rollMode || !anyChannelSource) {
    b.clear = kIndicatorHighSensitivity | kIndicatorLowSensitivity;
  } else if (sensitivity == 0) {
    b.set = kIndicatorLowSensitivity;
    b.clear = kIndicatorHighSensitivity;
  } else {
    b.set = kIndicatorHighSensitivity;
    b.clear = kIndicatorLowSensitivity;
  }
  // Added to the mask chosen above, so the spare lamps go dark in each case. Sensitivity 0 gives
  // set 0x10 and clear 0x68.
  b.clear |= kIndicatorSpare;
  return b;
}

void cVelmarUserIntIF::UpdatePanelIndicators() {
  // The trigger's sources less the auxiliary input and the line: the source the trigger uses.
  const int32_t source = GetCurrentTrigSource();
  // A negative source counts as no source.
  const bool anyChannelSource = source >= 0 && source != kAuxTrigSource && source != kLineSource;
  const sPanelIndicatorBits b =
      PanelIndicatorsFor(GetControlInt(kGroupDisplayConfig, kCfgRollMode) != 0, anyChannelSource,
                         GetControlInt(kGroupTrigger, kTrigSensitivity));
  for (int32_t bit = kFirstIndicatorBit; bit <= kLastIndicatorBit; ++bit) {
    // Set wins over clear, and a bit in neither mask would keep its state.
    if (b.set & (1u << bit))
      ScopeSetControlBit(bit);
    else if (b.clear & (1u << bit))
      ScopeClearControlBit(bit);
  }
}

void cVelmarUserIntIF::RegisterControls() {
  cUserIntIF::RegisterControls();
  BindFrontPanelKey(kSensitivityKey, FindControl(kGroupTrigger, kTrigKeySensitivity), kSensitivityKeyMode);
}

int32_t cVelmarUserIntIF::GetDialogId(int32_t kind) {
  if (kind >= 0 && kind <= 2) return kFirstDialog + kind;
  // Kind 5 gives 1504; kind 3 belongs to neither range and gives 0.
  if (kind >= 4 && kind <= 6) return kSecondDialogs + kind - 4;
  return 0;
}

}  // namespace Velmar
