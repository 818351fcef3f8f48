// A board driver's add-device: its device at the manager's unit, or at the next free name when
// another device stack in the process holds that one.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "drivers/framework/kdevice.h"
#include "drivers/framework/pnp_manager.h"

namespace lower {

// "<prefix><unit>" as a device name.
std::u16string UnitName(const char* prefix, uint32_t unit);
// `make(unit)` builds a device; the first that constructs is the stack's top (it deletes itself
// at its removal). The last construction status otherwise.
kfw::NTSTATUS AddAtFreeUnit(uint32_t unit, const std::function<kfw::KDevice*(uint32_t)>& make,
                            kfw::sAddedDevice* out);

}  // namespace lower
