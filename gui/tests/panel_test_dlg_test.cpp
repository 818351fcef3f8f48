// The front-panel test dialogs over a small self-test manager that registers a few keys, knobs
// and LEDs: the knob and key dialog counts what its family marks, pictures keys and knobs by their
// states, ends with PASSED or, asked, as incomplete, and every way out lets the next self test
// start; the LED dialog lights the LED pictures and writes its FINISHED line.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "calibration/selftest/tests/selftest_fixtures.h"
#include "gui/knob_key_test_dlg.h"
#include "gui/led_test_dlg.h"
#include "gui/screen_test_dlg.h"
#include "drivers/control_bits.h"
#include "drivers/scope_device.h"
#include "gui/tests/dialog_picture.h"
#include "gui/tests/selftest_dialog_test.h"
#include "testing/scope_device_fake.h"

namespace dialog_test {
namespace panel_test_dlg_test {

// Keys Run (code 0) and Chan 1 (14), knob Ch1 Pos (26); LEDs Chan 1 (23), the status LED Trig'd
// (0, lit through the calibration signal) and Delay (3).
constexpr int32_t kRunKey = 25313, kChanKey = 25221, kKnob = 25318, kStopKey = 25302;
constexpr int32_t kChanLed = 25336, kTrigdLed = 25527, kDelayLed = 25335, kArmedLed = 25375;
class cPanelMgr : public sttest::cTestMgr {
 public:
  std::vector<sKeyTestEntry> ShowKeyTestPanel() override {
    return {{0, kRunKey, kPictureKey}, {14, kChanKey, kPictureChannelKey}, {26, kKnob, kPictureKnob}};
  }
  std::vector<sKeyTestEntry> ShowLedTestPanel() override {
    return {{23, kChanLed, kPictureChannelLed}, {0, kTrigdLed, kPictureSmallLed},
            {3, kDelayLed, kPictureKeyLed}};
  }
  int32_t CalSignalModeOf(int32_t led) const override { return led == 0 ? 2 : -1; }
};

class PanelTestDlg : public SelfTestDialogTest<cPanelMgr> {
 protected:
  void SetUp() override {
    StartSelfTest(std::make_unique<sttest::cRecordingNeighbours>(&rec));
    g_pDlgMgr->RegisterDialog(std::make_unique<CFrontPanelTestDlg>());
    g_pDlgMgr->RegisterDialog(std::make_unique<CFrontPanelLEDTestDlg>());
    g_pDlgMgr->RegisterDialog(std::make_unique<CScreenTestDlg>());
    sttest::Scripts().assign(8, {});
  }
  template <typename Dlg>
  Dlg* Open(int32_t id, sSelfTestPath& path) {
    mgr->SetSelection(&path);
    return SelfTestDialogTest::Open<Dlg>(id);
  }
  CFrontPanelTestDlg* OpenKeys() {
    return Open<CFrontPanelTestDlg>(kKnobKeyTestDialogId, mgr->ResetKeyTestSelection());
  }
  CFrontPanelLEDTestDlg* OpenLeds() {
    return Open<CFrontPanelLEDTestDlg>(kLedTestDialogId, mgr->ResetKeyTestSelection());
  }
  bool Logged(const std::string& part) const {
    for (const auto& [dialog, lines] : rec.window)
      for (const std::string& l : lines)
        if (l.find(part) != std::string::npos) return true;
    return false;
  }
  void Close(CPanelTestDlg* dlg) {
    ui::SendMessage(ui::GetDlgItem(dlg->Hwnd(), IDOK), BM_CLICK, 0, 0);
    Pump();
  }
  sttest::sRecorder rec;
};

// Opening runs the interactive node's routine (its key handler), then the test runs while the
// dialog is open; marking every registered item finishes it and Close logs PASSED at once.
TEST_F(PanelTestDlg, MarkingEveryKeyFinishesTheTestAndCloseLogsItPassed) {
  CFrontPanelTestDlg* dlg = OpenKeys();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(sttest::Scripts()[0].calls, 1);
  EXPECT_TRUE(mgr->IsRunning());
  EXPECT_EQ(dlg->GetTestItemCount(), 3);
  EXPECT_EQ(dlg->StatusText(),
            "Knob and Key test IN PROGRESS.\r\nYou have verified 0 of 3\r\n"
            "Knob and Key test controls.\r\n");
  for (int32_t item : {0, 14, 26}) dlg->MarkItemVerified(item);
  EXPECT_TRUE(dlg->CountVerified(true));
  EXPECT_EQ(dlg->StatusText().substr(0, dlg->StatusText().find('\r')), "Knob and Key test  FINISHED.");
  ui::testkit::BoxScript boxes;
  Close(dlg);
  EXPECT_TRUE(boxes.Shown().empty());
  EXPECT_FALSE(dlg->IsOpen());
  EXPECT_FALSE(mgr->IsRunning());
  EXPECT_TRUE(Logged("Test: Keys"));
  EXPECT_TRUE(Logged("-- PASSED"));
}

// With items left Close asks: Cancel keeps the test going with nothing logged, OK ends it as
// incomplete.
TEST_F(PanelTestDlg, ClosingWithItemsLeftAsksFirst) {
  CFrontPanelTestDlg* dlg = OpenKeys();
  ASSERT_NE(dlg, nullptr);
  dlg->MarkItemVerified(0);
  ui::testkit::BoxScript boxes;
  boxes.Answer(IDCANCEL);
  Close(dlg);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_NE(boxes.Shown()[0].text.find("either incomplete or the test has failed"), std::string::npos);
  EXPECT_TRUE(dlg->IsOpen());
  EXPECT_TRUE(mgr->IsRunning());
  EXPECT_FALSE(Logged("incomplete on exit"));
  boxes.Answer(IDOK);
  Close(dlg);
  EXPECT_FALSE(dlg->IsOpen());
  EXPECT_FALSE(mgr->IsRunning());
  EXPECT_TRUE(Logged("Knob and Key test was incomplete on exit."));
  EXPECT_FALSE(Logged("PASSED"));
}

// Keys show their two caps by state; a knob's frame comes from bits 0-3 and the directions
// already seen from bits 4-5.
TEST_F(PanelTestDlg, KeysAndKnobsShowTheirStates) {
  CFrontPanelTestDlg* dlg = OpenKeys();
  ASSERT_NE(dlg, nullptr);
  struct Case {
    int32_t code, argument, control, bitmap;
  } cases[] = {
      {0, 1, kRunKey, 226},   {0, 0, kRunKey, 225},   {14, 1, kChanKey, 230},
      {26, 0x15, kKnob, 327}, {26, 0x35, kKnob, 316}, {26, 0x05, kKnob, 620},
      {26, 0x00, kKnob, 623}, {26, 0x27, kKnob, 333},
  };
  for (const Case& c : cases) {
    dlg->HandleKey(c.code, c.argument);
    EXPECT_EQ(dlg->PictureBitmap(c.control), c.bitmap) << c.code << " " << c.argument;
  }
  // The controls this family does not test are not shown, nor are their labels.
  EXPECT_TRUE(dlg->ItemShown(kRunKey));
  EXPECT_FALSE(dlg->ItemShown(kStopKey));
  EXPECT_FALSE(dlg->ItemShown(kStopKey + CPanelTestDlg::kLabelIdOffset));
}

// A code the family did not register shows its error and the test goes on.
TEST_F(PanelTestDlg, AnUnregisteredCodeShowsItsErrorAndTheTestGoesOn) {
  CFrontPanelTestDlg* dlg = OpenKeys();
  ASSERT_NE(dlg, nullptr);
  ui::testkit::BoxScript boxes;
  boxes.Answer(IDOK);
  dlg->HandleKey(9, 1);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, "Error: CFrontPanelTestDlg::HandleKey called with no valid handler");
  EXPECT_TRUE(dlg->IsOpen());
  dlg->HandleKey(0, 1);
  EXPECT_EQ(dlg->PictureBitmap(kRunKey), 226);
}

// However the dialogs end (closed with the others by a remote command, say), the next self test
// may start.
TEST_F(PanelTestDlg, EveryEndLetsTheNextSelfTestStart) {
  for (int32_t id : {kKnobKeyTestDialogId, kLedTestDialogId}) {
    CPanelTestDlg* dlg = id == kKnobKeyTestDialogId ? static_cast<CPanelTestDlg*>(OpenKeys())
                                                     : static_cast<CPanelTestDlg*>(OpenLeds());
    ASSERT_NE(dlg, nullptr) << id;
    EXPECT_TRUE(mgr->IsRunning()) << id;
    g_pDlgMgr->CloseAllDialogs(0);
    Pump();
    EXPECT_FALSE(dlg->IsOpen()) << id;
    EXPECT_FALSE(mgr->IsRunning()) << id;
  }
  mgr->SetSelection(&mgr->ResetDefaultSelection());
  EXPECT_NE(mgr->RunAll(), kSelfTestRefused);
}

// The LED pictures light by their kind (a channel key's LED, a small LED, a key's LED); the
// status LED lit through the calibration signal shows too, and Close writes FINISHED.
TEST_F(PanelTestDlg, TheLedTestLightsItsPicturesAndCloseWritesFinished) {
  CFrontPanelLEDTestDlg* dlg = OpenLeds();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(sttest::Scripts()[0].calls, 1);
  struct Case {
    int32_t control, rest, lit;
    void (*light)(CFrontPanelLEDTestDlg*);
  } cases[] = {
      {kChanLed, 326, 2283, [](CFrontPanelLEDTestDlg* d) { d->LightLed(23); }},
      {kTrigdLed, 324, 309, [](CFrontPanelLEDTestDlg* d) { d->LightLed(0); }},
      {kDelayLed, 325, 308, [](CFrontPanelLEDTestDlg* d) { d->HandleLed(3, 1); }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dlg->PictureBitmap(c.control), c.rest) << c.control;
    c.light(dlg);
    EXPECT_EQ(dlg->PictureBitmap(c.control), c.lit) << c.control;
  }
  EXPECT_FALSE(dlg->ItemShown(kArmedLed));
  ui::testkit::BoxScript boxes;
  boxes.Answer(IDOK);
  dlg->HandleLed(2, 1);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, "Error: CFrontPanelLEDTestDlg::HandleLED called with no valid handler");
  Close(dlg);
  EXPECT_FALSE(dlg->IsOpen());
  EXPECT_FALSE(mgr->IsRunning());
  EXPECT_TRUE(Logged("FINISHED"));
}

}  // namespace panel_test_dlg_test
}  // namespace dialog_test

