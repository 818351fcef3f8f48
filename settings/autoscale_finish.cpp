// Autoscale: arrangement of the channels, completion and the vertical-only autoscale.
#include "settings/autoscale.h"

int32_t Autoscale() { return 1; }
void AutoscaleVertical(const sSignalSet&, const sSignalSet&, const sSignalSet&) {}
void PrepareAutoscale(sAutoscaleWork&) {}
sSignalSet SearchAnalogChannels(sAutoscaleWork&) { return sSignalSet(36); }
void AutoscaleVerticalPass(sSignalSet& set, sAutoscaleWork&) { set = sSignalSet(36); }
void SearchExtentByTriggerStatus(const sSignalSet&, sAutoscaleWork&) {}
void SearchExtentByMeasurement(const sSignalSet&, sAutoscaleWork&) {}
void SearchExternalTrigger(int32_t, sAutoscaleWork& w) { w.extFound = 0; }
void SearchExtentByTriggerLatch(int32_t, double extent[3]) { extent[0] = extent[1] = 0; }
void SearchExtentByAcquisition(int32_t, double extent[3]) { extent[0] = extent[1] = 0; }
void ChooseAutoscaleTrigger(const sSignalSet&, sAutoscaleWork& w) { w.trigger = -1; }
void AutoscaleHorizontal(const sSignalSet&, sAutoscaleWork&) {}
int32_t MeasureExtTriggerDelay(int32_t, int32_t, double*) { return 0; }
sSignalSet FinishHorizontalAndTrigger(sAutoscaleWork&) { return sSignalSet(36); }
void ArrangeChannelsVertically(const sSignalSet&, sAutoscaleWork&, int32_t) {}
int32_t CompleteAutoscale(const sSignalSet&, int32_t result) { return result; }
int32_t ClampRangeToScale(float*, int32_t) { return 1; }
int32_t FitRangeToOffset(float, float*, int32_t) { return 1; }
void ApplyVerticalResults(const sSignalSet&, const sAutoscaleWork&) {}
void ApplyTriggerLevels(const sSignalSet&, const sAutoscaleWork&) {}
void ApplyMeasurementThresholds(const sSignalSet&, const sAutoscaleWork&) {}
