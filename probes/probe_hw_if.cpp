/*
 * Carries out the instrument side of probe calibration: sets up channel, timebase and trigger,
 * runs acquisitions and reads one-shot measurements from them. MeasureAverage repeats acquisition
 * and measurement and returns the mean. CalibrateSkew chains three passes of setup, acquisition
 * and edge-time measurement, feeding the estimate back through the input's current probe record
 * between them. The skew steps answer 0 for success, while PrepareMeasurement and MeasureAverage
 * answer 1, so the results must not be mixed up.
 */
#include "probes/probe_hw_if.h"

#include <cstdio>

#include "acquisition/scope_timer.h"
#include "measure/meas_statistics.h"
#include "measure/measure_engine_if.h"
#include "measure/measurement_settings.h"
#include "measure/one_shot.h"
#include "platform/os/clock.h"
#include "probes/probe_settings.h"
#include "settings/acquisition_settings.h"
#include "settings/channel_groups.h"
#include "settings/channel_sets.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "settings/timebase.h"
#include "trigger/model/trig_services.h"

namespace {

constexpr int32_t kExtTriggerSource = 36;
constexpr int32_t kAcquisitionPassTenths = 300;
constexpr int32_t kCalibratorTimer = 5;
constexpr int32_t kUpdateGroups = 44;
// The setting saved and cleared for the length of the skew calibration: control 19 of group 4.
constexpr int32_t kSkewHoldGroup = 4, kSkewHoldControl = 19;
constexpr int32_t kSkewApplyGroup = 9;
constexpr uint64_t kCalibratorWaitLimitMs = 5000;
constexpr int32_t kMsPerTenth = 100;

// The passes' averages a test asked for (0: the calibration's own).
int32_t g_coarseAverages = 0, g_fineAverages = 0;

// The format must hold one conversion for a double, as only `a` is passed; text past 127
// characters is cut. A null log is allowed, so callers need no test.
void Log(cProbeCalLog* log, const char* format, double a) {
  if (!log) return;
  char line[128];
  std::snprintf(line, sizeof line, format, a);
  log->WriteLine(line);
}

}  // namespace

int32_t cProbeHwIF::PrepareMeasurement(int32_t /*input*/) {
  SetAcquisitionState(0, 1, 4, 100, 1, 2e9);
  SetTimebaseState(1, 2e-5, 0);
  SetEdgeTrigger(kExtTriggerSource, 1, 0.0f, 2, 0);
  CalibratorMode(0);
  return 1;
}

void cProbeHwIF::SetChannelRange(int32_t input, int32_t mode, float range, float offset,
                                 int32_t commit) {
  SetChannelScaleOffset(input, mode, range, offset);
  if (commit) UpdateControls(1, kUpdateGroups);
}

void cProbeHwIF::SetTimebase(float range, double position, int32_t reference) {
  SetTimebaseState(reference, range, position);
}

double cProbeHwIF::SetCalibratorLevel(float volts) {
  const uint64_t limit = plat::clock::Now() + kCalibratorWaitLimitMs;
  // Polls without sleeping until the settle timer runs out; the clock limit of 5000 ms ends the
  // wait even if the timer does not expire. The requested level is handed back unchanged.
  while (!g_ScopeTimerTable.IsExpired(kCalibratorTimer) && plat::clock::Now() < limit) {
  }
  return volts;
}

void cProbeHwIF::InitMeasRequest(sProbeMeasRequest* request, int32_t type, int32_t input) {
  if (!request) return;
  *request = sProbeMeasRequest{};
  request->type = type;
  request->source = input;
}

int32_t cProbeHwIF::RunAcquisition() { return RunAcquisitionAbortable(kAcquisitionPassTenths); }

int32_t cProbeHwIF::MeasureOnce(const sProbeMeasRequest& request, double* value,
                                int32_t* status) {
  if (request.type != kMeasTVolt) return ::MeasureOnce(request.type, request.source, value, status);
  // "T Volt" measures at the request's level: a request of its own carries it.
  sMeasurementSlot slot{};
  if (!MakeOneShotRequest(request.type, request.source, request.source, &slot)) return 1;
  slot.params1.auxValue1 = slot.params2.auxValue1 = request.level;
  // The one-shot call counts in tenths of a second: 10000 ms becomes 100.
  const int32_t tenths = request.timeoutMs > 0 ? request.timeoutMs / kMsPerTenth : kOneShotNoTimeout;
  ::MeasureOnce(slot, tenths, 0);
  // The one-shot call leaves its result in the shared OneShotResult, so it is copied out right
  // away.
  const sMeasResultCell& cell = OneShotResult.groups[0].records[kCellValue];
  if (value) *value = cell.value;
  if (status) *status = cell.status;
  return IsMeasurementValid(cell.status) ? 0 : 1;
}

int32_t cProbeHwIF::MeasureAverage(int32_t type, int32_t input, uint32_t count, float* result,
                                   cProbeCalLog* log) {
  if (count == 0) return 0;
  sProbeMeasRequest request;
  InitMeasRequest(&request, type, input);
  double sum = 0.0;
  for (uint32_t i = 0; i < count; ++i) {
    // One failed acquisition or measurement gives up the whole average and leaves *result
    // untouched, so no mean over fewer than `count` values is returned.
    if (RunAcquisition() != 0) return 0;
    double value = 0.0;
    int32_t status = 0;
    if (MeasureOnce(request, &value, &status) != 0 || status != 0) return 0;
    Log(log, "Meas Result: %g", value);
    sum += value;
  }
  if (result) *result = static_cast<float>(sum / count);
  return 1;
}

// ---- Skew calibration

void cProbeSkewHwIF::SetSkewCalAverages(int32_t coarse, int32_t fine) {
  g_coarseAverages = coarse;
  g_fineAverages = fine;
}