namespace dialog_test {
namespace panel_test_dlg_test {

// The panel goes dark bit by bit, 39 first and 30 last, each of the 43 once; a lit LED sets its
// board bit. Without the scope's device nothing is sent and the answer is 0.
TEST_F(PanelTestDlg, TheLedsGoOutBitByBitAndLightThroughTheirBoardBits) {
  EXPECT_EQ(ScopeSetControlBit(7), 0);
  EXPECT_EQ(ScopeClearControlBit(7), 0);
  CFrontPanelLEDTestDlg* dlg = OpenLeds();
  ASSERT_NE(dlg, nullptr);
  fake::RegisteredScope scope;
  g_hScopeDevice = plat::device::Open(kScopeDeviceName);
  ASSERT_TRUE(g_hScopeDevice);
  ClearAllPanelLeds();
  std::vector<uint32_t> cleared;
  for (const auto& [code, bit] : scope.device->controlBits) {
    EXPECT_EQ(code, static_cast<DWORD>(IOCTL_ACQ_CLEAR_LED));
    cleared.push_back(bit);
  }
  ASSERT_EQ(cleared.size(), 43u);
  EXPECT_EQ(cleared.front(), 39u);
  EXPECT_EQ(cleared.back(), 30u);
  std::sort(cleared.begin(), cleared.end());
  for (uint32_t bit = 0; bit < 43; ++bit) EXPECT_EQ(cleared[bit], bit);
  scope.device->controlBits.clear();
  dlg->LightLed(23);
  EXPECT_EQ(scope.device->controlBits,
            (std::vector<std::pair<DWORD, uint32_t>>{{IOCTL_ACQ_SET_LED, 23}}));
  plat::device::Close(g_hScopeDevice);
  g_hScopeDevice.reset();
}

// The screen test paints its area in the chosen colour; Close writes FINISHED.
TEST_F(PanelTestDlg, TheScreenTestPaintsTheChosenColour) {
  auto* dlg = Open<CScreenTestDlg>(kScreenTestDialogId, mgr->ResetKeyTestSelection());
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(mgr->IsRunning());
  EXPECT_EQ(dlg->AreaColor(), 0);  // black first
  struct Case {
    int32_t button, color;
  } cases[] = {{CScreenTestDlg::kColorId + 101, 13},  // red
               {CScreenTestDlg::kColorId + 102, 16},  // blue
               {CScreenTestDlg::kColorId + 100, 19},  // white
               {CScreenTestDlg::kColorId + 103, 14},  // yellow
               {CScreenTestDlg::kColorId, 0}};
  for (const Case& c : cases) {
    ui::SendMessage(ui::GetDlgItem(dlg->Hwnd(), c.button), BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(dlg->AreaColor(), c.color) << c.button;
  }
  Close(dlg);
  EXPECT_FALSE(dlg->IsOpen());
  EXPECT_FALSE(mgr->IsRunning());
  EXPECT_TRUE(Logged("FINISHED"));
}

// The dialogs' pictures, a key pressed, a knob turned both ways and an LED lit.
TEST_F(PanelTestDlg, TheKnobAndKeyDialogIsGolden) {
  CFrontPanelTestDlg* dlg = OpenKeys();
  ASSERT_NE(dlg, nullptr);
  dlg->HandleKey(0, 1);
  dlg->HandleKey(26, 0x35);
  dlg->MarkItemVerified(0);
  dlg->CountVerified(true);
  const auto [size, crc] = DialogPicture(*dlg, "knob_key_test");
  constexpr size_t kGoldenSize = 4517;
  constexpr uLong kGoldenCrc = 781560954u;
  EXPECT_EQ(size, kGoldenSize);
  EXPECT_EQ(crc, kGoldenCrc);
}

TEST_F(PanelTestDlg, TheLedDialogIsGolden) {
  CFrontPanelLEDTestDlg* dlg = OpenLeds();
  ASSERT_NE(dlg, nullptr);
  dlg->LightLed(23);
  const auto [size, crc] = DialogPicture(*dlg, "led_test");
  constexpr size_t kGoldenSize = 3453;
  constexpr uLong kGoldenCrc = 2589225993u;
  EXPECT_EQ(size, kGoldenSize);
  EXPECT_EQ(crc, kGoldenCrc);
}

}  // namespace panel_test_dlg_test
}  // namespace dialog_test
