/*
 * Carries out a press of the quick-measure key according to the mode setting: print, numbered
 * save, setup load, outside program or macro. A press enters at OnQuickKey, which in macro mode
 * goes straight to RunQuickKeyAction and otherwise passes the press on as a key code. The actions
 * reach settings, files and view through one installed neighbours object, so another
 * implementation can stand in for it. Between presses that object stays, and so does the record of
 * the last started program. File numbers and the program's increment live in the settings and move
 * on after a success.
 */
#include "gui/quick_key_actions.h"

#include <cmath>
#include <cstdio>

#include "core/source_names.h"
#include "core/user_messages.h"
#include "files/wfm_file_io.h"
#include "files/wfm_text_export.h"
#include "gui/print_pages.h"
#include "gui/quick_key_macro.h"
#include "gui/screen_image.h"
#include "gui/scope_view.h"
#include "platform/os/process.h"
#include "platform/ui/message_box.h"
#include "remote/device_clear.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/measure_setup.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"

namespace quick_key_actions {

constexpr int32_t kQuickKeyCode = 38;
constexpr int32_t kSaveSourceGroup = 25, kSaveSourceId = 23, kSaveRangeId = 26;
constexpr int32_t kNoSource = -1;
constexpr int32_t kWaveformFileOwn = 0;
constexpr int32_t kFleetexeArgsId = 100;
// Messages.
constexpr int32_t kNotOnThisWaveform = 40, kWaveformSaved = 44, kSavingProgress = 20;
constexpr int32_t kProgramFailed = 146, kRunMessage = 200;
constexpr int32_t kRemoveProgress = 1, kTimedSlot = -1;
constexpr int32_t kRunMessagePriority = 35;
constexpr int32_t kInfoType = 1, kStatusType = 2;
constexpr uint32_t kProgramMessageDuration = 0x3000, kHaltMessageDuration = 0x80003000u;
constexpr const char* kTerminated = "Fleetrun terminated.";
constexpr const char* kTerminateFailed = "Fleetrun termination failed.";
constexpr const char* kPressAgain = "Press Fleetmeas+ again to terminate Fleetrun.";
constexpr const char* kHalted = "Fleetmacro looped execution halted.";
constexpr const char* kCountMark = "%d";

// What one run press leaves for the next. A press clears the armed flag unless it is the one that
// sets it.
struct sFleetrunState {
  std::shared_ptr<plat::Process> program;
  bool terminateArmed = false;
};
sFleetrunState& Fleetrun() {
  static sFleetrunState state;
  return state;
}

// Holds the default neighbours from first use, so there is an object to return before anything is
// installed.
std::unique_ptr<cQuickKeyNeighbours>& Installed() {
  static std::unique_ptr<cQuickKeyNeighbours> n = std::make_unique<cQuickKeyNeighbours>();
  return n;
}

// The arm, terminate and halt texts go out under the one message number 200, which RunFleetrun
// also passes negated at the start of a press.
void ShowRunMessage(int32_t type, uint32_t duration, const char* text) {
  DefineUserMessage(kRunMessage, type, kRunMessagePriority, duration, text, nullptr);
}

}  // namespace quick_key_actions

namespace qka = quick_key_actions;

// ---- neighbours, by default

