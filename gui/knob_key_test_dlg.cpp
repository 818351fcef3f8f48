/*
 * Runs the operator's check of the front panel: a drawing of its keys and knobs whose pictures
 * change as the controls are used, and a status box that counts the verified ones. Opening the
 * dialog registers the entries supplied by the self test manager, clears the marks and shows the
 * first count. After that HandleKey changes a control's picture and MarkItemVerified sets its
 * mark, as two separate calls, and CountVerified turns the marks into the progress text. Closing
 * compares the marks with the registered count and goes through EndTest, which closes the dialog
 * and writes to the self test log.
 */
#include "gui/knob_key_test_dlg.h"

#include <iterator>

#include "calibration/selftest/selftest_log.h"
#include "calibration/selftest/selftest_mgr.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "remote/gui_execute.h"

namespace knob_key_test_dlg {

constexpr int16_t kKeyW = 16, kKeyH = 9, kSmallW = 10, kSmallH = 8, kKnobW = 16, kKnobH = 15;
constexpr int16_t kLabelH = 8;
constexpr CPanelTestDlg::sPanelPicture kPanel[] = {
    {25313, "Run", 8, 16, kKeyW, kKeyH},
    {25302, "Stop", 42, 16, kKeyW, kKeyH},
    {25303, "Clr Disp", 76, 16, kKeyW, kKeyH},
    {25304, "Default", 110, 16, kKeyW, kKeyH},
    {25305, "Autoscale", 144, 16, kKeyW, kKeyH},
    {25432, "Delayed", 178, 16, kKeyW, kKeyH},
    {25306, "Meas", 212, 16, kKeyW, kKeyH},
    {25309, "", 8, 43, kSmallW, kSmallH},
    {25308, "Marker A", 20, 42, kKeyW, kKeyH},
    {25307, "", 38, 43, kSmallW, kSmallH},
    {25310, "", 76, 43, kSmallW, kSmallH},
    {25311, "Marker B", 88, 42, kKeyW, kKeyH},
    {25312, "", 106, 43, kSmallW, kSmallH},
    {25322, "Delay", 144, 42, kKnobW, kKnobH},
    {25323, "Time/Div", 178, 42, kKnobW, kKnobH},
    {25324, "Trig Level", 212, 42, kKnobW, kKnobH},
    {25433, "Mode", 8, 74, kKeyW, kKeyH},
    {25352, "Source", 42, 74, kKeyW, kKeyH},
    {25351, "Slope", 76, 74, kKeyW, kKeyH},
    {25350, "Sweep", 110, 74, kKeyW, kKeyH},
    {25349, "Coupling", 144, 74, kKeyW, kKeyH},
    {25221, "Chan 1", 248, 16, kKeyW, kKeyH},
    {25341, "Chan 2", 290, 16, kKeyW, kKeyH},
    {25345, "Chan 3", 332, 16, kKeyW, kKeyH},
    {25348, "Chan 4", 374, 16, kKeyW, kKeyH},
    {25219, "Coupling1", 248, 42, kKeyW, kKeyH},
    {25340, "Coupling2", 290, 42, kKeyW, kKeyH},
    {25343, "Coupling3", 332, 42, kKeyW, kKeyH},
    {25346, "Coupling4", 374, 42, kKeyW, kKeyH},
    {25220, "Input 1", 248, 68, kKeyW, kKeyH},
    {25342, "Input 2", 290, 68, kKeyW, kKeyH},
    {25344, "Input 3", 332, 68, kKeyW, kKeyH},
    {25347, "Input 4", 374, 68, kKeyW, kKeyH},
    {25314, "Ch1 V/Div", 248, 94, kKnobW, kKnobH},
    {25315, "Ch2 V/Div", 290, 94, kKnobW, kKnobH},
    {25316, "Ch3 V/Div", 332, 94, kKnobW, kKnobH},
    {25317, "Ch4 V/Div", 374, 94, kKnobW, kKnobH},
    {25318, "Ch1 Pos", 248, 126, kKnobW, kKnobH},
    {25319, "Ch2 Pos", 290, 126, kKnobW, kKnobH},
    {25320, "Ch3 Pos", 332, 126, kKnobW, kKnobH},
    {25321, "Ch4 Pos", 374, 126, kKnobW, kKnobH},
    {25633, "On/Off", 8, 112, kKeyW, kKeyH},
    {26010, "Size", 42, 112, kKeyW, kKeyH},
    {26012, "Select", 76, 112, kKnobW, kKnobH},
    {26013, "Dig Pos", 110, 112, kKnobW, kKnobH},
};
// Adding or dropping a picture row stops the build here until the count is changed as well.
static_assert(std::size(kPanel) == 45);
// The dialog takes the screen's width, at its left edge.
constexpr int32_t kWidth = 420, kHeight = 200, kLeft = 2, kTop = 30;
// The id of the On/Off picture in kPanel. RegisterKeys shows the Digital heading only when that
// picture is shown.
constexpr int32_t kDigitalKeyId = 25633;
constexpr int32_t kDigitalTitleId = 25634, kStatusTitleId = 25575;
constexpr int32_t kStatusX = 8, kStatusY = 150, kStatusW = 228, kStatusH = 42;

// Bitmaps of a key's two states, by picture kind.
struct sKeyBitmaps {
  int32_t off, on;
};
// Indexed by picture kind, so the rows must stay in the order of the kinds' values. Knobs take
// their pictures from kKnobFrames instead.
constexpr sKeyBitmaps kKeyBitmaps[] = {
    {225, 226},  // kPictureKey
    {228, 230},  // kPictureChannelKey
    {332, 330},  // kPictureMeasKey
    {313, 314},  // kPictureSmallKeyRight
    {311, 312},  // kPictureSmallKeyLeft
};
// A knob's frames: none of its directions seen, both, one.
constexpr int32_t kKnobFrames[] = {623, 624, 625, 626, 627, 620, 621, 622,
                                   321, 318, 322, 319, 323, 316, 320, 317,
                                   334, 335, 305, 306, 307, 327, 328, 333};
// A knob's state holds its frame, 0 to 7, in bits 0 to 2 and the directions seen so far in bits 4
// and 5; bit 3 is not read.
constexpr int32_t kFrameBits = 0x7, kDirectionShift = 4, kDirectionBits = 0x3;
constexpr int32_t kBothDirections = 3, kFramesPerSet = 8;
constexpr int32_t kFirstFrameBitmap = 623;

constexpr int32_t kTotalItemsPassed = 1;
const char* const kNoHandlerText = "Error: CFrontPanelTestDlg::HandleKey called with no valid handler";
const char* const kIncompleteText =
    "ATTENTION: The Knob and Key test is\n either incomplete or the test has failed!\n"
    "Press 'OK' to terminate the test.";
const char* const kIncompleteTitle = "Close";
const char* const kInvalidCodeLine = "Knob and Key test encountered an invalid knob or key code.";
const char* const kIncompleteLine = "Knob and Key test was incomplete on exit.";

// A kind that is no key's shows as the most common key.
const sKeyBitmaps& KeyBitmapsOf(int32_t kind) {
  const bool known = kind >= 0 && kind < static_cast<int32_t>(std::size(kKeyBitmaps));
  return kKeyBitmaps[known ? kind : kPictureKey];
}

// The picture a control gets at registration: a knob the frame of state 0, a key its off bitmap.
int32_t RestBitmap(int32_t kind) {
  return kind == kPictureKnob ? kFirstFrameBitmap : KeyBitmapsOf(kind).off;
}

void AddOwnItems(ui::DialogTemplate& t) {
  const DWORD v = WS_VISIBLE;
  t.items.push_back({WC_STATIC, "Digital", kDigitalTitleId, v, 0, 4, 92, 60, kLabelH});
  // The heading starts 10 units above the box and is 8 high, which leaves a gap of 2.
  t.items.push_back({WC_STATIC, "Test Status", kStatusTitleId, v, 0, kStatusX, kStatusY - 10, 60,
                     kLabelH});
  t.items.push_back({WC_EDIT, "", CFrontPanelTestDlg::kStatusId,
                     v | WS_BORDER | ES_MULTILINE | ES_READONLY, 0, kStatusX, kStatusY, kStatusW,
                     kStatusH});
  // The button carries IDOK, so pressing it runs the completeness check in OnStdButton.
  t.items.push_back({WC_BUTTON, "Close", IDOK, v | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 360, 178, 48, 14});
}

}  // namespace knob_key_test_dlg

