// The drivers' trace channel. Each driver has one KTrace named after its class; its lines go to
// the kernel debug print, or to a sink a test installs. The debug print, as a kernel's is seen only
// by an attached debugger, shows nothing unless VANTOR_DEBUG_PRINT=stderr puts it on stderr. The debug-message service of the original channel is absent: Connect leaves the
// channel on the debug print.
#pragma once
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "drivers/framework/irp.h"

namespace kfw {

// Where the kernel debug print goes; an empty sink restores the default (dropped, or stderr when
// VANTOR_DEBUG_PRINT=stderr). Returns the previous sink.
using DebugPrintSink = std::function<void(std::string_view text)>;
DebugPrintSink SetDebugPrintSink(DebugPrintSink sink);
// Writes `text` to the debug print (the simulated boards' notes go there too).
void DebugPrint(std::string_view text);
// Called where the channel breaks into the debugger (a test counts them); none by default.
using DebugBreakHook = std::function<void()>;
DebugBreakHook SetDebugBreakHook(DebugBreakHook hook);

class KTrace {
 public:
  static constexpr uint32_t kToService = 1;     // output flag: the debug-message service
  static constexpr uint32_t kToDebugPrint = 2;  // output flag: the kernel debug print
  static constexpr uint32_t kNeverLevel = 5;    // a level that neither prints nor breaks
  static constexpr size_t kScratchBuffers = 4;
  static constexpr size_t kScratchSize = 256;

  KTrace(std::string_view name, uint32_t outputFlags = kToDebugPrint, uint32_t threshold = 0,
         uint32_t breakLevel = kNeverLevel);

  void Trace(uint32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void VTrace(uint32_t level, const char* format, va_list args);
  // Looks for the debug-message service when output flag bit 0 is set; it is never there.
  void Connect();

  void SetDecimal(bool decimal) { decimal_ = decimal; }
  void SetDefaultLevel(uint32_t level) { defaultLevel_ = level; }

  KTrace& operator<<(uint32_t v);
  KTrace& operator<<(uint16_t v);
  KTrace& operator<<(uint8_t v);
  KTrace& operator<<(const char* text);
  KTrace& operator<<(const IRP& irp);

 private:
  std::string prefix_;
  uint32_t outputFlags_;
  uint32_t threshold_;
  uint32_t breakLevel_;
  uint32_t defaultLevel_ = 0;
  bool decimal_ = false;
  std::atomic<bool> atLineStart_{true};
  std::atomic<int> scratchIndex_{static_cast<int>(kScratchBuffers)};
};

}  // namespace kfw
