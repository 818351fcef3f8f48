/*
 * Checks how each kind of control turns a request into a stored value, a result code, a message
 * and a notification. Most tests build controls in group 19 with the kit, call Ready to install
 * them, run the first pass and empty the records, and then send requests through SetControl or its
 * helpers. The table-driven ones write a start value straight into the control's cell before each
 * request, so a case does not depend on the one before. The last test leaves the database aside
 * and calls the apply function of each number type directly, which shows finer results than
 * SetControl passes on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "control_test_kit.h"
#include "core/number_format.h"
#include "core/units.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "signals/constant_sets.h"

using namespace settings_test;

namespace control_kinds_test {

constexpr int32_t kG = 19;

class ControlKinds : public ::testing::Test {
 protected:
  void SetUp() override { StartDatabase(); }
  // Call this after the test has built its controls, since it installs them. The records are
  // emptied last because the pass itself may add to them.
  void Ready() {
    kit.Install();
    UpdateControls(0, 44);
    Messages().clear();
    Notifies().clear();
  }
  Kit kit;
};

TEST_F(ControlKinds, ContinuousDoubleLimitsAndResults) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    // Each case gives the start value and request, then the expected result, stored value,
    // messages and number of notifications.
    const char* what;
    double start, request;
    uint16_t flags, result;
    double after;
    std::vector<Message> messages;
    int notifies;
  };
  // A request beyond a limit is clamped and reported as such only if the value moves. From 0, a
  // request of -3 still shows the message but returns plain success without notifying. Quiet drops
  // the message of a clamp, whereas a value that is not a number is refused and leaves 5 in place.
  // With resolution 0.05, 7.2501 is 145.002 steps, rounded to 145 and stored as 7.25.
  const Case cases[] = {
      {"inside", 5, 7.25, 0, kResultChanged, 7.25, {}, 1},
      {"rounded to resolution", 5, 7.2501, 0, kResultChanged, 7.25, {}, 1},
      {"same value", 5, 5, 0, kResultChanged, 5, {}, 0},
      {"same value forced", 5, 5, kReqForce, kResultChanged, 5, {}, 1},
      {"below", 5, -3, 0, kResultSetToMin, 0, {{22, "Level"}}, 1},
      {"already at min", 0, -3, 0, kResultChanged, 0, {{22, "Level"}}, 0},
      {"above", 5, 12, 0, kResultSetToMax, 10, {{24, "Level"}}, 1},
      {"infinity", 5, inf, 0, kResultSetToMax, 10, {{24, "Level"}}, 1},
      {"infinity at max", 10, 1e300 * 1e300, 0, kResultChanged, 10, {{24, "Level"}}, 0},
      {"minus infinity", 5, -inf, 0, kResultSetToMin, 0, {{22, "Level"}}, 1},
      {"above, quiet", 5, 12, kReqQuiet, kResultSetToMax, 10, {}, 1},
      {"above, no message", 5, 12, kReqNoMessage, kResultSetToMax, 10, {}, 1},
      {"not a number", 5, nan, 0, kResultNotValid, 5, {{25, "Level"}}, 0},
      {"not a number, quiet", 5, nan, kReqQuiet, kResultQuietRefused, 5, {}, 0},
  };
  // The name given here is the text the limit messages carry.
  sControl* c = kit.Double(kG, 1, 0, 10, 0.05, 5, 0, "Level");
  Ready();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    *static_cast<double*>(c->value->continuous.current) = k.start;
    Messages().clear();
    Notifies().clear();
    EXPECT_EQ(SetD(c, k.request, k.flags), k.result);
    EXPECT_EQ(D(c), k.after);
    EXPECT_EQ(Messages(), k.messages);
    EXPECT_EQ(CountNotifies(kG, 1), k.notifies);
  }
}

TEST_F(ControlKinds, DeferredNotANumberNeverReachesTheShadow) {
  sControl* c = kit.Double(kG, 1, 0, 10, 0, 5, kCtlDeferred);
  Ready();
  // NaN compares false with both limits, so a clamp alone would let it through. It must be refused
  // when requested, because a later pass would otherwise carry it from the shadow to the current
  // value.
  EXPECT_EQ(SetD(c, std::nan("")), kResultNotValid);
  EXPECT_EQ(ShadowD(c), 5);
  EXPECT_FALSE(GetDirtyGroups().Test(kG));
}

TEST_F(ControlKinds, SilentControlShowsNoLimitMessage) {
  sControl* c = kit.Double(kG, 1, 0, 10, 0, 5, kCtlSilent);
  Ready();
  // The silent flag of the control affects the message only; the caller still learns that the
  // value was clamped.
  EXPECT_EQ(SetD(c, 20), kResultSetToMax);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(ControlKinds, IntegerAndFloatLimits) {
  sControl* i = kit.Int(kG, 1, -5, 5, 1, 0);
  sControl* f = kit.Float(kG, 2, -1.0f, 1.0f, 0.001f, 0.5f);
  Ready();
  struct Case {
    sControl* c;
    int32_t iv;
    float fv;
    uint16_t result;
  };
  // These cases build on each other. The first 9 moves the integer from 3 to 5 and reports the
  // clamp; the second finds it at 5 already and reports plain success. The float's infinity
  // follows 7.0 in the same way.
  const Case cases[] = {
      {i, 3, 0, kResultChanged}, {i, 3, 0, kResultChanged},  {i, 9, 0, kResultSetToMax},
      {i, 9, 0, kResultChanged}, {i, -9, 0, kResultSetToMin}, {f, 0, 0.25f, kResultChanged},
      {f, 0, 7.0f, kResultSetToMax}, {f, 0, std::numeric_limits<float>::infinity(), kResultChanged},
  };
  for (const Case& k : cases) {
    // The number must go into the member that matches the control's type, because the apply
    // function reads that one.
    sControlRequest r{};
    if (k.c == i)
      r.value.i = k.iv;
    else
      r.value.f = k.fv;
    EXPECT_EQ(SetControl(k.c, &r), k.result);
  }
  EXPECT_EQ(I(i), -5);
  EXPECT_EQ(*static_cast<float*>(f->value->continuous.current), 1.0f);
}

// Setting a number by id reaches a float control as the float it holds (a channel's scale is
// one): the double's bits read as a float were about 0, so a restored scale became its minimum.
TEST_F(ControlKinds, ANumberSetByIdReachesFloatAndDoubleControlsAlike) {
  sControl* f = kit.Float(kG, 2, -1.0f, 1.0f, 0.001f, 0.5f);
  Ready();
  // 0.25 is exact in both float and double, so the stored value can be compared with == after the
  // conversion.
  EXPECT_EQ(SetControlDoubleById(kG, 2, 0.25), kResultChanged);
  EXPECT_EQ(*static_cast<float*>(f->value->continuous.current), 0.25f);
  EXPECT_EQ(SetControlDoubleById(kG, 2, 3.0), kResultSetToMax);
  EXPECT_EQ(*static_cast<float*>(f->value->continuous.current), 1.0f);
}

TEST_F(ControlKinds, StepsByResolutionAndAlongOneTwoFive) {
  sControl* lin = kit.Int(kG, 1, 0, 1000, 5, 100);
  sControl* seq = kit.Double(kG, 2, 1e-9, 10, 0, 0.1);
  // Mode 2 walks the 1-2-5 sequence instead of adding the resolution, which is 0 for this control.
  seq->value->continuous.stepMode = 2;
  Ready();
  sControlRequest r{};
  r.flags = kReqStep;
  // Three steps down of 5 each: 100 - 15 = 85.
  r.value.i = -3;
  EXPECT_EQ(SetControl(lin, &r), kResultChanged);
  EXPECT_EQ(I(lin), 85);

  // The request is built anew for each call, since SetControl can change the one it is given, as
  // it does with the skip-notify flag.
  r = {};
  r.flags = kReqStep;
  r.value.i = 2;
  EXPECT_EQ(SetControl(seq, &r), kResultChanged);
  // Two steps up from 0.1 pass 0.2 and end at 0.5; the single step down afterwards returns to 0.2.
  // The comparison allows for rounding in the computed powers of ten.
  EXPECT_NEAR(D(seq), 0.5, 1e-7);
  r = {};
  r.flags = kReqStep;
  r.value.i = -1;
  SetControl(seq, &r);
  EXPECT_NEAR(D(seq), 0.2, 1e-7);

  // A step at the limit reports "unchanged" (the knob's "at its limit").
  *static_cast<int32_t*>(lin->value->continuous.current) = 1000;
  r = {};
  r.flags = kReqStep;
  r.value.i = 1;
  // A plain request beyond the limit would return success and show a message; a step does neither.
  EXPECT_EQ(SetControl(lin, &r), kResultUnchanged);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(ControlKinds, OneOfNChoices) {
  struct Case {
    const char* what;
    bool withSet;
    std::vector<int32_t> allowed;
    int32_t start, request;
    uint16_t flags, result;
    int32_t after;
    std::vector<Message> messages;
  };
  // A refused choice falls back to the default 1, then to the lowest allowed value, and to -1 when
  // nothing is allowed. Quiet changes the result and drops the message, but the fallback is still
  // stored. Leaving -1 for an allowed value counts as a normal change: request 0 with only 1
  // allowed stores 1 without a message.
  const Case cases[] = {
      {"valid", false, {}, 0, 2, 0, kResultChanged, 2, {}},
      {"same", false, {}, 2, 2, 0, kResultChanged, 2, {}},
      {"outside, no set: default", false, {}, 0, 7, 0, kResultSetToDefault, 1, {{26, "Mode"}}},
      {"outside, quiet", false, {}, 0, 7, kReqQuiet, kResultQuietRefused, 1, {}},
      {"allowed", true, {0, 2}, 0, 2, 0, kResultChanged, 2, {}},
      {"not allowed: default", true, {1, 2}, 2, 0, 0, kResultSetToDefault, 1, {{26, "Mode"}}},
      {"not allowed, default not allowed: lowest", true, {2}, 2, 0, 0, kResultSetToDefault, 2,
       {{26, "Mode"}}},
      {"none allowed", true, {}, 2, 1, 0, kResultNotValid, -1, {{25, "Mode"}}},
      {"none allowed, quiet", true, {}, 2, 1, kReqQuiet, kResultQuietRefused, -1, {}},
      {"from -1 no message", true, {1}, -1, 0, 0, kResultChanged, 1, {}},
  };
  sControl* c = kit.OneOfN(kG, 1, {0, 1, 2}, 0, 1, 0, "Mode");
  Ready();
  // The control keeps a pointer to this set, so it is declared outside the loop and refilled for
  // each case.
  sSignalSet set(3);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    set = sSignalSet(3);
    for (int32_t a : k.allowed) set.Add(a);
    c->value->oneofn.allowed = k.withSet ? &set : nullptr;
    *c->value->oneofn.current = k.start;
    Messages().clear();
    EXPECT_EQ(SetI(c, k.request, k.flags), k.result);
    EXPECT_EQ(V(c), k.after);
    // The start value was written to the current cell alone, so the shadow can only be expected to
    // match when the request changed something.
    if (k.start != k.after) {
      EXPECT_EQ(*c->value->oneofn.shadow, k.after);  // a change reaches the staging copy too
    }
    EXPECT_EQ(Messages(), k.messages);
  }
}

TEST_F(ControlKinds, SilentOneOfNRefusalsBecomeSuccess) {
  sControl* c = kit.OneOfN(kG, 1, {0, 1}, 0, 1, kCtlSilent);
  Ready();
  // 9 is no entry, so the default 1 is stored and the result reads as plain success. A silent
  // continuous control differs: it still reports the clamp.
  EXPECT_EQ(SetI(c, 9), kResultChanged);
  EXPECT_EQ(V(c), 1);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(ControlKinds, TextLengthAndCharacters) {
  struct Case {
    const char* what;
    uint32_t charSet;
    const char* text;
    uint16_t flags, result;
    const char* stored;
    std::vector<Message> messages;
  };
  // The size 8 includes the terminator, so seven characters fit and the message for the eighth
  // names 7. A bad character ends the copy and keeps what came before it, so "1012" in the binary
  // set leaves "101". Lower case passes in set 0 although its message lists only A-Z.
  const Case cases[] = {
      {"fits exactly", 0, "ABCDEFG", 0, kResultChanged, "ABCDEFG", {}},
      {"one too many", 0, "ABCDEFGH", 0, kResultTooLong, "ABCDEFG", {{29, "7"}}},
      {"bad character", 0, "abc!", 0, kResultBadChar, "abc", {{28, "A-Z, 0-9, _"}}},
      {"bad character quiet", 0, "abc!", kReqQuiet, kResultQuietRefused, "abc", {}},
      {"binary set", 4, "1012", 0, kResultBadChar, "101", {{28, "01"}}},
      {"hex set", 8, "7fA", 0, kResultChanged, "7fA", {}},
      {"wide set", 1, "A(B)=C?", 0, kResultChanged, "A(B)=C?", {}},
  };
  sControl* c = kit.Text(kG, 1, 8, 0);
  Ready();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    c->value->text.charSet = k.charSet;
    Messages().clear();
    EXPECT_EQ(SetT(c, k.text, k.flags), k.result);
    EXPECT_STREQ(GetTextBuffer(c), k.stored);
    EXPECT_EQ(Messages(), k.messages);
  }
  // A constant request text is never cut in place.
  const char* longText = "ABCDEFGHIJKLMNOP";
  // The text is a literal, which must not be written to; the cut has to happen in the control's
  // own buffer.
  SetT(c, longText);
  EXPECT_EQ(std::strlen(longText), 16u);
}

TEST_F(ControlKinds, SkipNotifyFlagIsUsedOnce) {
  sControl* c = kit.Int(kG, 1, 0, 10, 1, 0);
  Ready();
  sControlRequest r{};
  r.flags = kReqSkipNotify;
  r.value.i = 4;
  // The call clears the flag in the caller's request. The same request, used again below,
  // therefore notifies, and a caller who wants silence twice must set the flag twice.
  EXPECT_EQ(SetControl(c, &r), kResultChanged);
  EXPECT_EQ(CountNotifies(kG, 1), 0);
  EXPECT_EQ(r.flags & kReqSkipNotify, 0);
  r.value.i = 5;
  SetControl(c, &r);
  EXPECT_EQ(CountNotifies(kG, 1), 1);
}

TEST_F(ControlKinds, DigitalGroupsAreInertWithoutDigitalChannels) {
  sControl* c = FindControl(kGroupDigital, 0);
  sControl* pod = FindControl(PodGroup(2), 19);
  ASSERT_NE(c, nullptr);
  UpdateControls(0, 44);
  // The switch is shared state, so it is put back to true below before the same request is
  // expected to succeed.
  TestSettingsNeighbours().digitalChannels = false;
  EXPECT_EQ(SetI(c, 1), kResultConflict);
  EXPECT_EQ(V(c), 0);
  // The refusal depends on the group, not on the kind of control: a text control in a pod group
  // gets the same result as the choice above.
  EXPECT_EQ(SetT(pod, "D2"), kResultConflict);
  TestSettingsNeighbours().digitalChannels = true;
  EXPECT_EQ(SetI(c, 1), kResultChanged);
  EXPECT_EQ(V(c), 1);
}

TEST_F(ControlKinds, SourceChoiceReportsConflicts) {
  sControl* c = kit.OneOfN(kG, 1, {-1, 0, 1, 2, 3, 44}, 0, 0);
  // Replaces the control's apply step before Ready installs it, so the first pass already runs
  // through the source choice.
  c->apply = ApplySourceChoice;
  Ready();
  sSignalSet allowed(55);
  allowed.Add(0).Add(1);
  c->value->oneofn.allowed = &allowed;
  // Covers signals 0 to 35 only. Signal 2 is left out and becomes "not available"; 3 is installed
  // but not allowed, and 44 lies beyond this set, so both are conflicts.
  g_InstalledChannels = sSignalSet(36);
  g_InstalledChannels.Add(0).Add(1).Add(3);
  // An analog channel that is not installed is "not available"; an installed one, or another
  // kind of signal, conflicts with the settings.
  struct Case {
    int32_t request;
    uint16_t result;
  };
  const Case cases[] = {{1, kResultChanged}, {2, kResultNotAvailable}, {3, kResultConflict},
                        {44, kResultConflict}};
  for (const Case& k : cases) {
    *c->value->oneofn.current = 0;
    EXPECT_EQ(SetI(c, k.request, kReqSourceCheck), k.result) << k.request;
    if (k.result != kResultChanged) {
      EXPECT_EQ(V(c), 0);
    }
  }
  // Without the source check the fallback stays.
  *c->value->oneofn.current = 1;
  // Starts from 1 so that the fallback to the default 0 is visible. Without the flag the caller is
  // told of success although 2 was not stored.
  EXPECT_EQ(SetI(c, 2), kResultChanged);
  EXPECT_EQ(V(c), 0);
}

TEST_F(ControlKinds, ValueQueriesAndText) {
  static const sUnits kVolts{1, 9, 1, 0};
  sControl* level = kit.Double(kG, 1, -10, 10, 0.001, 2.9);
  kit.Double(kG, 2, -10, 10, 0.001, -2.9);
  sControl* gone = kit.Double(kG, 3, -10, 10, 0.001, 1.0);
  // This flag makes a query run the control's apply function with the query bit set, which lets
  // the function declare the value unavailable at that moment.
  gone->flags |= kCtlQueryApply;
  gone->apply = [](sControl* c, sControlRequest* r) -> uint16_t {
    if (r->flags & kReqQuery) return kResultDeferred;  // quietly unavailable
    return ApplyContinuousBySubtype(c, r);
  };
  sControl* mode = kit.OneOfN(kG, 4, {0, 5, 9}, 9, 0, 0, nullptr, {"Off", "Auto", "Normal"});
  sControl* label = kit.Text(kG, 5, 8, 0);
  level->value->continuous.units = &kVolts;
  Ready();

  // The fraction is cut off towards zero, not rounded to the nearest: 2.9 gives 2 and -2.9 gives
  // -2.
  EXPECT_EQ(GetControlRounded(kG, 1), 2);
  EXPECT_EQ(GetControlRounded(kG, 2), -2);
  EXPECT_EQ(GetControlDouble(kG, 3), kUnavailableValue);
  EXPECT_EQ(GetControlInt(kG, 4), 9);  // the entry value, not its index

  char buf[64];
  sControlRequest q{};
  char* end = nullptr;
  // An unavailable control still fills the buffer, with the text of the unavailable value, and
  // hands the function's own result back. The end pointer stands on the terminator, so a caller
  // can go on appending there.
  EXPECT_EQ(QueryControl(gone, &q, buf, sizeof buf, &end), kResultDeferred);
  EXPECT_STREQ(buf, "9.99999E+37");
  EXPECT_EQ(end, buf + std::strlen(buf));
  EXPECT_STREQ(FormatControlValue(gone, buf, sizeof buf, 0, 0), "9.99999E+37");
  EXPECT_TRUE(Messages().empty());

  EXPECT_EQ(QueryControl(mode, &q, buf, sizeof buf, &end), 0);
  EXPECT_STREQ(buf, "Normal");
  // In binary form the value comes back in the request itself, so no text buffer is needed.
  q.queryFlags = kQueryBinary;
  QueryControl(mode, &q);
  EXPECT_EQ(q.value.i, 9);

  SetT(label, "CH1");
  q = {};
  // Three bytes hold two characters and the terminator. The cut is not reported: the result is 0
  // as for a full reply.
  EXPECT_EQ(QueryControl(label, &q, buf, 3, &end), 0);
  EXPECT_STREQ(buf, "CH");  // the reply buffer's size is respected

  FormatControlValue(level, buf, sizeof buf, 0, 0);
  // Adds to the text already in the buffer, so the value must be formatted first.
  AppendUnits(level, buf, sizeof buf);
  EXPECT_NE(std::string(buf).find("2.9"), std::string::npos);
  EXPECT_NE(std::string(buf).find('V'), std::string::npos);

  char name[4];
  EXPECT_STREQ(GetOneOfNText(mode, name, sizeof name, 0), "Nor");
  *mode->value->oneofn.current = 7;
  // 7 matches no entry value, so there is no text to return and callers must be ready for null.
  EXPECT_EQ(GetOneOfNText(mode, name, sizeof name, 0), nullptr);
}

TEST_F(ControlKinds, AdjustableAndEntryAccessors) {
  sControl* m = kit.OneOfN(kG, 1, {0, 1, 2}, 0, 0);
  sControl* fixed = kit.Int(kG, 2, 3, 3, 1, 3);
  Ready();
  EXPECT_TRUE(IsControlAdjustable(m));
  // With a single allowed choice there is nothing to turn to, just as for the integer whose
  // minimum and maximum are both 3.
  sSignalSet one(3, 1);
  m->value->oneofn.allowed = &one;
  EXPECT_FALSE(IsControlAdjustable(m));
  EXPECT_FALSE(IsControlAdjustable(fixed));
  EXPECT_FALSE(IsControlAdjustable(nullptr));

  // The low byte is the text colour and the next byte the background: 0x0507 splits into 7 and 5.
  m->value->oneofn.entries[0].word = 0x0507;
  m->value->oneofn.entries[0].flags = 312;
  EXPECT_EQ(m->value->oneofn.entries[0].TextColour(), 7);
  EXPECT_EQ(m->value->oneofn.entries[0].BackColour(), 5);
  EXPECT_EQ(GetOneOfNPictureId(m), 312);
  // The picture id and the flags are read from the same field of the current entry, so both give
  // 312.
  EXPECT_EQ(GetOneOfNFlags(m), 312);
}

TEST_F(ControlKinds, SortEntriesByNameKeepsUnnamedInPlace) {
  const char* b = "beta";
  const char* a = "Alpha";
  const char* c = "gamma";
  sOneOfNEntry e[] = {{0, 0, 0, &c, nullptr}, {1, 0, 0, nullptr, nullptr},
                      {2, 0, 0, &b, nullptr}, {3, 0, 0, &a, nullptr}};
  // Whole entries move, so each value stays with its name. The named ones share places 0, 2 and 3
  // in the order Alpha, beta, gamma, while the unnamed one keeps place 1.
  SortOneOfNEntriesByName(e, 4);
  EXPECT_EQ(e[0].value, 3);
  EXPECT_EQ(e[1].value, 1);
  EXPECT_EQ(e[2].value, 2);
  EXPECT_EQ(e[3].value, 0);
}



TEST_F(ControlKinds, KnobStopsAtSnapValuesAndAccelerates) {
  cTestSettingsNeighbours& neighbours = TestSettingsNeighbours();
  neighbours.knobHoldTimers = 0;
  // Static, since the control stores only the pointer; the end value closes the list in place of a
  // count.
  static const double kSnaps[] = {0.0, 5.0, kSnapListEnd};
  sControl* c = kit.Double(kG, 1, -10, 10, 0.01, 4.9);
  c->value->continuous.snapList = kSnaps;
  c->value->continuous.stepMode = 0;
  Ready();
  sControlRequest r{};
  r.flags = kReqStep | kReqKnob;
  r.value.i = 20;  // 4.9 + 0.2 passes 5.0
  SetControl(c, &r);
  EXPECT_DOUBLE_EQ(D(c), 5.0);
  // Stopping at the snap value starts one hold timer.
  EXPECT_EQ(neighbours.knobHoldTimers, 1);

  // A started knob sequence does not snap; the acceleration factor grows with the knob speed.
  SetKnobSpeedThresholds(1000, 5000);
  sControlRequest start{};
  start.flags = kReqStep | kReqKnob;
  start.knobStarted = 1;
  start.value.i = 1;
  SetControl(c, &start);  // sets the maximum factor from the span: 20 / 50 / 0.01 = 40
  EXPECT_EQ(KnobAccelerationFactor(c, &r, 0.01), 1);  // r.knobSpeed 0: below the low threshold
  r.knobSpeed = 3000;
  // 3000 lies halfway between the thresholds 1000 and 5000, which gives half of the maximum factor
  // 40. Above the upper threshold, as with 9000, the factor stays at 40. Both rely on the maximum
  // set by the knob request before.
  EXPECT_EQ(KnobAccelerationFactor(c, &r, 0.01), 20);
  r.knobSpeed = 9000;
  EXPECT_EQ(KnobAccelerationFactor(c, &r, 0.01), 40);
}

TEST_F(ControlKinds, SteppingAtTheLimitReportsUnchangedSilently) {
  sControl* c = kit.Int(kG, 1, 0, 10, 1, 10, 0);
  // Without a name there is no text for a limit message, and the step must still return its result
  // normally.
  c->name = nullptr;
  Ready();
  sControlRequest r{};
  r.flags = kReqStep;
  r.value.i = 1;
  EXPECT_EQ(SetControl(c, &r), kResultUnchanged);
  EXPECT_EQ(I(c), 10);
  EXPECT_TRUE(Messages().empty());  // the apply itself is silent for steps
}

// A Continuous control of one number type, outside any group, for its subtype's store.
template <typename T, typename Limits>
struct Standalone {
  // The value points to this object's own cell and limits, and the control points to the value. A
  // copy would keep pointing into the original, so use each instance where it is built. It has no
  // default, shadow or notify hook.
  Standalone(int32_t subtype, T start, Limits lim)
      : current(start),
        limits(lim),
        value(sContinuousValue{subtype, 0, subtype == kSubtypeDouble ? 15 : 6, 0, nullptr,
                               &limits, nullptr, &current, nullptr, nullptr, nullptr, nullptr}),
        control{kControlContinuous, 0, kG, 1, nullptr, &value, nullptr, nullptr, 0, nullptr} {}
  T current;
  Limits limits;
  sControlValue value;
  sControl control;
};

// The number types share their clamp and store but keep their own rules at the limits: a
// signed value beyond a limit it already stands at is reported as at the limit, an unsigned one
// as set to it again; a double is clamped only when its 15 significant digits lie outside the
// limits, so a value inside may be rounded past a limit, while a float is clamped after its
// rounding.
TEST(ContinuousStore, EachNumberTypeKeepsItsRulesAtTheLimits) {
  Standalone<int32_t, sLimitsInt> i(kSubtypeInt, 8, {2, 8, 1, 1});
  Standalone<uint32_t, sLimitsUInt> u(kSubtypeUInt, 8, {2, 8, 1, 1});
  sControlRequest r{};
  r.value.i = 9;
  EXPECT_EQ(ApplyContinuousInt(&i.control, &r), kResultAtMax);
  r.value.u = 9;
  EXPECT_EQ(ApplyContinuousUInt(&u.control, &r), kResultSetToMax);
  EXPECT_EQ(u.current, 8u);
  i.current = 2;
  u.current = 2;
  r.value.i = 1;
  EXPECT_EQ(ApplyContinuousInt(&i.control, &r), kResultAtMin);
  r.value.u = 1;
  EXPECT_EQ(ApplyContinuousUInt(&u.control, &r), kResultSetToMin);
  EXPECT_EQ(u.current, 2u);
  // Inside the limits both store, unchanged when equal unless forced.
  r.value.u = 5;
  // The first call moves 2 to 5, the second finds 5 already stored, and force makes the third
  // count as a change again.
  EXPECT_EQ(ApplyContinuousUInt(&u.control, &r), kResultChanged);
  EXPECT_EQ(ApplyContinuousUInt(&u.control, &r), kResultUnchanged);
  r.flags = kReqForce;
  EXPECT_EQ(ApplyContinuousUInt(&u.control, &r), kResultChanged);
  // Force would also turn the at-limit results of the later calls into changes, so it is taken off
  // here.
  r.flags = 0;

  // Resolution 1: values round to whole numbers; the maximum 9.6 is not one.
  Standalone<double, sLimitsDouble> d(kSubtypeDouble, 5, {0, 9.6, 1, 1, 1});
  Standalone<float, sLimitsFloat> f(kSubtypeFloat, 5, {0, 9.6f, 1, 1, 1});
  // 9.55 lies inside the limits, so no clamp applies, and rounding to whole numbers then stores
  // 10, above the maximum. The next request, 9.7, is outside and brings the value back to 9.6.
  r.value.d = 9.55;
  EXPECT_EQ(ApplyContinuousDouble(&d.control, &r), kResultChanged);
  EXPECT_EQ(d.current, 10);
  r.value.d = 9.7;
  EXPECT_EQ(ApplyContinuousDouble(&d.control, &r), kResultSetToMax);
  EXPECT_EQ(d.current, 9.6);
  r.value.d = 9.7;
  EXPECT_EQ(ApplyContinuousDouble(&d.control, &r), kResultAtMax);
  // The same number as a float is first rounded to 10 and then clamped, so it ends at 9.6 and
  // reports the clamp.
  r.value.f = 9.55f;
  EXPECT_EQ(ApplyContinuousFloat(&f.control, &r), kResultSetToMax);
  EXPECT_EQ(f.current, 9.6f);
}

}  // namespace control_kinds_test
