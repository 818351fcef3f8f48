// Brevic: sends a script of command-language lines to an instrument, waiting after each line
// until the instrument reports it complete. With VERBOSE or DEBUG the output window shows the
// lines sent and the replies (also written to standard output); its button, or an interrupt
// (Ctrl+C), cancels the run after the line in progress, and closes the window once the run is
// over. Headless, nobody can press Close: the window closes itself when the run ends.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/ui/message.h"
#include "platform/ui/winuser.h"
#include "tools/brevic/brevic_args.h"
#include "tools/brevic/brevic_run.h"
#include "tools/brevic/brevic_window.h"
#include "tools/desktop/tool_desktop.h"

namespace {

brevic::sRunFlags gFlags;
std::atomic<uint32_t> gWindow{0};

void OnInterrupt(int) {
  if (gFlags.running)
    gFlags.cancel = true;
  else
    _exit(0);
}

void WriteLine(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputs("\r\n", stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  const brevic::sRunSettings settings = brevic::ParseRunSettings(brevic::SplitArguments(line));
  std::unique_ptr<tooldesk::cDesktop> desktop = tooldesk::cDesktop::Start([] {
    if (const uint32_t w = gWindow.load()) ui::PostMessage(HWND(w), WM_CLOSE, 0, 0);
  });
  if (!settings.window) {
    if (!settings.script) {
      tooldesk::ShowMessageBox(HWND(), brevic::UsageText(), "Brevic Usage", MB_OK);
      return -1;
    }
    return brevic::RunScript(settings, brevic::OutputBox(), &gFlags);
  }
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigaction(SIGINT, &sa, nullptr);
  const HWND window = brevic::CreateOutputWindow(&gFlags);
  gWindow = window.value;
  const brevic::OutputBox box = [window](std::string_view text) {
    WriteLine(text);
    brevic::AppendLine(window, text);
  };
  std::atomic<bool> done{false};
  int result = 0;
  const bool closesItself = !desktop->Shown();
  std::thread worker([&] {
    if (settings.script) {
      result = brevic::RunScript(settings, box, &gFlags);
    } else {
      box(brevic::UsageText());
      result = -1;
    }
    done = true;
    brevic::RunEnded(window, closesItself);
  });
  tooldesk::RunMessageLoop(window);
  // Closing the window ends the program at once, also during a run.
  if (!done) std::_Exit(0);
  worker.join();
  desktop.reset();
  return result;
}
