/*
 * Checks four groups of routines: the decay settings, the matching of keyword tokens against a
 * list, the auto-close timer of the "Adjusting" dialog with its closing, and the binding of the
 * dialog's rows. The decay settings, the dialog timer hook and the dialog manager are
 * process-wide, so tests that change them put them back or clear them at their end. The dialog
 * fixture hooks its own timer in, and the restart routine reaches it through that hook. Keyword
 * tests prefill the result with marker values to see which fields a call wrote.
 */
#include "app/neighbour_routines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "gui/dlg_mgr.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

namespace {

// The first three checks need globals nobody has changed yet; the interval and the enabled flag
// are set back to 1000 and 0 for later tests.
TEST(Decay, StartValuesAndSetters) {
  EXPECT_EQ(g_DecayEnabled.load(), 0);
  EXPECT_EQ(g_DecayIntervalMs.load(), 1000u);
  EXPECT_EQ(g_DecayPercentage.load(), 25);
  EXPECT_EQ(SetDecayInterval(250), 250u);
  EXPECT_EQ(g_DecayIntervalMs.load(), 250u);
  SetDecayEnabled(1);
  EXPECT_EQ(g_DecayEnabled.load(), 1);
  SetDecayEnabled(0);
  SetDecayInterval(1000);
}

TEST(Decay, SecondsBecomeTruncatedMilliseconds) {
  struct Case {
    float seconds;
    uint32_t ms;
  };
  // Fractions of a millisecond are dropped, so 1.9999 s gives 1999. Negative and NaN input gives
  // 0, and 1e12 s, which is 1e15 ms, exceeds 32 bits and saturates at UINT32_MAX.
  const Case cases[] = {{0.4f, 400},
                        {0.0004f, 0},
                        {1.9999f, 1999},
                        {0.0f, 0},
                        {-2.0f, 0},
                        {std::numeric_limits<float>::quiet_NaN(), 0},
                        {1e12f, UINT32_MAX},
                        {std::numeric_limits<float>::infinity(), UINT32_MAX}};
  for (const Case& c : cases) EXPECT_EQ(DecayIntervalFromSeconds(c.seconds), c.ms) << c.seconds;
}

// ---- keyword lists

const char* const kKeywords[] = {"CHAN\0NEL", "AUTO", "CHAN\0GE", nullptr};
// Paired with kKeywords by index. The embedded NUL ends a keyword's short form and the rest of the
// long form follows it; the null pointer ends the list, so the values need no end mark.
const int16_t kValues[] = {4, -3, 9};
const sEnumKeywordList kList{kKeywords, kValues};

// Each start value differs from what a match writes there, so an untouched field can be told from
// a cleared one.
sEnumMatchResult Fresh() { return sEnumMatchResult{-1, -1, 0x5A5A, 77, 88}; }

TEST(MatchEnumKeyword, FirstMatchingKeywordGivesItsValue) {
  using Fn = int16_t (*)(const sEnumToken*, int32_t, sEnumMatchResult*, int32_t, const sEnumKeywordList*);
  const Fn variants[] = {MatchEnumKeyword, MatchEnumKeyword2, MatchEnumKeyword3};
  for (int v = 0; v < 3; ++v) {
    struct Case {
      const char* text;
      int16_t status;
      int32_t value;
    };
    // "CHAN" matches the short forms of the first and the third keyword: the first wins.
    const Case cases[] = {{"CHAN", 0, 4}, {"CHANNEL", 0, 4}, {"CHANGE", 0, 9}, {"AUTO", 0, -3},
                          {"CHA", -27, -1}, {"OFF", -27, -1}, {"", -27, -1}};
    // A token must equal the short or the whole long form: "CHA" is too short for either and gives
    // -27.
    for (const Case& c : cases) {
      const sEnumToken token{static_cast<int16_t>(std::strlen(c.text)), c.text};
      sEnumMatchResult r = Fresh();
      EXPECT_EQ(variants[v](&token, 0, &r, 0, &kList), c.status) << v << " " << c.text;
      EXPECT_EQ(r.value, c.value) << v << " " << c.text;
      EXPECT_EQ(r.kept, 0x5A5A);
      if (c.status == 0) {
        EXPECT_EQ(r.type, kMatchResultEnum);
        EXPECT_EQ(r.cleared, 0);
        // Only the third variant clears this field; the other two leave the 88 from Fresh.
        EXPECT_EQ(r.cleared2, v == 2 ? 0 : 88) << v;
      } else {
        EXPECT_EQ(r.type, -1);
        EXPECT_EQ(r.cleared, 77);
      }
    }
  }
}

// A list lacking either array gives -28, while an empty list or an unusable token counts as no
// match, -27. All these calls share one result, so the value still being -1 shows that none of
// them wrote it.
TEST(MatchEnumKeyword, MissingOrEmptyListsAndBadTokens) {
  const sEnumToken token{4, "AUTO"};
  sEnumMatchResult r = Fresh();
  EXPECT_EQ(MatchEnumKeyword(&token, 0, &r, 0, nullptr), -28);
  const sEnumKeywordList noKeywords{nullptr, kValues};
  EXPECT_EQ(MatchEnumKeyword3(&token, 0, &r, 0, &noKeywords), -28);
  const sEnumKeywordList noValues{kKeywords, nullptr};
  EXPECT_EQ(MatchEnumKeyword2(&token, 0, &r, 0, &noValues), -28);
  const char* const empty[] = {nullptr};
  const sEnumKeywordList emptyList{empty, kValues};
  EXPECT_EQ(MatchEnumKeyword(&token, 0, &r, 0, &emptyList), -27);
  const sEnumToken negative{-4, "AUTO"};
  EXPECT_EQ(MatchEnumKeyword(&negative, 0, &r, 0, &kList), -27);
  const sEnumToken noChars{4, nullptr};
  EXPECT_EQ(MatchEnumKeyword(&noChars, 0, &r, 0, &kList), -27);
  EXPECT_EQ(MatchEnumKeyword(nullptr, 0, &r, 0, &kList), -27);
  EXPECT_EQ(r.value, -1);
  // The count bounds the comparison: the characters after it are not part of the token.
  const sEnumToken cut{4, "AUTOMATIC"};
  EXPECT_EQ(MatchEnumKeyword(&cut, 0, &r, 0, &kList), 0);
  EXPECT_EQ(r.value, -3);
}

// ---- the "Adjusting" dialog

LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return ui::DefWindowProc(h, m, w, l); }

