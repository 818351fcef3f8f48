// Puts the simulated scope device on the device seam when platform.conf asks for one.
#pragma once
#include <memory>
#include <string>

namespace sim {

class ScopeDevice;
class cSimControl;

// Reads the `sim.*` keys and, when `sim.board` is set and the keys are sound, registers a
// simulated scope device under the scope's device name, points its signals at
// VANTOR_ROOT/sim/signals.conf, opens its sim-control socket VANTOR_ROOT/run/sim.sock and
// returns it. Null otherwise, with
// `error` holding a clear message when the keys were wrong or the device could not be made
// (empty when no simulated instrument was asked for).
std::shared_ptr<ScopeDevice> RegisterScopeDevice(std::string& error);

// The simulated boards for a program beside the instrument: made from the same `sim.*` keys with
// the profile read-only (it must exist), their drivers' devices on the seam ("\\.\Velmacq0"),
// and no scope device, clock or sim-control socket. Null with `error` set otherwise.
std::shared_ptr<ScopeDevice> RaiseBoardsReadOnly(std::string& error);

// The sim-control server of the registered device (sim/sim_control.h); null when its socket could
// not be had.
cSimControl* SimControl();

// Takes the device off the seam again (handles already open keep working) and closes its
// sim-control socket.
void UnregisterScopeDevice();

}  // namespace sim
