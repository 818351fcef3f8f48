/*
 * Builds the LED test dialog from fixed tables and keeps its pictures in step with the LEDs on the
 * panel. Opening the dialog begins the test, registers the LEDs that the self-test manager reports
 * and then turns the whole panel dark. From there LightLed switches an LED on in the hardware and
 * passes its code to HandleLed, which swaps the bitmap of the matching picture. Close ends the
 * test through FinishTest.
 */
#include "gui/led_test_dlg.h"

#include <iterator>

#include "acquisition/acq_if.h"
#include "calibration/selftest/selftest_mgr.h"
#include "drivers/control_bits.h"
#include "platform/ui/controls.h"

namespace led_test_dlg {

constexpr int16_t kLabelH = 8, kTitleW = 80;
constexpr int32_t kWidth = 410, kHeight = 170, kLeft = 8, kTop = 40;
constexpr int16_t kW = 8, kH = 5;  // an LED's picture
// The pictures stand in rows 28 units apart (y 22, 50, 78, 106 and 134), each captioned with its
// LED's name. "Auto" and "Trig'd" occur twice, under Trigger Status and under Sweep, so only the
// id tells them apart.
constexpr CPanelTestDlg::sPanelPicture kPanel[] = {
    {25375, "Armed", 16, 22, kW, kH},
    {25376, "Auto", 54, 22, kW, kH},
    {25527, "Trig'd", 92, 22, kW, kH},
    {25430, "Edge", 16, 50, kW, kH},
    {25431, "Glitch", 54, 50, kW, kH},
    {25429, "Advanced", 92, 50, kW, kH},
    {25520, "1", 16, 78, kW, kH},
    {25369, "2", 54, 78, kW, kH},
    {25368, "3", 92, 78, kW, kH},
    {25521, "4", 130, 78, kW, kH},
    {25367, "Aux", 168, 78, kW, kH},
    {25370, "Line", 206, 78, kW, kH},
    {25371, "Rising", 16, 106, kW, kH},
    {25522, "Falling", 54, 106, kW, kH},
    {25524, "Auto", 130, 106, kW, kH},
    {25372, "Trig'd", 168, 106, kW, kH},
    {25523, "Single", 206, 106, kW, kH},
    {25374, "LF Reject", 16, 134, kW, kH},
    {25526, "HF Reject", 54, 134, kW, kH},
    {25335, "Delay", 168, 22, kW, kH},
    {25336, "Chan 1", 260, 22, kW, kH},
    {25337, "Chan 2", 298, 22, kW, kH},
    {25338, "Chan 3", 336, 22, kW, kH},
    {25339, "Chan 4", 374, 22, kW, kH},
};
struct sTitle {
  const char* text;
  int16_t x, y;
};
// A title stands 18 units above its row of pictures: Source at y 60 heads the row at y 78. Moving
// a row means moving its title too.
constexpr sTitle kTitles[] = {{"Trigger Status", 4, 4}, {"Mode", 4, 32},    {"Source", 4, 60},
                              {"Slope", 4, 88},         {"Sweep", 118, 88}, {"Coupling", 4, 116}};

// Off and lit bitmaps by picture kind (this panel's front-panel query answers no).
struct sLedBitmaps {
  int32_t kind, off, on;
};
constexpr sLedBitmaps kLedBitmaps[] = {{kPictureKeyLed, 325, 308},
                                       {kPictureSmallLed, 324, 309},
                                       {kPictureChannelLed, 326, 2283},
                                       {kPictureSourceLed, 324, 309}};
const sLedBitmaps& BitmapsOf(int32_t kind) {
  for (const sLedBitmaps& b : kLedBitmaps)
    if (b.kind == kind) return b;
  // An unlisted kind gets the small LED's bitmaps, so callers can use the result without a check.
  return kLedBitmaps[1];
}

const char* const kNoHandlerText = "Error: CFrontPanelLEDTestDlg::HandleLED called with no valid handler";
// The board control bits of the LEDs, in the order they are cleared.
constexpr int32_t kLedBits[] = {39, 26, 25, 24, 23, 19, 15, 11, 7,  20, 16, 12, 8,  21, 17,
                                13, 9,  22, 18, 14, 10, 42, 41, 40, 3,  0,  37, 36, 35, 28,
                                27, 29, 33, 34, 38, 1,  4,  5,  6,  2,  31, 32, 30};
// This checks the count only: a bit entered twice in place of another would still pass.
static_assert(std::size(kLedBits) == 43);

// Handed to Register as the function that gives a picture's bitmap at rest, here the off one.
int32_t RestBitmap(int32_t kind) { return BitmapsOf(kind).off; }

void AddOwnItems(ui::DialogTemplate& t) {
  const DWORD v = WS_VISIBLE;
  constexpr int32_t kFirstTitleId = 25410;
  // The titles take consecutive ids from 25410, so the six of them use 25410 to 25415; a further
  // title must not run into an id used by a picture.
  int32_t title = kFirstTitleId;
  for (const sTitle& s : kTitles)
    t.items.push_back({WC_STATIC, s.text, title++, v, 0, s.x, s.y, kTitleW, kLabelH});
  t.items.push_back({WC_BUTTON, "Close", IDOK, v | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 350, 148, 48, 14});
}

}  // namespace led_test_dlg

