// What the tests of a family's Ostrel debug page (families/velmar/ostrel_debug_page.h) do to its
// controls: find one by id in the family's list, and set a choice as the page holds it (its
// value and shadow alike). A test binds the family's list once:
//   constexpr auto Control = &tOstrelDebugPageControls<&TolviOstrelDebugControls>::Control;
#pragma once
#include <cstdint>

#include "settings/control.h"

template <sControl* const* (*kList)()>
struct tOstrelDebugPageControls {
  // Null when the page has no control of that id.
  static sControl* Control(int32_t id) {
    for (sControl* const* c = kList(); *c; ++c)
      if ((*c)->id == id) return *c;
    return nullptr;
  }
  static void SetChoice(int32_t id, int32_t value) {
    sControl* c = Control(id);
    *c->value->oneofn.current = value;
    *c->value->oneofn.shadow = value;
  }
};
