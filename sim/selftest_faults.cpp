#include "sim/selftest_faults.h"

#include <cstdlib>
#include <map>
#include <mutex>

#include "sim/acquisition_board.h"
#include "sim/hs_serial_bus.h"
#include "sim/scope_device.h"
#include "sim/velmar_board_regs.h"

namespace sim {

namespace selftest_faults {

constexpr int32_t kSensors = 5;
constexpr uint32_t kFanMask = (1u << kFans) - 1;
constexpr double kLowestCelsius = -55.0, kHighestCelsius = 150.0;

// The readings the planted temperatures replaced, by sensor.
std::mutex g_lock;
std::map<int32_t, double> g_saved;

bool ParseInt(const std::string& text, long* out) {
  char* end = nullptr;
  *out = std::strtol(text.c_str(), &end, 0);
  return !text.empty() && end && *end == '\0';
}

bool ParseDouble(const std::string& text, double* out) {
  char* end = nullptr;
  *out = std::strtod(text.c_str(), &end);
  return !text.empty() && end && *end == '\0';
}

}  // namespace selftest_faults

std::string HandleFaultRequest(ScopeDevice& device, const std::vector<std::string>& words) {
  using namespace selftest_faults;
  const auto& serial = device.VelmarRegisters().serial;
  if (words.size() == 2 && words[1] == "clear") {
    device.AcquisitionBoard().Write32(kFanRegister, 0);
    std::lock_guard<std::mutex> hold(g_lock);
    if (serial)
      for (const auto& [sensor, celsius] : g_saved) serial->SetTemperature(sensor, celsius);
    g_saved.clear();
    return "ok faults cleared";
  }
  if (words.size() == 3 && words[1] == "fans") {
    long mask = 0;
    if (!ParseInt(words[2], &mask) || mask < 0 || (static_cast<unsigned long>(mask) & ~kFanMask))
      return "error fans takes a mask of the five fans (0 to 0x1f)";
    device.AcquisitionBoard().Write32(kFanRegister, static_cast<uint32_t>(mask));
    return "ok fans stopped " + words[2];
  }
  if (words.size() == 4 && words[1] == "temp") {
    long sensor = 0;
    double celsius = 0;
    if (!ParseInt(words[2], &sensor) || sensor < 0 || sensor >= kSensors)
      return "error temp takes a sensor 0 to 4";
    if (!ParseDouble(words[3], &celsius) || celsius < kLowestCelsius || celsius > kHighestCelsius)
      return "error temp takes degrees from -55 to 150";
    if (!serial) return "error the simulated board has no temperature sensors";
    std::lock_guard<std::mutex> hold(g_lock);
    const int32_t s = static_cast<int32_t>(sensor);
    if (!g_saved.count(s)) g_saved[s] = serial->Temperature(s);
    serial->SetTemperature(s, celsius);
    return "ok sensor " + words[2] + " at " + words[3];
  }
  return "error fault takes fans <mask>, temp <sensor> <celsius> or clear";
}

}  // namespace sim
