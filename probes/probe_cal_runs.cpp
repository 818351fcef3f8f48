/*
 * Runs the attenuation and skew calibrations that the user starts from a probe's controls. Each
 * handler first checks the adapters and probe settings, then saves the user's setup, lets the
 * probe object measure, stores the outcome in the active calibration record and recalls the setup.
 * The checks note in sProbeCalChecks what they switched or had removed, so the end of the run can
 * put settings back and tell the user what to reattach. Once the checks have passed there is no
 * early return, because the running flags, probe events, front panel and saved setup all have to
 * be undone at the end.
 */
#include "probes/probe_cal_runs.h"

#include <cmath>
#include <cstring>

#include "core/message_dialog.h"
#include "core/time_stamp.h"
#include "probes/probe.h"
#include "probes/probe_cal.h"
#include "probes/probe_chip.h"
#include "probes/probe_controls.h"
#include "probes/probe_ctrl_grp.h"
#include "probes/probe_globals.h"
#include "probes/probe_lookups.h"
#include "probes/probe_manager.h"
#include "probes/probe_settings.h"
#include "settings/channel_groups.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/function_controls.h"
#include "settings/measure_setup.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace probe_cal_runs {

using namespace probe_ctl;

constexpr int32_t kRunUpdateGroups = 44;
// The largest attenuations each calibration can handle, as ratios, with 1% of slack on the gain
// limit made from them.
constexpr float kAttenLargest = 50.0f, kSkewLargest = 20.0f, kLimitFactor = 0.99f;
constexpr float kAdapterAttenuates = 0.9f;
constexpr uint32_t kFirstExtensionType = 27, kRemovableExtensionType = 31;
constexpr int32_t kRunMaskGroup = 23, kRunMaskTestId = 0;
constexpr int32_t kPassedCode = 1;  // the settings code a calibration runs with
constexpr uint32_t kCalAcqStatusBit = 0x100000;
constexpr uint32_t kSignalCalChanges = 0x2 | 0x80 | 0x4;
constexpr int32_t kAnalysisClear = 0;
constexpr char kRunOk[] = "OK", kRunCancel[] = "Cancel";

sTimeStamp RunNow() {
  sTimeStamp t{};
  GetTimeStamp(t);
  return t;
}

bool RunPassed(int32_t r) { return r == kProbeCalDone || r == kProbeCalAccepted; }

cProbe* RunProbeOf(int32_t n) { return g_ProbeManager ? g_ProbeManager->GetProbe(n) : nullptr; }

// OK / Cancel: true for OK.
bool RunAsk(const char* text, const char* title) {
  return ShowMessageBox(ProbeCalNeighbours().MessageOwner(), text, title, true, true, false, 0, 0,
                        0, kRunOk, kRunCancel) == kMessageDlgOkId;
}

void RunTell(const char* text, const char* title) {
  ShowMessageBox(ProbeCalNeighbours().MessageOwner(), text, title, false, true, false, 0, 0, 0,
                 kRunOk);
}

// Every slot whose adapter type `matches` goes back to its default.
template <typename Match>
void ResetSlots(int32_t n, Match matches) {
  // A slot is skipped when its type does not match or its control does not exist; the remaining
  // slots are still handled.
  for (int32_t slot = 0; slot < kAdapterSlots; ++slot) {
    if (!matches(ProbeCurrentRecord(n).adapters[slot].type)) continue;
    sControl* c = ProbeControl(n, kFirstAdapterSlot + slot);
    if (!c || !c->value) continue;
    sOneOfNValue& v = c->value->oneofn;
    // The request carries no value of its own: kReqUseStored makes SetControl take the stored one,
    // so the default has to be written there first.
    if (v.shadow && v.defaultValue) *v.shadow = *v.defaultValue;
    sControlRequest r{};
    r.flags = kReqUseStored | kReqQuiet;
    SetControl(c, &r);
  }
}

// Control `id` of input n's probe group := value, at once.
void SetProbeNow(int32_t n, int32_t id, int32_t value) {
  // A missing control, or one that is not a one-of-N choice, is ignored silently. For the others,
  // value is the index of the choice.
  sControl* c = ProbeControl(n, id);
  if (!c || !c->value || c->kind != kControlOneOfN) return;
  if (c->value->oneofn.shadow) *c->value->oneofn.shadow = value;
  sControlRequest r{};
  r.flags = kReqUseStored | kReqQuiet;
  SetControl(c, &r);
}

