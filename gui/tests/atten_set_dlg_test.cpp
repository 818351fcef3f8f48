// The attenuator relay dialog over relays that count in memory: the listing follows the input
// and relay choices as the self-test controls make them (the external trigger input shows input
// 3's relays; inputs the model lacks are left out), the relay choices are "All" and the board's
// relay names, "Apply" presets the chosen input's counters and lists them again, a board without
// relays lists the inputs alone, and Close writes FINISHED.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "acquisition/acq_if.h"
#include "acquisition/nvram.h"
#include "acquisition/relay.h"
#include "acquisition/relay_actuations.h"
#include "calibration/selftest/tests/selftest_fixtures.h"
#include "core/instrument_info.h"
#include "gui/atten_set_dlg.h"
#include "gui/tests/dialog_picture.h"
#include "gui/tests/selftest_dialog_test.h"
#include "settings/control.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/selftest_controls.h"
#include "settings/selftest_group.h"

namespace dialog_test {
namespace atten_set_dlg_test {

// A name's position is the relay index k that cRelayAcq registers it under. The dialog's relay
// choice is one higher, because choice 0 is "All": choice 3 lists only "10x Atten", at index 2.
const char* const kRelayNames[] = {"Imp Sel", "25x Atten", "10x Atten"};
constexpr int32_t kRelaysPerInput = 3;

// A relay's switch counter in memory; its coil is never driven here.
class CountingRelay {
 public:
  // relay_ is wired to the addresses of latch_ and counter_. Both are declared before it, so they
  // exist when it is built and outlive it on destruction.
  CountingRelay() : relay_(TimerSet(), 0.0, &latch_, 1, &counter_) {}
  cRelay* Relay() { return &relay_; }

 private:
  class cMemoryCounter : public cNvRamCellStream {
   public:
    cMemoryCounter() : cNvRamCellStream(kCells) {}
    uint8_t ReadCell(size_t k) override { return cells_[k]; }
    void WriteCell(size_t k, uint8_t value) override { cells_[k] = value; }

   private:
    static constexpr size_t kCells = 4;
    uint8_t cells_[kCells] = {};
  };
  unsigned short word_ = 0, shadow_ = 0;
  // The latch works on word_ and shadow_ of this same object, so a CountingRelay has to stay where
  // it was built. cRelayAcq keeps them in a fixed array for that reason.
  cLatchBits<unsigned short> latch_{&word_, &shadow_, 1, 0};
  cMemoryCounter counter_;
  cHoldRelay relay_;
};

// Input i's relay k counts 100 i + k + 1.
class cRelayAcq : public cAcqIF {
 public:
  // The starting count names its own input and relay, so a mixed-up listing shows at once: input
  // 1, relay 2 starts at 100 * 1 + 2 + 1 = 103, and input 3, relay 0 at 301.
  cRelayAcq() {
    for (int32_t input = 0; input < kRelayInputs; ++input)
      for (int32_t k = 0; k < kRelaysPerInput; ++k) {
        cRelay* r = counters_[input][k].Relay();
        r->SetSwitchCount(static_cast<uint32_t>(100 * input + k + 1));
        relays_.Add(input, kRelayNames[k], r);
      }
  }
  bool GetRelayActuations(sRelayActuations* out) override { return relays_.Read(out); }
  void SetRelayActuations(int32_t input, uint32_t count) override { relays_.Preset(input, count); }
  // Reads the relay itself instead of the dialog's listing, so a test can check a preset
  // independently of what is displayed.
  uint32_t Count(int32_t input, int32_t k) { return counters_[input][k].Relay()->GetSwitchCount(); }

