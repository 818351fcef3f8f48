// The debug panel's field controls: the register pages' fields, the simulation section, Muxing
// and Hw Refresh (group 41). Their values live in the panel record's field cells (the three
// delays in its seconds cells); a change runs the field's change routine on the selected chip.
// The panel writes the cells itself and tells the dialogs with QuillonDebugFieldChanged.
#pragma once
#include <cstdint>

struct sControl;

// The field controls, for the group's list (count through `count`).
sControl* const* QuillonDebugFieldControls(int32_t* count);
// Every field cell back to its default.
void ResetQuillonDebugFields();
// The dialogs show the cell of control `id` again.
void QuillonDebugFieldChanged(int32_t id);

// The limits and allowed entries that depend on the selected chip.
struct sQuillonDebugLimits {
  uint32_t cmprIntervalMin, cmprIntervalStep, cmprIntervalMax;
  uint32_t delayMax;
  uint32_t rdcrIntervalMin, rdcrIntervalStep, rdcrIntervalMax;
  double postDelayMin, postDelayMax;
  int32_t segmentSizeMax;
  uint32_t segmentMax;
  uint32_t startAddressMin;
  uint32_t channels, cmprTypes, rdcrTypes, rowSkip;  // allowed entry values, as bits
};
void SetQuillonDebugLimits(const sQuillonDebugLimits& limits);
