/*
 * Builds numbered device names and adds a device at the first free unit, counting up from the one
 * asked for while names collide.
 */
#include "drivers/lower/unit_device.h"

namespace lower {
namespace {

// How many names past its unit a device tries.
constexpr uint32_t kMaxUnitTries = 64;

}  // namespace

std::u16string UnitName(const char* prefix, uint32_t unit) {
  const std::string s = prefix + std::to_string(unit);
  return std::u16string(s.begin(), s.end());
}

kfw::NTSTATUS AddAtFreeUnit(uint32_t unit, const std::function<kfw::KDevice*(uint32_t)>& make,
                            kfw::sAddedDevice* out) {
  for (uint32_t tries = 0; tries < kMaxUnitTries; ++tries) {
    kfw::KDevice* d = make(unit + tries);
    const kfw::NTSTATUS s = d->ConstructorStatus();
    if (kfw::NT_SUCCESS(s)) {
      d->ClearFlags(kfw::DO_DEVICE_INITIALIZING);
      out->top = d;
      return s;
    }
    // The status was read beforehand because the device is gone after this. Failures other than a
    // name collision end the search, since another number would not cure them.
    d->_self_delete();
    if (s != kfw::STATUS_OBJECT_NAME_COLLISION) return s;
  }
  return kfw::STATUS_OBJECT_NAME_COLLISION;
}

}  // namespace lower
