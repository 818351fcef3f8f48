#include "families/velmar/velmar_user_int_if.h"

namespace Velmar {

namespace {
constexpr int32_t kFirstDialog = 1500;
constexpr int32_t kSecondDialogs = 1503;
}  // namespace

sPanelIndicatorBits PanelIndicatorsFor(bool rollMode, bool anyChannelSource, int32_t trigMode) {
  sPanelIndicatorBits b;
  if (rollMode || !anyChannelSource) {
    b.clear = kIndicatorTriggered | kIndicatorAuto;
  } else if (trigMode == 0) {
    b.set = kIndicatorAuto;
    b.clear = kIndicatorTriggered;
  } else {
    b.set = kIndicatorTriggered;
    b.clear = kIndicatorAuto;
  }
  b.clear |= kIndicatorSpare;
  return b;
}

int32_t cVelmarUserIntIF::GetDialogId(int32_t kind) {
  if (kind >= 0 && kind <= 2) return kFirstDialog + kind;
  if (kind >= 4 && kind <= 6) return kSecondDialogs + kind - 4;
  return 0;
}

}  // namespace Velmar
