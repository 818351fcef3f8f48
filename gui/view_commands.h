// The view's menu commands: what each item of the menu bar and of the context menus does, and
// the rule that gives the item its check mark and its grey state whenever a menu opens.
//
// The commands come in six families, each a table in a file of its own: the commands that open
// dialogs, load and save files, start programs and undo (view_dialog_commands.cpp), the commands
// that write settings with check marks (view_setting_commands.cpp), the measurement commands
// (view_meas_commands.cpp), the service commands: undo of a default setup, calibration and
// self test, help (view_service_commands.cpp), the screen image, clipboard, print and quick
// key commands (view_image_commands.cpp), and the probe configuration menu that the Probe Setup
// sheet opens (view_probe_commands.cpp). The main frame hands every command to the view
// before the application, and every menu it opens to UpdateMenuCommands.
#pragma once
#include <cstdint>
#include <span>

#include "platform/ui/windef.h"

// The state an update rule gives an item.
struct sCommandState {
  bool enabled = true;
  bool checked = false;
};

// One command, or the range first..last handled alike, with its handler and its update rule (null:
// always enabled and unchecked).
struct sViewCommand {
  UINT first;
  UINT last;
  void (*run)(UINT id);
  void (*update)(UINT id, sCommandState* state);
};

std::span<const sViewCommand> DialogCommands();
std::span<const sViewCommand> SettingCommands();
std::span<const sViewCommand> MeasurementCommands();
std::span<const sViewCommand> ServiceCommands();
std::span<const sViewCommand> ImageCommands();
std::span<const sViewCommand> ProbeCommands();

// Runs the view's command `id`; false when the view has no such command.
bool RunViewCommand(UINT id);
// The item state of command `id`; false when the view has no rule for it (the state is then
// enabled and unchecked).
bool UpdateViewCommand(UINT id, sCommandState* state);
// Gives every item of the pop-up menu (not of its sub-menus, which get their own call when they
// open) the state of its rule.
void UpdateMenuCommands(HMENU menu);

// The probe configuration menu's "Connect Adapter" items, adapters 1 to 5 of the probe.
constexpr int32_t kConnectAdapterCount = 5;
constexpr UINT kConnectAdapterCommands[kConnectAdapterCount] = {2318, 2320, 2322, 2354, 2356};

// Commands other code sends.
constexpr UINT kQuickMeasureCommand = 32436;
constexpr UINT kMinimizeViewCommand = 32660;
