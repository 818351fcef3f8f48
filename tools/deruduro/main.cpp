// Deruduro: all 29 measurements of the next displayed source of the instrument in a window of two
// columns. Each start shows the next displayed source after the instrument's measurement source
// (the start after the last one closes the earlier windows: the off state). The window is the
// desktop's when an X display is reachable; headless, its title and columns also go to standard
// output. It lives until it is closed, or a later start closes it, or the process is interrupted.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/named_mutex.h"
#include "platform/ui/menu.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "tools/deruduro/deruduro_window.h"
#include "tools/deruduro/program.h"
#include "tools/deruduro/report.h"
#include "tools/deruduro/window_registry.h"
#include "tools/desktop/tool_desktop.h"
#include "tools/iolib/tiol.h"

namespace {

constexpr const char* kMutexName = "Global\\DeruduroGpibMutex";
constexpr int32_t kTimeoutMs = 10000;
constexpr size_t kReplyBytes = 1023;

std::string gCommandLine;
std::atomic<bool> gStop{false};
std::atomic<uint32_t> gWindow{0};

void OnSignal(int) { gStop = true; }

void OnIoError(tiol::Session, int32_t error) {
  const std::string text =
      std::string("This program has experienced a problem communicating \n"
                  "with the oscilloscope application.  (The error string is: \n\"") +
      tiol::ErrorText(error) +
      "\".) \n\nPlease make sure the Corvane I/O Libraries are installed \nand configured correctly.";
  // Above the window, which stays on top of the others.
  tooldesk::ShowMessageBox(HWND(gWindow.load()), text, "Error executing " + gCommandLine,
                           MB_OK | MB_ICONEXCLAMATION | MB_TOPMOST);
  std::_Exit(1);
}

class cSessionTalk : public deruduro::cInstrumentTalk {
 public:
  explicit cSessionTalk(tiol::Session s) : s_(s) {}
  void Send(const std::string& text) override { tiol::Write(s_, text.data(), text.size(), true, nullptr); }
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

// A session for one pass or question, the mutex held for its whole life.
class cHeldSession {
 public:
  cHeldSession(plat::NamedMutex* mutex, const std::string& address) : mutex_(mutex) {
    if (mutex_) mutex_->Wait(INFINITE);
    session_ = tiol::Open(address.c_str());
    tiol::SetTimeout(session_, kTimeoutMs);
    tiol::SetTermChar(session_, '\n');
    talk_ = std::make_unique<cSessionTalk>(session_);
    talk_->Send("*CLS");
  }
  ~cHeldSession() {
    tiol::Close(session_);
    if (mutex_) mutex_->Release();
  }
  cSessionTalk& talk() { return *talk_; }

 private:
  plat::NamedMutex* mutex_;
  tiol::Session session_ = 0;
  std::unique_ptr<cSessionTalk> talk_;
};

class cProgramHost : public deruduro::cWindowHost {
 public:
  cProgramHost(plat::NamedMutex* mutex, std::string address, bool fourChannel)
      : mutex_(mutex), address_(std::move(address)), fourChannel_(fourChannel) {}
  std::pair<std::string, std::string> Measure(int source) override {
    cHeldSession held(mutex_, address_);
    return deruduro::cReport(&held.talk()).Pass(source);
  }
  std::array<bool, deruduro::kSourceCount> DisplayedSources() override {
    cHeldSession held(mutex_, address_);
    std::array<bool, deruduro::kSourceCount> shown{};
    for (int i = 0; i < deruduro::kSourceCount; ++i) {
      if (!fourChannel_ && (i == 2 || i == 3)) continue;
      shown[static_cast<size_t>(i)] = deruduro::SourceDisplayed(&held.talk(), i);
    }
    return shown;
  }
  bool FourChannel() const override { return fourChannel_; }
  std::string Title(int source) const override { return deruduro::WindowTitle(source, address_); }

 private:
  plat::NamedMutex* mutex_;
  std::string address_;
  bool fourChannel_;
};

// The window's message loop, with the passes the menu's commands ask for.
void RunWindow(HWND window) {
  MSG msg;
  while (ui::GetMessage(&msg, HWND(), 0, 0)) {
    if (deruduro::HandleThreadMessage(window, msg)) continue;
    ui::TranslateMessage(&msg);
    ui::DispatchMessage(&msg);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) gCommandLine += (i > 1 ? " " : "") + std::string(argv[i]);
  const deruduro::sOptions options = deruduro::ParseOptions(gCommandLine);
  std::unique_ptr<tooldesk::cDesktop> desktop = tooldesk::cDesktop::Start([] {
    if (const uint32_t w = gWindow.load()) ui::PostMessage(HWND(w), WM_CLOSE, 0, 0);
  });
  if (options.help) {
    tooldesk::ShowMessageBox(HWND(), deruduro::HelpText(), "Deruduro", MB_OK);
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
    for (int i = 0; i < deruduro::kSourceCount; ++i) titles.push_back(deruduro::WindowTitle(i, options.address));
    if (wrapped) {
      if (deruduro::CloseOtherWindows(titles) || !displayed) source = deruduro::kOffState;
    } else if (options.remove) {
      deruduro::CloseOtherWindows(titles);
    }
  }
  cProgramHost host(mutex.get(), options.address, fourChannel);
  deruduro::cWindowEntry entry;
  HWND window;
  if (source != deruduro::kOffState) {
    const std::pair<std::string, std::string> columns = deruduro::cReport(&talk).Pass(source);
    const std::string title = deruduro::WindowTitle(source, options.address);
    window = deruduro::CreateMainWindow(&host, source, columns);
    gWindow = window.value;
    std::printf("%s\n%s%s", title.c_str(), deruduro::PlainText(columns.first).c_str(),
                deruduro::PlainText(columns.second).c_str());
    std::fflush(stdout);
    entry.Open(title);
  }
  tiol::Close(session);
  if (mutex) mutex->Release();
  if (source == deruduro::kOffState || !window) return 0;
  // A later start's close request, or an interrupt, closes the window.
  std::thread watcher([&entry, window] {
    entry.WaitForClose(gStop);
    ui::PostMessage(window, WM_CLOSE, 0, 0);
  });
  RunWindow(window);
  gStop = true;
  watcher.join();
  gWindow = 0;
  return 0;
}
