// The mask test as the owner of its settings group (23): the group's after-init, reapply and
// reset handlers and the reactions of its actions and switches. The application installs it.
#pragma once
#include <memory>

#include "settings/mask_group.h"

std::unique_ptr<cMaskGroupNeighbours> MakeMaskGroupOwner();

// The group's after-init: the failure-stop action bound, the title, flags and slots cleared.
void InitMaskGroup();