namespace kkt = knob_key_test_dlg;

CFrontPanelTestDlg::CFrontPanelTestDlg(HWND parent)
    : CPanelTestDlg(kKnobKeyTestDialogId, kkt::kPanel, kCodes, parent) {
  ui::DialogTemplate t;
  t.cx = kkt::kWidth;
  t.cy = kkt::kHeight;
  t.caption =
      "Front Panel Knob and Key Test ------ Verify that all keys toggle and that all knobs rotate "
      "left and right.";
  AddPanelItems(t);
  kkt::AddOwnItems(t);
  SetDefaultPosition(kkt::kLeft, kkt::kTop);
  // The template is moved away here, so every item has to be added before this call.
  SetTemplate(std::move(t));
  SetPanelControlTable({{&status_, kStatusId, 0}});
}

// The directions pick one of three sets of eight frames and the low bits pick the frame in it.
// State 0x32 has both directions and frame 2, so index 1 * 8 + 2 = 10 gives bitmap 322; state 0x12
// has one direction, so index 18 gives 305.
int32_t CFrontPanelTestDlg::KnobBitmap(int32_t state) {
  const int32_t frame = state & kkt::kFrameBits;
  const int32_t seen = (state >> kkt::kDirectionShift) & kkt::kDirectionBits;
  const int32_t set = seen == 0 ? 0 : seen == kkt::kBothDirections ? 1 : 2;
  return kkt::kKnobFrames[set * kkt::kFramesPerSet + frame];
}