// The code of the current setting of the probe's group of `kind`; -1 without the group.
int32_t CurrentCode(cProbe* p, int32_t kind) {
  cProbeCtrlGrp* g = p ? p->FindCtrlGrp(kind) : nullptr;
  if (!g) return -1;
  const int32_t code = g->GetSettingCode(g->ReadCurrent());
  // A setting without a valid code becomes 0, which leaves -1 to mean only that the probe has no
  // such group.
  return code < 0 ? 0 : code;
}

// Selects the setting with `code` in the probe's group of `kind` on the probe itself.
void SelectOnProbe(cProbe* p, int32_t kind, int32_t code) {
  // The first setting with the code is selected. A missing group or an unknown code leaves the
  // probe as it is.
  cProbeCtrlGrp* g = p ? p->FindCtrlGrp(kind) : nullptr;
  for (int32_t i = 0; g && i < g->GetCount(); ++i)
    if (g->GetSettingCode(i) == code) {
      g->Select(i);
      return;
    }
}

// Puts the remembered coupling and attenuation settings back (0 leaves a group alone).
void SelectCtrlGrpSetting(cProbe* p, int32_t coupling, int32_t atten) {
  if (coupling) SelectOnProbe(p, kGrpCoupling, coupling);
  if (atten) SelectOnProbe(p, kGrpAtten, atten);
}

// The first adapter in use and its type (0 when none).
uint32_t FirstAdapterType(int32_t n) {
  for (const sProbeAdapterSlot& s : ProbeCurrentRecord(n).adapters)
    if (s.selection != 0) return s.type;
  return 0;
}

// The state a run keeps to put back.
struct sRunState {
  // A raw copy of the external scaling bytes of the probe's record, handed to RestoreScalingBlock
  // after the run.
  uint8_t scaling[kExtScalingBytes];
};

// The scaling block is copied before external scaling is switched off; the other way round, the
// copy would hold the switched-off state and the user's choice would be lost.
void EnterCalibrationState(int32_t n, sRunState* keep) {
  ProbeCalNeighbours().FrontPanel(false);
  std::memcpy(keep->scaling, reinterpret_cast<const uint8_t*>(&ProbeCurrentRecord(n)) + kExtScalingOffset,
              kExtScalingBytes);
  SetProbeNow(n, kExtScaling, 0);
  UpdateControls(0, kRunUpdateGroups);
}

void ProbeEvents(bool on) {
  if (!g_pProbeInterface) return;
  if (on)
    g_pProbeInterface->EnableProbeEvents();
  else
    g_pProbeInterface->DisableProbeEvents();
}

void SetNowById(int32_t n, int32_t id, int32_t value) {
  SetProbeNow(n, id, value);
  UpdateControls(0, kRunUpdateGroups);
}

// The active calibration set's fields.
struct sActiveFields {
  // The pointers lead into the live record, so writing through them changes the calibration at
  // once, while the defaults are copies. The set belongs to the head selected at the time of the
  // call, so fetch it again after a step that may change the selection.
  float* calGain;
  float* calZero;
  float* calOffsetGain;
  float* calSkew;
  uint32_t* attenStatus;
  uint32_t* skewStatus;
  sTimeStamp* attenDate;
  sTimeStamp* skewDate;
  float defaultZero, defaultOffsetGain, defaultSkew, headGain;
  bool head;
};

// With a head selected, its own record holds the calibration; otherwise the probe's record does.
// The gain of 1 in the second case is a filler, because AttenDefaults reads headGain only when
// head is true.
sActiveFields RunActive(int32_t n) {
  sProbeSettings& r = ProbeCurrentRecord(n);
  if (sProbeHeadRecord* h = GetSelectedHeadRecord(n))
    return {&h->calGain,  &h->calZero,  &h->calOffsetGain, &h->calSkew,
            &h->attenStatus, &h->skewStatus, &h->attenDate, &h->skewDate,
            h->defaultZero, h->defaultOffsetGain, h->defaultSkew, h->gain, true};
  return {&r.calGain,  &r.calZero,  &r.calOffsetGain, &r.calSkew,
          &r.attenStatus, &r.skewStatus, &r.attenDate, &r.skewDate,
          r.defaultZero, r.defaultOffsetGain, r.defaultSkew, 1.0f, false};
}

