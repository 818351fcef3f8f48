/*
 * Answers questions about the mask test from the current controls, the engine state and the
 * derived definitions, keeping no copy of them. The one state held here is the reload flag, set by
 * a request and taken by the next recall.
 */
#include "analysis/masks/mask_test_hooks.h"

#include <atomic>
#include <cstdint>

#include "analysis/masks/mask_engine.h"
#include "analysis/masks/mask_file_reader.h"
#include "analysis/masks/mask_fixed_files.h"
#include "analysis/masks/mask_run_control.h"
#include "analysis/masks/mask_settings_ids.h"
#include "math/derived_defs.h"
#include "platform/os/vfs.h"
#include "settings/control_values.h"

namespace mask_test_hooks {

std::atomic<bool> g_reloadRequested{false};

bool MaskTestOn() {
  return FindControl(kMaskGroup, kMaskTestOnId) != nullptr &&
         GetControlInt(kMaskGroup, kMaskTestOnId) != 0;
}

}  // namespace mask_test_hooks

bool MaskTestCounting() { return mask_test_hooks::MaskTestOn() && MaskEngineState().running; }

bool MaskTestHoldsMemory() { return mask_test_hooks::MaskTestOn(); }

bool MaskDatabaseInUse() {
  return MaskEngineState().running && IsDerivedDefined(kMaskDatabaseDefinition);
}

bool MaskSourceSelectionActive() {
  return MaskTestCounting() && GetControlInt(kMaskGroup, kMaskSourceId) >= 0;
}

bool MaskStatusLineSuppressed() {
  if (!MaskTestCounting()) return false;
  const uint32_t bits = static_cast<uint32_t>(GetControlInt(kMaskGroup, kMaskRunUntilId));
  if (bits == kMaskRunForever) return true;
  // Equality, not a bit test: time combined with another limit keeps the line written, and time
  // alone brings it back once acquisition stops.
  return !IsAcquisitionStoppedForMask() && bits == kRunLimitTime;
}

void RequestMaskReload() { mask_test_hooks::g_reloadRequested = true; }

bool ReloadRequestedMask() {
  // The exchange reads and clears in one step, so a request whose file is missing is used up too.
  if (!mask_test_hooks::g_reloadRequested.exchange(false)) return false;
  if (!plat::vfs::Exists(kCurrentMaskPath)) return false;
  ReadMaskFile(false, kCurrentMaskPath, false, false, false);
  return true;
}
