/*
 * Hands the dialog manager the dialogs it will own, in one of two forms. Most go in as an id with
 * a pointer to a Make instance, which builds nothing until it is called; a few are built on the
 * spot and moved in, so their id can come only from the object. From then on a dialog can be asked
 * for by id without naming its class. A wrong pair of id and class still compiles and shows only
 * when that id is asked for.
 */
#include "gui/app_dialogs.h"

#include <memory>

#include "gui/about_dlg.h"
#include "gui/analyze_jitter_dlg.h"
#include "gui/adjust_dialog.h"
#include "gui/alpha_pad.h"
#include "gui/annotations.h"
#include "gui/app_start_dlg.h"
#include "gui/cal_debug_dlg.h"
#include "gui/cal_dlg.h"
#include "gui/cancel_dialogs.h"
#include "gui/colours_dlg.h"
#include "gui/debug_dlg.h"
#include "gui/dev_test_dlg.h"
#include "gui/define_thresh_dlg.h"
#include "gui/dig_setup_dlg.h"
#include "gui/display_debug_dlg.h"
#include "gui/general_debug_dlg.h"
#include "gui/i2c_debug_dlg.h"
#include "gui/kvib_setup_dlg.h"
#include "gui/peek_poke_dlg.h"
#include "gui/navigation_dlgs.h"
#include "gui/user_test_dlg.h"
#include "gui/probe_cal_dlg.h"
#include "gui/probe_setup_dlg.h"
#include "gui/quillon_debug_dlg.h"
#include "gui/display_clock_setup_dlg.h"
#include "gui/display_setup_dlg.h"
#include "gui/file_dialogs.h"
#include "gui/fleetmeas_dlg.h"
#include "gui/print_dialog.h"
#include "gui/upgrade_dlgs.h"
#include "gui/user_preference_dlg.h"
#include "gui/tab_help_dlg.h"
#include "gui/uxtend_dlg.h"
#include "gui/voice_dlg.h"
#include "gui/web_access_dlg.h"
#include "gui/waveform_mem_load_dlg.h"
#include "gui/waveform_memory_dlg.h"
#include "gui/dlg_mgr.h"
#include "gui/email_dlgs.h"
#include "gui/fft_peak_dlg.h"
#include "gui/grat_bottom_dlg.h"
#include "gui/grat_middle_dlg.h"
#include "gui/grat_top_dlg.h"
#include "gui/hex_pads.h"
#include "gui/histogram_dlg.h"
#include "gui/automask_dlg.h"
#include "gui/mask_scale_dlg.h"
#include "gui/mask_file_dlgs.h"
#include "gui/mask_test_dlg.h"
#include "gui/real_time_eye_dlg.h"
#include "gui/clock_recovery_dlg.h"
#include "gui/serial_wizard.h"
#include "gui/markers_dlg.h"
#include "gui/math_dlg.h"
#include "gui/meas_internal_dlg.h"
#include "gui/meas_src_dlg.h"
#include "gui/horizontal_dlg.h"
#include "gui/interface_mode_dlg.h"
#include "gui/jitter_function_dlg.h"
#include "gui/jitter_wizard.h"
#include "gui/low_speed_serial_dlg.h"
#include "gui/notice_dlgs.h"
#include "gui/num_pad.h"
#include "gui/remote_dialogs.h"
#include "gui/serial_decode_setup_dlg.h"
#include "gui/serial_search_dlg.h"
#include "gui/selftest_dlg.h"
#include "gui/knob_key_test_dlg.h"
#include "gui/led_test_dlg.h"
#include "gui/screen_test_dlg.h"
#include "gui/atten_set_dlg.h"
#include "gui/set_thresholds_dlg.h"
#include "gui/small_setting_dlgs.h"
#include "gui/view_macro_dlg.h"
#include "gui/view_meas_commands.h"
#include "gui/trigger_action_dlg.h"
#include "gui/trigger_dlg.h"
#include "gui/pattern_state_dlg.h"
#include "gui/krn_trig_debug_dlg.h"
#include "gui/external_trig_dlg.h"
#include "gui/undo_dialogs.h"
#include "gui/velmar_acq_debug_dlg.h"
#include "gui/velmar_acquire_dlg.h"
#include "gui/velmar_channel_dlg.h"
#include "gui/tolvi_ostrel_debug_dlg.h"
#include "gui/velmar_trig_debug_dlgs.h"

namespace {

// Each instantiation is an ordinary function with one and the same signature, so makers for
// unrelated classes fit a single parameter type. T must derive from CDlgInterface and be
// constructible without arguments; CAttenSetDlg qualifies because its parent parameter has a
// default, which gives the dialog a null parent.
template <typename T>
std::unique_ptr<CDlgInterface> Make() {
  // The pointer converts to the base on return, so the dialog is later destroyed through
  // CDlgInterface, which therefore needs a virtual destructor.
  return std::make_unique<T>();
}

}  // namespace

