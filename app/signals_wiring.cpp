#include "app/signals_wiring.h"

#include <memory>

#include "acquisition/acq_signal_neighbours.h"
#include "display/signal_display.h"
#include "measure/measure_engine.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "signals/acquisition_neighbours.h"
#include "signals/signal_display.h"
#include "signals/signal_settings_neighbours.h"

namespace {

// The control database's answers.
class cControlDatabaseAnswers final : public cSignalSettingsNeighbours {
 public:
  double ControlValue(int32_t group, int32_t id) override { return GetControlDouble(group, id); }
  sUnits ControlUnits(int32_t group, int32_t id) override {
    const sControl* c = FindControl(group, id);
    if (c && c->kind == kControlContinuous && c->value && c->value->continuous.units)
      return *c->value->continuous.units;
    return kUnknownUnits;
  }
};

}  // namespace

void InstallSignalContracts() {
  InstallSignalDisplayFactory(std::make_unique<cWaveformSignalDisplayFactory>());
  InstallAcquisitionNeighbours(std::make_unique<cAcqSignalNeighbours>());
  InstallSignalSettingsNeighbours(std::make_unique<cControlDatabaseAnswers>());
  // The measurement engine: the analysis pass measures through it, the settings evaluate with it.
  InstallMeasurementNeighbours(std::make_unique<cMeasureEngineNeighbours>());
  InstallMeasureEngineIF(std::make_unique<cMeasureEngine>());
}
