// The generic control handlers and the limit queries, over controls of a test group.
#include "remote/control_handlers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "remote/lang/pxl_parser.h"
#include "remote/reply.h"
#include "remote/tests/remote_test_support.h"
#include "core/instrument_info.h"
#include "settings/channel_sets.h"
#include "settings/control_db.h"

namespace remote_test {
namespace {

// Runs the generic control handlers over six controls built here: two choices, two floats, an
// integer and a text. Each control wraps a value record that points at a plain variable, so a test
// can look at the variable directly after a handler has changed it. The fixture registers the
// controls as one group and takes the internal session's parser, through which the handlers write
// their replies. The choice filter, the session's long-form option, the instrument model and the
// set of trigger sources are shared state that tests change, so each is set up or restored around
// its use.
constexpr int32_t kGroup = 19;

int32_t g_slope = 0, g_slopeDefault = 0;
const char* const kRising = "RISing";
const char* const kFalling = "FALLing";
const char* const kEither = "EITHer";
sOneOfNEntry g_slopeEntries[] = {{0, 0, 0, &kRising, nullptr},
                                 {1, 0, 0, &kFalling, nullptr},
                                 {2, 0, 0, &kEither, nullptr}};
// The choices g_slopeControl currently allows, by entry value; tests narrow it to shorten the
// choice list.
sSignalSet g_allowed;
// The leading 3 is the number of entries above and must change with them. With constinit the
// records are complete before any dynamic initialization runs, so their pointers to one another
// are usable from the start.
constinit sControlValue g_slopeValue = sOneOfNValue{3, 0, 0, &g_slope, &g_slopeDefault,
                                                    g_slopeEntries, &g_allowed, nullptr, nullptr};
constinit sControl g_slopeControl{kControlOneOfN, 0, kGroup, 0, nullptr, &g_slopeValue,
                                  nullptr, nullptr, 0, nullptr};
float g_scale = 1.0f, g_scaleDefault = 1.0f;
sLimitsFloat g_scaleLimits{1e-9f, 5.0f, 1e-12f, 0.01f, 0.1f};
constinit sControlValue g_scaleValue =
    sContinuousValue{kSubtypeFloat, 1, 4, 0, nullptr, &g_scaleLimits, nullptr, &g_scale,
                     &g_scaleDefault, nullptr, nullptr, nullptr};
constinit sControl g_scaleControl{kControlContinuous, 0, kGroup, 1, nullptr, &g_scaleValue,
                                  nullptr, nullptr, 0, nullptr};
int32_t g_count = 16, g_countDefault = 16;
sLimitsInt g_countLimits{1, 64, 1, 1};
constinit sControlValue g_countValue =
    sContinuousValue{kSubtypeInt, 1, 4, 0, nullptr, &g_countLimits, nullptr, &g_count,
                     &g_countDefault, nullptr, nullptr, nullptr};
constinit sControl g_countControl{kControlContinuous, 0, kGroup, 2, nullptr, &g_countValue,
                                  nullptr, nullptr, 0, nullptr};
char g_label[16] = "My Label";
// The 16 repeats the size of g_label; both must change together.
constinit sControlValue g_labelValue = sTextValue{16, 0, g_label, nullptr, nullptr};
constinit sControl g_labelControl{kControlText, 0, kGroup, 3, nullptr, &g_labelValue, nullptr,
                                  nullptr, 0, nullptr};
// A trigger source by signal id, the auxiliary input as entry 4, and a level of -8 to 8.
int32_t g_source = 0, g_sourceDefault = 0;
const char* const kChannelNames[] = {"CHANnel1", "CHANnel2", "CHANnel3", "CHANnel4"};
const char* const kAuxiliary = "AUXiliary";
// The first number is the value the control stores, not its position: the auxiliary input is entry
// 4 but has the value 36.
sOneOfNEntry g_sourceEntries[] = {{0, 0, 0, &kChannelNames[0], nullptr},
                                  {1, 0, 0, &kChannelNames[1], nullptr},
                                  {2, 0, 0, &kChannelNames[2], nullptr},
                                  {3, 0, 0, &kChannelNames[3], nullptr},
                                  {36, 0, 0, &kAuxiliary, nullptr}};
constinit sControlValue g_sourceValue = sOneOfNValue{5, 0, 0, &g_source, &g_sourceDefault,
                                                     g_sourceEntries, nullptr, nullptr, nullptr};
constinit sControl g_sourceControl{kControlOneOfN, 0, kGroup, 4, nullptr, &g_sourceValue,
                                   nullptr, nullptr, 0, nullptr};
float g_level = 0.0f, g_levelDefault = 0.0f;
sLimitsFloat g_levelLimits{-8.0f, 8.0f, 1e-3f, 0.01f, 0.1f};
constinit sControlValue g_levelValue =
    sContinuousValue{kSubtypeFloat, 1, 4, 0, nullptr, &g_levelLimits, nullptr, &g_level,
                     &g_levelDefault, nullptr, nullptr, nullptr};
constinit sControl g_levelControl{kControlContinuous, 0, kGroup, 5, nullptr, &g_levelValue,
                                  nullptr, nullptr, 0, nullptr};
// A control's position here matches the id it carries, and the null pointer ends the list.
sControl* const g_list[] = {&g_slopeControl,  &g_scaleControl, &g_countControl, &g_labelControl,
                            &g_sourceControl, &g_levelControl, nullptr};
constinit const sGroupTag g_descriptor[] = {GroupList(g_list), GroupEnd()};

class ControlHandlers : public RemoteTest {
 protected:
  void SetUp() override {
    RemoteTest::SetUp();
    ASSERT_EQ(Start(), 0);
    // The descriptor has to be in place before BuildControlGroup, which builds the group from it.
    SetGroupDescriptor(kGroup, g_descriptor);
    BuildControlGroup(kGroup);
    g_allowed = sSignalSet{};
    // Both the filter and the slope are reset for each test, since some tests leave them narrowed
    // or changed.
    for (int v : {0, 1, 2}) g_allowed.Add(v);
    g_slope = 0;
    // Taken only after Start has opened the sessions. The session owns the parser; the fixture
    // just borrows it.
    parser_ = RemoteSession(kInternalSession).parser.load();
  }
  void TearDown() override {
    // The group lets go of this file's descriptor before the base class tears the rest down.
    SetGroupDescriptor(kGroup, nullptr);
    RemoteTest::TearDown();
  }
  void LongForm(bool on) {
    if (on)
      SetSessionOption(parser_, 2);
    else
      ClearSessionOption(parser_, 2);
  }
  sPxlParser* parser_ = nullptr;
  const char* reply_ = nullptr;
};

TEST_F(ControlHandlers, AChoiceAnswersByItsKeywordInTheSessionsForm) {
  LongForm(false);
  ASSERT_EQ(QueryControlById(parser_, kGroup, 0, &reply_), 0);
  // The short form is the upper-case part of "RISing"; the long form is the whole keyword in upper
  // case.
  EXPECT_STREQ(reply_, "RIS");
  LongForm(true);
  ASSERT_EQ(QueryControlById(parser_, kGroup, 0, &reply_), 0);
  EXPECT_STREQ(reply_, "RISING");
  ASSERT_EQ(QueryControlById(parser_, kGroup, 3, &reply_), 0);
  EXPECT_STREQ(reply_, "My Label");  // text as stored
}

TEST_F(ControlHandlers, AQueriedValueIsAppendedFoldedAtTheWritePosition) {
  LongForm(true);
  // QueryControlFolded only appends, so the reply has to be started first; otherwise there is no
  // position to write at.
  BeginReply(&reply_, parser_, 0);
  AppendToReply(parser_, "A,");
  ASSERT_EQ(QueryControlFolded(parser_, &g_slopeControl), 0);
  AppendToReply(parser_, ",");
  ASSERT_EQ(QueryControlFolded(parser_, &g_labelControl), 0);
  EXPECT_STREQ(reply_, "A,RISING,My Label");
  // A null control is refused with a nonzero status and leaves the text already written as it was.
  EXPECT_NE(QueryControlFolded(parser_, nullptr), 0);
  EXPECT_STREQ(reply_, "A,RISING,My Label");
}

TEST_F(ControlHandlers, LimitsAnswerInBothForms) {
  for (bool longForm : {false, true}) {
    LongForm(longForm);
    // Both limits are multiplied by the factor: 1e-9 * 10 gives 1.000000E-08 and 5 * 10 gives
    // 5.000000E+01. The leading 1 counts the parameters described.
    ASSERT_EQ(QueryFloatLimits(parser_, kGroup, 1, 10.0f, &reply_), 0);
    EXPECT_STREQ(reply_, "1,<numeric>1.000000E-08:5.000000E+01");
    ASSERT_EQ(QueryIntLimits(parser_, kGroup, 2, &reply_), 0);
    EXPECT_STREQ(reply_, "1,<numeric>1:64");
    // The integer factor works alike: 1 * 2 = 2 and 64 * 2 = 128.
    ASSERT_EQ(QueryIntLimitsScaled(parser_, kGroup, 2, 2, &reply_), 0);
    EXPECT_STREQ(reply_, "1,<numeric>2:128");
  }
}

TEST_F(ControlHandlers, ChoiceListsLeaveOutWhatIsNotAllowed) {
  struct Case {
    std::vector<int> allowed;
    const char* reply;
  } cases[] = {
      {{0, 1, 2}, "1,<enum>RISing|FALLing|EITHer"},
      {{0, 2}, "1,<enum>RISing|EITHer"},
      {{0, 1}, "1,<enum>RISing|FALLing"},  // never ends with "|"
      {{}, "1,<enum>"},
  };
  // The list keeps the keywords' mixed case whatever the session's form. With nothing allowed, the
  // prefix stands alone and the query still succeeds.
  for (const Case& c : cases) {
    g_allowed = sSignalSet{};
    for (int v : c.allowed) g_allowed.Add(v);
    ASSERT_EQ(QueryEnumChoices(parser_, kGroup, 0, &reply_), 0);
    EXPECT_STREQ(reply_, c.reply);
  }
}

TEST_F(ControlHandlers, SettingAndMissingControls) {
  // The value comes first, then the group and the id.
  EXPECT_EQ(RemoteSetControl(2, kGroup, 0), 0);
  EXPECT_EQ(g_slope, 2);
  EXPECT_EQ(RemoteSetControl(1, kGroup, 99), PXL_ERR_UNDEFINED_HEADER);
  EXPECT_EQ(QueryControlById(parser_, kGroup, 99, &reply_), PXL_ERR_UNDEFINED_HEADER);
  // A control of the wrong kind is answered like a missing one: id 0 is a choice and has no float
  // limits, and id 1 is a float and has no choices.
  EXPECT_EQ(QueryFloatLimits(parser_, kGroup, 0, 1.0f, &reply_), PXL_ERR_UNDEFINED_HEADER);
  EXPECT_EQ(QueryEnumChoices(parser_, kGroup, 1, &reply_), PXL_ERR_UNDEFINED_HEADER);
}

TEST_F(ControlHandlers, ATriggerLevelAnswersItsSourceAndLimits) {
  // This set is global to the program, so it is saved here and put back after the loop.
  const sSignalSet saved = g_TriggerCapableSources;
  g_TriggerCapableSources = sSignalSet(38);
  // Signals 0, 3 and 36 may trigger. Source 1 is therefore refused although the control has an
  // entry for it, and signal 3 is what lets EXTernal work on model 5.
  g_TriggerCapableSources.Add(0).Add(3).Add(36);
  const struct {
    int32_t model, source;
    pxl_status status;
    const char* reply;
  } cases[] = {
      {21, 0, 0, "2,<enum>CHANnel1,<numeric>-8.000000E+00:8.000000E+00"},
      {21, 36, 0, "2,<enum>AUXiliary,<numeric>-8.000000E+00:8.000000E+00"},
      // The fourth input standing in for the external trigger.
      {5, 39, 0, "2,<enum>EXTernal,<numeric>-8.000000E+00:8.000000E+00"},
      // Sources that do not map: refused before any reply is started.
      {21, 1, kIllegalParameterValue, nullptr},
      {21, 39, kIllegalParameterValue, nullptr},
      {21, 5000, kIllegalParameterValue, nullptr},
  };
  for (const auto& c : cases) {
    g_InstrumentInfo.SetForcedModelId(c.model);
    // Forcing an id is not enough; SelectModel has to run for the new model to take effect.
    g_InstrumentInfo.SelectModel();
    const char* untouched = "untouched";
    // Comparing the pointer afterwards, not the text, shows that a refused source never started a
    // reply.
    reply_ = untouched;
    EXPECT_EQ(QuerySourceLevelLimits(parser_, kGroup, 4, c.source, kGroup, 5, 1.0f, &reply_),
              c.status)
        << c.source;
    if (c.reply)
      EXPECT_STREQ(reply_, c.reply);
    else
      EXPECT_EQ(reply_, untouched);
  }
  // Id 0 ends the forcing, and the model is selected again so later tests see the usual one.
  g_InstrumentInfo.SetForcedModelId(0);
  g_InstrumentInfo.SelectModel();
  g_TriggerCapableSources = saved;
  // With a usable source but no source control under id 99, the error is that of a missing
  // control, not of an illegal value.
  EXPECT_EQ(QuerySourceLevelLimits(parser_, kGroup, 0 + 99, 0, kGroup, 5, 1.0f, &reply_),
            PXL_ERR_UNDEFINED_HEADER);
}

TEST_F(ControlHandlers, PairsAndChoiceValues) {
  char text[64];
  char* end = FormatControlPair(text, sizeof text, &g_levelControl);
  EXPECT_STREQ(text, "-8.000E+00,8.000E+00");
  // The returned pointer is the terminating null, so a caller can go on writing there.
  EXPECT_EQ(end, text + std::strlen(text));
  FormatControlPair(text, 8, &g_levelControl);  // cut, and terminated
  // A size of 8 leaves room for 7 characters and the terminator, so the text is cut to "-8.000E".
  EXPECT_EQ(std::strlen(text), 7u);
  // A choice has no pair of limits: the text becomes empty and the end equals the start.
  EXPECT_EQ(FormatControlPair(text, sizeof text, &g_slopeControl), text);
  EXPECT_STREQ(text, "");

  const int16_t values[] = {3, 4, 7};
  EXPECT_EQ(EnumIndexToValue(values, 3, 2), 7);
  // With 3 values the valid indexes are 0 to 2. The count itself, a negative index and a null
  // table each give -1.
  EXPECT_EQ(EnumIndexToValue(values, 3, 3), -1);
  EXPECT_EQ(EnumIndexToValue(values, 3, -1), -1);
  EXPECT_EQ(EnumIndexToValue(nullptr, 3, 0), -1);
}

}  // namespace
}  // namespace remote_test
