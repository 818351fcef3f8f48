// Front-panel key bindings (codes 0-527) and the key queue.
//
// Each front-panel key and knob has an action code; the settings owners bind a code to the
// control it operates and a handling mode, and the key dispatcher of the settings bracket looks
// the binding up when the code arrives. Codes that arrive while a keypad dialog is active wait in
// a small queue.
#pragma once
#include <cstdint>

struct sControl;

constexpr int32_t kKeyCodeCount = 528;
// Binding modes: 0x20 a key, 0x10000 and 0x20000 internal actions, 0x40000 a knob.
constexpr int32_t kBindKey = 0x20;
constexpr int32_t kBindAction = 0x10000;
constexpr int32_t kBindRemoteAction = 0x20000;
constexpr int32_t kBindKnob = 0x40000;
// The answer of an empty key queue.
constexpr int32_t kNoQueuedKey = 63;
constexpr int32_t kKeyQueueSize = 10;

struct sKeyBinding {
  int32_t mode;
  sControl* control;
};

// Forgets every binding (start-up, before the owners bind their keys).
void ClearKeyBindings();
// entry[code] := {mode, control}. False (nothing bound) for a code outside 0-527.
bool BindFrontPanelKey(int32_t code, sControl* control, int32_t mode);
// The binding of a code; an unbound entry ({0, null}) for a code outside 0-527.
sKeyBinding GetKeyBinding(int32_t code);

// Makes the queue of key codes waiting for a keypad dialog (empty).
void InitKeyQueue();
// Queues a code; false when the queue is full (the code is dropped).
bool QueueKey(int32_t code);
// The oldest queued code, or 63 when the queue is empty.
int32_t NextQueuedKey();
