// The second setup block of the measurement setup (setup section 14): the placed measurement slots
// with the selected slot, and the FFT peak controls (35/49-51), whose cells live here so that a
// setup carries them. Before a setup image is built the live slot table is stored into the block;
// a recall checks the recalled block (counts and indexes inside their tables, or the whole setup
// is refused) and the group's reapply re-creates the slots from it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "measure/measurement_settings.h"
#include "settings/control_groups.h"
#include "settings/fft_callbacks.h"
#include "settings/serial_settings.h"

constexpr int32_t kMeasureSlotsSection = 14;
constexpr size_t kMeasureSlotsSectionSize = 2624;

struct sMeasureSlotsSection {
  int32_t count;         // slots in use, 0..5
  int32_t selectedSlot;  // 0..4
  sMeasurementSlot slots[kMeasSlotCount];
  sFftPeakCells fftPeaks;
  int32_t bottomBarSlot;  // -1..4
  // Three switches of the group kept with the slots (35/55, 35/67, and the jitter type 35/68:
  // 0 rms, 1 peak to peak).
  int32_t value55, value67, value68;
  // The serial data settings of the group (settings/serial_settings.h).
  sSerialSettingsCells serial;
  uint8_t reserved[kMeasureSlotsSectionSize - 1156 - sizeof(sSerialSettingsCells)];
};
static_assert(offsetof(sMeasureSlotsSection, slots) == 8);
static_assert(offsetof(sMeasureSlotsSection, fftPeaks) == 1128);
static_assert(offsetof(sMeasureSlotsSection, bottomBarSlot) == 1140);
static_assert(offsetof(sMeasureSlotsSection, serial) == 1156);
static_assert(sizeof(sMeasureSlotsSection) == kMeasureSlotsSectionSize);

// The serial data settings' cells of the live, shadow and factory section (null before the
// section is bound).
sSerialSettingsCells* SerialSettingsCells(int32_t which);
// The group-35 controls whose values the section holds beside the slots (null-ended).
struct sControl;
sControl* const* MeasureSlotsSectionControls();

// Lays the section over the block (current, shadow, factory): the factory contents (no slots,
// the factory FFT peaks) in all three, and the FFT peak controls' cells moved into it.
void BindMeasureSlotsSection(sSettingsBlock block);
// The live slot table and selection into the live block.
void StoreMeasureSlotsSection();
// True when a recalled section's counts and indexes lie inside their tables (`size` bytes of it
// are present; missing bytes read as 0).
bool IsMeasureSlotsSectionValid(const uint8_t* bytes, size_t size);
// The recalled block (the shadow) into the engine's pending slot table; the recalled selection.
int32_t LoadPendingMeasureSlots();
