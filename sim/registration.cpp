#include "sim/registration.h"

#include "drivers/scope_ioctl.h"
#include "platform/device/device.h"
#include "platform/os/root.h"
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
  const std::string folder =
      plat::RootPath("sim/" + c.config->board + "-" + std::to_string(c.config->model));
  auto device = ScopeDevice::Create(*c.config, folder, &error);
  if (!device) return nullptr;
  if (!plat::device::Register(kScopeDeviceName, device)) {
    error = "simulated scope device: the name " + std::string(kScopeDeviceName) + " is taken";
    return nullptr;
  }
  device->StartClock();
  return device;
}

void UnregisterScopeDevice() { plat::device::Unregister(kScopeDeviceName); }

}  // namespace sim
