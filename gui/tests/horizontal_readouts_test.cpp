// The horizontal readouts in their text panels, drawn on the GUI thread (the view's), also when
// the acquisition thread asks.
#include "gui/horizontal_readouts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "display/text_win.h"
#include "gui/main_frame.h"
#include "gui/scope_view.h"
#include "gui/tests/dialog_test_kit.h"
#include "gui/tests/no_mouse_latch.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "testing/temp_root.h"

namespace dialog_test {
namespace horizontal_readouts_test {

// Feeds values to the horizontal readouts and reads back the text panels they print into: sample
// rate, memory depth, acquisition counter, peak detect and the bandwidth note. Each test starts
// with cleared panels and readout state and with a main frame around a view. Most calls come from
// the GUI thread and draw at once, so the panels can be read straight after them. The last test
// calls from a helper thread, where the drawing arrives only once the GUI thread pumps its queue.
class HorizontalReadouts : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    InitTextWins();
    ResetTextWins();
    ResetHorizontalReadoutState();
    frame_ = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame_->Create(&view_, false));
    Pump();
  }
  void TearDown() override {
    // The frame goes first, while the view it was created with and the panels still exist.
    frame_.reset();
    ResetHorizontalReadoutState();
    ResetTextWins();
    DialogTest::TearDown();
    MSG quit;
    // Removes any quit message left in this thread's queue, which would otherwise end the message
    // loop of a later test.
    while (ui::PeekMessage(&quit, HWND(), WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
  static sTextWin* Rate() { return FindTextWin("Sample rate"); }
  static sTextWin* Depth() { return FindTextWin("Memory depth"); }
  static sTextWin* Counter() { return FindTextWin("Num averages"); }
  static sTextWin* Indicator() { return FindTextWin("Peak Detect"); }
  static sTextWin* Bandwidth() { return FindTextWin("DSP Normalization"); }
  static int32_t State(const sTextWin* w) { return w->state->state; }
  // Rows are padded to the panel's width, so the filler is cut from the end before a text is
  // compared. Spaces at the front are kept and would fail the comparison.
  static std::string Trimmed(const sTextWin* w) {
    std::string s = w->RowText(0);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
  }

  vantor::testing::TempRoot root_;
  NoMouseLatch noMouse_;
  CScopeView view_;
  // Declared after the view, so that it would also be destroyed before it if TearDown had not
  // already done so.
  std::unique_ptr<CMainFrame> frame_;
};

TEST_F(HorizontalReadouts, RateAndDepthShowOnlyForPositiveFiniteValuesAndDigits) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float rate, depth;
    int32_t digits;
    bool rateShown, depthShown;
  };
  // Rate and depth are judged separately, so a bad rate leaves a good depth shown. Zero digits
  // suspends both, even with good values. NaN and infinity are each tried in both places, because
  // infinity would pass a plain test for greater than zero.
  for (const Case c : {Case{2e9f, 1000.0f, 3, true, true}, Case{0.0f, 1000.0f, 3, false, true},
                       Case{2e9f, 0.0f, 3, true, false}, Case{2e9f, 1000.0f, 0, false, false},
                       Case{-5.0f, -1.0f, 3, false, false}, Case{nan, inf, 3, false, false},
                       Case{inf, nan, 3, false, false}}) {
    // Cleared for each case so that a panel left shown by the case before cannot pass for this
    // one's result.
    ResetHorizontalReadoutState();
    ResetTextWins();
    SetHorizontalReadouts(c.rate, c.depth, c.digits, 0, 0);
    EXPECT_EQ(State(Rate()), c.rateShown ? kTextWinShown : kTextWinSuspended) << c.rate;
    EXPECT_EQ(State(Depth()), c.depthShown ? kTextWinShown : kTextWinSuspended) << c.depth;
  }
}