// A dialog is made when first asked for by id, except those made here: the start-up box, the
// cancel and progress boxes (the timer thread shows them), the file dialogs and the service
// sheet, whose pages are asked for by their own ids.
void RegisterAppDialogs(cDlgMgr& mgr) {
  // The id given with a maker must be the one the class passes to its base constructor, since
  // there is no object to ask yet. For the attenuator dialog both are kAttenSetDialogId, 594.
  mgr.RegisterDialogMaker(kAboutDialogId, Make<CAboutDlg>);
  // This object is separate from the one OpenStartupDialog builds for its own thread. Both are
  // dialog 856, and closing the start-up dialog frees that other one and leaves this one with the
  // manager.
  mgr.RegisterDialog(std::make_unique<CAppStartDlg>());
  mgr.RegisterDialogMaker(kAlphaPadDialogId, Make<CAlphaPad>);
  mgr.RegisterDialogMaker(kCreditsDialogId, Make<CCreditsDlg>);
  mgr.RegisterDialogMaker(kNewHardwareDialogId, Make<CNewHardwareDlg>);
  mgr.RegisterDialogMaker(kNewSoftwareDialogId, Make<CNewSoftwareDlg>);
  mgr.RegisterDialogMaker(kNumPadDialogId, Make<CNumPad>);
  mgr.RegisterDialogMaker(kHexPadDialogId, Make<CHexPad>);
  mgr.RegisterDialogMaker(kHexAugPadId, Make<CHexAugPad>);
  mgr.RegisterDialogMaker(kDisplayClockSetupDialogId, Make<CDisplayClockSetupDlg>);
  mgr.RegisterDialogMaker(kCalDialogId, Make<CCalDlg>);
  mgr.RegisterDialogMaker(kCalDebugDialogId, Make<CCalDebugDlg>);
  mgr.RegisterDialogMaker(kDebugDialogId, Make<CDebugDlg>);
  // Where a class declares kDialogId, id and type name the same class on one line and a mismatch
  // is easy to spot. The free constants give no such help.
  mgr.RegisterDialogMaker(CQuillonDebugDlg::kDialogId, Make<CQuillonDebugDlg>);
  // The constant and the class need not resemble each other: kDevTestDialogId goes with CTestDlg,
  // and kKnobKeyTestDialogId below goes with CFrontPanelTestDlg. Search for both names when
  // changing a pair.
  mgr.RegisterDialogMaker(kDevTestDialogId, Make<CTestDlg>);
  mgr.RegisterDialogMaker(kSelfTestDialogId, Make<CSelfTestDlg>);
  mgr.RegisterDialogMaker(kSelfTestInstructionDialogId, Make<CSTInstructDlg>);
  mgr.RegisterDialogMaker(kKnobKeyTestDialogId, Make<CFrontPanelTestDlg>);
  mgr.RegisterDialogMaker(kLedTestDialogId, Make<CFrontPanelLEDTestDlg>);
  mgr.RegisterDialogMaker(kScreenTestDialogId, Make<CScreenTestDlg>);
  // AttenSetRefresh fetches the dialog by this id and casts it dynamically to CAttenSetDlg. With
  // an unrelated class registered here the cast would give null and the listing would silently
  // stop following the choices.
  mgr.RegisterDialogMaker(kAttenSetDialogId, Make<CAttenSetDlg>);
  mgr.RegisterDialogMaker(kFleetmeasDialogId, Make<CFleetmeasDlg>);
  // These constructors run during registration, not on first use, so whatever the six file dialogs
  // read while being built must be ready before RegisterAppDialogs is called.
  mgr.RegisterDialog(std::make_unique<CLoadExeDlg>());
  mgr.RegisterDialog(std::make_unique<CLoadSetupDlg>());
  mgr.RegisterDialog(std::make_unique<CLoadWaveformDlg>());
  mgr.RegisterDialog(std::make_unique<CSaveScreenDlg>());
  mgr.RegisterDialog(std::make_unique<CSaveSetupDlg>());
  mgr.RegisterDialog(std::make_unique<CSaveWaveformDlg>());
  mgr.RegisterDialogMaker(kPrintDialogId, Make<CPrintDlg>);
  mgr.RegisterDialogMaker(kUpgradeDialogId, Make<CUpgradeDlg>);
  mgr.RegisterDialogMaker(kUpgradeNotifyDialogId, Make<CUpgradeNotifyDlg>);
  mgr.RegisterDialogMaker(kWaveformMemLoadDialogId, Make<CWaveformMemLoadDlg>);
  mgr.RegisterDialogMaker(CWaveformMemoryDlg::kDialogId, Make<CWaveformMemoryDlg>);
  mgr.RegisterDialogMaker(kMeasInternalDialogId, Make<CMeasInternalDlg>);
  mgr.RegisterDialogMaker(kMeasurementSetupDialog, Make<CMeasSrcDlg>);
  mgr.RegisterDialogMaker(kDisplaySetupDialogId, Make<CDrawingDlg>);
  mgr.RegisterDialogMaker(kColoursDialogId, Make<CColorsDlg>);
  mgr.RegisterDialogMaker(kSerialDecodeSetupDialogId, Make<CSerialDecodeSetupDlg>);
  mgr.RegisterDialogMaker(kSerialSearchSheetId, Make<CSerialSearchSheet>);
  mgr.RegisterDialogMaker(kSerialSearchDialogId, Make<CSerialSearchDlg>);
  mgr.RegisterDialogMaker(kEMailSetupDialogId, Make<CEMailSetupDlg>);
  mgr.RegisterDialogMaker(kWebAccessDialogId, Make<CWebAccessDlg>);
  mgr.RegisterDialogMaker(kUserPreferencesDialogId, Make<CUserPreferenceDlg>);
  mgr.RegisterDialogMaker(kUxtendDialogId, Make<cUxtendDlg>);
  mgr.RegisterDialogMaker(kTabHelpDialogId, Make<CTabHelpDlg>);
  mgr.RegisterDialogMaker(kHelpLanguageDialogId, Make<CHelpLanguageDlg>);
  mgr.RegisterDialogMaker(kVoiceDialogId, Make<CVoiceDlg>);
  mgr.RegisterDialogMaker(kHorizontalDialogId, Make<CHorizontalDlg>);
  mgr.RegisterDialogMaker(kHistogramDialogId, Make<CHistogramDlg>);
  mgr.RegisterDialogMaker(CMathDlg::kDialogId, Make<CMathDlg>);
  // The Automask dialog looks for an open dialog under this id to tell it that the mask may have
  // changed, so moving CMaskDlg to another id would cut that link.
  mgr.RegisterDialogMaker(kMaskTestDialogId, Make<CMaskDlg>);
  mgr.RegisterDialogMaker(kMaskStartDialogId, Make<CMaskStartDlg>);
  mgr.RegisterDialogMaker(kMaskScaleDialogId, Make<CMaskScaleDlg>);
  mgr.RegisterDialogMaker(kAutomaskDialogId, Make<CAutoMaskDlg>);
  mgr.RegisterDialog(std::make_unique<CLoadMaskDlg>());
  // The Automask dialog ties its Save button to kSaveMaskDialogId alone. No id is passed here, so
  // the link holds only while the object itself reports that id.
  mgr.RegisterDialog(std::make_unique<CSaveMaskDlg>());
  mgr.RegisterDialogMaker(kRealTimeEyeDialogId, Make<CRealTimeEyeDlg>);
  mgr.RegisterDialogMaker(CRealTimeEyeSetupDlg::kDialogId, Make<CRealTimeEyeSetupDlg>);
  mgr.RegisterDialogMaker(kJitterWizardDialogId, Make<CJitterWizardDlg>);
  mgr.RegisterDialogMaker(kJitterFunctionDialogId, Make<CJitterFunctionDlg>);
  mgr.RegisterDialogMaker(kAnalyzeJitterDialogId, Make<CAnalyzeJitterDlg>);
  // The names of these neighbours cross: the serial wizard's id makes CClockRecWizardDlg, while
  // the clock recovery id on the next line makes CClockRecoveryDlg. Swapping the classes would
  // still compile.
  mgr.RegisterDialogMaker(kSerialWizardDialogId, Make<CClockRecWizardDlg>);
  mgr.RegisterDialogMaker(kClockRecoveryDialogId, Make<CClockRecoveryDlg>);
  mgr.RegisterDialogMaker(kMarkersDialogId, Make<CMarkersDlg>);
  mgr.RegisterDialogMaker(kGratMiddleDialogId, Make<CGratMiddleDlg>);
  mgr.RegisterDialogMaker(kGratBottomDialogId, Make<CGratBottomDlg>);
  mgr.RegisterDialogMaker(kGratTopDialogId, Make<CGratTopDlg>);
  mgr.RegisterDialogMaker(kUserIntModeDialogId, Make<CUserIntModeDlg>);
  mgr.RegisterDialogMaker(kAnnotationDialogId, Make<CLabelDlg>);
  mgr.RegisterDialogMaker(kSendEMailDialogId, Make<CSendEMailDlg>);
  // CKvibCmdDlg here and CKVIBDlg further down are different classes, the latter registered under
  // its own kDialogId.
  mgr.RegisterDialogMaker(kKvibCommandDialogId, Make<CKvibCmdDlg>);
  mgr.RegisterDialogMaker(kDebugLogDialogId, Make<CHbDbgDlg>);
  // With a maker, the constructor would run on whichever thread asked first, and for these two
  // that can be the timer thread. Building them here keeps construction on the registering thread.
  mgr.RegisterDialog(std::make_unique<CCancelDlg>());
  mgr.RegisterDialog(std::make_unique<CCancelProgressMsgDlg>());
  mgr.RegisterDialogMaker(kAdjustDialogId, Make<CAdjustDlg>);
  mgr.RegisterDialogMaker(kUndoDialogId, Make<CUndoDlg>);
  mgr.RegisterDialogMaker(kZoomDialogId, Make<CZoomDlg>);
  mgr.RegisterDialogMaker(kFftPeakDialogId, Make<CFFTPeakDlg>);
  mgr.RegisterDialogMaker(kAccelDialogId, Make<CAccelDlg>);
  mgr.RegisterDialogMaker(kRunOptionsDialogId, Make<CRunOptionsDlg>);
  mgr.RegisterDialogMaker(kViewMacroDialogId, Make<CViewMacroDlg>);
  mgr.RegisterDialogMaker(kWaveBrightnessDialogId, Make<CWaveBrtDlg>);
  mgr.RegisterDialogMaker(kAnalyzerDebugDialogId, Make<CAnalyzerDebugDlg>);
  mgr.RegisterDialogMaker(kDigitalSetupDialogId, Make<CDigDlg>);
  // A request for one of the sheet's pages carries the page's id, which would not reach a maker
  // filed under the sheet's id, so the object has to exist beforehand.
  mgr.RegisterDialog(std::make_unique<CUserTestDlg>());
  mgr.RegisterDialogMaker(kProbeCalDialogId, Make<CProbeCalDlg>);
  mgr.RegisterDialogMaker(kProbeSetupDialogId, Make<CProbeSetupDlg>);
  mgr.RegisterDialogMaker(kProbeHeadDialogId, Make<CProbeHeadAddEditDlg>);
  mgr.RegisterDialogMaker(kSetThresholdsDialogId, Make<CSetThresholdsDlg>);
  mgr.RegisterDialogMaker(kDefineThreshDialogId, Make<CDefineThreshDlg>);
  mgr.RegisterDialogMaker(kLowSpeedSerialDialogId, Make<CLowSpeedSerialDlg>);
  mgr.RegisterDialogMaker(kTriggerSetupDialogId, Make<CTriggerDlg>);
  mgr.RegisterDialogMaker(CTriggerActionDlg::kDialogId, Make<CTriggerActionDlg>);
  mgr.RegisterDialogMaker(CExternalTrigDlg::kDialogId, Make<CExternalTrigDlg>);
  mgr.RegisterDialogMaker(CPatnStateDlg::kDialogId, Make<CPatnStateDlg>);
  mgr.RegisterDialogMaker(CKrnTrigDebugDlg::kDialogId, Make<CKrnTrigDebugDlg>);
  mgr.RegisterDialogMaker(CDisplayDebugDlg::kDialogId, Make<CDisplayDebugDlg>);
  mgr.RegisterDialogMaker(CPeekPokeDebugDlg::kDialogId, Make<CPeekPokeDebugDlg>);
  mgr.RegisterDialogMaker(CGeneralDebugDlg::kDialogId, Make<CGeneralDebugDlg>);
  mgr.RegisterDialogMaker(CKVIBDlg::kDialogId, Make<CKVIBDlg>);
  mgr.RegisterDialogMaker(CI2CDbDlg::kDialogId, Make<CI2CDbDlg>);
  mgr.RegisterDialogMaker(CNavigationDlg::kDialogId, Make<CNavigationDlg>);
  mgr.RegisterDialogMaker(CNavLaunchDlg::kDialogId, Make<CNavLaunchDlg>);
  // The Velmar family's own; the Setup menu reaches them on Velmar models only.
  mgr.RegisterDialogMaker(CVelmarTrigDebugDlg::kDialogId, Make<CVelmarTrigDebugDlg>);
  // No model test guards these lines. On other models each costs little more than an id and a
  // function pointer, because the dialog itself is built only on request.
  mgr.RegisterDialogMaker(CVelmarAcqDebugDlg::kDialogId, Make<CVelmarAcqDebugDlg>);
  mgr.RegisterDialogMaker(CVelmarChannelDlg::kDialogId, Make<CVelmarChannelDlg>);
  mgr.RegisterDialogMaker(CVelmarAcquireDlg::kDialogId, Make<CVelmarAcquireDlg>);
  mgr.RegisterDialogMaker(CVelmarTrigCondDlg::kDialogId, Make<CVelmarTrigCondDlg>);
  // The Tolvi family's converter debug dialog; the Debug dialog reaches it on Tolvi models only.
  mgr.RegisterDialogMaker(CTolviOstrelDebugDlg::kDialogId, Make<CTolviOstrelDebugDlg>);
}