// The hook is a plain function pointer, so its lambda can capture nothing and finds the timer
// through the static g_timer.
class AdjustDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASS wc;
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "AdjustTest";
    ui::RegisterClass(wc);
    window_ = ui::CreateWindowEx(0, "AdjustTest", "Adjusting", WS_POPUP, 0, 0, 10, 10, HWND(), nullptr, nullptr,
                                 nullptr);
    timer_.SetWindow(window_);
    g_timer = &timer_;
    g_pfnAdjustDialogTimer = [] { return g_timer; };
  }
  void TearDown() override {
    // Unhooked first, since the timer and its window end with the fixture.
    g_pfnAdjustDialogTimer = nullptr;
    g_timer = nullptr;
    if (ui::IsWindow(window_)) ui::DestroyWindow(window_);
  }
  // Asking removes the timer: after a true answer the window has none, though timer_ still counts
  // itself running.
  static bool TimerPending(HWND w) {
    // A pending timer is the only way the window can have a WM_TIMER.
    return ui::KillTimer(w, cAutoCloseTimer::kTimerId) != FALSE;
  }
  static cAutoCloseTimer* g_timer;
  HWND window_;
  cAutoCloseTimer timer_;
};
cAutoCloseTimer* AdjustDialog::g_timer = nullptr;

TEST_F(AdjustDialog, RestartStartsTheTimerAndZeroStopsIt) {
  RestartAdjustDialogTimer(5);
  EXPECT_EQ(timer_.Seconds(), 5);
  EXPECT_EQ(timer_.Mode(), kAutoCloseTimerMode);
  EXPECT_TRUE(timer_.Running());

  RestartAdjustDialogTimer(0);
  EXPECT_EQ(timer_.Seconds(), 0);
  EXPECT_FALSE(timer_.Running());
  EXPECT_FALSE(TimerPending(window_));

  RestartAdjustDialogTimer(3);
  EXPECT_TRUE(TimerPending(window_));
}

// This timer was never given a window.
TEST_F(AdjustDialog, WithoutAWindowOnlyTheSettingsAreKept) {
  cAutoCloseTimer t;
  t.Set(7, 2);
  EXPECT_EQ(t.Seconds(), 7);
  EXPECT_EQ(t.Mode(), 2);
  EXPECT_FALSE(t.Running());
}

TEST_F(AdjustDialog, AFailedKillStopsThere) {
  timer_.Set(5, 2);
  ASSERT_TRUE(timer_.Running());
  ASSERT_TRUE(ui::KillTimer(window_, cAutoCloseTimer::kTimerId));  // gone behind its back
  timer_.Set(9, 2);
  EXPECT_EQ(timer_.Seconds(), 9);
  EXPECT_TRUE(timer_.Running());         // still believed running: the kill failed
  EXPECT_FALSE(TimerPending(window_));  // and no new timer was started
}

TEST_F(AdjustDialog, NothingWhenTheDialogIsNotRegistered) {
  g_pfnAdjustDialogTimer = nullptr;
  RestartAdjustDialogTimer(5);
  EXPECT_FALSE(timer_.Running());
}

// With no dialog open the close returns 0. A close that succeeds is recorded in the history as the
// negated dialog id.
TEST(AdjustDialogManager, CloseGoesThroughTheDialogManager) {
  cDlgMgr* mgr = CreateDlgMgr();
  ASSERT_NE(mgr, nullptr);
  EXPECT_EQ(CloseAdjustDialog(), 0);
  mgr->OpenDialog(kAdjustDialogId, 0, cDlgMgr::kModeless, 0, 0);
  ASSERT_TRUE(mgr->IsDialogOpen(kAdjustDialogId));
  EXPECT_EQ(CloseAdjustDialog(), 1);
  EXPECT_FALSE(mgr->IsDialogOpen(kAdjustDialogId));
  EXPECT_EQ(mgr->History().back(), -kAdjustDialogId);
  delete g_pDlgMgr;
  g_pDlgMgr = nullptr;
}

// The table points into the same struct, so a copy of it would still point at the original's rows.
// As d is a local, null is bound before it goes out of scope.
TEST(AdjustRows, TableEntryIPointsToRowI) {
  sAdjustDlgRows d;
  BindAdjustRows(&d);
  for (int32_t i = 0; i < kAdjustRowCount; ++i) EXPECT_EQ(d.table[i], &d.rows[i]);
  BindAdjustRows(nullptr);
}

}  // namespace
