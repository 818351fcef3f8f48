#include "app/startup.h"

#include <sys/stat.h>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "acquisition/acq_if.h"
#include "acquisition/acq_factory.h"
#include "acquisition/board_id.h"
#include "acquisition/front_end.h"
#include "acquisition/record_replay.h"
#include "acquisition/nvram.h"
#include "analysis/masks/mask_settings_ids.h"
#include "analysis/serial/serial_search.h"
#include "app/run_control.h"
#include "app/settings_wiring.h"
#include "app/system_threads.h"
#include "app/wiring.h"
#include "calibration/test_log.h"
#include "core/message_dialog.h"
#include "core/instrument_info.h"
#include "core/key_bindings.h"
#include "core/options.h"
#include "core/phrases.h"
#include "core/startup_trace.h"
#include "core/units.h"
#include "core/user_messages.h"
#include "app/display_wiring.h"
#include "display/monolite_graphics.h"
#include "gui/app_start_dlg.h"
#include "gui/dlg_mgr.h"
#include "gui/main_frame.h"
#include "gui/signal_labels.h"
#include "gui/status_label.h"
#include "gui/scope_view.h"
#include "gui/waveform_wnd.h"
#include "hardware/memctl/quillon_debug_panel.h"
#include "hardware/memctl/quillon_util.h"
#include "platform/os/config.h"
#include "platform/os/crt.h"
#include "platform/os/file.h"
#include "platform/os/host_file.h"
#include "platform/os/sync.h"
#include "platform/os/vfs.h"
#include "platform/ui/compositor.h"
#include "probes/probe_manager.h"
#include "remote/commands/command_set_install.h"
#include "remote/lan_library.h"
#include "remote/remote_if.h"
#include "services/uxtend_mgr.h"
#include "settings/acquisition_settings.h"
#include "settings/channel_sets.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_script.h"
#include "settings/digital_bulk.h"
#include "settings/fft_callbacks.h"
#include "settings/function_controls.h"
#include "settings/hw_autoscale.h"
#include "settings/neighbours.h"
#include "settings/settings_bracket.h"
#include "settings/setup_file.h"
#include "settings/setup_slots.h"
#include "settings/setup_summary.h"
#include "signals/analyzer.h"
#include "trigger/drivers/display_board_regs.h"
#include "trigger/drivers/vex_lt_trigger.h"
#include "trigger/model/trig_group.h"
#include "trigger/trigger_registers.h"

const char* const kStartupFolders[kStartupFolderCount] = {
    "C:\\scope\\data",     "C:\\scope\\setups",       "C:\\scope\\memories",
    "C:\\scope\\probes",   "C:\\scope\\cal",          "C:\\scope\\selftest",
    "C:\\scope\\masks",    "C:\\scope\\masks\\users", "C:\\scope\\temp",
    "C:\\scope\\help",     "C:\\scope\\examples",     "C:\\scope\\internal",
    "C:\\scope\\bin",      "C:\\scope\\util",         "C:\\scope\\config",
};

