/*
 * Lays out a dialog that starts and stops an outside voice program, and keeps its controls in step
 * with the activate box. A click on that box passes through OnCheckClicked to StartProgram or
 * StopProgram, and OnControlChanged derives the grey states from the box alone. The program's
 * record is reached through ViewVoiceProgram and not held in the dialog, so closing the window
 * does not lose it.
 */
#include "gui/voice_dlg.h"

#include "core/user_messages.h"
#include "gui/voice_program.h"
#include "platform/ui/controls.h"

namespace voice_dlg {

constexpr int32_t kHelpId = 32300, kContextHelpId = 32301;
constexpr int32_t kStartingType = 5, kStartingPriority = 35;
constexpr uint32_t kStartingDuration = 0x80003000u;
constexpr const char* kStartingText =
    "Starting voice recognition. Please wait until Lumetra indicates that it's listening.";
constexpr int32_t kShowCommand = 5;  // SW_SHOW

ui::DialogTemplate VoiceTemplate() {
  using Dlg = CVoiceDlg;
  constexpr DWORD kField = WS_VISIBLE | WS_TABSTOP;
  constexpr DWORD kCheck = kField | BS_AUTOCHECKBOX;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 196;
  t.cy = 102;
  t.caption = "VevorAdaradi";
  t.items = {
      {WC_BUTTON, "Activate VevorAdaradi", Dlg::kActivateId, kCheck, 0, 4, 10, 130, 10},
      {WC_BUTTON, "Enable Printing from VevorAdaradi", Dlg::kPrintingId, kCheck, 0, 4, 25, 136, 10},
      {WC_STATIC,
       "(Check this box if Lumetra currently has a local or network printer connected.)",
       Dlg::kPrintNoteId, WS_VISIBLE, 0, 15, 37, 176, 20},
      {WC_BUTTON, "Close", IDOK, kField | BS_DEFPUSHBUTTON, 0, 145, 7, 46, 14},
      {WC_BUTTON, "Help", kHelpId, kField, 0, 145, 23, 29, 14},
      {WC_BUTTON, "?", kContextHelpId, kField, 0, 176, 23, 15, 14},
      {WC_BUTTON, "Voice Tutor", Dlg::kTutorId, kField, 0, 145, 82, 46, 14},
      {WC_STATIC,
       "If you have never used VevorAdaradi on Lumetra before or would like a refresher course "
       "on VevorAdaradi, please take this 2 minute tutorial.\nYour current setup will be "
       "preserved.",
       Dlg::kTutorTextId, WS_VISIBLE, 0, 15, 58, 128, 44},
  };
  return t;
}

}  // namespace voice_dlg

CVoiceDlg::CVoiceDlg() : CScopeDlg(kVoiceDialogId, HWND()) {
  SetTemplate(voice_dlg::VoiceTemplate());
  // Ties each member to the template item with the same id, so an id changed here must change in
  // VoiceTemplate too.
  const sDlgCtrlEntry rows[] = {{&printNote_, kPrintNoteId, 0}, {&printing_, kPrintingId, 1},
                                {&activate_, kActivateId, 1},   {&tutor_, kTutorId, 1},
                                {&tutorText_, kTutorTextId, 0}, {}};
  SetControlTable(rows);
}

BOOL CVoiceDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  // Sets the first grey states from the box before any click has happened; the argument is not
  // used, so null will do.
  OnControlChanged(nullptr);
  return TRUE;
}

void CVoiceDlg::OnControlChanged(CScopeCtrl*) {
  const bool active = activate_.IsChecked();
  const int32_t printing = active ? kShowGreyed : kShowLive;
  // The tutorial is requested by a message to the started program, so its button is live only
  // while the box is checked.
  const int32_t tutor = active ? kShowLive : kShowGreyed;
  printing_.Show(printing);
  printNote_.Show(printing);
  tutor_.Show(tutor);
  tutorText_.Show(tutor);
}

void CVoiceDlg::OnCheckClicked(CScopeCtrl* box) {
  if (box != &activate_) return CScopeDlg::OnCheckClicked(box);
  // The box already holds its new state here: checked means the user has just switched it on.
  if (activate_.IsChecked()) StartProgram();
  else StopProgram();
}

void CVoiceDlg::StartProgram() {
  using namespace voice_dlg;
  ShowUserMessage(0);
  DefineUserMessage(kStartingMessage, kStartingType, kStartingPriority, kStartingDuration,
                    kStartingText, nullptr);
  // The program can outlive an earlier dialog while the box starts unchecked again, so checking it
  // must not launch a second copy.
  if (ViewVoiceProgram().Running()) return;
  // Done before the launch, because LaunchVoiceProgram blocks while it waits for the program to
  // report itself active.
  OnControlChanged(nullptr);
  ViewVoiceProgram() = LaunchVoiceProgram(kVoiceProgramPath, kShowCommand);
}

void CVoiceDlg::StopProgram() {
  sVoiceProgram& program = ViewVoiceProgram();
  if (!program.Running()) return;
  StopVoiceProgram(program);
  // Cleared only after the stop, which needs the process in the record.
  program = {};
  OnControlChanged(nullptr);
}

void CVoiceDlg::OnStdButton(CScopeButton* button, int32_t id) {
  if (id == kTutorId) {
    // The result is ignored: with no started program the post returns false and the click has no
    // effect.
    PostVoiceMessage(ViewVoiceProgram(), kStartTutorMessage);
    return;
  }
  CScopeDlg::OnStdButton(button, id);
}

int32_t CVoiceDlg::ShowStateOf(int32_t id) const {
  // The casts give the list a single element type, since the members are of different control
  // classes. An id outside these five, such as that of the Close button, gives -1.
  for (const CScopeCtrl* c : {static_cast<const CScopeCtrl*>(&printNote_), static_cast<const CScopeCtrl*>(&printing_),
                              static_cast<const CScopeCtrl*>(&activate_), static_cast<const CScopeCtrl*>(&tutor_),
                              static_cast<const CScopeCtrl*>(&tutorText_)})
    if (c->Id() == id) return c->ShowState();
  return -1;
}
