// Puts the simulated scope device on the device seam when platform.conf asks for one.
#pragma once
#include <memory>
#include <string>

namespace sim {

class ScopeDevice;

// Reads the `sim.*` keys and, when `sim.board` is set and the keys are sound, registers a
// simulated scope device under the scope's device name and returns it. Null otherwise, with
// `error` holding a clear message when the keys were wrong or the device could not be made
// (empty when no simulated instrument was asked for).
std::shared_ptr<ScopeDevice> RegisterScopeDevice(std::string& error);

// Takes the device off the seam again (handles already open keep working).
void UnregisterScopeDevice();

}  // namespace sim