namespace {

constexpr const char* kUserMenuFolder = "C:\\scope\\bin";
constexpr const char* kUserMenuData = "C:\\scope\\bin\\dnetxu.dat";
constexpr const char* kUserMenuExtension = "C:\\scope\\config\\Uxtend.txt";
constexpr const char* kSetupFolder = "C:\\scope\\setups";
constexpr int32_t kStoredSetups = 10;
// Names tried for a damaged setup moved aside within one second.
constexpr int kMaxAsideNames = 1000;
// Debug switch of platform.conf: floating-point traps on for this run.
constexpr const char* kFloatTrapsKey = "debug.fptraps";

void StartupWriteStartupMarker(uint8_t value) {
  if (g_pNvStartupMarker) g_pNvStartupMarker->Write(value);
}

// Why a stored setup cannot be used: 0 when it reads as an intact setup image of this instrument
// (revision byte, size, header, check word, as a recall checks them), else the reader's error.
int32_t CheckStoredSetup(const char* path) {
  std::vector<uint8_t> image(kSetupBufferSize);
  size_t length = 0;
  if (const int32_t error = ReadSetupFile(path, image.data(), &length)) return error;
  return ValidateSetupImage(image.data(), length);
}

const char* DescribeSetupError(const char* path, int32_t error) {
  struct stat st {};
  const std::string host = plat::vfs::ToHostPath(path);
  if (!host.empty() && ::stat(host.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return "not a regular file";
  switch (error) {
    case kMsgUnknownFileType: return "not a setup file";
    case kMsgNotSetupFile: return "truncated, damaged or of another instrument";
    default: return "cannot be read";
  }
}

// Renames a damaged stored setup to "<name>.corrupt-<UTC stamp>" beside it; the new name, or ""
// when it could not be moved.
std::string MoveSetupAside(const char* path) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &tm);
  const std::string base = std::string(path) + ".corrupt-" + stamp;
  std::string aside = base;
  for (int n = 1; plat::vfs::Exists(aside) && n < kMaxAsideNames; ++n)
    aside = base + "-" + std::to_string(n);
  return plat::vfs::MoveFile(path, aside) ? aside : std::string();
}

// Step 28: every stored setup file is checked; a missing one is made from the default setup, and
// a damaged one is moved aside, reported and made again. Returns 1 when none had to be made.
int32_t CheckStoredSetups() {
  const DWORD folder = plat::vfs::GetFileAttributes(kSetupFolder);
  if (folder != INVALID_FILE_ATTRIBUTES && !(folder & FILE_ATTRIBUTE_DIRECTORY)) {
    std::fprintf(stderr,
                 "Vantor: the stored setups cannot be kept: %s is a file, not a folder.\n",
                 kSetupFolder);
    return 0;
  }
  // What a save killed half-way left beside the setups is never read: it goes.
  if (const int removed = plat::RemoveStaleTemporaries(plat::vfs::ToHostPath(kSetupFolder)))
    std::fprintf(stderr, "Vantor: %d unfinished setup file(s) of an interrupted save removed.\n",
                 removed);
  bool defaultRecalled = false;
  bool anyMade = false;
  for (int32_t n = 0; n < kStoredSetups; ++n) {
    char path[MAX_PATH];
    plat::crt::Snprintf(path, sizeof(path), "%s\\setup%d.set", kSetupFolder, n);
    if (plat::vfs::Exists(path)) {
      const int32_t error = CheckStoredSetup(path);
      if (error == 0) continue;
      const char* why = DescribeSetupError(path, error);
      const std::string aside = MoveSetupAside(path);
      std::fprintf(stderr, "Vantor: stored setup %s is corrupt (%s, error %d); %s%s; it is made "
                   "again from the default setup.\n",
                   path, why, static_cast<int>(error),
                   aside.empty() ? "could not move it aside" : "moved aside to ", aside.c_str());
    }
    anyMade = true;
    if (!defaultRecalled) {
      RecallSetup(kDefaultSetupSlot, 1, 0);
      defaultRecalled = true;
    }
    SaveSetup(n, 0);
    plat::vfs::SetFileAttributes(path, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM);
  }
  return anyMade ? 0 : 1;
}

// What "copy /A" makes of several text files: each source up to its first end-of-file byte
// (0x1A), one after the other, and one end-of-file byte at the end. Read and written in-process;
// the result replaces `target` in one step, and an old target stays when no source exists.
bool ConcatenateUserMenuFiles(const char* folder, const char* pattern, const char* target) {
  std::vector<plat::vfs::FindData> found;
  const std::string wildcard = std::string(folder) + "\\" + pattern;
  if (!plat::vfs::FindAll(wildcard, found)) return false;
  std::string joined;
  bool any = false;
  for (const auto& entry : found) {
    if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::string source = std::string(folder) + "\\" + entry.name;
    plat::crt::File in;
    if (!in.Open(source, "rb")) continue;
    any = true;
    char chunk[4096];
    bool ended = false;
    while (!ended) {
      const size_t n = in.Read(chunk, 1, sizeof(chunk));
      if (n == 0) break;
      for (size_t i = 0; i < n; ++i) {
        if (chunk[i] == 0x1A) {
          ended = true;
          break;
        }
        joined.push_back(chunk[i]);
      }
    }
    in.Close();
  }
  if (!any) return false;
  joined.push_back(0x1A);

  return plat::vfs::ReplaceFileContents(target, joined);
}

}  // namespace

namespace {

// The signals the instrument has, as the signal labels take them: its channels, the digital
// channels on a model that has them, and every other signal.
sSignalSet InstrumentLabelSignals() {
  constexpr int32_t kFirstDigitalSignal = 4, kLastDigitalSignal = 35, kFirstOtherSignal = 40;
  sSignalSet set(kSignalCount);
  for (int32_t n = 0; n < g_InstrumentInfo.GetAnalogChannelCount(); ++n) set.Add(n);
  if (ModelHasDigitalChannels())
    for (int32_t id = kFirstDigitalSignal; id <= kLastDigitalSignal; ++id) set.Add(id);
  for (int32_t id = kFirstOtherSignal; id < kSignalCount; ++id) set.Add(id);
  return set;
}

// A capture waits this long at most for the analyzer to draw what was asked of it before.
constexpr DWORD kCaptureRedrawWaitMs = 2000;

class cAnalyzerCaptureSettle : public ui::CaptureSettle {
 public:
  void AwaitRequestedRedraw() override {
    if (g_pAnalyzer) g_pAnalyzer->WaitRequestedWork(kCaptureRedrawWaitMs);
  }
};

}  // namespace

