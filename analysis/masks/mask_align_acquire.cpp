#include "analysis/masks/mask_align_acquire.h"

#include "analysis/masks/mask_align.h"
#include "analysis/masks/mask_run_control.h"
#include "analysis/masks/mask_settings_ids.h"
#include "math/derived_defs.h"
#include "settings/acquisition_settings.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "trigger/trig_driver.h"

namespace mask_align_acquire {

// Pulses are averaged over eight records; eyes take three-record completion.
constexpr int32_t kPulseEnsemble = 8, kEyeAverageCount = 3;
constexpr int32_t kRealTime = 1;
constexpr double kAlignCompletion = 50.0;
// The auto trigger's fixed setting of one second: a source without triggers still gives records.
constexpr int32_t kAutoTriggerOneSecond = 4;
constexpr float kAutoTriggerSeconds = 1.0f;
// The holdoff the trigger starts from; any other holdoff is waited out before acquiring.
constexpr int32_t kTriggerGroup = 3, kHoldoffTimeId = 4;
constexpr double kPlainHoldoff = 5e-8;
constexpr int32_t kTimebaseGroup = 4, kTimebaseScaleId = 9;

void SetAcq(int32_t id, double value) { SetControlNumber(kGroupAcquisitionForMask, id, value); }

// The database's mode word during an eye's alignment acquisition: it accumulates `count` records.
void SetDatabaseMode(uint32_t flags, int32_t count) {
  sRunLimits limits;
  limits.waveforms = count;
  SetDerivedRunLimits(kMaskDatabaseDefinition, flags, limits);
}

}  // namespace mask_align_acquire

sAlignAcqSettings SaveAlignAcquisition() {
  sAlignAcqSettings s;
  s.sampling = GetControlInt(kGroupAcquisitionForMask, kAcqSamplingMode);
  s.averaging = GetControlInt(kGroupAcquisitionForMask, kAcqAveraging);
  s.averageCount = GetControlInt(kGroupAcquisitionForMask, kAcqAverageCount);
  s.ensembleCount = GetControlInt(kGroupAcquisitionForMask, kAcqEnsembleCount);
  s.completionSwitch = GetControlInt(kGroupAcquisitionForMask, kAcqCompletionSwitch);
  s.completion = GetControlDouble(kGroupAcquisitionForMask, kAcqCompletion);
  return s;
}

void RestoreAlignAcquisition(const sAlignAcqSettings& s) {
  using mask_align_acquire::SetAcq;
  SetAcq(kAcqSamplingMode, s.sampling);
  SetAcq(kAcqAveraging, s.averaging);
  SetAcq(kAcqAverageCount, s.averageCount);
  SetAcq(kAcqEnsembleCount, s.ensembleCount);
  SetAcq(kAcqCompletion, s.completion);
  SetAcq(kAcqCompletionSwitch, 0);
}

int32_t RunAlignAcquisition(int32_t family, int32_t tenths) {
  using namespace mask_align_acquire;
  sAlignState& st = AlignState();
  cMaskAlignInstrument& in = MaskAlignInstrument();
  const bool pulse = family == kAlignFamilyPulse;
  if (pulse) {
    SetAcq(kAcqAveraging, 1);
    SetAcq(kAcqEnsembleCount, kPulseEnsemble);
  } else {
    SetAcq(kAcqAveraging, 0);
    SetAcq(kAcqAverageCount, kEyeAverageCount);
  }
  SetAcq(kAcqSamplingMode, in.EquivalentTimeForPulses() && pulse ? 0 : kRealTime);
  SetAcq(kAcqCompletionSwitch, 1);
  SetAcq(kAcqCompletion, kAlignCompletion);
  // The eye's database keeps the previous run limits to give them back after the acquisition.
  const sDerivedDef* db = FindDerived(kMaskDatabaseDefinition);
  const uint32_t dbFlags = db ? db->runLimitFlags : 0;
  const sRunLimits dbLimits = db ? db->runLimits : sRunLimits{};
  if (pulse) in.Update();
  st.aligning = true;
  if (!pulse) {
    st.eyeAligning = true;
    const int32_t count =
        AlignDatabaseCount(GetControlDouble(kGroupAcquisitionForMask, kAcqSampleRate),
                           GetControlDouble(kTimebaseGroup, kTimebaseScaleId),
                           GetControlInt(kMaskGroup, kMaskFoldingId) != 0);
    SetDatabaseMode(kRunLimitAccumulateOnly, count);
    in.Update();
  }
  SetAutoTrigger(kAutoTriggerOneSecond, kAutoTriggerSeconds);
  // The eye's database is not drawn while the acquisition fills it; a shown display comes back.
  const bool databaseShown = !pulse && in.DatabaseShown();
  if (databaseShown) in.ShowDatabase(false);
  const double holdoff = GetControlDouble(kTriggerGroup, kHoldoffTimeId);
  if (holdoff != kPlainHoldoff && holdoff > 0.0) in.Wait(holdoff);
  const int32_t acquired = in.Acquire(tenths);
  if (databaseShown) in.ShowDatabase(true);
  st.aligning = false;
  if (!pulse) SetDerivedRunLimits(kMaskDatabaseDefinition, dbFlags, dbLimits);
  return acquired;
}

void SuspendTriggerUpdates() {
  if (g_pTrigDriver) g_pTrigDriver->DisableReArm();
}
void ResumeTriggerUpdates() {
  if (g_pTrigDriver) g_pTrigDriver->EnableReArm();
}
