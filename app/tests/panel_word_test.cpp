// Front-panel words reach the view as the hardware-event thread posts them (WM_USER with the word
// and the microseconds since the previous one): a key runs its binding, a knob word turns its knob
// by the signed step count in its low four bits.
#include <gtest/gtest.h>

#include <memory>

#include "app/app.h"
#include "core/key_bindings.h"
#include "gui/scope_view.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"
#include "settings/channel_groups.h"
#include "settings/control.h"
#include "settings/control_values.h"
#include "testing/temp_root.h"

namespace panel_word_test {

constexpr int32_t kTimebaseScale = 9;
constexpr uint32_t kChannel1ScaleKnob = 128, kHorizontalScaleKnob = 208;
constexpr int64_t kMicrosBetweenWords = 200000;

uint32_t KnobWord(uint32_t knob, int steps) { return knob | (static_cast<uint32_t>(steps) & 0xF); }

class PanelWordTest : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    app = std::make_unique<CScopeApp>("-noscope");
    ASSERT_TRUE(app->InitInstance());
    view = GetScopeViewWindow();
    ASSERT_TRUE(view);
  }
  void TearDown() override {
    if (!app) return;
    ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
    EXPECT_EQ(app->Run(), 0);
    app.reset();
    for (const auto& box : boxes.Shown()) ADD_FAILURE() << "box: " << box.text;
  }
  void Word(uint32_t word) {
    ASSERT_TRUE(ui::PostMessage(view, WM_PANEL_WORD, word, kMicrosBetweenWords));
    ui::testkit::PumpUntilIdle();
  }

  ui::testkit::BoxScript boxes;
  std::unique_ptr<CScopeApp> app;
  HWND view{};
};

TEST_F(PanelWordTest, KnobWordsTurnTheirKnobBothWays) {
  struct Case {
    uint32_t knob;
    int32_t group, id;
  } cases[] = {
      {kHorizontalScaleKnob, kGroupTimebase, kTimebaseScale},
      {kChannel1ScaleKnob, kGroupFirstChannel, kChScale},
  };
  for (const Case& c : cases) {
    const double before = GetControlDouble(c.group, c.id);
    ASSERT_GT(before, 0) << c.knob;
    Word(KnobWord(c.knob, -1));
    const double turned = GetControlDouble(c.group, c.id);
    EXPECT_NE(turned, before) << c.knob;
    Word(KnobWord(c.knob, 1));
    EXPECT_EQ(GetControlDouble(c.group, c.id), before) << c.knob << " one step back";
    // Two steps in one word go as far as two words of one step.
    Word(KnobWord(c.knob, -2));
    const double twoAtOnce = GetControlDouble(c.group, c.id);
    Word(KnobWord(c.knob, 2));
    EXPECT_EQ(GetControlDouble(c.group, c.id), before) << c.knob;
    Word(KnobWord(c.knob, -1));
    Word(KnobWord(c.knob, -1));
    EXPECT_EQ(GetControlDouble(c.group, c.id), twoAtOnce) << c.knob;
  }
}

// A key word runs the control bound to its code (the horizontal Zoom key toggles the delayed
// sweep); only the word's low 16 bits count; the knob release word and a key without a binding
// change nothing.
TEST_F(PanelWordTest, KeyWordsRunTheControlBoundToThem) {
  constexpr uint32_t kZoomKey = 40, kKnobRelease = 53;
  constexpr int32_t kDelayedSweep = 2;
  // A key code nothing is bound to (the channel keys, 34, 37, 58 and 61, are bound).
  uint32_t kUnboundKey = 0;
  for (int32_t code = 1; code < 256 && kUnboundKey == 0; ++code)
    if (static_cast<uint32_t>(code) != kKnobRelease && GetKeyBinding(code).control == nullptr)
      kUnboundKey = static_cast<uint32_t>(code);
  ASSERT_NE(kUnboundKey, 0u);
  const int32_t off = GetControlInt(kGroupTimebase, kDelayedSweep);
  struct Case {
    uint32_t word;
    int32_t delayed;
  } cases[] = {{kZoomKey, !off}, {kZoomKey | 0x10000, off}, {kKnobRelease, off},
               {kUnboundKey, off}, {kZoomKey, !off}};
  for (const Case& c : cases) {
    Word(c.word);
    EXPECT_EQ(GetControlInt(kGroupTimebase, kDelayedSweep), c.delayed) << c.word;
  }
}

}  // namespace panel_word_test
