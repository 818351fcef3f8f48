/*
 * Builds the simulated scope device from the configuration, either read-only and unregistered or
 * as the registered device with a running clock and a control socket. Both ways go through
 * MakeDevice; the socket lives in g_control until it is replaced or the device is unregistered.
 */
#include "sim/registration.h"

#include <cstdio>
#include <memory>

#include "drivers/scope_ioctl.h"
#include "platform/device/device.h"
#include "platform/os/root.h"
#include "sim/scope_device.h"
#include "sim/sim_config.h"
#include "sim/sim_control.h"

namespace sim {
namespace {
std::unique_ptr<cSimControl> g_control;
}  // namespace

namespace {

std::shared_ptr<ScopeDevice> MakeDevice(std::string& error, bool readOnlyProfile) {
  error.clear();
  sSimConfigResult c = ReadSimConfig();
  if (!c.config) {
    error = std::move(c.error);
    return nullptr;
  }
  const std::string folder =
      plat::RootPath("sim/" + c.config->board + "-" + std::to_string(c.config->model));
  return ScopeDevice::Create(*c.config, folder, &error, readOnlyProfile);
}

}  // namespace

std::shared_ptr<ScopeDevice> RaiseBoardsReadOnly(std::string& error) {
  auto device = MakeDevice(error, true);
  // MakeDevice can return null with an empty error when the configuration result carries no
  // message; this caller supplies one.
  if (!device && error.empty()) error = "no simulated instrument is set up (sim.board)";
  return device;
}

std::shared_ptr<ScopeDevice> RegisterScopeDevice(std::string& error) {
  auto device = MakeDevice(error, false);
  if (!device) return nullptr;
  // Registered before the clock starts, so a device whose name is taken never runs.
  if (!plat::device::Register(kScopeDeviceName, device)) {
    error = "simulated scope device: the name " + std::string(kScopeDeviceName) + " is taken";
    return nullptr;
  }
  device->Signals().SetConfPath(plat::RootPath("sim/signals.conf"));
  device->StartClock();
  // Without its control socket the simulated instrument still runs; the reason goes to the
  // standard error.
  std::string why;
  g_control.reset();  // a device registered before gives its socket up first
  g_control = cSimControl::Start(plat::RootPath("run"), device, why);
  if (!g_control) std::fprintf(stderr, "vantor: sim-control: %s\n", why.c_str());
  return device;
}

// The pointer is borrowed: null without a socket, and invalid after the next registration or
// unregistration.
cSimControl* SimControl() { return g_control.get(); }

void UnregisterScopeDevice() {
  g_control.reset();
  plat::device::Unregister(kScopeDeviceName);
}

}  // namespace sim
