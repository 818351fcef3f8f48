/*
 * Sets up the display, trigger, timebase and acquisition record for a calibration step, then takes
 * one reading from it. The setters go through the global settings functions and Commit runs the
 * update pass, so a step calls Commit after its last change and before Measure. Both timebase
 * setters end in SetRecord and differ in averaging and count. Measure uses the kind and source
 * left by the last SelectMeasurement.
 */
#include "calibration/cal_measure_setup.h"

#include "calibration/cal_step.h"
#include "measure/measure_engine_if.h"
#include "settings/acquisition_settings.h"
#include "settings/autoscale.h"
#include "settings/channel_groups.h"
#include "settings/channel_sets.h"
#include "settings/control_db.h"
#include "settings/timebase.h"

namespace cal_measure_setup {

constexpr int32_t kChannels = 4;
constexpr int32_t kMiddleReference = 1;
constexpr int32_t kTriggerModeEdge = 2, kTriggerModePlain = 0;
constexpr int32_t kAveragingOff = 0, kAveragingOn = 1;
constexpr int32_t kCompletion = 100, kFixedRate = 1;
constexpr int32_t kAllGroups = 44;

}  // namespace cal_measure_setup

cCalMeasureSetup::cCalMeasureSetup() : channels_(cal_measure_setup::kChannels) {}

void cCalMeasureSetup::ShowChannels() { SetChannelsDisplayed(channels_, 1); }

void cCalMeasureSetup::SetChannelScaleOffset(int32_t channel, double range, double offset) {
  ::SetChannelScaleOffset(channel, cal_measure_setup::kMiddleReference, range, offset);
}

// The leading :: matters: this member shares the global function's name and would accept the same
// five arguments by conversion, so an unqualified call would recurse without end. Level and slope
// also change places on the way through.
void cCalMeasureSetup::SetEdgeTrigger(int32_t source, double level, int32_t slope,
                                      int32_t second, int32_t flag) {
  ::SetEdgeTrigger(source, slope, level,
                   flag ? cal_measure_setup::kTriggerModeEdge : cal_measure_setup::kTriggerModePlain,
                   second);
}

void cCalMeasureSetup::SetRecord(int32_t points, double range, double sampleRate,
                                 int32_t averaging, int32_t count) {
  SetTimebaseState(cal_measure_setup::kMiddleReference, range, 0);
  SetAcquisitionState(points, averaging, count, cal_measure_setup::kCompletion,
                      cal_measure_setup::kFixedRate, sampleRate);
}

void cCalMeasureSetup::SetTimebase(int32_t points, double range, double sampleRate) {
  SetRecord(points, range, sampleRate, cal_measure_setup::kAveragingOff, 1);
}

void cCalMeasureSetup::SetAveragedTimebase(int32_t points, double range, double sampleRate,
                                           int32_t count) {
  SetRecord(points, range, sampleRate, cal_measure_setup::kAveragingOn, count);
}

void cCalMeasureSetup::Commit() { UpdateControls(0, cal_measure_setup::kAllGroups); }

// The pass gets 100 tenths, that is 10 seconds. Either failure returns 1, but only a failed
// acquisition is logged here.
int32_t cCalMeasureSetup::Measure(double* value) {
  // The whole pass: an averaged record starts its average afresh and ends full, so that a
  // measurement never reads the settings before the step's last change.
  if (RunWholeDigitize(kAcquireTenths) != 0) {
    CalLogPrintf("Couldn't perform Acquisition acquisition");
    return 1;
  }
  // The reading lands in a local first, so *value keeps its old content when the measurement
  // fails.
  double v = 0;
  int32_t status = 0;
  if (MeasureOnce(kind_, source_, &v, &status) != 0) return 1;
  *value = v;
  return 0;
}
