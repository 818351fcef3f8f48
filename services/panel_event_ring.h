// The front-panel events the automation interface hands to the view: a ring of 64 records, each
// posted to the view window as message 1041 with the record's address, and applied there on the
// GUI thread as a press, a choice or a turn of the control.
#pragma once
#include <cstdint>
#include <cstring>

#include "platform/os/wintypes.h"
#include "platform/ui/windef.h"

// The view's message for a panel event: wParam nonzero clears the clearable messages first,
// lParam the ring record.
inline constexpr UINT kPanelEventMessage = 1041;
inline constexpr int32_t kPanelEventSlots = 64;

// 24 bytes as the view reads them: group, control, integer value, the double (unaligned) and the
// absolute flag.
struct sPanelEvent {
  uint8_t bytes[24];
  int32_t Group() const { return Int(0); }
  int32_t Control() const { return Int(4); }
  int32_t Value() const { return Int(8); }
  double Absolute() const { double d; std::memcpy(&d, bytes + 12, 8); return d; }
  int32_t AbsoluteFlag() const { return Int(20); }
  void SetInt(int offset, int32_t v) { std::memcpy(bytes + offset, &v, 4); }
  void SetDouble(double d) { std::memcpy(bytes + 12, &d, 8); }
  int32_t Int(int offset) const { int32_t v; std::memcpy(&v, bytes + offset, 4); return v; }
};
static_assert(sizeof(sPanelEvent) == 24);

enum ePanelEventKind : int32_t { kPanelMomentary, kPanelOneOfN, kPanelContinuous };

// Takes the next slot, fills what the kind writes and hands it to `post`. A slot the view has
// not read yet is never reused: the event is then dropped, logged, and false returned.
struct sPanelEventContent {
  ePanelEventKind kind;
  int32_t group, control, value;
  double absolute;
  bool isAbsolute;
};
bool PostPanelEvent(const sPanelEventContent& content, WPARAM wParam,
                    bool (*post)(WPARAM wParam, LPARAM lParam));
// The view has read the record (its slot may be taken again).
void ReleasePanelEvent(const sPanelEvent* event);
// The record at lParam when it is a slot of the ring, else null.
const sPanelEvent* PanelEventAt(LPARAM lParam);
// Empties the ring (tests).
void ResetPanelEventRing();
