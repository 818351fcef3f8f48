/*
 * Formats trace messages under a channel's name and hands them to one process-wide outlet: an
 * installed sink or, failing that, stderr if the environment asks for it. The << operators and
 * Trace all end in VTrace, which applies the levels, adds the prefix at a line start, prints, and
 * may then call the break hook. Sink and hook share one mutex, held only to copy or swap them and
 * not while they run.
 */
#include "drivers/framework/ktrace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <mutex>

namespace kfw {
namespace {

// Function-local statics are built on first use, so tracing works even from another file's static
// initialisers.
std::mutex& SinkLock() {
  static std::mutex lock;
  return lock;
}
DebugPrintSink& Sink() {
  static DebugPrintSink sink;
  return sink;
}
DebugBreakHook& BreakHook() {
  static DebugBreakHook hook;
  return hook;
}

// Like a kernel's debug print, which only an attached debugger sees, the drivers' traces are
// dropped unless a developer asks for them: VANTOR_DEBUG_PRINT=stderr shows them on stderr.
constexpr const char* kDebugPrintVariable = "VANTOR_DEBUG_PRINT";
bool DebugPrintToStderr() {
  const char* where = std::getenv(kDebugPrintVariable);
  return where != nullptr && std::strcmp(where, "stderr") == 0;
}

void DebugBreak() {
  DebugBreakHook hook;
  {
    std::lock_guard<std::mutex> g(SinkLock());
    hook = BreakHook();
  }
  if (hook) hook();
}

}  // namespace

void DebugPrint(std::string_view text) {
  DebugPrintSink sink;
  {
    // Copied so that the sink runs unlocked; a sink that traces or replaces itself would otherwise
    // lock the same non-recursive mutex twice.
    std::lock_guard<std::mutex> g(SinkLock());
    sink = Sink();
  }
  if (sink) {
    sink(text);
  } else if (DebugPrintToStderr()) {
    std::fwrite(text.data(), 1, text.size(), stderr);
  }
}

DebugPrintSink SetDebugPrintSink(DebugPrintSink sink) {
  std::lock_guard<std::mutex> g(SinkLock());
  return std::exchange(Sink(), std::move(sink));
}

DebugBreakHook SetDebugBreakHook(DebugBreakHook hook) {
  std::lock_guard<std::mutex> g(SinkLock());
  return std::exchange(BreakHook(), std::move(hook));
}

KTrace::KTrace(std::string_view name, uint32_t outputFlags, uint32_t threshold,
               uint32_t breakLevel)
    : prefix_(std::string(name) + ": "),
      outputFlags_(outputFlags),
      threshold_(threshold),
      breakLevel_(breakLevel) {}

void KTrace::Trace(uint32_t level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  VTrace(level, format, args);
  va_end(args);
}

void KTrace::VTrace(uint32_t level, const char* format, va_list args) {
  // One scratch buffer per trace in progress; when all are taken the trace is dropped.
  if (scratchIndex_.fetch_sub(1) - 1 < 0) {
    // With 4 traces in progress the counter is 0, so a fifth takes it to -1 and has to put its
    // step back before leaving.
    scratchIndex_.fetch_add(1);
    return;
  }
  if ((level == 0 || level >= threshold_) && level != kNeverLevel) {
    char scratch[kScratchSize];
    // Prefix and text share the 256 characters: a 10-character prefix leaves 246, so at most 245
    // of text, as vsnprintf also writes a closing null.
    size_t room = kScratchSize > prefix_.size() ? kScratchSize - prefix_.size() : 0;
    int n = room != 0 ? std::vsnprintf(scratch, room, format, args) : 0;
    size_t len = n < 0 ? 0 : std::min(static_cast<size_t>(n), room == 0 ? 0 : room - 1);
    std::string_view body(scratch, len);
    std::string line;
    if (atLineStart_.load()) line = prefix_;
    line.append(body);
    // Kept between calls, so that a line built from several << pieces gets one prefix.
    if (!body.empty()) atLineStart_ = body.back() == '\n';
    if ((outputFlags_ & kToDebugPrint) != 0 && !line.empty()) DebugPrint(line);
  }
  if ((level == 0 || level >= breakLevel_) && breakLevel_ != kNeverLevel) DebugBreak();
  // Given back last, so that a sink or hook that traces in turn is cut off at four levels deep.
  scratchIndex_.fetch_add(1);
}

void KTrace::Connect() {
  // The debug-message service is not part of this system: the debug print stays the channel.
}

KTrace& KTrace::operator<<(uint32_t v) {
  if (decimal_) {
    Trace(defaultLevel_, "%u", v);
  } else {
    Trace(defaultLevel_, "0x%08lx", static_cast<unsigned long>(v));
  }
  return *this;
}

KTrace& KTrace::operator<<(uint16_t v) {
  if (decimal_) {
    Trace(defaultLevel_, "%u", static_cast<unsigned>(v));
  } else {
    Trace(defaultLevel_, "0x%04x", static_cast<unsigned>(v));
  }
  return *this;
}

KTrace& KTrace::operator<<(uint8_t v) {
  if (decimal_) {
    Trace(defaultLevel_, "%u", static_cast<unsigned>(v));
  } else {
    Trace(defaultLevel_, "0x%02x", static_cast<unsigned>(v));
  }
  return *this;
}

KTrace& KTrace::operator<<(const char* text) {
  Trace(defaultLevel_, "%s", text);
  return *this;
}

KTrace& KTrace::operator<<(const IRP& irp) {
  Trace(defaultLevel_, "IRP: Major=0x%x", irp.MajorFunction);
  // The first part ended without a newline, so this goes on the same line with no new prefix.
  Trace(defaultLevel_, " Minor=0x%x Flags=0x%x\n", irp.MinorFunction, irp.Flags);
  switch (irp.MajorFunction) {
    case IRP_MJ_READ:
    case IRP_MJ_WRITE:
      Trace(defaultLevel_, " Length=0x%x\n", irp.InputLength);
      break;
    case IRP_MJ_DEVICE_CONTROL:
    case IRP_MJ_INTERNAL_DEVICE_CONTROL:
      Trace(defaultLevel_, " Code=0x%x InputSize=0x%x OutputSize=0x%x\n", irp.IoControlCode,
            irp.InputLength, irp.OutputLength);
      break;
    default:
      break;
  }
  return *this;
}

}  // namespace kfw
