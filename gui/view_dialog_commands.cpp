// The view's commands that open dialogs, load and save files, start programs and pages, and the
// control and undo commands of the menus. A dialog that is not registered opens nothing.
#include <iterator>
#include <string>
#include <vector>

#include "core/options.h"
#include "gui/dlg_mgr.h"
#include "gui/jitter_function_dlg.h"
#include "gui/main_frame.h"
#include "gui/scope_view.h"
#include "gui/small_setting_dlgs.h"
#include "gui/view_commands.h"
#include "gui/view_image_commands.h"
#include "gui/view_web_pages.h"
#include "gui/zoom_history.h"
#include "platform/os/registry.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"

namespace view_dialog_commands {

// A command that opens one dialog in one mode.
struct sDialogCommand {
  UINT command;
  int32_t dialog;
  int32_t mode;
};
constexpr int32_t kModal = cDlgMgr::kModal;
constexpr int32_t kModeless = cDlgMgr::kModeless;
constexpr int32_t kBeside = cDlgMgr::kBeside;
constexpr int32_t kSaveWaveformDialog = 176;
constexpr int32_t kWaveformMemoryDialog = 296;
constexpr int32_t kDigitalSheet = 25843;
constexpr int32_t kMathDialog = 128;
constexpr int32_t kRunOptionsDialog = 2304;
constexpr int32_t kDialogCommandsUndoDialog = 298;
// Each row serves two readers: OpenTableDialog opens the dialog in the row's mode, and
// DialogOfCommand takes the dialog id to decide the grey state. Two commands may share a dialog,
// as 32575 and 32641 share 659, but a command must have only one row, because OpenTableDialog does
// not stop at the first match and would open a second one.
constexpr sDialogCommand kDialogCommandTable[] = {
    {32391, 178, kModal},      {32392, 180, kModal},     {32393, 174, kModal},
    {32394, kSaveWaveformDialog, kModal},               {32442, kWaveformMemoryDialog, kModeless},
    {697, 25964, kModeless},   {32470, 297, kModeless},  {32501, 510, kModeless},
    {32564, kDigitalSheet, kModeless},                  {32389, 124, kModeless},
    {32390, 126, kModeless},   {32434, 188, kModeless},  {32405, 127, kModeless},
    {32408, 703, kModeless},   {32387, 172, kModeless},  {32636, 2274, kBeside},
    {575, 574, kBeside},       {32406, kMathDialog, kModeless},                {32575, 659, kModeless},
    {32641, 659, kModeless},   {32583, 668, kModeless},  {32639, 799, kModeless},
    {32680, 828, kModeless},   {32685, 868, kModeless},  {32687, 852, kModeless},
    {32686, 881, kModeless},   {32441, 266, kModeless},  {32602, 25661, kModeless},
    {32615, 25959, kModeless}, {32505, 508, kModeless},  {32612, 693, kModeless},
    {32607, 25731, kModeless}, {2412, 860, kModeless},   {32443, 169, kModeless},
    {32609, 673, kModal},      {32630, 736, kModeless},  {593, 592, kModeless},
};

// The pages of the digital sheet that commands bring to the front.
struct sPageCommand {
  UINT command;
  int32_t page;
};
constexpr sPageCommand kDigitalPages[] = {
    {32567, 25611}, {32568, 25612}, {32570, 25615}, {32571, 25617}};

// Commands that select an item of a dialog before (or after) opening it.
constexpr UINT kFirstChannelCommand = 32429, kLastChannelCommand = 32432;
// The item to select is the distance from the first command, so these ids must stay consecutive:
// 32523 selects item 2 of the memory dialog.
constexpr UINT kFirstMemoryCommand = 32521, kLastMemoryCommand = 32524;
constexpr UINT kFirstFunctionCommand = 32517, kLastFunctionCommand = 32520;
struct sJitterPageCommand {
  UINT command;
  int32_t page;
};
constexpr sJitterPageCommand kJitterPages[] = {{32640, 2}, {32642, 3}, {32659, 0}};

constexpr UINT kAcquisitionCommand = 32403;
constexpr UINT kSaveWaveformSignalCommand = 32562;
constexpr UINT kSaveScreenCommand = 32504;
constexpr int32_t kSaveScreenDialog = 590;
constexpr UINT kDateTimeCommand = 32507;
constexpr int32_t kWebAccessId = 34;

// Settings the commands read or write.
constexpr int32_t kRollModeGroup = kGroupDisplayConfig, kRollModeId = 5;
constexpr int32_t kSaveSourceId = 23;
constexpr int32_t kStopBeforeMinId = 35;
constexpr int32_t kLaunchAnalysisId = 32;
constexpr int32_t kStopControl = 1;
constexpr int32_t kAutoscaleVerticalBase = 27;
// This bound is exclusive and admits signals 0 to 54, while kLastChannelSignal is inclusive and
// admits 0 to 3.
constexpr int32_t kSignalLimit = 55;
constexpr int32_t kLastChannelSignal = 3;

// The control actions of the menus and the actions they run.
constexpr UINT kRunCommand = 32395, kAutoscaleCommand = 32399;
constexpr uint32_t kRunAction = 48;
constexpr uint32_t kDefaultSetupAction = 51;
constexpr uint32_t kAutoscaleUndoKey = 462;

constexpr const char* kUsbTestProgram = "c:\\scope\\bin\\zurozoru.exe";
constexpr const char* kAnalysisPrompt = "V1(uz) Ivizor Uduzirud";
constexpr const char* kNotebookFolder = "c:\\scope\\Vuduruduvu Vevavuvu";
constexpr const char* kNotebookFailure = "Lumetra's Vuduruduvu Vevavuvu could not be opened.";
constexpr const char* kNotebookPages[] = {"/Create.asp", "/Search.asp"};
constexpr const char* kNotebookCaptions[] = {"Insert a Page", "Browse the Notebook"};
constexpr UINT kFirstNotebookCommand = 32573;

constexpr const char* kProcessorKey = "hardware\\DESCRIPTION\\System\\CentralProcessor\\0";
constexpr const char* kVendorValue = "VendorIdentifier";
constexpr const char* kAmdVendor = "AuthenticAMD";

// Both registry calls return 0 on success. A key that does not open, a value that cannot be read
// and any other vendor text all give false, so JitterAnalysis asks its question in each of those
// cases.
bool ProcessorIsAmd() {
  plat::reg::Key key;
  if (plat::reg::Key::Open(plat::reg::Hive::LocalMachine, kProcessorKey, KEY_READ, &key) != 0)
    return false;
  std::string vendor;
  return key.GetString(kVendorValue, &vendor) == 0 && vendor == kAmdVendor;
}

// The cast yields null both for a missing dialog and for one of another class, and the caption is
// then left alone.
void SetRunOptionsPrompt(const char* text) {
  if (auto* dialog = g_pDlgMgr ? dynamic_cast<CRunOptionsDlg*>(g_pDlgMgr->GetDialog(kRunOptionsDialog))
                               : nullptr)
    dialog->SetRunOptionsCaption(text);
}

bool RollOn() { return GetControlInt(kRollModeGroup, kRollModeId) != 0; }

void OpenTableDialog(UINT id) {
  for (const sDialogCommand& c : kDialogCommandTable)
    if (c.command == id) ViewNeighbours().OpenDialog(c.dialog, c.mode);
}

// The dialog a command opens (0: none, or the board family has none of that kind).
int32_t DialogOfCommand(UINT id) {
  // These lookups must mirror what the handlers open, because NeedsDialog and GreyInRoll judge the
  // item by this answer alone. A command that has one of those rules but is not resolved here gets
  // 0 and stays grey for good, even if its handler would work.
  for (const sDialogCommand& c : kDialogCommandTable)
    if (c.command == id) return c.dialog;
  for (const sPageCommand& p : kDigitalPages)
    if (p.command == id) return kDigitalSheet;
  for (const sJitterPageCommand& p : kJitterPages)
    if (p.command == id) return kJitterFunctionDialogId;
  if (id >= kFirstChannelCommand && id <= kLastChannelCommand)
    return ViewNeighbours().FamilyDialogId(kFamilyChannelDialog);
  if (id >= kFirstMemoryCommand && id <= kLastMemoryCommand) return kWaveformMemoryDialog;
  if (id >= kFirstFunctionCommand && id <= kLastFunctionCommand) return kMathDialog;
  if (id == kAcquisitionCommand) return ViewNeighbours().FamilyDialogId(kFamilyAcquisitionDialog);
  if (id == kSaveWaveformSignalCommand) return kSaveWaveformDialog;
  if (id == kSaveScreenCommand) return kSaveScreenDialog;
  return 0;
}

// A command whose dialog is not registered (not built yet on this instrument, or not offered by
// its board family) would open nothing: its item is grey.
bool HasDialog(UINT id) {
  const int32_t dialog = DialogOfCommand(id);
  return dialog != 0 && ViewNeighbours().DialogExists(dialog);
}
void NeedsDialog(UINT id, sCommandState* s) { s->enabled = HasDialog(id); }
// Roll mode greys the item whether or not the dialog exists; outside roll mode this is the same
// rule as NeedsDialog.
void GreyInRoll(UINT id, sCommandState* s) { s->enabled = !RollOn() && HasDialog(id); }
// Keeps the default state, yet differs from a null rule: UpdateViewCommand returns true, so
// UpdateMenuCommands actively enables and unchecks the item instead of skipping it.
void AlwaysEnabled(UINT, sCommandState*) {}

void SaveWaveformOfSignal(UINT) {
  const int32_t signal = FrameNeighbours().SignalMenuFacts().index;
  // An index outside 0..54 leaves the save source as it was, and the dialog still opens with that
  // older choice.
  if (signal >= 0 && signal < kSignalLimit)
    UiSetControlById(kGroupFiles, kSaveSourceId, signal);
  ViewNeighbours().OpenDialog(kSaveWaveformDialog, kModal);
}

void SelectMemory(UINT id) {
  // The memory is chosen before the dialog opens; command 32521 gives item 0 and 32524 gives item
  // 3.
  ViewNeighbours().SelectOnDialog(kWaveformMemoryDialog, static_cast<int32_t>(id - kFirstMemoryCommand));
  ViewNeighbours().OpenDialog(kWaveformMemoryDialog, kModeless);
}

void OpenChannelDialog(UINT id) {
  cViewNeighbours& n = ViewNeighbours();
  const int32_t dialog = n.FamilyDialogId(kFamilyChannelDialog);
  // The grey item protects only the menu: RunViewCommand does not consult the update rule, so the
  // handler has to cope with a board family that has no such dialog.
  if (!dialog) return;
  n.SelectOnDialog(dialog, static_cast<int32_t>(id - kFirstChannelCommand));
  n.OpenDialog(dialog, kModeless);
}

void OpenAcquisitionDialog(UINT) {
  cViewNeighbours& n = ViewNeighbours();
  if (const int32_t dialog = n.FamilyDialogId(kFamilyAcquisitionDialog)) n.OpenDialog(dialog, kModeless);
}

void OpenDigitalPage(UINT id) {
  for (const sPageCommand& p : kDigitalPages) {
    if (p.command != id) continue;
    // The sheet is opened before the page is activated, because the page call names no dialog and
    // relies on the sheet being there already.
    ViewNeighbours().OpenDialog(kDigitalSheet, kModeless);
    ViewNeighbours().ActivateDialogPage(p.page);
  }
}

void OpenFunction(UINT id) {
  // Here the dialog opens first and the function is selected afterwards, the reverse of
  // SelectMemory and OpenChannelDialog. Command 32519 selects item 2.
  ViewNeighbours().OpenDialog(kMathDialog, kModeless);
  ViewNeighbours().SelectOnDialog(kMathDialog, static_cast<int32_t>(id - kFirstFunctionCommand));
}

void OpenJitterPage(UINT id) {
  for (const sJitterPageCommand& p : kJitterPages) {
    if (p.command != id) continue;
    // The page comes from the table and not from the id, since the commands are not consecutive:
    // 32640 selects page 2, 32642 page 3 and 32659 page 0.
    ViewNeighbours().SelectOnDialog(kJitterFunctionDialogId, p.page);
    ViewNeighbours().OpenDialog(kJitterFunctionDialogId, kModeless);
  }
}

void Minimize(UINT) {
  // The stop control is pressed only when the preference is nonzero, and before the window goes
  // down.
  if (GetControlInt(kGroupPreferences, kStopBeforeMinId) != 0)
    ViewNeighbours().PressControl(kGroupRunActions, kStopControl);
  ViewNeighbours().MinimizeMainWindow();
}

// Run, Stop, Clear Display, Default Setup and Autoscale run the actions of their keys.
void RunControlAction(UINT id) {
  // Commands and actions run in parallel, so the offset carries over: 32398 gives 48 + 3 = 51,
  // which is kDefaultSetupAction, and 32399 gives 52. A new command inside this range would shift
  // the actions of those after it.
  if (g_pScopeView) g_pScopeView->RunAction(kRunAction + (id - kRunCommand));
}

void FactoryDefault(UINT) {
  // Runs the same action as command 32398, but with the recall depth raised by one meanwhile. The
  // two adjustments must stay paired, so do not return between them; they balance even when there
  // is no scope view.
  AdjustRecallDepth(1);
  if (g_pScopeView) g_pScopeView->RunAction(kDefaultSetupAction);
  AdjustRecallDepth(-1);
}

void UndoAutoscale(UINT) {
  cViewNeighbours& n = ViewNeighbours();
  // The undo dialog is closed whether or not hardware is present, while the key press that follows
  // needs both the hardware and a scope view.
  if (n.IsDialogOpen(kDialogCommandsUndoDialog)) n.CloseDialog(kDialogCommandsUndoDialog);
  if (g_CmdSwitches.hwPresent && g_pScopeView) g_pScopeView->KeyPress(kAutoscaleUndoKey);
}
void UndoAutoscaleState(UINT, sCommandState* s) {
  // Without a scope view the item is grey, which matches the handler, where no key would be sent.
  s->enabled = g_pScopeView && g_pScopeView->UndoAutoscaleAvailable();
}

// Zoom undo and redo get only their state here. Their rows have a null handler, so RunViewCommand
// returns false for them and the caller can pass the command on.
void UndoZoomState(UINT, sCommandState* s) { s->enabled = CanUndoZoom() != 0; }
void RedoZoomState(UINT, sCommandState* s) { s->enabled = CanRedoZoom() != 0; }

// Claims a command without acting on it: RunViewCommand returns true, whereas a null handler would
// make it return false.
void Nothing(UINT) {}

void StartUsbTest(UINT) { ViewNeighbours().StartProgram({kUsbTestProgram}); }

// The date and time applet, as the menu bar's clock item starts it.
void StartDateTime(UINT) { ViewNeighbours().StartProgram(DateTimeAppletCommand()); }

// The screen image: the Save Screen dialog asks where and how (the save itself follows its OK).
void OpenSaveScreen(UINT) {
  // The modal call returns only once the dialog is closed, so the timer is armed after the user's
  // choice, and any result other than IDOK leaves it unarmed.
  if (ViewNeighbours().OpenDialog(kSaveScreenDialog, kModal) == IDOK) ArmViewTimer(kSaveScreenTimer);
}

// Web Control: the preference follows the web access service's state before the dialog shows it.
void OpenWebControl(UINT id) {
  const int32_t state = ViewNeighbours().WebAccessState();
  // A negative state leaves the preference untouched, and an equal one skips the write, so the
  // setting is written only on a real change.
  if (state >= 0 && state != GetControlInt(kGroupPreferences, kWebAccessId))
    UiSetControlById(kGroupPreferences, kWebAccessId, state);
  OpenTableDialog(id);
}

// The outside jitter analysis: the processor's vendor decides whether to ask first (on this
// platform the registry has no vendor value, so the question comes).
void JitterAnalysis(UINT) {
  cViewNeighbours& n = ViewNeighbours();
  if (!ProcessorIsAmd()) {
    // The prompt has to be set before the modal call, which does not return until the user has
    // answered.
    SetRunOptionsPrompt(kAnalysisPrompt);
    if (n.OpenDialog(kRunOptionsDialog, kModal) != IDOK) return;
  }
  // Reached directly when the vendor matches, otherwise only after IDOK. A launch control that is
  // not found makes the command end quietly.
  if (sControl* launch = FindControl(kGroupPreferences, kLaunchAnalysisId)) UiSetControl(launch);
}

void ToggleInterface(UINT) {
  const CMainFrame* frame = g_pMainFrame;
  // The interface switches only if the main frame exists and permits it and there is a scope view;
  // otherwise the command is still taken but has no effect.
  if (frame && frame->CanToggleUi() && g_pScopeView) g_pScopeView->ToggleInterfaceMode();
}

void OpenNotebookPage(UINT id) {
  // The offset indexes both kNotebookPages and kNotebookCaptions: 32574 gives 1, hence
  // "/Search.asp" and "Browse the Notebook". The row in kDialogViewCommands must therefore span no
  // more commands than these arrays have entries.
  const size_t which = id - kFirstNotebookCommand;
  // OpenWebPage reports success with 0; any other result brings up the message box, captioned for
  // the page that was asked for.
  if (OpenWebPage(std::string(kLocalWebServer) + kNotebookPages[which], kNotebookFolder) == 0) return;
  ViewNeighbours().MessageBox(kNotebookFailure, kNotebookCaptions[which], MB_OK | MB_ICONEXCLAMATION);
}

// The signal menu: the waveform off, and autoscale of one channel.
void SignalOff(UINT) {
  const int32_t signal = FrameNeighbours().SignalMenuFacts().index;
  // The index comes from the signal menu and may lie outside the range, so it is checked before
  // RemovalControlOf turns it into a control.
  if (signal < 0 || signal >= kSignalLimit) return;
  const sControlId c = RemovalControlOf(signal);
  UiSetControlById(c.group, c.id, 0);
}
void AutoscaleVertical(UINT) {
  const int32_t signal = FrameNeighbours().SignalMenuFacts().index;
  if (signal < 0 || signal > kLastChannelSignal) return;
  // Each channel has its own control, counted from 27: signal 0 presses 27 and signal 3 presses
  // 30.
  ViewNeighbours().PressControl(kGroupRunActions, kAutoscaleVerticalBase + signal);
}

// FindViewCommand takes the first row whose range holds the id, so ranges should not overlap. A
// range may cover several commands only if its handler tells them apart by id, as OpenTableDialog
// does for 32685..32687. A null handler leaves the command unclaimed, and a null rule leaves the
// menu item's state untouched.
const sViewCommand kDialogViewCommands[] = {
    {32391, 32394, OpenTableDialog, NeedsDialog},
    {32562, 32562, SaveWaveformOfSignal, NeedsDialog},
    {32442, 32442, OpenTableDialog, NeedsDialog},
    {kFirstMemoryCommand, kLastMemoryCommand, SelectMemory, NeedsDialog},
    {697, 697, OpenTableDialog, NeedsDialog},
    {kMinimizeViewCommand, kMinimizeViewCommand, Minimize, nullptr},
    {kRunCommand, 32397, RunControlAction, AlwaysEnabled},
    {32398, kAutoscaleCommand, RunControlAction, nullptr},
    {32653, 32653, FactoryDefault, nullptr},
    {32400, 32400, UndoAutoscale, UndoAutoscaleState},
    {32470, 32470, OpenTableDialog, NeedsDialog},
    {32471, 32471, nullptr, UndoZoomState},
    {32472, 32472, nullptr, RedoZoomState},
    {32473, 32474, Nothing, nullptr},
    {kFirstChannelCommand, kLastChannelCommand, OpenChannelDialog, NeedsDialog},
    {32501, 32501, OpenTableDialog, GreyInRoll},
    {32564, 32564, OpenTableDialog, NeedsDialog},
    {32567, 32568, OpenDigitalPage, NeedsDialog},
    {32570, 32571, OpenDigitalPage, NeedsDialog},
    {32389, 32389, OpenTableDialog, NeedsDialog},
    {32390, 32390, OpenTableDialog, GreyInRoll},
    {kAcquisitionCommand, kAcquisitionCommand, OpenAcquisitionDialog, NeedsDialog},
    {32434, 32434, OpenTableDialog, NeedsDialog},
    {kFirstFunctionCommand, kLastFunctionCommand, OpenFunction, NeedsDialog},
    {32405, 32405, OpenTableDialog, NeedsDialog},
    {32408, 32408, OpenTableDialog, NeedsDialog},
    {32387, 32387, OpenTableDialog, NeedsDialog},
    {32636, 32636, OpenTableDialog, NeedsDialog},
    {575, 575, OpenTableDialog, NeedsDialog},
    {32406, 32406, OpenTableDialog, NeedsDialog},
    {32575, 32575, OpenTableDialog, NeedsDialog},
    {32641, 32641, OpenTableDialog, NeedsDialog},
    {32583, 32583, OpenTableDialog, NeedsDialog},
    {32639, 32639, OpenTableDialog, NeedsDialog},
    {32640, 32640, OpenJitterPage, NeedsDialog},
    {32642, 32642, OpenJitterPage, NeedsDialog},
    {32659, 32659, OpenJitterPage, NeedsDialog},
    {32680, 32680, OpenTableDialog, NeedsDialog},
    {32685, 32687, OpenTableDialog, NeedsDialog},
    {32616, 32616, StartUsbTest, nullptr},
    {kSaveScreenCommand, kSaveScreenCommand, OpenSaveScreen, NeedsDialog},
    {kDateTimeCommand, kDateTimeCommand, StartDateTime, nullptr},
    {32656, 32656, JitterAnalysis, nullptr},
    {32441, 32441, OpenTableDialog, NeedsDialog},
    {32602, 32602, OpenTableDialog, NeedsDialog},
    {32615, 32615, OpenWebControl, NeedsDialog},
    {32505, 32505, OpenTableDialog, NeedsDialog},
    {32612, 32612, OpenTableDialog, NeedsDialog},
    {32607, 32607, OpenTableDialog, NeedsDialog},
    {2412, 2412, OpenTableDialog, NeedsDialog},
    {32443, 32443, OpenTableDialog, NeedsDialog},
    {32609, 32609, OpenTableDialog, NeedsDialog},
    {32630, 32630, OpenTableDialog, NeedsDialog},
    {593, 593, OpenTableDialog, NeedsDialog},
    {kFirstNotebookCommand, kFirstNotebookCommand + 1, OpenNotebookPage, nullptr},
    {32402, 32402, ToggleInterface, nullptr},
    {32407, 32407, Nothing, nullptr},
    {32563, 32563, SignalOff, nullptr},
    {2423, 2423, AutoscaleVertical, nullptr},
};

}  // namespace view_dialog_commands

// The span refers to an array that lives as long as the program, so the row pointers
// FindViewCommand returns stay valid.
std::span<const sViewCommand> DialogCommands() { return view_dialog_commands::kDialogViewCommands; }
