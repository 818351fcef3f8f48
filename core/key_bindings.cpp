#include "core/key_bindings.h"

#include "core/startup_trace.h"

namespace {

sKeyBinding g_bindings[kKeyCodeCount] = {};

struct KeyQueue {
  int32_t codes[kKeyQueueSize] = {};
  int32_t head = 0;
  int32_t count = 0;
} g_queue;

}  // namespace

void ClearKeyBindings() {
  TraceStartupCall("ClearKeyBindings");
  for (sKeyBinding& b : g_bindings) b = {0, nullptr};
}

bool BindFrontPanelKey(int32_t code, sControl* control, int32_t mode) {
  if (code < 0 || code >= kKeyCodeCount) return false;
  g_bindings[code] = {mode, control};
  return true;
}

sKeyBinding GetKeyBinding(int32_t code) {
  if (code < 0 || code >= kKeyCodeCount) return {0, nullptr};
  return g_bindings[code];
}

void InitKeyQueue() {
  TraceStartupCall("InitKeyQueue");
  g_queue = KeyQueue{};
}

bool QueueKey(int32_t code) {
  if (g_queue.count >= kKeyQueueSize) return false;
  g_queue.codes[(g_queue.head + g_queue.count) % kKeyQueueSize] = code;
  ++g_queue.count;
  return true;
}

int32_t NextQueuedKey() {
  if (g_queue.count == 0) return kNoQueuedKey;
  const int32_t code = g_queue.codes[g_queue.head];
  g_queue.head = (g_queue.head + 1) % kKeyQueueSize;
  --g_queue.count;
  return code;
}
