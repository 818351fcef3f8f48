/*
 * Keeps the measurement slots and a few related settings in three copies of one struct: current,
 * shadow and factory. BindMeasureSlotsSection has to run first, since it fills the copies and
 * points the controls' cells at them. StoreMeasureSlotsSection then carries the live slot table
 * into the current copy, and LoadPendingMeasureSlots checks the shadow copy and moves its slots
 * into the pending table. While the shared section pointers are null, storing does nothing and
 * loading gives an empty table.
 */
#include "settings/measure_slots_section.h"

#include <algorithm>
#include <cstring>

#include "measure/meas_definitions.h"
#include "settings/control.h"
#include "settings/measure_setup.h"

namespace {

sMeasureSlotsSection* g_section[3] = {nullptr, nullptr, nullptr};  // current, shadow, factory

bool InRange(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

// A slot passes when inUse is exactly 1 and its indexes fit their tables; -1 is accepted for
// source2 but not for source1. The marker indexes are tested only while the marker link is on.
bool IsSlotValid(const sMeasurementSlot& s) {
  if (s.inUse != 1 || !InRange(s.w.kind, 0, kMeasTypeCount - 1)) return false;
  if (!InRange(s.w.source1, 0, kMeasSourceNone - 1)) return false;
  if (!InRange(s.w.source2, -1, kMeasSourceNone - 1)) return false;
  if (s.markerLinkOn != 0 && (!InRange(s.markerA, 0, 9) || !InRange(s.markerB, 0, 9)))
    return false;
  return true;
}

// Controls 55, 67 and 68: two-entry switches; only the eye-jitter form (68) acts beyond the store.
const char* const kRms = "RMS";
const char* const kPeakToPeak = "p-p";
const char* const kMeasureSlotsSectionOff = "off";
const char* const kMeasureSlotsSectionOn = "on";
sOneOfNEntry g_measureSlotsSectionSwitchEntries[] = {{0, 0, 0, &kMeasureSlotsSectionOff, nullptr},
                                                     {1, 0, 0, &kMeasureSlotsSectionOn, nullptr}};
sOneOfNEntry g_jitterEntries[] = {{0, 0, 0, &kRms, nullptr}, {1, 0, 0, &kPeakToPeak, nullptr}};
const char* const kJitterTypeName = "Jitter Type";
// Cells until the section is bound: current, shadow, factory of each.
int32_t g_measureSlotsSectionOwnCells[3][3] = {};

sOneOfNValue MeasureSlotsSectionSwitch(sOneOfNEntry* entries, int32_t* cells) {
  // The value takes its cells as current, default and, at the very end, shadow, while the array
  // runs current, shadow, factory; hence the indexes 0, 2, 1.
  return sOneOfNValue{2, 0, 0, &cells[0], &cells[2], entries, nullptr, nullptr, &cells[1]};
}
sControlValue g_v55 =
    MeasureSlotsSectionSwitch(g_measureSlotsSectionSwitchEntries, g_measureSlotsSectionOwnCells[0]);
sControlValue g_v67 =
    MeasureSlotsSectionSwitch(g_measureSlotsSectionSwitchEntries, g_measureSlotsSectionOwnCells[1]);
sControlValue g_v68 = MeasureSlotsSectionSwitch(g_jitterEntries, g_measureSlotsSectionOwnCells[2]);
// clang-format off
sControl g_c55{kControlOneOfN, 0, 35, 55, nullptr, &g_v55, nullptr, nullptr, 0, nullptr};
sControl g_c67{kControlOneOfN, 0, 35, 67, nullptr, &g_v67, nullptr, nullptr, 0, nullptr};
sControl g_c68{kControlOneOfN, 0, 35, kEyeJitterFormId, &kJitterTypeName, &g_v68, EyeJitterFormChanged, nullptr, 0, nullptr};
// clang-format on
sControl* const g_sectionControls[] = {&g_c55, &g_c67, &g_c68, nullptr};

// Moves a switch from its own cells to the same field in the three bound copies, so g_section must
// be filled before the call.
void BindSwitch(sControlValue& v, int32_t sMeasureSlotsSection::*field) {
  v.oneofn.current = &(g_section[0]->*field);
  v.oneofn.shadow = &(g_section[1]->*field);
  v.oneofn.defaultValue = &(g_section[2]->*field);
}

}  // namespace

sControl* const* MeasureSlotsSectionControls() { return g_sectionControls; }

void BindMeasureSlotsSection(sSettingsBlock block) {
  if (!block.current || !block.shadow || !block.defaults || block.size < sizeof(sMeasureSlotsSection))
    return;
  g_section[0] = reinterpret_cast<sMeasureSlotsSection*>(block.current);
  g_section[1] = reinterpret_cast<sMeasureSlotsSection*>(block.shadow);
  g_section[2] = reinterpret_cast<sMeasureSlotsSection*>(block.defaults);
  sMeasureSlotsSection& factory = *g_section[2];
  // Clearing the whole struct also zeroes the reserved bytes and the three switches. The bottom
  // bar slot needs its -1 set afterwards because 0 is a real slot index.
  std::memset(&factory, 0, sizeof factory);
  factory.fftPeaks = kFftFactoryPeaks;
  factory.bottomBarSlot = -1;
  factory.serial = SerialSettingsFactory();
  *g_section[0] = factory;
  *g_section[1] = factory;
  BindFftPeakCells(&g_section[0]->fftPeaks, &g_section[1]->fftPeaks, &g_section[2]->fftPeaks);
  BindSwitch(g_v55, &sMeasureSlotsSection::value55);
  BindSwitch(g_v67, &sMeasureSlotsSection::value67);
  BindSwitch(g_v68, &sMeasureSlotsSection::value68);
}

sSerialSettingsCells* SerialSettingsCells(int32_t which) {
  if (which < 0 || which > 2 || g_section[which] == nullptr) return nullptr;
  return &g_section[which]->serial;
}

void StoreMeasureSlotsSection() {
  sMeasureSlotsSection* live = g_section[0];
  if (live == nullptr) return;
  const sMeasurementSettings& m = g_MeasurementSettings;
  // Clamping keeps what is stored within the ranges that IsMeasureSlotsSectionValid accepts: with
  // five slots, a count of 7 is stored as 5.
  live->count = std::clamp(m.active.count, 0, kMeasSlotCount);
  live->selectedSlot = std::clamp(m.selectedSlot, 0, kMeasSlotCount - 1);
  live->bottomBarSlot = std::clamp(m.bottomBarSlot, -1, kMeasSlotCount - 1);
  std::memcpy(live->slots, m.active.slots, sizeof live->slots);
}

bool IsMeasureSlotsSectionValid(const uint8_t* bytes, size_t size) {
  if (bytes == nullptr) return size == 0;
  sMeasureSlotsSection s;
  // The zeroed local copy lets a short image be checked: with 1140 bytes present, bottomBarSlot
  // starts just past the end and reads as 0, which is in range.
  std::memset(&s, 0, sizeof s);
  std::memcpy(&s, bytes, std::min(size, sizeof s));
  if (!InRange(s.count, 0, kMeasSlotCount) || !InRange(s.selectedSlot, 0, kMeasSlotCount - 1) ||
      !InRange(s.bottomBarSlot, -1, kMeasSlotCount - 1) || !InRange(s.value55, 0, 1) ||
      !InRange(s.value67, 0, 1) || !InRange(s.value68, 0, 1))
    return false;
  for (int32_t i = 0; i < s.count; ++i)
    if (!IsSlotValid(s.slots[i])) return false;
  return true;
}

int32_t LoadPendingMeasureSlots() {
  sMeasurementSlotTable& pending = g_MeasurementSettings.pending;
  // Emptied before the check, so that a missing or refused block leaves no slots pending; the
  // selection returned is then 0.
  pending = sMeasurementSlotTable{};
  const sMeasureSlotsSection* recalled = g_section[1];
  if (recalled == nullptr || !IsMeasureSlotsSectionValid(
                                 reinterpret_cast<const uint8_t*>(recalled), sizeof *recalled))
    return 0;
  pending.count = recalled->count;
  for (int32_t i = 0; i < recalled->count; ++i) {
    pending.slots[i] = recalled->slots[i];
    // A recalled label may fill its array without a terminator, and the check does not look at it,
    // so the last byte is forced to zero.
    pending.slots[i].label[kSlotLabelSize - 1] = '\0';
  }
  return recalled->selectedSlot;
}
