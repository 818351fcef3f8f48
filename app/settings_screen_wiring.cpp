#include "app/settings_screen_wiring.h"

#include <memory>
#include <string>

#include "display/display_mirror.h"
#include "gui/dlg_mgr.h"
#include "gui/main_frame.h"
#include "measure/measure_engine_if.h"
#include "measure/measurement_slots.h"
#include "settings/control.h"
#include "settings/control_values.h"
#include "settings/display_settings.h"
#include "settings/palette.h"

namespace settings_screen {

// The display items that follow the colour scheme: the scheme, the edited colour and its editor.
constexpr int32_t kFirstSchemeItem = 9;
constexpr int32_t kLastSchemeItem = 17;
// The measurement list owns the slots' instances (owner kind 1).
constexpr int32_t kSlotOwnerKind = 1;

// The palette's look-up writes refresh the waveform area's off-screen copy: the display mirror
// takes the whole picture again in the new colours.
class cAppPaletteNeighbours final : public cPaletteNeighbours {
 public:
  void RefreshOffscreen() override {
    if (g_pDisplayMirror) g_pDisplayMirror->RequestFullRedraw();
  }
};

// The default-colour button's caption: the control's name points at it.
std::string g_defaultCaption;
const char* g_defaultCaptionText = nullptr;

}  // namespace settings_screen

void InstallSettingsScreenContracts() {
  InstallPaletteNeighbours(std::make_unique<settings_screen::cAppPaletteNeighbours>());
}

void RefreshDisplayItems(int32_t first, int32_t last) {
  if (!g_pDlgMgr) return;
  for (int32_t id = first; id <= last; ++id)
    if (sControl* c = FindControl(kGroupDisplay, id)) g_pDlgMgr->BroadcastRecordChanged(c);
}

void ShowDefaultColourCaption(const char* caption) {
  using namespace settings_screen;
  sControl* c = FindControl(kGroupDisplay, display_item::kDefaultEdited);
  if (!c || !caption) return;
  g_defaultCaption = caption;
  g_defaultCaptionText = g_defaultCaption.c_str();
  c->name = &g_defaultCaptionText;
}

void NotifyColourSchemeItems() {
  RefreshDisplayItems(settings_screen::kFirstSchemeItem, settings_screen::kLastSchemeItem);
}

bool ColourChangesWait() { return g_MainWindowMinimised.load() != 0; }

void RepostSlotReadouts(int32_t signal) {
  for (int32_t slot = 0; slot < MeasurementSlotCount(); ++slot) {
    const sMeasurementSlot* s = GetMeasurementSlot(slot);
    if (!s || !s->inUse) continue;
    if (signal == kAllSignals || s->w.source1 == signal || s->w.source2 == signal)
      UpdateMeasurementResult(settings_screen::kSlotOwnerKind, slot);
  }
}
