// Brevic: sends a script of command-language lines to an instrument, waiting after each line
// until the instrument reports it complete. With VERBOSE or DEBUG the output window's lines go
// to standard output and an interrupt (Ctrl+C) is its Cancel button: during a run it stops the
// script after the line in progress, otherwise it ends the program.
#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "tools/brevic/brevic_args.h"
#include "tools/brevic/brevic_run.h"

namespace {

brevic::sRunFlags gFlags;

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
  brevic::OutputBox box;
  if (settings.window) {
    box = WriteLine;
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigaction(SIGINT, &sa, nullptr);
  }
  if (!settings.script) {
    // Without the window the usage text is the "Brevic Usage" box.
    if (!settings.window) WriteLine("Brevic Usage");
    WriteLine(brevic::UsageText());
    return -1;
  }
  return brevic::RunScript(settings, box, &gFlags);
}