// Replaces the whole attenuation calibration with nominal values, but keeps the reason in the
// status and the time in the date. Without a head the gain is the inverse of the ratio: 10 gives
// 0.1, and a ratio of 0 gives 1.
void AttenDefaults(int32_t n, uint32_t status) {
  const sProbeSettings& r = ProbeCurrentRecord(n);
  sActiveFields a = RunActive(n);
  *a.calGain = a.head ? a.headGain : (r.attenRatio != 0.0f ? 1.0f / r.attenRatio : 1.0f);
  *a.calZero = a.defaultZero;
  *a.calOffsetGain = a.defaultOffsetGain;
  *a.attenStatus = status;
  *a.attenDate = RunNow();
}

void ShowResult(int32_t first, int32_t second, const sProbeCalChecks& checks) {
  RunTell(ProbeCalResultText(first, second, checks).c_str(), "Probe Calibration Done");
}

// A run that did not pass its checks puts back what the checks chose on the probe.
void GiveBackChecks(int32_t n, const sProbeCalChecks& checks) {
  // Only the coupling needs putting back: when CheckAttenuation switches the attenuation setting
  // it returns true, so a refused run never has one to restore. Adapter slots that were reset stay
  // reset.
  SelectCtrlGrpSetting(RunProbeOf(n), checks.couplingCode, 0);
}

}  // namespace probe_cal_runs

using namespace probe_cal_runs;

// Returns the start of a phrase, with a trailing space, that the caller joins to "probe" or
// "attenuator adapter". The ratio is rounded, so 9.97 still reads as "a 10:1 "; other ratios get
// only the article that fits the noun.
std::string AdapterArticle(float ratio, bool extension) {
  switch (static_cast<int32_t>(std::lround(ratio))) {
    case 5: return "a 5:1 ";
    case 10: return "a 10:1 ";
    case 20: return "a 20:1 ";
    default: return extension ? "a " : "an ";
  }
}

// Makes sure the signal path is not AC coupled, first by adapter and then by the probe's own
// setting. Refusing the first prompt returns false before anything has been changed.
bool CheckAcCoupler(int32_t n, sProbeCalChecks* checks) {
  if (HasAcCouplingAdapterAttached(n)) {
    if (!RunAsk("The probe can't be calibrated with the AC coupling adapter attached.  Please remove "
             "the AC coupler before continuing calibration.",
             "Probe AC Coupling Adapter Attached"))
      return false;
    ResetSlots(n, IsAcCouplingAdapterType);
    checks->acRemoved = true;
  }
  cProbe* p = RunProbeOf(n);
  const int32_t code = CurrentCode(p, kGrpCoupling);
  // A code of -1 means the probe has no coupling group, so there is nothing to switch. Otherwise
  // the old code is remembered for the end of the run.
  if (code >= 0 && code != kPassedCode) {
    SelectOnProbe(p, kGrpCoupling, kPassedCode);
    checks->couplingCode = code;
  }
  return true;
}

