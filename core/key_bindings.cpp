/*
 * Keeps a table from key code to control and mode, indexed directly by the code, and beside it an
 * independent queue of waiting codes. InitKeyQueue must run before the queue is used: until then
 * QueueKey refuses every code and NextQueuedKey answers kNoQueuedKey.
 */
#include "core/key_bindings.h"

#include "core/ring_queue.h"
#include "core/startup_trace.h"

namespace {

sKeyBinding g_bindings[kKeyCodeCount] = {};

// The key queue: ten codes of four bytes in a ring queue.
alignas(sRingQueue) uint8_t g_queueBlock[RingQueueBytes(kKeyQueueSize, sizeof(int32_t))];
sRingQueue* KeyQueue() { return reinterpret_cast<sRingQueue*>(g_queueBlock); }
bool g_queueMade = false;

}  // namespace

void ClearKeyBindings() {
  TraceStartupCall("ClearKeyBindings");
  for (sKeyBinding& b : g_bindings) b = {0, nullptr};
}

bool BindFrontPanelKey(int32_t code, sControl* control, int32_t mode) {
  // The code is the array index, so 527 is the last one accepted. Binding a code again replaces
  // its earlier entry.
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
  RingQueueInit(KeyQueue(), kKeyQueueSize, sizeof(int32_t), 0, 0, 0);
  g_queueMade = true;
}

bool QueueKey(int32_t code) { return g_queueMade && RingQueuePut(KeyQueue(), &code) == 1; }

int32_t NextQueuedKey() {
  int32_t code = kNoQueuedKey;
  if (!g_queueMade || !RingQueueGet(KeyQueue(), &code)) return kNoQueuedKey;
  return code;
}
