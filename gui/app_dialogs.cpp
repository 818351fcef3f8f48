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
#include "gui/velmar_trig_debug_dlgs.h"

namespace {

template <typename T>
std::unique_ptr<CDlgInterface> Make() {
  return std::make_unique<T>();
}

}  // namespace

// The dialogs that hold the most (sheets with many pages, large tables and pictures) are made
// when first asked for; the others are made here.
void RegisterAppDialogs(cDlgMgr& mgr) {
  mgr.RegisterDialog(std::make_unique<CAboutDlg>());
  mgr.RegisterDialog(std::make_unique<CAppStartDlg>());
  mgr.RegisterDialog(std::make_unique<CAlphaPad>());
  mgr.RegisterDialog(std::make_unique<CCreditsDlg>());
  mgr.RegisterDialog(std::make_unique<CNewHardwareDlg>());
  mgr.RegisterDialog(std::make_unique<CNewSoftwareDlg>());
  mgr.RegisterDialog(std::make_unique<CNumPad>());
  mgr.RegisterDialog(std::make_unique<CHexPad>());
  mgr.RegisterDialog(std::make_unique<CHexAugPad>());
  mgr.RegisterDialog(std::make_unique<CDisplayClockSetupDlg>());
  mgr.RegisterDialog(std::make_unique<CCalDlg>());
  mgr.RegisterDialog(std::make_unique<CCalDebugDlg>());
  mgr.RegisterDialog(std::make_unique<CDebugDlg>());
  mgr.RegisterDialogMaker(CQuillonDebugDlg::kDialogId, Make<CQuillonDebugDlg>);
  mgr.RegisterDialog(std::make_unique<CTestDlg>());
  mgr.RegisterDialog(std::make_unique<CSelfTestDlg>());
  mgr.RegisterDialog(std::make_unique<CSTInstructDlg>());
  mgr.RegisterDialogMaker(kKnobKeyTestDialogId, Make<CFrontPanelTestDlg>);
  mgr.RegisterDialogMaker(kLedTestDialogId, Make<CFrontPanelLEDTestDlg>);
  mgr.RegisterDialog(std::make_unique<CScreenTestDlg>());
  mgr.RegisterDialog(std::make_unique<CAttenSetDlg>());
  mgr.RegisterDialog(std::make_unique<CFleetmeasDlg>());
  mgr.RegisterDialog(std::make_unique<CLoadExeDlg>());
  mgr.RegisterDialog(std::make_unique<CLoadSetupDlg>());
  mgr.RegisterDialog(std::make_unique<CLoadWaveformDlg>());
  mgr.RegisterDialog(std::make_unique<CSaveScreenDlg>());
  mgr.RegisterDialog(std::make_unique<CSaveSetupDlg>());
  mgr.RegisterDialog(std::make_unique<CSaveWaveformDlg>());
  mgr.RegisterDialog(std::make_unique<CPrintDlg>());
  mgr.RegisterDialog(std::make_unique<CUpgradeDlg>());
  mgr.RegisterDialog(std::make_unique<CUpgradeNotifyDlg>());
  mgr.RegisterDialog(std::make_unique<CWaveformMemLoadDlg>());
  mgr.RegisterDialog(std::make_unique<CWaveformMemoryDlg>());
  mgr.RegisterDialog(std::make_unique<CMeasInternalDlg>());
  mgr.RegisterDialogMaker(kMeasurementSetupDialog, Make<CMeasSrcDlg>);
  mgr.RegisterDialog(std::make_unique<CDrawingDlg>());
  mgr.RegisterDialog(std::make_unique<CColorsDlg>());
  mgr.RegisterDialog(std::make_unique<CSerialDecodeSetupDlg>());
  mgr.RegisterDialogMaker(kSerialSearchSheetId, Make<CSerialSearchSheet>);
  mgr.RegisterDialog(std::make_unique<CSerialSearchDlg>());
  mgr.RegisterDialog(std::make_unique<CEMailSetupDlg>());
  mgr.RegisterDialog(std::make_unique<CWebAccessDlg>());
  mgr.RegisterDialog(std::make_unique<CUserPreferenceDlg>());
  mgr.RegisterDialog(std::make_unique<cUxtendDlg>());
  mgr.RegisterDialog(std::make_unique<CTabHelpDlg>());
  mgr.RegisterDialog(std::make_unique<CHelpLanguageDlg>());
  mgr.RegisterDialog(std::make_unique<CVoiceDlg>());
  mgr.RegisterDialog(std::make_unique<CHorizontalDlg>());
  mgr.RegisterDialog(std::make_unique<CHistogramDlg>());
  mgr.RegisterDialog(std::make_unique<CMaskDlg>());
  mgr.RegisterDialog(std::make_unique<CMaskStartDlg>());
  mgr.RegisterDialog(std::make_unique<CMaskScaleDlg>());
  mgr.RegisterDialog(std::make_unique<CAutoMaskDlg>());
  mgr.RegisterDialog(std::make_unique<CLoadMaskDlg>());
  mgr.RegisterDialog(std::make_unique<CSaveMaskDlg>());
  mgr.RegisterDialog(std::make_unique<CRealTimeEyeDlg>());
  mgr.RegisterDialog(std::make_unique<CRealTimeEyeSetupDlg>());
  mgr.RegisterDialogMaker(kJitterWizardDialogId, Make<CJitterWizardDlg>);
  mgr.RegisterDialog(std::make_unique<CJitterFunctionDlg>());
  mgr.RegisterDialog(std::make_unique<CAnalyzeJitterDlg>());
  mgr.RegisterDialogMaker(kSerialWizardDialogId, Make<CClockRecWizardDlg>);
  mgr.RegisterDialog(std::make_unique<CClockRecoveryDlg>());
  mgr.RegisterDialog(std::make_unique<CMarkersDlg>());
  mgr.RegisterDialog(std::make_unique<CGratMiddleDlg>());
  mgr.RegisterDialog(std::make_unique<CGratBottomDlg>());
  mgr.RegisterDialog(std::make_unique<CGratTopDlg>());
  mgr.RegisterDialog(std::make_unique<CUserIntModeDlg>());
  mgr.RegisterDialog(std::make_unique<CLabelDlg>());
  mgr.RegisterDialog(std::make_unique<CSendEMailDlg>());
  mgr.RegisterDialog(std::make_unique<CKvibCmdDlg>());
  mgr.RegisterDialog(std::make_unique<CHbDbgDlg>());
  mgr.RegisterDialog(std::make_unique<CCancelDlg>());
  mgr.RegisterDialog(std::make_unique<CCancelProgressMsgDlg>());
  mgr.RegisterDialog(std::make_unique<CAdjustDlg>());
  mgr.RegisterDialog(std::make_unique<CUndoDlg>());
  mgr.RegisterDialog(std::make_unique<CZoomDlg>());
  mgr.RegisterDialog(std::make_unique<CFFTPeakDlg>());
  mgr.RegisterDialog(std::make_unique<CAccelDlg>());
  mgr.RegisterDialog(std::make_unique<CRunOptionsDlg>());
  mgr.RegisterDialog(std::make_unique<CViewMacroDlg>());
  mgr.RegisterDialog(std::make_unique<CWaveBrtDlg>());
  mgr.RegisterDialog(std::make_unique<CAnalyzerDebugDlg>());
  mgr.RegisterDialogMaker(kDigitalSetupDialogId, Make<CDigDlg>);
  mgr.RegisterDialog(std::make_unique<CUserTestDlg>());
  mgr.RegisterDialogMaker(kProbeCalDialogId, Make<CProbeCalDlg>);
  mgr.RegisterDialogMaker(kProbeSetupDialogId, Make<CProbeSetupDlg>);
  mgr.RegisterDialog(std::make_unique<CProbeHeadAddEditDlg>());
  mgr.RegisterDialog(std::make_unique<CSetThresholdsDlg>());
  mgr.RegisterDialog(std::make_unique<CDefineThreshDlg>());
  mgr.RegisterDialog(std::make_unique<CLowSpeedSerialDlg>());
  mgr.RegisterDialogMaker(kTriggerSetupDialogId, Make<CTriggerDlg>);
  mgr.RegisterDialog(std::make_unique<CTriggerActionDlg>());
  mgr.RegisterDialog(std::make_unique<CExternalTrigDlg>());
  mgr.RegisterDialogMaker(CPatnStateDlg::kDialogId, Make<CPatnStateDlg>);
  mgr.RegisterDialog(std::make_unique<CKrnTrigDebugDlg>());
  mgr.RegisterDialog(std::make_unique<CDisplayDebugDlg>());
  mgr.RegisterDialog(std::make_unique<CPeekPokeDebugDlg>());
  mgr.RegisterDialog(std::make_unique<CGeneralDebugDlg>());
  mgr.RegisterDialog(std::make_unique<CKVIBDlg>());
  mgr.RegisterDialog(std::make_unique<CI2CDbDlg>());
  mgr.RegisterDialog(std::make_unique<CNavigationDlg>());
  mgr.RegisterDialog(std::make_unique<CNavLaunchDlg>());
  // The Velmar family's own; the Setup menu reaches them on Velmar models only.
  mgr.RegisterDialog(std::make_unique<CVelmarTrigDebugDlg>());
  mgr.RegisterDialogMaker(CVelmarAcqDebugDlg::kDialogId, Make<CVelmarAcqDebugDlg>);
  mgr.RegisterDialog(std::make_unique<CVelmarChannelDlg>());
  mgr.RegisterDialog(std::make_unique<CVelmarAcquireDlg>());
  mgr.RegisterDialog(std::make_unique<CVelmarTrigCondDlg>());
}
