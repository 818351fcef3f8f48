#include "app/app_helpers.h"

#include <strings.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/process.h"
#include "platform/os/sync.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

namespace {

struct sHelper {
  std::string title;
  DWORD processId;
};

std::mutex g_lock;
std::vector<sHelper> g_helpers;

// Takes the helper registered with this title out of the table; 0 when there is none.
DWORD TakeHelper(const char* title) {
  std::lock_guard<std::mutex> hold(g_lock);
  for (auto it = g_helpers.begin(); it != g_helpers.end(); ++it) {
    if (::strcasecmp(it->title.c_str(), title) == 0) {
      const DWORD id = it->processId;
      g_helpers.erase(it);
      return id;
    }
  }
  return 0;
}

}  // namespace

void RegisterHelperProcess(const char* windowTitle, DWORD processId) {
  if (!windowTitle || processId == 0) return;
  std::lock_guard<std::mutex> hold(g_lock);
  g_helpers.push_back({windowTitle, processId});
}

void CloseHelperWindow(const char* windowClass, const char* windowTitle) {
  if (!windowTitle) return;
  const DWORD id = TakeHelper(windowTitle);
  if (id == 0) return;
  // Only programs this process started can be found and ended by id.
  std::shared_ptr<plat::Process> process = plat::process::Find(id);
  if (!process || process->HasExited()) return;

  // A helper whose window lives in this window system is asked first.
  if (HWND window = ui::FindWindow(windowClass, windowTitle)) {
    ui::PostMessage(window, WM_CLOSE, 0, 0);
    if (plat::WaitFor(process, kHelperCloseWaitMs) == WAIT_OBJECT_0) return;
  }
  process->Terminate(1);
  if (plat::WaitFor(process, kHelperEndWaitMs) != WAIT_OBJECT_0) {
    std::fprintf(stderr, "Vantor: the helper \"%s\" (process %u) did not end.\n", windowTitle,
                 static_cast<unsigned>(id));
  }
}
