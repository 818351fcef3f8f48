// The alignment acquisition: the acquisition settings an alignment acquires with (averaged for
// pulses, completed records for eyes), the aligning flags, the database's accumulate-only mode
// for eyes, the auto trigger that lets a source without triggers still deliver a record, the wait
// for a long holdoff, and the trigger driver's re-arm held while the align command runs.
#pragma once
#include <cstdint>

// The acquisition settings (group 2) the alignment changes, as they were before it.
struct sAlignAcqSettings {
  int32_t sampling = 0, averaging = 0, averageCount = 0, ensembleCount = 0, completionSwitch = 0;
  double completion = 0.0;
};
sAlignAcqSettings SaveAlignAcquisition();
// Puts the settings back and switches the completion criterion off (the align command's end).
void RestoreAlignAcquisition(const sAlignAcqSettings& saved);

// One alignment acquisition of at most `tenths` tenths of a second for the alignment `family`;
// the acquisition's outcome (kAlignAcquired, kAlignAcqTimedOut or another failure).
int32_t RunAlignAcquisition(int32_t family, int32_t tenths);

// The trigger driver's re-arm held (and given back) around the align command.
void SuspendTriggerUpdates();
void ResumeTriggerUpdates();
