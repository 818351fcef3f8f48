/*
 * Hands events to the view through a fixed ring of records whose addresses travel as message
 * parameters. PostPanelEvent claims a slot, PanelEventAt turns the parameter back into a record,
 * and ReleasePanelEvent frees the slot for a later post.
 */
#include "services/panel_event_ring.h"

#include <cstdio>

namespace panel_event_ring {

sPanelEvent g_ring[kPanelEventSlots];
bool g_pending[kPanelEventSlots];
int32_t g_next = 0;

}  // namespace panel_event_ring

bool PostPanelEvent(const sPanelEventContent& content, WPARAM wParam,
                    bool (*post)(WPARAM wParam, LPARAM lParam)) {
  using namespace panel_event_ring;
  const int32_t slot = g_next;
  if (g_pending[slot]) {
    std::fprintf(stderr, "automation: panel event (%d, %d) dropped, %d events wait for the view\n",
                 content.group, content.control, kPanelEventSlots);
    return false;
  }
  sPanelEvent& e = g_ring[slot];
  e.SetInt(0, content.group);
  e.SetInt(4, content.control);
  // A momentary event writes neither value nor flag, so those bytes keep what the slot held
  // before; the reader must go by the kind of control.
  if (content.kind == kPanelOneOfN) e.SetInt(8, content.value);
  if (content.kind == kPanelContinuous) {
    if (content.isAbsolute)
      e.SetDouble(content.absolute);
    else
      e.SetInt(8, content.value);
    e.SetInt(20, content.isAbsolute ? 1 : 0);
  }
  // Marked before the post, so that a receiver releasing the record during the call is not
  // overruled afterwards. A failed post undoes the mark and leaves g_next on this slot.
  g_pending[slot] = true;
  if (!post(wParam, reinterpret_cast<LPARAM>(&e))) {
    g_pending[slot] = false;
    return false;
  }
  g_next = (slot + 1) % kPanelEventSlots;
  return true;
}

const sPanelEvent* PanelEventAt(LPARAM lParam) {
  using namespace panel_event_ring;
  // Compares addresses without reading through lParam, so a value that is not the start of a slot
  // gives null.
  for (const sPanelEvent& e : g_ring)
    if (reinterpret_cast<LPARAM>(&e) == lParam) return &e;
  return nullptr;
}

void ReleasePanelEvent(const sPanelEvent* event) {
  using namespace panel_event_ring;
  if (event >= g_ring && event < g_ring + kPanelEventSlots) g_pending[event - g_ring] = false;
}

void ResetPanelEventRing() {
  using namespace panel_event_ring;
  for (bool& p : g_pending) p = false;
  g_next = 0;
}