int32_t cQuickKeyNeighbours::Option(int32_t id) { return GetControlRounded(kQuickKeyGroup, id); }
void cQuickKeyNeighbours::SetOption(int32_t id, int32_t value) {
  SetControlValueById(kQuickKeyGroup, id, value, 0);
}
// A missing control or a null buffer gives an empty string, since a std::string must not be built
// from null.
std::string cQuickKeyNeighbours::ProgramArguments() {
  const sControl* c = FindControl(kQuickKeyGroup, qka::kFleetexeArgsId);
  const char* text = c ? GetTextBuffer(c) : nullptr;
  return text ? text : "";
}
// The control's limit is continuous while the increment counts in whole numbers, so it is rounded
// to the nearest: 0.6 gives 1.
int32_t cQuickKeyNeighbours::IncrementMinimum() {
  return static_cast<int32_t>(std::lround(GetContinuousMin(FindControl(kQuickKeyGroup, kQuickKeyIncrementId))));
}
int32_t cQuickKeyNeighbours::IncrementMaximum() {
  return static_cast<int32_t>(std::lround(GetContinuousMax(FindControl(kQuickKeyGroup, kQuickKeyIncrementId))));
}
// The leading :: picks the free function. Without it the name would find this method, which would
// call itself without end.
void cQuickKeyNeighbours::StartPrint() { ::StartPrint(); }
void cQuickKeyNeighbours::LoadSetup(const std::string& path) { LoadSetupFile(path, 1, 1); }
int32_t cQuickKeyNeighbours::SaveWaveform(int32_t range, int32_t source, const std::string& path) {
  return SaveWaveformFile(range, source, path, true);
}
int32_t cQuickKeyNeighbours::ExportWaveformText(int32_t range, int32_t source, int32_t option,
                                                int32_t fileType, const std::string& path) {
  return ::ExportWaveformText(range, source, option != 0, fileType, path, true, -1, -1);
}
std::string cQuickKeyNeighbours::SourceName(int32_t source) {
  const char* name = GetSourceName(source, nullptr, false);
  return name ? name : "";
}
std::shared_ptr<plat::Process> cQuickKeyNeighbours::StartProgram(const std::vector<std::string>& argv) {
  return plat::Process::Start(argv);
}
void cQuickKeyNeighbours::MessageBox(const std::string& text) {
  ui::MessageBox(GetScopeViewWindow(), text.c_str(), "", MB_OK);
}
void cQuickKeyNeighbours::PauseAcquisition() { ::PauseAcquisition(); }
void cQuickKeyNeighbours::CommitChange() { CommitSettingChange(1); }
void cQuickKeyNeighbours::ClearDevice() { RunDeviceClearCallbacks(); }

cQuickKeyNeighbours& QuickKeyNeighbours() { return *qka::Installed(); }
// Null puts the defaults back. Installing destroys the previous object, so a reference taken from
// QuickKeyNeighbours() earlier must not be used afterwards.
void InstallQuickKeyNeighbours(std::unique_ptr<cQuickKeyNeighbours> impl) {
  qka::Installed() = impl ? std::move(impl) : std::make_unique<cQuickKeyNeighbours>();
}

// ---- the key

void OnQuickKey(bool screenSaverTookIt) {
  // Macro mode does not look at screenSaverTookIt, so the press starts or halts the macro either
  // way. In the other modes a press the screen saver took does nothing more.
  if (QuickKeyNeighbours().Option(kQuickKeyModeId) == kQuickMacro) {
    RunQuickKeyAction();
    return;
  }
  if (!screenSaverTookIt) ViewNeighbours().PressKey(qka::kQuickKeyCode, 1);
}

void RunQuickKeyAction() {
  cQuickKeyNeighbours& n = QuickKeyNeighbours();
  switch (n.Option(kQuickKeyModeId)) {
    case kQuickPrint: n.StartPrint(); break;
    case kQuickWaveform: SaveNumberedWaveform(); break;
    case kQuickScreen: SaveNumberedScreenImage(); break;
    case kQuickSetup:
      n.LoadSetup(QuickKeyFileName(kQuickSetup));
      // The loaded setup brings a quick-key mode of its own: the key keeps loading setups.
      n.SetOption(kQuickKeyModeId, kQuickSetup);
      // Committed last, so that the commit follows both the load and the mode written back after
      // it.
      n.CommitChange();
      break;
    case kQuickRun: RunFleetrun(); break;
    case kQuickMacro: RunQuickKeyMacro(); break;
    default: break;
  }
}

void SaveNumberedWaveform() {
  cQuickKeyNeighbours& n = QuickKeyNeighbours();
  const int32_t option = n.Option(kTextOptionId);
  // Source and range come from the save settings in group 25, not from the quick key's own group
  // 35.
  const int32_t source = GetControlRounded(qka::kSaveSourceGroup, qka::kSaveSourceId);
  const int32_t fileType = n.Option(kQuickKeyWaveformTypeId);
  const int32_t range = GetControlRounded(qka::kSaveSourceGroup, qka::kSaveRangeId);
  // Tested before the pause, so a press without a source leaves the acquisition as it was.
  if (source == qka::kNoSource) {
    ShowUserMessage(qka::kNotOnThisWaveform);
    return;
  }
  n.PauseAcquisition();
  const int32_t number = n.Option(kQuickKeyWaveformSuffixId);
  const std::string file = NumberedFileName(QuickKeyFileName(kQuickWaveform), number);
  const int32_t result = fileType != qka::kWaveformFileOwn
                             ? n.ExportWaveformText(range, source, option, fileType, file)
                             : n.SaveWaveform(range, source, file);
  // Returning here keeps the suffix unchanged, so the next press tries the same file number again.
  if (result != 0) {
    ShowUserMessage(0);
    ShowUserMessageWith(result, file.c_str(), qka::kTimedSlot);
    return;
  }
  ShowProgressMessage(qka::kSavingProgress, qka::kRemoveProgress);
  const std::string what = n.SourceName(source) + " to file " + FileNamePart(file);
  ShowUserMessageWith(qka::kWaveformSaved, what.c_str(), qka::kTimedSlot);
  // Past the last number the suffix goes back to 1, not 0: if kLastFileNumber were 999, 999 would
  // be followed by 1.
  n.SetOption(kQuickKeyWaveformSuffixId, number + 1 > kLastFileNumber ? 1 : number + 1);
}