void RunSystemStartup() {
  TraceStartupCall("RunSystemStartup");
  // 1. The folders under C:\scope; one that cannot be made is no error (C:\scope itself is not
  // made: without it the instrument keeps nothing on disk).
  for (const char* folder : kStartupFolders) plat::vfs::CreateDirectory(folder);

  // 2. The floating-point environment of the GUI thread: exceptions masked, so that an unguarded
  // division gives inf or NaN instead of ending the program; traps only for a debug run.
  if (plat::config::GetBool(kFloatTrapsKey, false)) plat::crt::SetFloatTraps(true);
  plat::crt::ApplyFloatEnvironment();

  // 3. Counter frequency, knob state, remote mode, thread-control table.
  InitSystemThreads();
  InitSettingsBracket();

  // 4. The timer thread opens the device (or makes its stand-ins) and starts its timers. The
  // board is asked its identity anew: an earlier program of the process may have read another's.
  ResetAcqBoardIdentity();
  if (StartTimerThread()) plat::WaitFor(g_StartupEvent, INFINITE);

  // 5.-10. Trigger registers, model, dialog manager, panes, board-family objects, serial number.
  CreateTriggerRegisters();
  CreateDisplayBoardRegs();
  const int32_t model = g_InstrumentInfo.SelectModel();
  // The family's own views of the board, before its objects are made.
  InstallBoardFamilyContracts(model);
  CreateDlgMgr();
  // The instrument's question box (dialog 288) that calibrations and probe calibrations ask with.
  CreateMessageDlg();
  if (g_pScopeView) g_pScopeView->LayoutPanes();
  CreateAcqObjects(model);
  g_InstrumentInfo.LoadSerialNumber();

  // 11. The start-up dialog, on its own thread so that it stays alive while this one works.
  OpenStartupDialog(IsReleaseRevision());

  // 12.-14. PCI bridges (hardware only), board bring-up, self-test objects, front ends, filters.
  if (g_HwPresent) ConfigurePciBridges();
  if (g_pHwObj) g_pHwObj->Init();
  // The trigger driver of a family that did not make its own at bring-up: the primary chip and
  // the logic trigger over the family's chip access objects.
  CreateTriggerDriver(AcqFamilyOfModel(model), nullptr, nullptr);
  if (g_pAcqIF) g_pAcqIF->CreateSelfTestObjects();
  CreateFrontEnds();
  CreateCorrectionFilters();

  // 15. User messages.
  InitUserMessages();

  // 16. Test-log texts, key bindings and queue, unit names, phrases, remote enumeration tables.
  InitTestLogTexts();
  ClearKeyBindings();
  InitKeyQueue();
  InitUnitNames();
  ResetPhraseTable();
  InitRemoteEnumTables();
  g_SharedChangeRequest = sControlRequest{};
  g_PendingKnobEntries.Init(10, 8);

  // 17. The setup to start from.
  int32_t slot = ChooseStartupSetup();
  if (g_CmdSwitches.defaultSetup) slot = kDefaultSetupSlot;
  // A start that falls back to the default setup (first start, an unfinished start, invalid
  // NVRAM, "defaultsetup") recalls the default setup alone: only an explicit factory default may
  // reset the preferences and delete the stored waveform memories.
  if (slot == 13 || slot == kDefaultSetupSlot) {
    g_DefaultSetupFlag = 1;
    WriteAcqCycleNvramByte(0);
  }

  // 18. Remote interface: the sessions when it is wanted and one of them works (the LAN driver
  // library serves the built-in LAN servers), the session threads in any case. The sessions parse
  // the instrument command set.
  InstallInstrumentCommandSet();
  RegisterLanDriverLibrary();
  InitRemoteStatusModel();
  if (g_RemoteGpib) {
    g_GpibDefaultAddress = 7;
    if (InitRemoteInterface() != 0) g_RemoteGpib = 0;
  }
  StartRemoteThreads();

  // 19. Remember the run state and show the scope stopped.
  const int32_t wasRunning = GetRunState();
  SetRunState(0);
  ShowRunStopState(0);

  // 20.-22. The analyzer and acquisition threads, held idle until the first resume.
  g_AcqRunning = 1;
  g_AnalyzerRunning = 1;
  g_AcqEnabled = 1;
  if (g_pAcqStatus) g_pAcqStatus->SetStopRequest(1);
  if (!g_pAnalyzer) g_pAnalyzer = new cRecordReplayAnalyzer;
  StartAnalyzerThread();
  ui::SetCaptureSettle(std::make_shared<cAnalyzerCaptureSettle>());
  StartAcquisitionThread();
  if (g_AcqRunning || g_AnalyzerRunning) PauseAcquisition();

  // 23. The display-board graphics over the waveform area; the signal labels of the signals the
  // instrument has, and the status label.
  StartDisplay();
  InitSignalLabels(InstrumentLabelSignals());
  CreateStatusLabel();

  // 24. The control descriptors (the probes and the board family hand theirs over first), the
  // channel sets.
  for (int32_t n = 0; n < 4; ++n) {
    if (const sGroupTag* d = ProbeGroupDescriptor(n)) SetGroupDescriptor(ProbeGroup(n), d);
  }
  if (g_pAcqIF) {
    const sGroupTag* d = g_pAcqIF->GetCapabilityRecord();
    if (d) SetGroupDescriptor(kGroupBoardService, d);
  }
  // The memory controller's debug group and its acquisition run; the hardware-assisted
  // autoscale starts from its reset state.
  InstallQuillonDebugGroup();
  InstallQuillonServices();
  InstallTriggerGroup();
  InstallSerialSearchGroup();
  // The board family's debug items of group 40, now that the model is known.
  InstallServiceGroupFamilyItems();
  g_pDigitalAutoscale->Reset();
  InitControlDescriptors();
  BuildChannelSets();
  // The summary entries of the channels, and of the digital channels where the model has them.
  InstallChannelSummaries();
  if (ModelHasDigitalChannels()) InstallDigitalSummary();

  // 25.-27. From here to the end the marker says "not finished".
  StartupWriteStartupMarker(kStartupMarkerBuilding);
  BuildAllControlGroups();
  if (g_pUserIntIF) g_pUserIntIF->RegisterControls();
  // The function records and then the FFT records take their factory values before the
  // start-up setup overwrites them.
  InitFunctionControls();
  InitFftControls();
  g_PanelForwarding = 1;
  if (g_ProbeManager) {
    g_ProbeManager->DetectAll();
    for (int32_t n = 0; n < g_InstrumentInfo.GetAnalogChannelCount(); ++n) {
      g_ProbeManager->ApplyProbe(n);
    }
    g_ProbeManager->EndStartupDetection();
  }

  // 28.-29. Stored setups, then the recall of the chosen slot.
  const int32_t allPresent = CheckStoredSetups();
  if (g_DefaultSetupFlag) {
    RecallSetupFromUi(slot, allPresent, 0);
  } else {
    StartupWriteStartupMarker(kStartupMarkerBuilding);
    RecallSetup(slot, allPresent, 0);
    if (wasRunning) StartRun();
  }
  // The mask in force before the last shutdown comes back with the recalled settings.
  SetControlNumber(kGroupMaskTest, kMaskRestoreCurrentId, 0);

  // 30.-31. Without memory-controller initialisation the scope stays stopped; the remote debug
  // log starts off; the first full update pass; no recall counts as running any more.
  if (g_CmdSwitches.noQuillonInit) SetRunState(0);
  SetControlIntById(37, 10, 0);
  if (g_CmdSwitches.digLoopback) SetControlIntById(kGroupBoardService, 127, 1);
  UpdateControls(0, 44);
  while (IsRecallInProgress()) AdjustRecallDepth(-1);

  // 32. The start-up is over; tell the user when the probe calibration data had to be upgraded.
  // The graticule bars, open since the display started, take the settings that now exist.
  g_StartupInProgress = 0;
  if (g_pWaveformWnd) g_pWaveformWnd->BindBars();
  if (g_ProbeManager && g_ProbeManager->WasCalDataUpgraded()) {
    ShowUserMessage(161);
    g_ProbeManager->ClearCalDataUpgraded();
  }

  // 33.-37. The always-on-top keeper, the marker "finished", the acquisition interrupts, the
  // final menus and the user's menu entries.
  StartAlwaysOnTop();
  StartupWriteStartupMarker(kStartupMarkerDone);
  if (g_pAcqIF) g_pAcqIF->EnableAcqInterrupts();
  if (g_pMainFrame) g_pMainFrame->PruneMainMenu();
  MergeUserMenuData();
  // The first resume: the threads held since the threads started take up the recalled run
  // state (a running instrument acquires at once, a stopped one analyses what it shows). The
  // recall's Run action only set the state: without this the instrument would show "running"
  // and acquire nothing until the first change of a setting.
  ResumeAcquisition();
}

void MergeUserMenuData() {
  TraceStartupCall("MergeUserMenuData");
  g_UxtendMgr.Clear(true);
  ConcatenateUserMenuFiles(kUserMenuFolder, "*.uidat", kUserMenuData);
  g_UxtendMgr.Load(kUserMenuData);
  g_UxtendMgr.Load(kUserMenuExtension);
  g_UxtendMgr.InstallAll();
}
