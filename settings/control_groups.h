// The groups of the control database that are declared statically, and the settings blocks
// (the owner's block of current values, its shadow and its factory defaults) that setups copy.
//
// Groups whose owners are not part of this build yet exist with the controls the core and the
// settings model already address, inside blocks of the exact size their owners fill, so that the
// owners later add controls without moving anything.
#pragma once
#include <cstdint>

#include "settings/control_db.h"

// The static descriptor of group g (null for none, or for groups whose owners supply one at run
// time and have not: then the stand-in descriptor is returned).
const sGroupTag* StaticGroupDescriptor(int32_t group);

struct sSettingsBlock {
  uint8_t* current;
  uint8_t* shadow;
  uint8_t* defaults;
  uint16_t size;
};
// The settings block of a group (size 0 when the group keeps none). The eight function groups
// share one block, as do the two measurement-setup blocks of group 35 (the first is returned;
// GetMeasureSetupSlotsBlock the second).
sSettingsBlock GetGroupSettingsBlock(int32_t group);
sSettingsBlock GetMeasureSetupSlotsBlock();
// The horizontal block's bytes as they are (GetGroupSettingsBlock first writes the horizontal
// settings into them).
sSettingsBlock HorizontalBlockBytes();

// The group-43 descriptor (front-panel and run actions) is declared with the run controls above
// the settings: the application hands it in before the control descriptors are set up. Until it
// does (null puts it back), group 43 has no controls.
void SetRunActionsGroupDescriptor(const sGroupTag* descriptor);
// The trigger register debug screen's items (null-terminated) join group 40. They may be
// handed in before or after the tables are first built: the group's descriptor takes them at
// once, and the next build of the group in the control database holds them.
void SetServiceGroupTriggerItems(sControl* const* items);
// The board family's own items of group 40 (null-terminated), handed in the same way.
void SetServiceGroupFamilyItems(sControl* const* items);
// The group's reapply and reset handlers, handed in the same way (null: the database's own).
void SetServiceGroupHandlers(GroupReapplyFn reapply, GroupResetFn reset);