// Decides whether the probe passes enough signal to be calibrated, and if not, which part of the
// attenuation can be taken away. The cases are tried in order: a removable extension, adapters,
// the probe's own setting, and finally refusal.
bool CheckAttenuation(int32_t n, float largest, sProbeCalChecks* checks) {
  // Gains are compared, so a larger attenuation means a smaller number. A largest ratio of 50
  // gives 0.99 / 50 = 0.0198, which a 50:1 probe with a gain of 0.02 still passes; 20 gives
  // 0.0495.
  const float limit = largest > 1.0f ? kLimitFactor / largest : kLimitFactor;
  const float g = GetDefaultProbeGain(n), a = ProbeAdapterGainProduct(n),
              s = ProbeSettingsGainProduct(n);
  const uint32_t first = FirstAdapterType(n);
  checks->extension = IsExtensionAdapterType(first);
  // Says something only when this run took the AC coupler out of the configuration, since that
  // change remains after a refusal.
  const auto restoreNote = [&](bool afterCalibration) {
    if (!checks->acRemoved) return;
    RunTell(afterCalibration
             ? "The AC coupling adapter was removed from the probe configuration.  To continue "
               "using the AC coupler, please enable it in the Probe Setup dialog after "
               "completing the calibration."
             : "The AC coupling adapter was removed from the probe configuration.  To continue "
               "using the AC coupler, please enable it in the Probe Setup dialog.",
         "Restore Probe Configuration");
  };
  // This extension has to come off whatever its attenuation is, so the limits below are not looked
  // at.
  if (first == kRemovableExtensionType) {
    if (!RunAsk("Please remove the R6174A probe before continuing calibration.", "Remove Probe"))
      return false;
    ResetSlots(n, IsExtensionAdapterType);
    checks->adapterRemoved = true;
    return true;
  }
  // The adapters alone are already below the limit, so changing the probe's setting could not
  // help. With a limit of 0.0198, a 100:1 adapter with a gain of 0.01 ends up here.
  if (g < limit && a < limit) {
    const bool ok =
        checks->extension
            ? RunAsk("The probe attenuation is too high to calibrate.  Please remove the probe "
                  "before continuing calibration.",
                  "Probe Attenuation Too High")
            : RunAsk("The probe attenuation is too high to calibrate.  Please remove the attenuator "
                  "adapter before continuing calibration.",
                  "Probe Attenuation Too High With Adapter");
    if (!ok) {
      restoreNote(false);
      return false;
    }
    if (checks->extension)
      ResetSlots(n, IsExtensionAdapterType);
    else
      ResetSlots(n, IsAttenuatorAdapterType);
    checks->adapterRemoved = true;
    return true;
  }
  // Dividing by s takes the share of the probe's settings out of the total gain. With g = 0.01 and
  // s = 0.1 the rest is 0.1, well above 0.0198, so switching the setting is enough and the user is
  // not asked.
  if (g < limit && s != 0.0f && g / s >= limit) {
    cProbe* p = RunProbeOf(n);
    const int32_t code = CurrentCode(p, kGrpAtten);
    if (code >= 0 && code != kPassedCode) {
      if (sControl* c = GetProbeCtrlGrpControl(kGrpAtten, n)) {
        // The control takes the position of a setting in its list, not its code, so the code has
        // to be translated first.
        const int32_t index = IndexOfCtrlGrpSetting(p, c->id, kPassedCode);
        if (index >= 0) SetProbeNow(n, c->id, index);
        UpdateControls(0, kRunUpdateGroups);
      }
      checks->attenCode = code;
    }
    return true;
  }
  // Here neither an adapter nor a setting explains the attenuation by itself, so there is nothing
  // to offer the user.
  if (g < limit) {
    RunTell("The probe attenuation is too high to do the calibration.", "Probe Attenuation Too High");
    return false;
  }
  // The attenuation is acceptable, but the result depends on the adapter really being attached, so
  // the user confirms it. An adapter gain of 0.1 is announced as 10:1.
  if (a < kAdapterAttenuates) {
    const std::string article = AdapterArticle(a != 0.0f ? 1.0f / a : 0.0f, checks->extension);
    const std::string text =
        checks->extension
            ? "The Q4897A is configured with " + article +
                  "probe attached. If this is not your configuration, please attach the probe or "
                  "cancel the calibration and reconfigure the probe in the Probe Setup dialog."
            : "The probe is configured with " + article +
                  "attenuator adapter. If this is not your configuration, please attach the "
                  "attenuator or cancel the calibration and reconfigure the probe in the Probe "
                  "Setup dialog.";
    if (!RunAsk(text.c_str(), "Probe Configuration Check")) {
      restoreNote(true);
      return false;
    }
  }
  return true;
}

// Success needs both results to pass, and a cancel in either outranks a failure in the other. The
// notes about removed adapters are added whatever the outcome, because the configuration stays
// changed.
std::string ProbeCalResultText(int32_t first, int32_t second, const sProbeCalChecks& checks) {
  std::string text;
  if (RunPassed(first) && RunPassed(second))
    text = "Probe calibration successful.";
  else if (first == kProbeCalCancelled || second == kProbeCalCancelled)
    text = "Probe calibration canceled.";
  else
    text = "Probe calibration failed.";
  if (checks.acRemoved) {
    text += checks.adapterRemoved
                ? "\n\nThe AC coupling and attenuator adapters were removed during calibration.  "
                  "To continue using them, please reattach and enable them in the Probe Setup "
                  "dialog."
                : "\n\nThe AC coupling adapter was removed during calibration.  To continue using "
                  "it, please reattach and enable it in the Probe Setup dialog.";
  } else if (checks.adapterRemoved) {
    text += checks.extension ? "\n\nThe probe was removed during "
                             : "\n\nThe attenuator adapter was removed during ";
    text += "calibration.  To continue using it, please reattach and enable it in the Probe "
            "Setup dialog.";
  }
  return text;
}

