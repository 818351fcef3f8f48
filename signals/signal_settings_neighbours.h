// What the signals read of the settings: the value of a control (the completion percentage of a
// new record, the scales and offsets their readouts show) and the units of a continuous control.
// The application installs the control database's answers at start-up; until then every control
// reads unavailable, with unknown units, as the database answers for a control it does not have.
#pragma once
#include <cstdint>
#include <memory>

#include "core/number_format.h"
#include "core/units.h"

class cSignalSettingsNeighbours {
 public:
  virtual ~cSignalSettingsNeighbours() = default;
  // The control's value as a number (kUnavailableValue when there is no such control).
  virtual double ControlValue(int32_t /*group*/, int32_t /*id*/) { return kUnavailableValue; }
  // The units of a continuous control (unknown units for any other control or none).
  virtual sUnits ControlUnits(int32_t /*group*/, int32_t /*id*/) { return kUnknownUnits; }
};
// Never null; installing null puts the defaults back.
cSignalSettingsNeighbours& SignalSettingsNeighbours();
void InstallSignalSettingsNeighbours(std::unique_ptr<cSignalSettingsNeighbours> impl);
