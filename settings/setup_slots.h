// Setup slots: the stored setups (slots 0-9), the scratch and undo slots, the default setup (14),
// the NVRAM banks (15, 16) and the current-state files (18, 19); saving, recalling and the choice
// of the setup a start recalls.
//
// This holds the entry points the start-up calls; the images, files and NVRAM records are added
// here.
#pragma once
#include <cstdint>

constexpr int32_t kDefaultSetupSlot = 14;

// The slot a start recalls: 14 (default setup) when the start-up marker in the board NVRAM is not
// 'Z' (the previous start did not finish) or bank 1 is not valid, else the stored state.
int32_t ChooseStartupSetup();
// Saves the current settings to a slot. 1 on success, 0 on failure.
int32_t SaveSetup(int32_t slot, int32_t withPolygons);
// Recalls a slot. 1 on success, 0 on failure.
int32_t RecallSetup(int32_t slot, int32_t apply, int32_t counted);
// The recall of the user interface (wait cursor, refresh).
int32_t RecallSetupFromUi(int32_t slot, int32_t apply, int32_t counted);
// The recall depth: raised (+1) and lowered (-1, never below 0); a recall is in progress while it
// is above 0.
void AdjustRecallDepth(int32_t raise);
bool IsRecallInProgress();
// Set while the default setup is (being) recalled.
extern int32_t g_DefaultSetupFlag;