 private:
  // Declared before relays_, which is given pointers to these relays: they are built first and
  // destroyed last.
  CountingRelay counters_[kRelayInputs][kRelaysPerInput];
  cInputRelays relays_;
};

// The self-test framework's answers to the attenuator controls.
class cAttenOwner : public cSelfTestGroupNeighbours {
 public:
  // Looks up g_pAcqIF at the time of the call, so the count goes to whichever board the running
  // test has installed.
  void SetAttenCount(int32_t channel, int32_t count) override {
    g_pAcqIF->SetRelayActuations(channel, static_cast<uint32_t>(count));
  }
  void ShowAttenCount() override { AttenSetRefresh(); }
};

class AttenSetDlgTest : public SelfTestDialogTest<sttest::cTestMgr> {
 protected:
  // Start is kept apart from SetUp so that the two-channel fixture can run the same steps with
  // another model.
  void SetUp() override { Start(false); }
  void Start(bool twoChannel) {
    // This setting is global and would carry over into later tests, so TearDown puts it back to 0.
    g_InstrumentInfo.SetForceTwoChannel(twoChannel ? 1 : 0);
    StartSelfTest(std::make_unique<sttest::cRecordingNeighbours>(&rec));
    g_pDlgMgr->RegisterDialog(std::make_unique<CAttenSetDlg>());
    InstallSelfTestGroupNeighbours(std::make_unique<cAttenOwner>());
    g_pAcqIF = &acq;
  }
  // The base fixture goes first, while the neighbours and the board are still installed. The
  // global pointer is cleared before the member acq is destroyed.
  void TearDown() override {
    SelfTestDialogTest::TearDown();
    InstallSelfTestGroupNeighbours(nullptr);
    g_pAcqIF = nullptr;
    g_InstrumentInfo.SetForceTwoChannel(0);
  }
  // The result may be null when the dialog does not open, so callers assert on it before use.
  CAttenSetDlg* OpenDlg() {
    mgr->SetSelection(&mgr->ResetKeyTestSelection());
    return Open<CAttenSetDlg>(kAttenSetDialogId);
  }
  // Pumps after setting the control, so that messages already waiting are handled before the
  // caller looks at the dialog.
  static void Choose(int32_t id, int32_t value) {
    SetControlIntById(kGroupSelfTest, id, value, kReqNoMessage);
    Pump();
  }
  bool Logged(const std::string& part) const {
    for (const auto& [dialog, lines] : rec.window)
      for (const std::string& l : lines)
        if (l.find(part) != std::string::npos) return true;
    return false;
  }
  struct sListing {
    int32_t channel, relay;
    const char* text;
  };
  // The dialog stays open across the cases, so each one also starts from the choices the previous
  // one left. The text is compared only after both choices are made.
  void ExpectListings(const std::vector<sListing>& cases) {
    CAttenSetDlg* dlg = OpenDlg();
    ASSERT_NE(dlg, nullptr);
    for (const sListing& c : cases) {
      Choose(kSelfTestAttenRelay, c.relay);
      Choose(kSelfTestAttenChannel, c.channel);
      EXPECT_EQ(dlg->ListingText(), c.text) << c.channel << " " << c.relay;
    }
  }
  cRelayAcq acq;
  sttest::sRecorder rec;
};

class AttenSetDlgTwoChannel : public AttenSetDlgTest {
 protected:
  // Replaces the base SetUp instead of adding to it, so the four-channel start never runs for this
  // fixture.
  void SetUp() override { Start(true); }
};

TEST_F(AttenSetDlgTest, TheListingFollowsTheChoicesOnAFourChannelModel) {
  // Choice 5 takes in all four inputs. With relay choice 3 it picks index 2 of each, which gives
  // 3, 103, 203 and 303.
  ExpectListings({
      {0, 0, "Chan 1 Relay actuations:\n***Imp Sel = 1 ***25x Atten = 2 ***10x Atten = 3 \n"},
      {5, 3,
       "Chan 1 Relay actuations:\n***10x Atten = 3 \nChan 2 Relay actuations:\n***10x Atten = 103 \n"
       "Chan 3 Relay actuations:\n***10x Atten = 203 \nChan 4 Relay actuations:\n"
       "***10x Atten = 303 \n"},
      {3, 1, "Chan 4 Relay actuations:\n***Imp Sel = 301 \n"},
  });
}

TEST_F(AttenSetDlgTwoChannel, TheExternalInputShowsTheLastInputsRelays) {
  ExpectListings({
      {kAttenChannelExternal, 0,
       "External Trigger Relay actuations:\n***Imp Sel = 301 ***25x Atten = 302 ***10x Atten = 303 \n"},
      {kAttenChannelAll, 2,
       "Chan 1 Relay actuations:\n***25x Atten = 2 \nChan 2 Relay actuations:\n***25x Atten = 102 \n"
       "External Trigger Relay actuations:\n***25x Atten = 302 \n"},
  });
  // Channel 3 is no input of this model: its choice is refused, and a listing of it is empty.
  auto* dlg = dynamic_cast<CAttenSetDlg*>(g_pDlgMgr->GetOpenDialog(kAttenSetDialogId));
  // A failed assertion inside ExpectListings leaves only that helper, so the dialog is checked
  // again here.
  ASSERT_NE(dlg, nullptr);
  // The last listing case left the control at kAttenChannelAll, which is the value a refused
  // choice has to keep. The direct call below goes round the control to reach input 2.
  Choose(kSelfTestAttenChannel, 2);
  EXPECT_EQ(GetControlInt(kGroupSelfTest, kSelfTestAttenChannel), kAttenChannelAll);
  dlg->ShowActuationCounts(2, 0);
  EXPECT_EQ(dlg->ListingText(), "");
}

TEST_F(AttenSetDlgTest, TheRelayChoicesAreAllAndTheBoardsRelays) {
  // Chosen before opening, so that the 0 read afterwards can only come from the opening itself.
  Choose(kSelfTestAttenRelay, 2);
  CAttenSetDlg* dlg = OpenDlg();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(GetControlInt(kGroupSelfTest, kSelfTestAttenRelay), 0) << "opening chooses All";
  const CScopeComboBox& combo = dlg->RelayChoices();
  EXPECT_EQ(combo.ListedValues(), (std::vector<int32_t>{0, 1, 2, 3}));
  std::vector<std::string> lines;
  for (int32_t line = 0; line < 4; ++line) lines.push_back(combo.LineText(line));
  EXPECT_EQ(lines, (std::vector<std::string>{"All", "Imp Sel", "25x Atten", "10x Atten"}));
}

TEST_F(AttenSetDlgTwoChannel, ApplyPresetsTheChosenInputsCountersAndListsThem) {
  CAttenSetDlg* dlg = OpenDlg();
  ASSERT_NE(dlg, nullptr);
  Choose(kSelfTestAttenInitCount, 5000);
  // The external trigger choice stands for input 3, which is why Count(3, 0) is the counter that
  // changes to 5000.
  Choose(kSelfTestAttenChannel, kAttenChannelExternal);
  ui::SendMessage(ui::GetDlgItem(dlg->Hwnd(), CAttenSetDlg::kApplyId), BM_CLICK, 0, 0);
  Pump();
  EXPECT_EQ(dlg->ListingText(),
            "External Trigger Relay actuations:\n***Imp Sel = 5000 ***25x Atten = 5000 "
            "***10x Atten = 5000 \n");
  EXPECT_EQ(acq.Count(3, 0), 5000u);
  EXPECT_EQ(acq.Count(0, 0), 1u) << "another input's counters stay";
  // Input 2 is left out of this model's listings but still has relays in cRelayAcq. Its first one
  // keeps 100 * 2 + 0 + 1 = 201.
  EXPECT_EQ(acq.Count(2, 0), 201u);
}

// A board without relays (the base interface) lists each input's heading and offers "All" only.
TEST_F(AttenSetDlgTest, WithoutRelaysOnlyTheInputsAreListed) {
  cAcqIF plain;
  g_pAcqIF = &plain;
  CAttenSetDlg* dlg = OpenDlg();
  ASSERT_NE(dlg, nullptr);
  // Choices count from 0 and headings from 1, so choice 1 is headed "Chan 2".
  Choose(kSelfTestAttenChannel, 1);
  EXPECT_EQ(dlg->ListingText(), "Chan 2 Relay actuations:\n");
  EXPECT_EQ(dlg->RelayChoices().ListedValues(), std::vector<int32_t>{0});
  g_pAcqIF = &acq;
}

TEST_F(AttenSetDlgTest, CloseWritesFinishedAndEndsTheTest) {
  CAttenSetDlg* dlg = OpenDlg();
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(mgr->IsRunning());
  ui::SendMessage(ui::GetDlgItem(dlg->Hwnd(), IDOK), BM_CLICK, 0, 0);
  Pump();
  EXPECT_FALSE(dlg->IsOpen());
  EXPECT_FALSE(mgr->IsRunning());
  EXPECT_TRUE(Logged("FINISHED"));
}

TEST_F(AttenSetDlgTest, TheDialogIsGolden) {
  CAttenSetDlg* dlg = OpenDlg();
  ASSERT_NE(dlg, nullptr);
  Choose(kSelfTestAttenChannel, kAttenChannelAll);
  const auto [size, crc] = DialogPicture(*dlg, "atten_set");
  // Size and checksum depend on the drawn text too, so changing the relay names or the starting
  // counts in cRelayAcq also calls for new values here.
  constexpr size_t kGoldenSize = 7279;
  constexpr uLong kGoldenCrc = 2489284920u;
  EXPECT_EQ(size, kGoldenSize);
  EXPECT_EQ(crc, kGoldenCrc);
}

}  // namespace atten_set_dlg_test
}  // namespace dialog_test
