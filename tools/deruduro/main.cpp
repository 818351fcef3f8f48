// Deruduro: all 29 measurements of the next displayed source of the instrument. Each start shows
// the next displayed source after the instrument's measurement source (the start after the last
// one closes the earlier windows: the off state). Without a desktop the window is its text on
// standard output, and the process keeps the window until a later start closes it, or until it
// is interrupted.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os/named_mutex.h"
#include "tools/deruduro/program.h"
#include "tools/deruduro/report.h"
#include "tools/deruduro/window_registry.h"
#include "tools/iolib/tiol.h"

namespace {

constexpr const char* kMutexName = "Global\\DeruduroGpibMutex";
constexpr int32_t kTimeoutMs = 10000;
constexpr size_t kReplyBytes = 1023;

std::string gCommandLine;
std::atomic<bool> gStop{false};

void OnSignal(int) { gStop = true; }

void OnIoError(tiol::Session, int32_t error) {
  std::printf("Error executing %s\n", gCommandLine.c_str());
  std::printf("This program has experienced a problem communicating \n"
              "with the oscilloscope application.  (The error string is: \n\"%s\".) \n\n"
              "Please make sure the Corvane I/O Libraries are installed \nand configured correctly.\n",
              tiol::ErrorText(error));
  std::fflush(stdout);
  std::_Exit(1);
}

class cSessionTalk : public deruduro::cInstrumentTalk {
 public:
  explicit cSessionTalk(tiol::Session s) : s_(s) {}
  void Send(const std::string& text) override {
    tiol::Write(s_, text.data(), text.size(), true, nullptr);
  }
  std::string Ask(const std::string& query) override {
    Send(query);
    char reply[kReplyBytes];
    int32_t reason = 0;
    size_t n = 0;
    tiol::Read(s_, reply, sizeof reply, &reason, &n);
    std::string text(reply, n > 0 ? n - 1 : 0);
    // The rest of a reply longer than the buffer is no part of the answer.
    while (reason == iolib::kReasonBufferFull) tiol::Read(s_, reply, sizeof reply, &reason, &n);
    return text;
  }

 private:
  tiol::Session s_;
};

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) gCommandLine += (i > 1 ? " " : "") + std::string(argv[i]);
  const deruduro::sOptions options = deruduro::ParseOptions(gCommandLine);
  if (options.help) {
    std::printf("%s\n", deruduro::HelpText().c_str());
    return 0;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  auto mutex = plat::NamedMutex::Create(kMutexName, false);
  if (mutex) mutex->Wait(INFINITE);
  tiol::InstallErrorHandler(OnIoError);
  const tiol::Session session = tiol::Open(options.address.c_str());
  tiol::SetTimeout(session, kTimeoutMs);
  tiol::SetTermChar(session, '\n');
  cSessionTalk talk(session);
  talk.Send("*CLS");
  talk.Send("SYSTEM:LONGFORM OFF");
  talk.Send("SYSTEM:HEADER OFF");
  talk.Send("MEASURE:SENDVALID ON");
  const bool fourChannel = deruduro::FourChannelModel(talk.Ask("MODEL?"));

  int source = options.forcedSource;
  if (source < 0) {
    bool wrapped = false, displayed = false;
    source = deruduro::NextSource(&talk, fourChannel, &wrapped, &displayed);
    std::vector<std::string> titles;
    for (int i = 0; i < deruduro::kSourceCount; ++i)
      titles.push_back(deruduro::WindowTitle(i, options.address));
    if (wrapped) {
      if (deruduro::CloseOtherWindows(titles) || !displayed) source = deruduro::kOffState;
    } else if (options.remove) {
      deruduro::CloseOtherWindows(titles);
    }
  }
  deruduro::cWindowEntry window;
  if (source != deruduro::kOffState) {
    deruduro::cReport report(&talk);
    const auto [volts, times] = report.Pass(source);
    const std::string title = deruduro::WindowTitle(source, options.address);
    std::printf("%s\n%s%s", title.c_str(), deruduro::PlainText(volts).c_str(),
                deruduro::PlainText(times).c_str());
    std::fflush(stdout);
    window.Open(title);
  }
  tiol::Close(session);
  if (mutex) mutex->Release();
  if (source == deruduro::kOffState) return 0;
  window.WaitForClose(gStop);
  return 0;
}
