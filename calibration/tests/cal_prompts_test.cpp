// The calibration prompts (their records, the channel digit, the confirmed Cancel) and the
// progress clock of the progress and cancel callback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calibration/cal_progress.h"
#include "calibration/cal_prompts.h"
#include "calibration/cal_step.h"
#include "calibration/tests/cal_fixtures.h"
#include "core/user_messages.h"
#include "platform/ui/message_box.h"
#include "platform/ui/winuser.h"

namespace cal_prompts_test {

using caltest::CalTest;

// The prompt boxes answer from a script; every box shown is kept.
class CalPrompts : public CalTest {
 protected:
  // The responder captures this fixture and is installed for the whole process, so the previous
  // one is kept here and put back by the destructor; otherwise a later box would call into a
  // destroyed object.
  CalPrompts() {
    RegisterCalPrompts();
    previous = ui::SetMessageBoxResponder([this](const ui::MessageBoxRequest& r) {
      shown.push_back(r.caption + ": " + r.text);
      // The box just pushed has index shown.size() - 1. Once the script runs out, its last answer
      // repeats, so the default single IDOK answers any number of boxes. The script must hold at
      // least one answer, or size() - 1 would wrap.
      const size_t i = std::min(shown.size() - 1, answers.size() - 1);
      return answers[i];
    });
  }
  ~CalPrompts() override { ui::SetMessageBoxResponder(previous); }
  std::vector<int> answers{IDOK};
  std::vector<std::string> shown;
  ui::MessageBoxResponder previous;
};

TEST_F(CalPrompts, TheRecordsHaveTheirTypesAndPriorities) {
  struct Case {
    int32_t message, type, priority;
    const char* starts;
  };
  const Case cases[] = {
      {250, 2, 20, "Connect Aux Out to Channel %"}, {254, 2, 20, "Connect Aux Out to Ext Trig"},
      {255, 1, 50, "Fine interpolator gain"},       {256, 1, 45, "Fine interpolator hand"},
      {257, 1, 45, "Hole code(s)"},                 {258, 2, 20, "Acquisition failure"},
      {265, 2, 20, "Please connect 52807A to Channel %, Also"},
      {266, 1, 45, "Acquisition RAM cal"},          {267, 1, 45, "Please connect 52807A to a BNC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const sUserMessage* m = GetUserMessage(c.message);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->type, c.type);
    EXPECT_EQ(m->priority, c.priority);
    EXPECT_EQ(m->duration, 2147483647u);
    EXPECT_EQ(m->shortText, nullptr);
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(std::string(m->text).rfind(c.starts, 0), 0u) << m->text;
  }
}

// Every '%' takes the channel's digit.
TEST_F(CalPrompts, TheChannelDigitFillsEveryPercent) {
  char text[160];
  // Channels count from 0 in the call and from 1 in the text: channel 2 becomes the digit 3.
  EXPECT_STREQ(CalPromptText(265, 2, text),
               "Please connect 52807A to Channel 3, Also verify the RS232 port on 52807A is "
               "connected to Serial port on Lumetra");
  EXPECT_STREQ(CalPromptText(261, 0, text), "Connect a BNC shorting cap to Channel 1");
  EXPECT_STREQ(CalPromptText(249, 0, text), "") << "no prompt";
  // A table text with two '%' (as the entries may be replaced).
  static const sUserMessage twice{2, 20, 2147483647u, "Channel % and % again", nullptr};
  // This replaces an entry in a table that outlives the fixture, hence the new registration at the
  // end of the test.
  SetUserMessageEntry(264, &twice);
  EXPECT_STREQ(CalPromptText(264, 3, text), "Channel 4 and 4 again");
  RegisterCalPrompts();
}

// OK goes on; Cancel asks again, "Yes" cancels the calibration (3), "No" shows the prompt again.
TEST_F(CalPrompts, CancelMustBeConfirmed) {
  struct Case {
    std::vector<int> answers;
    int32_t result;
    size_t boxes;
  };
  // In the last row the boxes run prompt, question, prompt, question: "No" leads back to the
  // prompt, and the second Cancel is confirmed with "Yes", which makes four.
  const Case cases[] = {
      {{IDOK}, kCalPassed, 1},
      {{IDCANCEL, IDYES}, kCalAborted, 2},
      {{IDCANCEL, IDNO, IDOK}, kCalPassed, 3},
      {{IDCANCEL, IDNO, IDCANCEL, IDYES}, kCalAborted, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.boxes);
    // The script and the list of boxes must be reset together, because the responder picks its
    // answer by the number of boxes shown.
    answers = c.answers;
    shown.clear();
    EXPECT_EQ(CalPrompt(259, 1, 0), c.result);
    // Since the last answer repeats, a surplus box would still get an answer; the exact count is
    // what exposes it.
    ASSERT_EQ(shown.size(), c.boxes);
    EXPECT_EQ(shown[0],
              "Calibration: Connect Aux Out to Channel 2 with the supplied cable (Part# "
              "71255-37731)");
    if (c.boxes > 1) {
      EXPECT_EQ(shown[1], "Cancel Calibration: Are you sure you want to Cancel Calibration?");
    }
    if (c.boxes > 2) {
      EXPECT_EQ(shown[2], shown[0]) << "the prompt again";
    }
  }
}

TEST(CalProgressClock, PhasesExclusionsAndCancel) {
  using eBar = cCalProgressClock::eBar;
  struct Step {
    int32_t n;
    int64_t now;
    int32_t result, percent;
    eBar bar;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  // Times are passed in as plain seconds. A phase of 60 begun at 100 stands at 30/60 = 50 % at
  // 130. With the start moved by 30 to 130, the same poll gives 0 %, and 145 gives 15/60 = 25 %.
  const Case cases[] = {
      {"no phase: against one second", {{0, 0, 0, 0, eBar::kStep}, {0, 5, 0, 100, eBar::kStep}}},
      {"a phase of 60 s", {{60, 100, 0, -1, eBar::kShowAndReset}, {0, 130, 0, 50, eBar::kStep}}},
      {"-30 after 60 delays the start",
       {{60, 100, 0, -1, eBar::kShowAndReset}, {-30, 100, 0, -1, eBar::kNone},
        {0, 130, 0, 0, eBar::kStep}, {0, 145, 0, 25, eBar::kStep}}},
      {"past the phase: 100 %", {{10, 0, 0, -1, eBar::kShowAndReset}, {0, 50, 0, 100, eBar::kStep}}},
      {"filled", {{cCalProgressClock::kFillBar, 0, 0, -1, eBar::kFill}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cCalProgressClock clock;
    for (const Step& s : c.steps) {
      // Both start values are markers: -1 is expected where Step must leave the percentage alone,
      // and no row expects kHide, so an unwritten bar fails.
      int32_t percent = -1;
      eBar bar = eBar::kHide;
      EXPECT_EQ(clock.Step(s.n, s.now, &percent, &bar), s.result);
      EXPECT_EQ(percent, s.percent);
      EXPECT_EQ(bar, s.bar);
    }
  }
  cCalProgressClock clock;
  clock.Step(60, 0, nullptr, nullptr);
  clock.AddExclusion(20);
  int32_t percent = 0;
  // 50 seconds have passed and 20 are excluded, which leaves 30 of 60.
  clock.Step(0, 50, &percent, nullptr);
  EXPECT_EQ(percent, 50) << "20 excluded seconds do not count";
  clock.Cancel();
  cCalProgressClock::eBar bar = cCalProgressClock::eBar::kNone;
  EXPECT_EQ(clock.Step(60, 0, nullptr, nullptr), kCalPassed) << "only a poll reports it";
  // The cancel request survived the phase start above and is reported by this poll, which also
  // hides the bar.
  EXPECT_EQ(clock.Step(0, 0, nullptr, &bar), kCalAborted);
  EXPECT_EQ(bar, cCalProgressClock::eBar::kHide);
  clock.ClearCancel();
  EXPECT_EQ(clock.Step(0, 0, nullptr, nullptr), kCalPassed);
}

}  // namespace cal_prompts_test
