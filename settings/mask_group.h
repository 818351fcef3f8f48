// The mask test's settings group (23): its controls' limits and defaults, and the reactions of
// its actions and switches, which belong to the mask test above the settings. The mask test
// installs its owner at start-up; until then the controls only hold their values.
#pragma once
#include <cstdint>
#include <memory>

#include "settings/control.h"

class cMaskGroupNeighbours {
 public:
  virtual ~cMaskGroupNeighbours() = default;
  // The group's after-init, reapply and reset-default handlers.
  virtual void AfterInit() {}
  virtual void Reapply(int32_t /*force*/) {}
  virtual void Reset() {}
  // Control (23, id) was set or pressed.
  virtual void ControlChanged(int32_t /*id*/) {}
};
cMaskGroupNeighbours& MaskGroupNeighbours();  // never null
void InstallMaskGroupNeighbours(std::unique_ptr<cMaskGroupNeighbours> impl);

// The handlers the group's descriptor names.
void MaskGroupAfterInit(int32_t group);
void MaskGroupReapply(int32_t group, int32_t force);
void MaskGroupReset(int32_t group);
// The notify routine of every mask control with a reaction; null for the others.
ControlNotifyFn MaskControlHandler(int32_t id);
// Puts the limits and defaults of the group's controls in place as the group is built; `find`
// looks a control of the group up.
void SetMaskGroupLimits(sControl* (*find)(int32_t group, int32_t id));
