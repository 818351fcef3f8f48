#include "gui/view_commands.h"

namespace view_meas_commands {
const sViewCommand kMeasViewCommands[] = {{0, 0, nullptr, nullptr}};
}  // namespace view_meas_commands

std::span<const sViewCommand> MeasurementCommands() { return {view_meas_commands::kMeasViewCommands, 0}; }
