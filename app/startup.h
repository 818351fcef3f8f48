// The system start-up: brings the whole instrument up, once, on the GUI thread, from the view's
// first update. Each step needs what the steps before it made: the device before the model, the
// model before the board-family objects, the board before the self-test objects, the analyzer
// before the acquisition thread, the control groups before the recall.
//
// A byte of the board NVRAM marks a start that did not finish: it is 0 while the start-up builds
// and recalls the settings and 0x5A once it has finished, so that a start that finds another
// value recalls the default setup.
#pragma once
#include <cstdint>

#include "core/startup_state.h"

// The folders made under C:\scope (when C:\scope exists), in the order they are made.
constexpr int kStartupFolderCount = 15;
extern const char* const kStartupFolders[kStartupFolderCount];

constexpr uint8_t kStartupMarkerBuilding = 0x00;
constexpr uint8_t kStartupMarkerDone = 0x5A;

void RunSystemStartup();

// Joins the user menu data files C:\scope\bin\*.uidat into C:\scope\bin\zaro.dat and loads the
// user menu extension from it and from C:\scope\config\Uxtend.txt.
void MergeUserMenuData();
