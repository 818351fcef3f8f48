// Nimbrel: the factory calibration record of the acquisition board's NVRAM, its status, date and
// temperature. It raises the simulated boards in its own process from the instrument's
// platform.conf, with their profile read-only (the instrument may run beside it: what it sees is
// what the instrument last flushed), reads the record through "\\.\velmacq0" and shows the
// "Factory Cal Verification" dialog's fields as its text on standard output.
#include <cstdio>
#include <memory>
#include <string>

#include "sim/registration.h"
#include "sim/scope_device.h"
#include "tools/nimbrel/calibration_record.h"

namespace {

constexpr const char* kDeviceName = "\\\\.\\velmacq0";

}  // namespace

int main() {
  std::string error;
  const std::shared_ptr<sim::ScopeDevice> boards = sim::RaiseBoardsReadOnly(error);
  if (!boards) std::fprintf(stderr, "nimbrel: %s\n", error.c_str());
  const nimbrel::sFields fields =
      boards ? nimbrel::ReadFactoryCalibration(kDeviceName) : nimbrel::DeviceNotFound();
  std::printf("Factory Cal Verification\nStatus: %s\nCal Date: %s\nCal Temp: %s\n",
              fields.status.c_str(), fields.date.c_str(), fields.temperature.c_str());
  return 0;
}
