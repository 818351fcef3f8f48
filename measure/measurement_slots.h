// The measurement slots as the settings callbacks and the view reach them: the placed
// measurements, their instances in the engine and their readouts.
#pragma once
#include <cstdint>
#include <memory>

#include "measure/meas_definitions.h"
#include "measure/measurement_settings.h"

// Measurement kinds the settings single out.
constexpr int32_t kMeasKindFftFreq = 64;
constexpr int32_t kMeasKindFftMag = 65;
constexpr int32_t kMeasKindFftDeltaFreq = 66;
constexpr int32_t kMeasKindFftDeltaMag = 67;
constexpr bool IsFftPeakMeasurement(int32_t kind) { return kind >= kMeasKindFftFreq && kind <= kMeasKindFftDeltaMag; }

// Owner kinds of FindMeasurementInstance.
constexpr int32_t kMeasOwnerSlot = 1;  // the five measurement slots
constexpr int32_t kMeasurementSlotCount = 5;

// Slot k's FFT peak measurement takes new peak settings (peak 1, peak 2, the level): the slot's
// edge settings of both sources keep them, its instances' parameters take them, their statistics
// restart and their sources are measured again. False, with nothing changed, when slot k is not
// in use or holds another measurement.
bool SetSlotFftPeaks(int32_t slot, int32_t peak1, int32_t peak2, double level);

// ---- The five measurement slots
//
// Slots 0..count-1 of g_MeasurementSettings.active hold the placed measurements in screen order;
// a new measurement enters slot 0 and pushes the others right (the fifth is dropped), a deleted
// one closes the gap. Each slot owns the engine's instances of its measurement (owner kind 1,
// keyed by the slot) and the readouts of its column. A new slot copies the current measurement
// (g_MeasurementSettings.current with its limits and marker link), and the measurement type's
// prepare hook fills its edge settings.
//
// Every operation runs on the thread that changes the settings, inside the settings bracket, and
// pauses acquisition first; the table has no lock of its own.

struct sMeasCallerParams;

constexpr int32_t kSlotSettingsRefused = 38;  // CheckSlotSettings: the sources do not suit the type
constexpr int32_t kAllSignals = 55;           // Uninstall/ReinstallMeasurements: every signal
constexpr int32_t kMarkerModeTrackMeasurement = 3;
constexpr int32_t kMarkerIndexCount = 10;
constexpr int32_t kSelectedReadoutBase = 160;

// index -1 adds the current measurement at slot 0; 0..4 replaces that slot in place.
void AddMeasurementSlot(int32_t index);
// Places `type` on the sources the way the add control does (a remote command, a menu): the
// current measurement takes the type and sources, an equal placed measurement is replaced, and
// the slot is added at 0. 0, or 38 when the sources do not suit the type or the type (0..193)
// or a source (0..54; source2 only for two-source types) is out of range: nothing changes then.
int32_t PlaceMeasurementSlot(int32_t type, int32_t source1, int32_t source2);
// Deletes slot 0..4 and closes the gap (an index of 5 or more only releases that key's instances).
void DeleteMeasurementSlot(int32_t index);
void ClearAllMeasurements(int32_t hidePanels);
// Makes `slot` (0..4) the selected slot; with the markers tracking the measurement they move to it.
void SelectMeasurementSlot(int32_t slot);
// 0 when the current sources suit the current type, 38 when not; with `replaceDuplicate` the slot
// that already holds the same measurement is deleted first.
int32_t CheckSlotSettings(int32_t replaceDuplicate);
// Removes every slot and adds them again in the same order.
void RebuildMeasurementSlots();
// Take the slots that measure `signal` (55: all) off before it is rebuilt, and put them back.
void UninstallMeasurements(int32_t signal);
void ReinstallMeasurements(int32_t signal);
bool AnyMeasurementActive();
// The markers start following the selected slot (its heading highlighted in both panels, its
// instances on the selected readouts, the statistics restarted; the cursor readouts post 28 when
// no slot is in use), or stop following it.
void StartSlotMarkerTracking();
void StopSlotMarkerTracking();
int32_t MeasurementSlotCount();
const sMeasurementSlot* GetMeasurementSlot(int32_t slot);  // null outside 0..count-1
void GetSelectedSlotSources(int32_t* source1, int32_t* source2);
bool SlotMatchesSettings(int32_t slot);
// The slot's label: the effective type's name and its sources in parentheses ("V p-p(1)",
// "Delta time(1-2)" with plainText), cut to 19 characters and always terminated.
void BuildSlotLabel(int32_t slot, int32_t plainText, char* out);
// Writes the slot's heading (name and sources, centred in row 0 of its column).
void PrintSlotHeading(int32_t slot, bool highlight, bool withMarkers, bool inMarkerMeasPanel);
// Writes blanks into every readout cell of the slot.
void BlankSlotReadouts(int32_t slot);

// Runs the prepare hook of the slot's type, the one its definition names (a type without one has
// nothing to prepare), on a slot-shaped record (sources and both edge settings, the source cells
// preset to the slot's source option).
void RunPrepareHook(int32_t load, sMeasurementSlot* slot);
// Gives a type a prepare hook of its own (the option hooks of the eye measurements, for
// example), which then runs in place of the one above; null takes it back. Types outside 0..193
// are ignored.
using tSlotPrepareHook = MeasPrepareFn;
void InstallSlotPrepareHook(int32_t type, tSlotPrepareHook hook);
// A slot's limits: word1 is when a result fails (0 inside, 1 outside, 2 never, 3 always), word2
// what a missing result counts as (1 a failure, 2 nothing, 3 a pass). The policy a slot's
// instances test with: 0 while the limit test is off, a pass for a slot that never fails, else
// word2.
constexpr int32_t kLimitPolicyPass = 3;
int32_t SlotLimitPolicy(const sSlotLimits& limits);
// The effective type and partner type of a measurement.
void ResolveSlotType(const sMeasurementWords& w, int32_t tieMode, int32_t* type1, int32_t* type2);
