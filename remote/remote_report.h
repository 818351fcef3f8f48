// What the instrument shows its user, reported to the remote clients: each message shown on the
// status line goes into their error queues (as its number), and the status text becomes the
// remote status text.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

// Reports a shown message n. Run-time messages (200-294) are reported by their type: a system
// fault as 13, an error as 10, anything else not at all; other numbers as they are.
void ReportDeviceError(int32_t n);
// The status line now reads `text`: it becomes the remote status text, and the remote side is
// told with event code 302.
void PublishStatusText(const char* text);
std::string GetRemoteStatusText();

// The remote side's callback: error codes and event codes as they are reported.
constexpr int32_t kStatusTextEvent = 302;
using RemoteReportSink = std::function<void(int32_t code)>;
// Installs the callback (an empty one drops the reports) and returns the previous one.
RemoteReportSink SetRemoteReportSink(RemoteReportSink sink);

// Watches, for its lifetime, the codes the calling thread reports to the remote side through
// ReportDeviceError: a remote command whose setting was refused with a message on the screen
// has had its error queued by that message, and answers with no second error of its own.
// Watches nest; an inner watch's codes count for the outer one too.
class cDeviceReportWatch {
 public:
  cDeviceReportWatch();
  ~cDeviceReportWatch();
  cDeviceReportWatch(const cDeviceReportWatch&) = delete;
  cDeviceReportWatch& operator=(const cDeviceReportWatch&) = delete;
  // Whether code `n` (as reported, after the run-time messages' mapping) was reported.
  bool Reported(int32_t n) const;

 private:
  friend void ReportDeviceError(int32_t n);
  static constexpr int kCodesKept = 8;
  cDeviceReportWatch* outer_;
  int32_t codes_[kCodesKept] = {};
  int count_ = 0;
  void Note(int32_t n);
};
