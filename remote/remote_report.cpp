/*
 * Passes shown message codes and the status text on to one installed callback. One lock guards
 * callback and text for all threads, while watches form a per-thread stack whose innermost member
 * notes each code before the callback runs.
 */
#include "remote/remote_report.h"

#include <mutex>

#include "core/user_messages.h"

namespace {
thread_local cDeviceReportWatch* t_watch = nullptr;
std::mutex g_lock;
RemoteReportSink g_sink;
std::string g_statusText;

void Tell(int32_t code) {
  // The copy lets the sink run with the lock released; the mutex is not recursive, so a sink that
  // reads the status text would otherwise deadlock.
  RemoteReportSink sink;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    sink = g_sink;
  }
  if (sink) sink(code);
}
}  // namespace

void ReportDeviceError(int32_t n) {
  if (n >= 200 && n <= 294) {
    const sUserMessage* rec = GetUserMessage(n);
    if (!rec) return;
    if (rec->type == 0)
      n = 13;
    else if (rec->type == 1)
      n = 10;
    else
      return;
  }
  if (t_watch) t_watch->Note(n);
  Tell(n);
}

cDeviceReportWatch::cDeviceReportWatch() : outer_(t_watch) { t_watch = this; }

cDeviceReportWatch::~cDeviceReportWatch() {
  t_watch = outer_;
  for (int i = 0; i < count_ && outer_; ++i) outer_->Note(codes_[i]);
}

void cDeviceReportWatch::Note(int32_t n) {
  // Repeats take no room; a ninth distinct code overwrites codes_[7].
  if (Reported(n)) return;
  // Past the room kept, the last one stands for the newest.
  codes_[count_ < kCodesKept ? count_++ : kCodesKept - 1] = n;
}

bool cDeviceReportWatch::Reported(int32_t n) const {
  for (int i = 0; i < count_; ++i)
    if (codes_[i] == n) return true;
  return false;
}

void PublishStatusText(const char* text) {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    // Stored before the event goes out, so a sink reading it gets the new text.
    g_statusText = text ? text : "";
  }
  Tell(kStatusTextEvent);
}

std::string GetRemoteStatusText() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_statusText;
}

RemoteReportSink SetRemoteReportSink(RemoteReportSink sink) {
  std::lock_guard<std::mutex> hold(g_lock);
  RemoteReportSink previous = std::move(g_sink);
  g_sink = std::move(sink);
  return previous;
}