// Measures the gain first and then, with that gain in use, the zero and the offset gain. The three
// values are kept together only when both steps pass; a cancel keeps the earlier calibration and a
// failure falls back to the defaults.
void OnCalibrateAttenPressed(sControl* control, uint32_t) {
  // Probe groups are numbered consecutively, so the group gives the input. A null control becomes
  // -1 and is rejected by the range check below.
  const int32_t n = control ? control->group - kGroupFirstProbe : -1;
  cProbe* p = n >= 0 && n < kProbeInputs ? RunProbeOf(n) : nullptr;
  if (!p) return;
  PauseAcquisition();
  sProbeCalChecks checks;
  if (!CheckAcCoupler(n, &checks) || !CheckAttenuation(n, kAttenLargest, &checks)) {
    GiveBackChecks(n, checks);
    return;
  }
  sRunState keep;
  EnterCalibrationState(n, &keep);
  ProbeEvents(false);
  g_ProbeCalRunning = true;
  cProbeCalNeighbours& nb = ProbeCalNeighbours();
  nb.RegisterDeviceClear();
  // Everything changed on the channel from here on, such as coupling, display and functions, is
  // undone by recalling this slot at the end.
  SaveSetup(kScratchSetupSlot, 0);

  // Has to be matched by LowerProbeCalNesting after the measurements, so no return may be added
  // between the two.
  RaiseProbeCalNesting();
  SetControlIntById(kRunMaskGroup, kRunMaskTestId, 0);
  nb.SetSampleRateCalMode(1);
  ClearAnalysisSetup(kAnalysisClear);
  // The source is remembered before the default is selected, because a cancelled run goes back to
  // it. The default keeps an earlier calibration from influencing the new measurement.
  const int32_t keptSource = static_cast<int32_t>(ProbeCurrentRecord(n).attenInUse);
  SetProbeNow(n, kAttenSource, kUseDefault);
  SetControlIntById(ChannelGroup(n), kChCoupling, 1);
  UpdateControls(0, kRunUpdateGroups);
  PressControlById(FunctionGroup(0), kFnCtlSwitchAllOff);
  // The channel is switched on after everything has been switched off, so that the press above
  // cannot hide it again.
  SetControlIntById(ChannelGroup(n), kChDisplay, 1);
  UpdateControls(0, kRunUpdateGroups);

  float gain = 0.0f;
  const int32_t first = p->CalibrateAttenuation(&gain);
  int32_t second = kProbeCalDone;
  if (first == kProbeCalCancelled) {
    // Nothing measured: the record stays as it was.
  } else if (!RunPassed(first)) {
    AttenDefaults(n, static_cast<uint32_t>(first));
  } else {
    // The new gain goes into the record provisionally and is made active, so that the offset-gain
    // step works with it. The old gain and status are kept in case that step is cancelled.
    sActiveFields a = RunActive(n);
    const float keptGain = *a.calGain;
    const uint32_t keptStatus = *a.attenStatus;
    *a.calGain = gain;
    *a.attenStatus = static_cast<uint32_t>(first);
    SetNowById(n, kAttenSource, kUseCalibrated);
    float zero = 0.0f, offsetGain = 1.0f;
    second = p->CalibrateOffsetGain(&zero, &offsetGain);
    if (second == kProbeCalCancelled) {
      // Only the gain and its status had been written so far, so putting these two back restores
      // the whole earlier calibration.
      a = RunActive(n);
      *a.calGain = keptGain;
      *a.attenStatus = keptStatus;
    } else if (!RunPassed(second)) {
      // Without an offset gain the measured gain is given up too, so a record never mixes a new
      // gain with older offset values.
      AttenDefaults(n, static_cast<uint32_t>(second));
    } else {
      // When the gain was only accepted, the whole calibration counts as accepted, even if the
      // second step passed normally.
      if (first == kProbeCalAccepted) second = kProbeCalAccepted;
      a = RunActive(n);
      *a.calGain = gain;
      *a.calZero = zero;
      *a.calOffsetGain = offsetGain;
      *a.attenStatus = static_cast<uint32_t>(second);
      *a.attenDate = RunNow();
    }
  }
  LowerProbeCalNesting();

  nb.HideCancelBox();
  const bool cancelled = first == kProbeCalCancelled || second == kProbeCalCancelled;
  // The three outcomes choose the source: calibrated values after two passes, the user's earlier
  // choice after a cancel, the defaults after a failure.
  const int32_t source = RunPassed(first) && RunPassed(second) ? kUseCalibrated
                         : cancelled                     ? keptSource
                                                         : kUseDefault;
  // The codes noted by the checks go back to the probe itself here; a code of 0 leaves that group
  // alone.
  SelectCtrlGrpSetting(p, checks.couplingCode, checks.attenCode);
  nb.ClearAcqStatusBit(kCalAcqStatusBit);
  // The rates the user's acquisitions may use again (a half-rate model back at its half rate).
  nb.SetSampleRateCalMode(0);
  if (g_pSignalMgr)
    if (cScopeSignal* s = g_pSignalMgr->Signal(n))
      s->SetVerticalChangeBitsOr(kSignalCalChanges, kContextCurrent);
  ProbeEvents(true);
  RestoreScalingBlock(keep.scaling, n);
  nb.RefreshTextPanels();
  RecallSetup(kScratchSetupSlot, 1, 0);
  // The recall brings back the user's channel; the probe's own record keeps the results.
  SetProbeNow(n, kAttenSource, source);
  g_ProbeCalRunning = false;
  nb.UnregisterDeviceClear();
  UpdateControls(0, kRunUpdateGroups);
  nb.FrontPanel(true);
  // Saving comes after the source has been set, so the stored record holds the new values together
  // with the choice to use them.
  SaveProbeRecord(n);
  SaveProbeConfig(n);
  ProbeDlgIF().RefreshCalPage(n);
  ShowResult(first, second, checks);
  nb.ReselectBottomBarTab();
}