// Puts the value in first and splits afterwards, so a mark inside quotes is replaced too. With
// value 7, "-n %d -o out%d" becomes "-n 007 -o out007" and *replaced is 2. The zeros only pad:
// 1234 keeps its four digits. The pointer replaced may be null.
std::vector<std::string> FleetrunArguments(const std::string& text, int32_t value, int32_t* replaced) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", value);
  std::string line;
  int32_t count = 0;
  for (size_t at = 0; at < text.size();) {
    // compare looks at no more than the characters left, so a lone "%" at the end of the text
    // differs from the mark and is copied as it is.
    if (text.compare(at, 2, qka::kCountMark) == 0) {
      line += digits;
      at += 2;
      ++count;
    } else {
      line += text[at++];
    }
  }
  if (replaced) *replaced = count;
  // The value is already in place: the split must not see a "%d" again.
  return BuildFleetrunArguments(line.c_str(), value);
}

// With multi-run off and the last program still running, one press arms and the next terminates;
// in all other cases a new program is started. With multi-run on, each start replaces the kept
// handle, so a later termination reaches only the newest program.
void RunFleetrun() {
  cQuickKeyNeighbours& n = QuickKeyNeighbours();
  qka::sFleetrunState& state = qka::Fleetrun();
  ShowUserMessage(-qka::kRunMessage);
  if (n.Option(kQuickKeyMultiRunId) == 0 && state.program && !state.program->HasExited()) {
    if (!state.terminateArmed) {
      state.terminateArmed = true;
      qka::ShowRunMessage(qka::kInfoType, qka::kProgramMessageDuration, qka::kPressAgain);
      return;
    }
    // Disarmed before the attempt, so after a failed termination the next press asks again instead
    // of trying at once.
    state.terminateArmed = false;
    const bool ended = state.program->Terminate(0);
    qka::ShowRunMessage(qka::kInfoType, qka::kProgramMessageDuration,
                        ended ? qka::kTerminated : qka::kTerminateFailed);
    return;
  }
  state.terminateArmed = false;
  // The program and its arguments go one by one to the program map: no command line, no shell,
  // nothing inherited.
  const int32_t value = n.Option(kQuickKeyIncrementId);
  int32_t replaced = 0;
  std::vector<std::string> argv{QuickKeyFileName(kQuickRun)};
  for (std::string& a : FleetrunArguments(n.ProgramArguments(), value, &replaced)) argv.push_back(std::move(a));
  std::shared_ptr<plat::Process> started = n.StartProgram(argv);
  // A failed start leaves the kept program and the increment untouched.
  if (!started) {
    ShowUserMessage(qka::kProgramFailed);
    return;
  }
  state.program = std::move(started);
  // The increment moves on only when the arguments used it. Past the maximum it returns to the
  // minimum: with limits 1 and 20, 20 is followed by 1.
  if (replaced > 0) n.SetOption(kQuickKeyIncrementId, value + 1 > n.IncrementMaximum() ? n.IncrementMinimum() : value + 1);
}

// Drops the handle and the armed flag without calling Terminate.
void ResetFleetrun() { qka::Fleetrun() = qka::sFleetrunState{}; }

// The file is read only while no macro is loaded, so an edited file takes effect after an Unload.
// A file that yields no line ends in the failure message.
void RunQuickKeyMacro() {
  cQuickKeyMacro& macro = QuickKeyMacro();
  cQuickKeyNeighbours& n = QuickKeyNeighbours();
  if (!macro.Loaded() && !macro.Read(GetMacroFilePath())) {
    n.MessageBox(kMacroFailureText);
    return;
  }
  if (macro.Start()) return;
  // Still running: it halts at its next LOOP line.
  qka::ShowRunMessage(qka::kStatusType, qka::kHaltMessageDuration, qka::kHalted);
  n.ClearDevice();
}