namespace ltd = led_test_dlg;

void ClearAllPanelLeds() {
  // The trigger-status LEDs follow the calibration signal and not a control bit, so the loop below
  // would not reach them. Without an acquisition interface only the control bits are cleared.
  if (g_pAcqIF) g_pAcqIF->CalSignalOff();
  for (int32_t bit : ltd::kLedBits) ScopeClearControlBit(bit);
}

CFrontPanelLEDTestDlg::CFrontPanelLEDTestDlg(HWND parent)
    : CPanelTestDlg(kLedTestDialogId, ltd::kPanel, kCodes, parent) {
  ui::DialogTemplate t;
  t.cx = ltd::kWidth;
  t.cy = ltd::kHeight;
  t.caption = "Front Panel LED Test -------- Verify that all LED's toggle on/off.";
  AddPanelItems(t);
  ltd::AddOwnItems(t);
  SetDefaultPosition(ltd::kLeft, ltd::kTop);
  // The template is moved away here, so every item has to be added before this call.
  SetTemplate(std::move(t));
  SetPanelControlTable({});
}

BOOL CFrontPanelLEDTestDlg::OnInitDialog() {
  BeginTest();
  cSelfTestMgr* mgr = CurrentSelfTestMgr();
  // Without a self-test manager the list is empty, which leaves no LED registered and the pictures
  // hidden.
  RegisterLeds(mgr ? mgr->ShowLedTestPanel() : std::vector<sKeyTestEntry>{});
  // The test starts from a dark panel (the run that installed the key handler gave the user's
  // settings, and their LEDs, back).
  ClearAllPanelLeds();
  return TRUE;
}

void CFrontPanelLEDTestDlg::RegisterLeds(const std::vector<sKeyTestEntry>& entries) {
  Register(entries, ltd::RestBitmap);
}

void CFrontPanelLEDTestDlg::HandleLed(int32_t code, int32_t on) {
  // SlotOf is given the error text for a code that has no entry; the null answer then leaves all
  // the pictures as they were.
  const sSlot* s = SlotOf(code, ltd::kNoHandlerText);
  if (!s) return;
  const ltd::sLedBitmaps& b = ltd::BitmapsOf(s->kind);
  s->picture->SetBitmap(on ? b.on : b.off, true);
}

// One LED goes by several numbers: n is its place in the family's test, LedCodeOf(n) its control
// bit and KeyIndexOf(n) the code of its picture. Passing one where another is expected would light
// the wrong LED or picture.
void CFrontPanelLEDTestDlg::LightLed(int32_t n) {
  const cSelfTestMgr* mgr = CurrentSelfTestMgr();
  if (!mgr) return;
  // A mode of 0 or more marks an LED lit through the calibration signal; a negative one means that
  // it has a control bit.
  if (const int32_t mode = mgr->CalSignalModeOf(n); mode >= 0) {
    if (g_pAcqIF) g_pAcqIF->SetCalSignalMode(mode);
  } else {
    ScopeSetControlBit(mgr->LedCodeOf(n));
  }
  HandleLed(mgr->KeyIndexOf(n), 1);
}

void CFrontPanelLEDTestDlg::OnStdButton(CScopeButton* button, int32_t id) {
  // Only Close ends the test; other buttons keep the general dialog behaviour.
  if (id != IDOK) {
    CScopeDlg::OnStdButton(button, id);
    return;
  }
  FinishTest();
}
