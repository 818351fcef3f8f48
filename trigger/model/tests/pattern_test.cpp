// The pattern editor over the recording driver: the hexadecimal texts built from the pattern and
// parsed into it, the clock's edge rule, the whole-pattern keys and "Pattern Write".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trigger/model/tests/model_fixture.h"
#include "trigger/model/trig_pattern.h"

using namespace trigger_model_test;

namespace {

constexpr int32_t H = kPatternHigh, L = kPatternLow, X = kPatternDontCare;

// Runs the tests through the controls themselves: helpers store a pattern or a text, refresh the
// controls, then read back what the model made of it.
class PatternEditor : public TriggerModel {
 protected:
  // The ASSERT returns from this helper alone. If it fails, the test is marked failed but its body
  // carries on.
  void StartFourChannels() {
    Start(kKandorFourChannel);
    ASSERT_FALSE(g_InstrumentInfo.IsMixedSignal());
  }
  // Channels 1-4.
  static void SetChannels(std::vector<int32_t> v) {
    // The vector must hold at least four values, and they are stored one by one, so the model
    // passes through part-changed patterns before the last one lands.
    for (int32_t c = 0; c < 4; ++c) Set(kTrigFirstPattern + c, v[c]);
  }
  static std::vector<int32_t> Channels() {
    std::vector<int32_t> v;
    for (int32_t c = 0; c < 4; ++c) v.push_back(TrigInt(kTrigFirstPattern + c));
    return v;
  }
  static std::string Hex() { return TrigControl(kTrigPatternHex)->value->text.buffer; }
  // Sends the text as a control request. The result is taken before the refresh, so it tells what
  // SetControl answered, while the refresh brings the dependent controls up to date for the checks
  // that follow.
  static uint16_t SetHex(const char* text) {
    sControlRequest r{};
    r.value.text = text;
    const uint16_t result = SetControl(TrigControl(kTrigPatternHex), &r);
    UpdateControls(0, 44);
    return result;
  }
  static void Press(int32_t id) {
    SetI(TrigControl(id), 1);
    UpdateControls(0, 44);
  }
};

TEST_F(PatternEditor, TheTextFollowsThePattern) {
  StartFourChannels();
  struct Case {
    std::vector<int32_t> channels;
    const char* text;
  };
  // Channel 1 is the highest bit of the digit: H,L,L,L reads 1000, hence "8", and L,L,L,H reads
  // 0001, hence "1". Four don't-cares give "X", and a digit mixing levels with don't-cares gives
  // "$" because no single hexadecimal digit can show it.
  const Case cases[] = {
      {{H, L, L, L}, "8"}, {{L, L, L, H}, "1"}, {{X, X, X, X}, "X"}, {{H, X, L, X}, "$"},
      {{L, L, L, L}, "0"}, {{H, H, H, H}, "F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SetChannels(c.channels);
    EXPECT_EQ(Hex(), c.text);
  }
}

TEST_F(PatternEditor, AnEdgeMakesItsDigitMixed) {
  StartFourChannels();
  SetChannels({L, L, L, L});
  // The edge goes to channel 3, source 2, which thereby becomes the clock. Its digit then holds
  // three lows and an edge, so the text turns from "0" to "$".
  Set(kTrigFirstPattern + 2, kPatternRising);
  EXPECT_EQ(TrigInt(kTrigClockSource), 2);
  EXPECT_EQ(Hex(), "$");
}

TEST_F(PatternEditor, TheTextSetsThePattern) {
  StartFourChannels();
  struct Case {
    std::vector<int32_t> before;
    const char* text;
    std::vector<int32_t> after;
    const char* normal;
  };
  // "3" is 0011, so channels 1 and 2 go low and 3 and 4 high. "$" stands for a mixture that the
  // text cannot spell out, so it must keep the levels already there. Lower-case "x" and "a" are
  // taken but shown in capitals.
  const Case cases[] = {
      {{X, X, X, X}, "3", {L, L, H, H}, "3"},
      {{H, L, X, H}, "$", {H, L, X, H}, "$"},
      {{H, L, L, H}, "x", {X, X, X, X}, "X"},
      {{H, L, L, H}, "a", {H, L, H, L}, "A"},
      // Characters that are neither digits, "X" nor "$" leave their sources alone.
      {{H, L, L, H}, "G", {H, L, L, H}, "9"},
      {{H, L, L, H}, "?", {H, L, L, H}, "9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SetChannels(c.before);
    SetHex(c.text);
    EXPECT_EQ(Channels(), c.after);
    EXPECT_EQ(Hex(), c.normal) << "rebuilt in its normal form";
  }
}

TEST_F(PatternEditor, ATextOverSixCharactersIsRefused) {
  StartFourChannels();
  SetChannels({H, L, L, H});
  ASSERT_EQ(Hex(), "9");
  // Seven zeros would clear the channels if they were cut to length and parsed, so the unchanged
  // "9" shows that the text is refused as a whole.
  EXPECT_NE(SetHex("0000000"), kResultChanged);
  EXPECT_EQ(Channels(), (std::vector<int32_t>{H, L, L, H}));
  EXPECT_EQ(Hex(), "9");
  SetHex("000000");  // six: taken; the one digit that counts clears every channel
  EXPECT_EQ(Channels(), (std::vector<int32_t>{L, L, L, L}));
}

TEST_F(PatternEditor, AShortTextLeavesTheSourcesBeyondItDontCare) {
  Start(kKandorMixed);
  // Sources 4 to 7 must be made trigger-capable before they are set, or the text would have no
  // digit for them.
  for (int32_t d = 4; d < 8; ++d) g_TriggerCapableSources.Add(d);
  // D0-D3 fill the first digit, the channels the second.
  SetChannels({H, L, H, X});
  for (int32_t d = 4; d < 8; ++d) Set(kTrigFirstPattern + d, L);
  // The channels hold H,L,H,X, a mixture, so their digit is "$". It stands on the left, and the
  // four low digital sources give the "0" on the right.
  EXPECT_EQ(Hex(), "$0");
  SetHex("5");
  // Bits run the other way here than in the channel digit: the lowest source is the lowest bit.
  // "5" is 0101, so sources 4 and 6 go high and 5 and 7 low.
  EXPECT_EQ(TrigInt(kTrigFirstPattern + 4), H);
  EXPECT_EQ(TrigInt(kTrigFirstPattern + 5), L);
  EXPECT_EQ(TrigInt(kTrigFirstPattern + 6), H);
  EXPECT_EQ(TrigInt(kTrigFirstPattern + 7), L);
  // The one character given fills the rightmost digit. The channels' digit has no character, so
  // its former levels are dropped rather than kept.
  EXPECT_EQ(Channels(), (std::vector<int32_t>{X, X, X, X}));
  EXPECT_EQ(Hex(), "X5");
}

TEST_F(PatternEditor, ASecondEdgeMovesTheClock) {
  StartFourChannels();
  Set(kTrigMode, 2);
  Set(kTrigAdvSelect, 0);
  Set(kTrigFirstPattern, kPatternRising);
  EXPECT_EQ(TrigInt(kTrigClockSource), 0);
  EXPECT_EQ(TrigInt(kTrigAdvMode), 1) << "a clock makes it the state trigger";
  // There is room for one clock edge only. The new edge on source 1 takes over the clock, and
  // source 0 must lose its edge in the same step or the pattern would be ill-formed.
  Set(kTrigFirstPattern + 1, kPatternFalling);
  EXPECT_EQ(TrigInt(kTrigClockSource), 1);
  EXPECT_EQ(TrigInt(kTrigFirstPattern), X) << "the old clock's edge";
  EXPECT_EQ(TrigInt(kTrigPatternLastEdge), kPatternFalling);
  EXPECT_TRUE(IsPatternWellFormed());
  // The clock given a level stops being the clock.
  Set(kTrigFirstPattern + 1, H);
  // 36 is the clock source's value once no channel is the clock, and the advanced mode falls back
  // from 1 to 0 with it.
  EXPECT_EQ(TrigInt(kTrigClockSource), 36);
  EXPECT_EQ(TrigInt(kTrigAdvMode), 0);
}

TEST_F(PatternEditor, PatternWriteNeedsTheRightNumberOfEdges) {
  StartFourChannels();
  Set(kTrigMode, 2);
  Set(kTrigAdvSelect, 0);
  ASSERT_EQ(TrigInt(kTrigAdvMode), 0);
  SetChannels({H, L, X, H});
  // Setting the pattern may itself reach the driver, so the record is emptied to leave the counts
  // to the key press.
  driver_.calls.clear();
  Press(kTrigPatternWrite);
  EXPECT_EQ(driver_.Count("ClearSources"), 1);
  EXPECT_EQ(driver_.Count("SetSourcePattern"), 4);
  EXPECT_EQ(driver_.Count("SetLogicInput"), 4) << "the pattern sub-mode's logic inputs";
  // The last call carries source 3 with its high level, so the final channel's value is checked as
  // well as the number of calls.
  EXPECT_EQ(driver_.Last("SetSourcePattern")->a, 3);
  EXPECT_EQ(driver_.Last("SetSourcePattern")->b, H);

  // An ill-formed pattern (an edge outside the clock) is never written.
  *TrigControl(kTrigFirstPattern + 2)->value->oneofn.current = kPatternRising;
  // The store above goes straight to the value and skips the control's own handling. Set would
  // have made source 2 the clock, and the pattern would have stayed well formed.
  driver_.calls.clear();
  Press(kTrigPatternWrite);
  EXPECT_EQ(driver_.Count("SetSourcePattern"), 0);
  *TrigControl(kTrigFirstPattern + 2)->value->oneofn.current = X;

  // The state sub-mode with its one edge: written, without logic inputs.
  Set(kTrigFirstPattern + 3, kPatternRising);
  // Source 3's edge has switched the sub-mode to 1. The same key must now write the four sources
  // again but send no logic inputs.
  ASSERT_EQ(TrigInt(kTrigAdvMode), 1);
  driver_.calls.clear();
  Press(kTrigPatternWrite);
  EXPECT_EQ(driver_.Count("SetSourcePattern"), 4);
  EXPECT_EQ(driver_.Count("SetLogicInput"), 0);
}

TEST_F(PatternEditor, TheWholePatternKeysLeaveOtherSourcesAlone) {
  StartFourChannels();
  // D0 is no trigger source here; its cell holds "high" from elsewhere.
  *TrigControl(kTrigFirstPattern + 4)->value->oneofn.current = H;
  SetChannels({X, L, X, L});
  Press(kTrigSetPatternTo1);
  EXPECT_EQ(Channels(), (std::vector<int32_t>{H, H, H, H}));
  EXPECT_EQ(TrigInt(kTrigFirstPattern + 4), H);
  Press(kTrigSetPatternToX);
  EXPECT_EQ(Channels(), (std::vector<int32_t>{X, X, X, X}));
  // This check tells the most: the key for 1 would have stored the same high level in the cell,
  // while the key for X would have replaced it.
  EXPECT_EQ(TrigInt(kTrigFirstPattern + 4), H);
  Press(kTrigSetPatternTo0);
  EXPECT_EQ(Hex(), "0");
}

}  // namespace