BOOL CFrontPanelTestDlg::OnInitDialog() {
  BeginTest();
  cSelfTestMgr* mgr = CurrentSelfTestMgr();
  // Without a self test manager an empty list is registered.
  RegisterKeys(mgr ? mgr->ShowKeyTestPanel() : std::vector<sKeyTestEntry>{});
  // Must come before the count: it sets lastShown_ to -1, which no count can equal, so the first
  // progress text is shown even at 0 verified.
  ResetVerified();
  CountVerified(true);
  return TRUE;
}

void CFrontPanelTestDlg::RegisterKeys(const std::vector<sKeyTestEntry>& entries) {
  itemCount_ = Register(entries, kkt::RestBitmap);
  if (HWND title = Hwnd() ? ui::GetDlgItem(Hwnd(), kkt::kDigitalTitleId) : HWND())
    ui::ShowWindow(title, ItemShown(kkt::kDigitalKeyId) ? SW_SHOW : SW_HIDE);
}

// The argument depends on the kind: a knob's packed state for KnobBitmap, or for a key nonzero for
// its on bitmap and zero for its off bitmap. A code without a slot changes nothing.
void CFrontPanelTestDlg::HandleKey(int32_t code, int32_t argument) {
  const sSlot* s = SlotOf(code, kkt::kNoHandlerText);
  if (!s) return;
  const int32_t bitmap = s->kind == kPictureKnob ? KnobBitmap(argument)
                         : argument              ? kkt::KeyBitmapsOf(s->kind).on
                                                 : kkt::KeyBitmapsOf(s->kind).off;
  s->picture->SetBitmap(bitmap, true);
}

// Marking an item again leaves it at 1, so it counts once however often its control is used. An
// item outside 0 to kItems - 1 is ignored.
void CFrontPanelTestDlg::MarkItemVerified(int32_t item) {
  if (item >= 0 && item < kItems) verified_[item] = 1;
}

bool CFrontPanelTestDlg::IsItemVerified(int32_t item) const {
  return item >= 0 && item < kItems && verified_[item] == 1;
}

void CFrontPanelTestDlg::ResetVerified() {
  lastShown_ = -1;
  verified_.fill(0);
}

// Returns whether the number of marks equals the registered count, whatever refresh says. The
// status text is rewritten only when refresh is set and the count differs from the last one, so
// repeated use of a verified control does not redraw it.
bool CFrontPanelTestDlg::CountVerified(bool refresh) {
  int32_t count = 0;
  for (int32_t v : verified_) count += v == 1;
  if (refresh && count != lastShown_) ShowProgress(itemCount_, count);
  lastShown_ = count;
  return count == itemCount_;
}

void CFrontPanelTestDlg::ShowProgress(int32_t total, int32_t verified) {
  // Clearing first makes the three lines replace the previous report instead of piling up below
  // it.
  ClearStatus();
  AddStatusLine(std::string("Knob and Key test ") + (verified == total ? " FINISHED" : "IN PROGRESS") +
                ".");
  AddStatusLine("You have verified " + std::to_string(verified) + " of " + std::to_string(total));
  AddStatusLine(std::string("Knob and Key test ") + "controls" + ".");
}

void CFrontPanelTestDlg::AddStatusLine(const std::string& text) {
  if (IsOpen()) status_.AppendLine(text);
}

void CFrontPanelTestDlg::ClearStatus() {
  if (IsOpen()) status_.Clear();
}

void CFrontPanelTestDlg::EndTest(bool incomplete) {
  const cSelfTestMgr* mgr = CurrentSelfTestMgr();
  // Read before the end resets the family's panel test.
  const bool invalidCode = mgr && mgr->PanelTestSawInvalidCode();
  CloseWithOk();
  cSelfTestLog* log = CurrentSelfTestLog();
  if (!log) return;
  // This line is independent of the outcome below and can precede either the incomplete line or
  // the result.
  if (invalidCode) log->DisplayLine(kkt::kInvalidCodeLine);
  // An incomplete end leaves only a text line in the log; WriteResult is called on the other path
  // alone, with an empty name when there is no manager.
  if (incomplete)
    log->DisplayLine(kkt::kIncompleteLine);
  else
    log->WriteResult(mgr ? mgr->CurrentName() : "", kkt::kTotalItemsPassed);
}

void CFrontPanelTestDlg::OnStdButton(CScopeButton* button, int32_t id) {
  if (id != IDOK) {
    CScopeDlg::OnStdButton(button, id);
    return;
  }
  // Passing false keeps the status box unchanged while the dialog is about to close or ask.
  if (CountVerified(false)) {
    EndTest(false);
    return;
  }
  // A remote command running on this thread cannot answer a question: the test just ends.
  if (IsRemoteCommandExecuting()) {
    EndTest(false);
    return;
  }
  // Any answer but OK returns to the test with its marks kept, so the operator can go on with the
  // remaining controls.
  if (ui::MessageBox(Hwnd(), kkt::kIncompleteText, kkt::kIncompleteTitle, MB_OKCANCEL) != IDOK)
    return;
  EndTest(true);
}

std::string CFrontPanelTestDlg::StatusText() const {
  return IsOpen() ? ui::GetDlgItemTextString(Hwnd(), kStatusId) : std::string();
}
