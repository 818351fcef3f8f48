// Nimbrel: the factory calibration record of the acquisition board's NVRAM, its status, date and
// temperature. It raises the simulated boards in its own process from the instrument's
// platform.conf, with their profile read-only (the instrument may run beside it: what it sees is
// what the instrument last flushed), reads the record through "\\.\velmacq0" and shows the
// "Factory Cal Verification" dialog until its OK button or the desktop window closes it. Its fields
// also go to standard output; without a desktop (headless) the dialog closes at once.
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/ui/message.h"
#include "sim/registration.h"
#include "sim/scope_device.h"
#include "tools/desktop/tool_desktop.h"
#include "tools/nimbrel/calibration_record.h"
#include "tools/nimbrel/verification_dialog.h"

namespace {

constexpr const char* kDeviceName = "\\\\.\\velmacq0";
std::atomic<uint32_t> gDialog{0};

}  // namespace

int main() {
  std::unique_ptr<tooldesk::cDesktop> desktop = tooldesk::cDesktop::Start([] {
    if (const uint32_t w = gDialog.load()) ui::PostMessage(HWND(w), WM_CLOSE, 0, 0);
  });
  std::string error;
  const std::shared_ptr<sim::ScopeDevice> boards = sim::RaiseBoardsReadOnly(error);
  if (!boards) std::fprintf(stderr, "nimbrel: %s\n", error.c_str());
  const nimbrel::sFields fields =
      boards ? nimbrel::ReadFactoryCalibration(kDeviceName) : nimbrel::DeviceNotFound();
  std::printf("Factory Cal Verification\nStatus: %s\nCal Date: %s\nCal Temp: %s\n",
              fields.status.c_str(), fields.date.c_str(), fields.temperature.c_str());
  std::fflush(stdout);
  const HWND dialog = nimbrel::CreateVerificationDialog(fields);
  gDialog = dialog.value;
  if (!desktop->Shown()) ui::PostMessage(dialog, WM_CLOSE, 0, 0);
  tooldesk::RunMessageLoop(dialog);
  gDialog = 0;
  desktop.reset();
  return 0;
}