TEST_F(HorizontalReadouts, SampleTimeRedrawsTheReciprocalThoughTheRateStayed) {
  SetHorizontalReadouts(2e9f, 1000.0f, 3, 0, 0);
  EXPECT_EQ(Trimmed(Rate()), "2.00 GSa/s");
  EXPECT_EQ(Trimmed(Depth()), "1.00 kpts");
  // The row is written to its full width, so a shorter text leaves no characters of an earlier one
  // behind it.
  EXPECT_EQ(static_cast<int32_t>(Rate()->RowText(0).size()), Rate()->Columns());
  // No new rate is sent: the change of units alone must redraw from the remembered one. 1 / 2e9 is
  // 0.5e-9 s, shown with three digits as 500 ps for each sample.
  SetSampleUnits(kSampleUnitsTime);
  EXPECT_EQ(GetSampleUnits(), kSampleUnitsTime);
  EXPECT_EQ(Trimmed(Rate()), "500 ps/Sa");
  SetSampleUnits(kSampleUnitsRate);
  EXPECT_EQ(Trimmed(Rate()), "2.00 GSa/s");
}

TEST_F(HorizontalReadouts, AnUnchangedRateLeavesItsPanelWhileTheDepthIsRedrawn) {
  SetHorizontalReadouts(2e9f, 1000.0f, 3, 0, 0);
  // Something else writes into the rate panel: an update that keeps the rate does not redraw it.
  PrintTextWinAt(Rate(), 0, 0, "mark");
  SetHorizontalReadouts(kReadoutUnchanged, 2000.0f, 3, 0, 0);
  // The mark survives only if the panel was not printed again, which the unchanged rate text alone
  // could not show.
  EXPECT_EQ(Rate()->RowText(0).substr(0, 4), "mark");
  EXPECT_EQ(Trimmed(Depth()), "2.00 kpts");
  // Nothing changed: nothing is drawn.
  PrintTextWinAt(Depth(), 0, 0, "mark");
  SetHorizontalReadouts(kReadoutUnchanged, kReadoutUnchanged, 3, 0, 0);
  EXPECT_EQ(Depth()->RowText(0).substr(0, 4), "mark");
}

TEST_F(HorizontalReadouts, DigitalSignalsDrawInTheDigitalColourAndTheIndicatorFollowsItsFlag) {
  SetHorizontalReadouts(1e6f, 1000.0f, 3, 5, 1);
  // The colour sits in the low seven bits of each character's attribute, so the top bit is masked
  // off before comparing.
  EXPECT_EQ(Rate()->rowRecords[0].attributes[0] & 0x7F, 25);
  // Only the drawn characters take the digital colour; the panel's own colour stays, which is why
  // the next update can return to it.
  EXPECT_EQ(GetTextWinColor(Rate()), Rate()->colour);
  EXPECT_EQ(State(Indicator()), kTextWinShown);
  SetHorizontalReadouts(1e6f, 1000.0f, 3, 0, 0);
  EXPECT_EQ(Rate()->rowRecords[0].attributes[0] & 0x7F, Rate()->colour);
  EXPECT_EQ(State(Indicator()), kTextWinSuspended);
}

TEST_F(HorizontalReadouts, TheCounterPadsToFiveBehindItsCaption) {
  SetAcquisitionCounterCaption("Acqs ");
  struct Case {
    int32_t count;
    const char* text;
  };
  // The count is padded on the right to five places: 7 gets four spaces and 12345 none. A longer
  // count such as 1234567 is printed whole, not cut.
  for (const Case c : {Case{7, "Acqs 7    "}, Case{12345, "Acqs 12345"}, Case{1234567, "Acqs 1234567"}}) {
    ShowAcquisitionCounter(1, c.count);
    // Compares only the start of the row, keeping the padding spaces in the comparison that
    // Trimmed would remove.
    EXPECT_EQ(Counter()->RowText(0).substr(0, std::string(c.text).size()), c.text) << c.count;
    EXPECT_EQ(State(Counter()), kTextWinShown);
  }
  ShowAcquisitionCounter(0, 3);
  EXPECT_EQ(State(Counter()), kTextWinSuspended);
  // Reset keeps the mode and counts from 0.
  ShowAcquisitionCounter(1, 9);
  ResetHorizontalReadouts();
  EXPECT_EQ(Counter()->RowText(0).substr(0, 10), "Acqs 0    ");
}

