#include "gui/view_commands.h"

namespace view_service_commands {
const sViewCommand kServiceViewCommands[] = {{0, 0, nullptr, nullptr}};
}  // namespace view_service_commands

std::span<const sViewCommand> ServiceCommands() { return {view_service_commands::kServiceViewCommands, 0}; }
