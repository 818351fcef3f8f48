#include "sim/registration.h"

#include "drivers/scope_ioctl.h"
#include "platform/device/device.h"
#include "sim/scope_device.h"
#include "sim/sim_config.h"

namespace sim {

std::shared_ptr<ScopeDevice> RegisterScopeDevice(std::string& error) {
  error.clear();
  sSimConfigResult c = ReadSimConfig();
  if (!c.config) {
    error = std::move(c.error);
    return nullptr;
  }
  auto device = ScopeDevice::Create(*c.config);
  if (!device) {
    error = "simulated scope device: not enough memory for its boards";
    return nullptr;
  }
  if (!plat::device::Register(kScopeDeviceName, device)) {
    error = "simulated scope device: the name " + std::string(kScopeDeviceName) + " is taken";
    return nullptr;
  }
  device->StartClock();
  return device;
}

void UnregisterScopeDevice() { plat::device::Unregister(kScopeDeviceName); }

}  // namespace sim