// A count that follows a longer one (a reset after a long run, a Clear Display of the mask test's
// count) leaves none of the longer one's digits in the cell, whatever the caption's length.
TEST_F(HorizontalReadouts, AShorterCountLeavesNoDigitOfALongerOne) {
  struct Case {
    const char* caption;
    int32_t longer, shorter;
    const char* text;
  };
  // Padding to five places is not enough here: 0 after 1234567 would cover five of the seven
  // digits and leave "67". The last case uses the largest 32-bit count, ten digits long, behind
  // the longer caption.
  for (const Case c : {Case{"Acqs ", 1234567, 0, "Acqs 0"}, Case{"# Acq: ", 123456, 42, "# Acq: 42"},
                       Case{"# Acq: ", 2147483647, 7, "# Acq: 7"}}) {
    SetAcquisitionCounterCaption(c.caption);
    // Switches the counter off first, so each caption begins from a suspended panel instead of the
    // previous case's count.
    ShowAcquisitionCounter(0, 0);
    ShowAcquisitionCounter(1, c.longer);
    ShowAcquisitionCounter(1, c.shorter);
    EXPECT_EQ(Trimmed(Counter()), c.text) << c.longer;
    EXPECT_EQ(static_cast<int32_t>(Counter()->RowText(0).size()), Counter()->Columns());
  }
}

TEST_F(HorizontalReadouts, TheBandwidthNoteTellsReductionOrIncreaseAndHidesWhenEqual) {
  struct Case {
    float bandwidth, nominal;
    const char* text;  // null: hidden
  };
  // The note shows the actual bandwidth, not the nominal one: 4e9 against 6e9 reads as a reduction
  // to 4.0GHz. Equal values leave the panel hidden, a different state from the suspended one of
  // the other readouts.
  for (const Case c : {Case{4e9f, 6e9f, "4.0GHz Noise Reduce"}, Case{8e9f, 6e9f, "8.0GHz Increased BW"},
                       Case{6e9f, 6e9f, nullptr}}) {
    ShowBandwidthAnnotation(c.bandwidth, c.nominal);
    if (c.text) {
      EXPECT_EQ(State(Bandwidth()), kTextWinShown);
      EXPECT_EQ(Trimmed(Bandwidth()), c.text);
    } else {
      EXPECT_EQ(State(Bandwidth()), kTextWinHidden);
    }
  }
  // Switched off, the note stays as it is.
  ShowBandwidthAnnotation(4e9f, 6e9f);
  // From here both the hide and the new value must be ignored, so the panel keeps the 4.0GHz text
  // and stays shown.
  EnableBandwidthAnnotation(0);
  HideBandwidthAnnotation();
  ShowBandwidthAnnotation(8e9f, 6e9f);
  EXPECT_EQ(Trimmed(Bandwidth()), "4.0GHz Noise Reduce");
  EXPECT_EQ(State(Bandwidth()), kTextWinShown);
}

TEST_F(HorizontalReadouts, OffTheGuiThreadTheDrawsArePostedToTheView) {
  SetAcquisitionCounterCaption("Acqs ");
  // Join holds the GUI thread until the helper has finished, so the readout calls must return
  // without waiting for that thread; a call that waited for its draw would hang here.
  ui::testkit::RunOnHelper([] {
    SetHorizontalReadouts(2e9f, 1000.0f, 3, 0, 0);
    ShowAcquisitionCounter(1, 7);
  })->Join();
  // Nothing drawn on the helper.
  EXPECT_EQ(State(Rate()), kTextWinHidden);
  EXPECT_EQ(State(Counter()), kTextWinHidden);
  // Delivers the posted draws on the GUI thread. The values given on the helper must have been
  // kept until now.
  Pump();
  EXPECT_EQ(Trimmed(Rate()), "2.00 GSa/s");
  EXPECT_EQ(Counter()->RowText(0).substr(0, 10), "Acqs 7    ");
}

}  // namespace
}  // namespace dialog_test
