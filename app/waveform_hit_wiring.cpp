// The waveform hit test's answers from the marker group: the marker mode and the kinds of the
// markers' sources decide which codes a marker hit gives and whether a tracked marker may move.
// The waveform pane's pointer reads the acquisition's status before it shows a hint, and tells the
// trigger when a trigger level's drag begins and ends.
#include <memory>

#include "acquisition/acq_status.h"
#include "app/measure_wiring.h"
#include "app/screen_owners.h"
#include "display/waveform_hit_test.h"
#include "gui/waveform_pointer.h"
#include "settings/marker_positions.h"
#include "trigger/model/trig_markers.h"

namespace {

class cAppWaveformHitNeighbours final : public cWaveformHitNeighbours {
 public:
  int32_t FirstSettingWord() override { return screen_owners::ConnectDotsSetting(); }
  int32_t GridLayoutSetting() override { return screen_owners::GridLayoutSetting(); }
  int32_t MarkerMode() override { return MarkerPositionNeighbours().MarkerMode(); }
  int32_t MarkerSourceKind(int32_t which) override {
    const int32_t source = MarkerPositionNeighbours().Source(which);
    return source < 0 ? -1 : MarkerPositionNeighbours().DataKind(source);
  }
};

class cAppWaveformPointerNeighbours final : public cWaveformPointerNeighbours {
 public:
  uint32_t AcquisitionStatus() override {
    cAcqStatus* status = g_pAcqStatus;
    return status ? status->ReadStatus() : 0;
  }
  // The trigger's level index counts the channels' first levels, then their second ones.
  void TriggerLevelDrag(int32_t object, bool begin) override {
    if (begin) BeginTriggerLevelDrag(object - kFirstTriggerLevelObject);
    else EndTriggerLevelDrag();
  }
};

}  // namespace

void InstallWaveformHitContracts() {
  InstallWaveformHitNeighbours(std::make_unique<cAppWaveformHitNeighbours>());
  InstallWaveformPointerNeighbours(std::make_unique<cAppWaveformPointerNeighbours>());
}
