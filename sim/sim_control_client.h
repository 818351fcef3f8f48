// The client side of sim-control (sim/sim_control.h): the `vantor-sim` command and tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// The socket's path under the root: run/sim.sock.
std::string SimControlSocketPath();

// Sends one request line and reads the reply line (without its line feed); false with `error`
// when the socket cannot be reached or the reply is cut short. `payload` receives the bytes that
// follow an "ok png <n>" reply.
bool SimControlRequest(const std::string& socketPath, const std::string& line, std::string& reply,
                       std::vector<uint8_t>& payload, std::string& error);

}  // namespace sim
