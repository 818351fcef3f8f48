#include "app/histogram_wiring.h"

#include <memory>
#include <string>

#include "measure/measurement_settings.h"
#include "measure/measurement_slots.h"
#include "settings/control_values.h"
#include "settings/histogram_settings.h"
#include "settings/serial_settings.h"

namespace histogram_wiring {

// The measurement whose jitter the displays show, and so the one a measurement histogram
// follows: 0..4, -1 none.
constexpr int32_t kMeasureGroup = 35, kJitterMeasurement = 115;

class cHistogramFromMeasurements final : public cHistogramSettingsNeighbours {
 public:
  int32_t MeasurementSlot() override {
    const int32_t slot = GetControlInt(kMeasureGroup, kJitterMeasurement);
    return GetMeasurementSlot(slot) != nullptr ? slot : -1;
  }
  bool MeasurementSelected() override { return MeasurementSlot() != -1; }
  void SlotSources(int32_t slot, int32_t* first, int32_t* second) override {
    const sMeasurementSlot* s = GetMeasurementSlot(slot);
    *first = s != nullptr ? s->w.source1 : -1;
    *second = s != nullptr ? s->w.source2 : -1;
  }
  std::string MeasurementName(int32_t slot) override {
    char label[kSlotLabelSize];
    BuildSlotLabel(slot, 0, label);
    return label;
  }
  // A running mask test counts its waveforms in the database.
  bool DatabaseUsedElsewhere() override { return IsMaskTestOn(); }
};

}  // namespace histogram_wiring

void InstallHistogramContracts() {
  InstallHistogramSettingsNeighbours(
      std::make_unique<histogram_wiring::cHistogramFromMeasurements>());
}