void cProbeSkewHwIF::ReapplySkews() {
  if (sControl* c = FindControl(kSkewApplyGroup, kChApplySkews)) UiSetControl(c);
}

int32_t cProbeSkewHwIF::SetupSkewStep(int32_t input, int32_t step, float level,
                                      int32_t averages) {
  if (step < 0 || step > 3) return 1;
  sSignalSet only(4);
  only.Add(input);
  SetChannelsDisplayed(only, 1);
  const double input5[5] = {1, 0, 1.0, 0, 0};
  SetChannelInput(input, input5);
  SetTimebaseState(1, kStepRanges[step], 0);
  // Mode 1 puts `level` at the screen centre, so the expected crossing lies mid-screen within the
  // 0.8 range.
  SetChannelScaleOffset(input, 1, 0.8, level);
  SetEdgeTrigger(kExtTriggerSource, 1, 0.0f, 0, 0);
  CalibratorMode(1);
  SetAcquisitionState(0x20000, 1, averages, 100, 1, 2e10);
  UpdateControls(0, kUpdateGroups);
  SetDeskewRouting(true);
  return 0;
}

int32_t cProbeSkewHwIF::MeasureEdgeTime(int32_t input, float level, double* time) {
  // The edge time needs fresh data, so an acquisition under the settings of the last SetupSkewStep
  // comes first.
  if (RunAcquisition() != 0) return 1;
  sProbeMeasRequest request;
  InitMeasRequest(&request, kMeasTVolt, input);
  request.level = level;
  request.timeoutMs = kTVoltTimeoutMs;
  double value = 0.0;
  int32_t status = 0;
  if (MeasureOnce(request, &value, &status) != 0 || status != 0) return 1;
  if (time) *time = value;
  return 0;
}

int32_t cProbeSkewHwIF::MeasureMiddle(int32_t input, float* volts) {
  if (RunAcquisition() != 0) return 1;
  sProbeMeasRequest request;
  InitMeasRequest(&request, kMeasVMiddle, input);
  double value = 0.0;
  int32_t status = 0;
  if (MeasureOnce(request, &value, &status) != 0 || status != 0) return 1;
  if (volts) *volts = static_cast<float>(value);
  return 0;
}

int32_t cProbeSkewHwIF::CalibrateSkew(int32_t input, float* skew, cProbeCalLog* log) {
  if (input < 0 || input >= kProbeInputs) return 1;
  if (skew) *skew = 0.0f;
  WriteSkewHeader(log);
  const int32_t held = GetControlInt(kSkewHoldGroup, kSkewHoldControl);
  SetControlIntById(kSkewHoldGroup, kSkewHoldControl, 0);
  const bool wasRunning = g_SkewCalRunning;
  g_SkewCalRunning = true;
  sProbeSettings& rec = ProbeCurrentRecord(input);
  // Every exit from here on goes through finish, or the deskew routing, the held control and the
  // running flag would stay changed. The input check above returns before anything is changed and
  // needs none of this.
  auto finish = [&](int32_t code) {
    SetDeskewRouting(false);
    SetControlIntById(kSkewHoldGroup, kSkewHoldControl, held);
    g_SkewCalRunning = wasRunning;
    return code;
  };
  // The first pass must see the whole skew, so the old correction is set to 0 and re-applied
  // before measuring.
  rec.calSkew = 0.0f;
  ReapplySkews();
  double t1 = 0, t2 = 0, t3 = 0;
  float level = 0;
  const int32_t coarse = g_coarseAverages > 0 ? g_coarseAverages : kCoarseAverages;
  const int32_t fine = g_fineAverages > 0 ? g_fineAverages : kFineAverages;
  if (int32_t r = SetupSkewStep(input, 0, kFirstLevel, coarse)) return finish(r);
  if (int32_t r = MeasureEdgeTime(input, kFirstLevel, &t1)) return finish(r);
  // The measured middle replaces kFirstLevel as the screen centre and crossing level of the later
  // two passes.
  if (int32_t r = MeasureMiddle(input, &level)) return finish(r);
  const double ref = ReferenceDelay(input);
  rec.calSkew = static_cast<float>(t1 - ref);
  ReapplySkews();
  if (int32_t r = SetupSkewStep(input, 1, level, coarse)) return finish(r);
  if (int32_t r = MeasureEdgeTime(input, level, &t2)) return finish(r);
  // t2 was taken with the first estimate applied, so it adds to t1. With t1 = 5 ns, t2 = 0.2 ns,
  // t3 = 0.01 ns and a reference of 1 ns, the applied skews are 4 ns and 4.2 ns and the sum before
  // temperature correction is 4.21 ns.
  const double acc = t1 + t2;
  rec.calSkew = static_cast<float>(acc - ref);
  ReapplySkews();
  if (int32_t r = SetupSkewStep(input, 2, level, fine)) return finish(r);
  if (int32_t r = MeasureEdgeTime(input, level, &t3)) return finish(r);
  double s = t3 + acc - ref;
  Log(log, "\nSkew without TC: %g", s);
  double current = 0, nominal = 0;
  if (Temperatures(&current, &nominal)) {
    Log(log, "Skew TC: %g", kSkewTempCoefficient);
    if (log) {
      char line[128];
      std::snprintf(line, sizeof line, "Current Temp: %g   Nominal Temp: %g", current, nominal);
      log->WriteLine(line);
    }
    // A board 10 degrees above nominal adds 1.1e-10 s; one below nominal takes time off.
    s += (current - nominal) * kSkewTempCoefficient;
    Log(log, "Skew with TC: %g", s);
  }
  // The result leaves only through *skew; this method leaves the second estimate in the record.
  if (skew) *skew = static_cast<float>(s);
  return finish(0);
}