// Follows the attenuation run with a single measurement, and touches only the skew values of the
// active record and the skew source.
void OnCalibrateSkewPressed(sControl* control, uint32_t) {
  const int32_t n = control ? control->group - kGroupFirstProbe : -1;
  cProbe* p = n >= 0 && n < kProbeInputs ? RunProbeOf(n) : nullptr;
  if (!p) return;
  PauseAcquisition();
  sProbeCalChecks checks;
  // Skew tolerates less attenuation than the gain run: 20:1 at most, a gain limit of 0.0495.
  if (!CheckAcCoupler(n, &checks) || !CheckAttenuation(n, kSkewLargest, &checks)) {
    GiveBackChecks(n, checks);
    return;
  }
  ProbeEvents(false);
  sRunState keep;
  EnterCalibrationState(n, &keep);
  SaveSetup(kScratchSetupSlot, 0);
  cProbeCalNeighbours& nb = ProbeCalNeighbours();
  nb.RegisterDeviceClear();
  g_ProbeCalRunning = g_SkewCalRunning = true;
  sProbeSettings& r = ProbeCurrentRecord(n);
  // The probe record's own skew is put back after the measurement, so whatever the run leaves
  // there is discarded. The result then goes only to the active set, which may be the head's.
  const float keptSkew = r.calSkew;
  float skew = 0.0f;
  const int32_t result = p->CalibrateSkew(&skew);
  r.calSkew = keptSkew;
  sActiveFields a = RunActive(n);
  // Stays -1 when the result is neither a pass nor one of the codes below; the skew source and the
  // stored skew are then left as they were.
  int32_t source = -1;
  // These results fall back to the default skew and record the reason. The date is stamped only by
  // a pass.
  if (result == kProbeCalFailed || result == 3 || result == 6) {
    *a.calSkew = a.defaultSkew;
    *a.skewStatus = static_cast<uint32_t>(result);
    source = kUseDefault;
  } else if (RunPassed(result)) {
    *a.calSkew = skew;
    *a.skewStatus = static_cast<uint32_t>(result);
    *a.skewDate = RunNow();
    source = kUseCalibrated;
  }
  nb.HideCancelBox();
  SelectCtrlGrpSetting(p, checks.couplingCode, checks.attenCode);
  ProbeEvents(true);
  RecallSetup(kScratchSetupSlot, 1, 0);
  g_ProbeCalRunning = g_SkewCalRunning = false;
  nb.UnregisterDeviceClear();
  // Scaling and skew source are set after the recall, so the recalled setup cannot overwrite them.
  RestoreScalingBlock(keep.scaling, n);
  if (source >= 0) SetProbeNow(n, kSkewSource, source);
  UpdateControls(0, kRunUpdateGroups);
  nb.FrontPanel(true);
  SaveProbeRecord(n);
  SaveProbeConfig(n);
  ProbeDlgIF().RefreshCalPage(n);
  // There is no second step here; passing kProbeCalDone for it makes the text depend on the skew
  // result alone.
  ShowResult(result, kProbeCalDone, checks);
  nb.ReselectBottomBarTab();
}
