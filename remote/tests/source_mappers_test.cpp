// Source keywords to signals: the tables, and the checks against what the instrument has, with
// the messages that tell the user why a source cannot be used.
#include "remote/source_mappers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/instrument_info.h"
#include "core/user_messages.h"
#include "settings/channel_sets.h"
#include "signals/constant_sets.h"

namespace {

std::vector<int32_t>* g_shown = nullptr;

class cRecordShown : public cUserMessageNeighbours {
 public:
  void ReportShownMessage(int32_t n) override { g_shown->push_back(n); }
};

class SourceMappers : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = {g_InstalledChannels, g_PresentInputs, g_TriggerCapableSources, g_ActiveInputs};
    g_shown = &shown_;
    InitUserMessages();
    InstallUserMessageNeighbours(std::make_unique<cRecordShown>());
    // Channels 1 and 2 acquire, all four inputs exist, the edge trigger takes channels 1, 2, 4
    // and the auxiliary input, the trigger set-up also the first digital channel.
    g_InstalledChannels = sSignalSet(36, 0, 1);
    g_PresentInputs = sSignalSet(38, 0, 3);
    g_TriggerCapableSources = sSignalSet(38);
    g_TriggerCapableSources.Add(0).Add(1).Add(3).Add(36);
    g_ActiveInputs = sSignalSet(38);
    g_ActiveInputs.Add(0).Add(1).Add(3).Add(4);
    Model(21);  // four channels
  }
  void TearDown() override {
    g_InstalledChannels = saved_[0];
    g_PresentInputs = saved_[1];
    g_TriggerCapableSources = saved_[2];
    g_ActiveInputs = saved_[3];
    InstallUserMessageNeighbours(nullptr);
    g_shown = nullptr;
    Model(0);
  }
  static void Model(int32_t id) {
    g_InstrumentInfo.SetForcedModelId(id);
    g_InstrumentInfo.SelectModel();
  }
  std::vector<sSignalSet> saved_;
  std::vector<int32_t> shown_;
};

struct sCase {
  int32_t (*map)(int32_t);
  int32_t index;
  int32_t result;
  std::vector<int32_t> messages;
};

void Check(const sCase* cases, size_t count, std::vector<int32_t>& shown) {
  for (size_t i = 0; i < count; ++i) {
    shown.clear();
    EXPECT_EQ(cases[i].map(cases[i].index), cases[i].result) << "case " << i;
    EXPECT_EQ(shown, cases[i].messages) << "case " << i;
  }
}

TEST_F(SourceMappers, OnAFourChannelModel) {
  const sCase cases[] = {
      {SourceKeywordToSignal, 0, 0, {}},
      {SourceKeywordToSignal, 25, 1, {}},               // a second spelling of channel 2
      {SourceKeywordToSignal, 2, -1, {5}},              // an input that cannot acquire
      {SourceKeywordToSignal, 4, -2, {5}},              // no such input
      {SourceKeywordToSignal, 100, -2, {5}},            // outside the table
      {SourceKeywordToSignal, -1, -2, {5}},
      {TriggerSourceToSignal, 1, 1, {}},
      {TriggerSourceToSignal, 36, 36, {}},              // the auxiliary input
      {TriggerSourceToSignal, 39, -2, {5}},             // EXTernal on a four-channel model
      {TriggerSourceToSignal, 2, -1, {15}},             // an input, but no trigger source
      {TriggerSourceToSignal, 5, -1, {5, 15}},          // neither
      {TriggerSourceToSignal, 38, -1, {15}},            // entry 38 is signal 39
      {TriggerSourceToSignal, 1000, -2, {5}},
      {TriggerSourceToSignalAlt, 4, 4, {5}},            // not an input, yet offered: mapped on
      {TriggerSourceToSignalAlt, 36, -1, {15}},
      {AnySourceToSignal, 2, 2, {}},                    // an input
      {AnySourceToSignal, 36, 36, {}},                  // a trigger source
      {AnySourceToSignal, 37, -1, {15}},
  };
  Check(cases, std::size(cases), shown_);
}

TEST_F(SourceMappers, OnATwoChannelModelTheFourthInputIsTheExternalTrigger) {
  Model(5);
  const sCase cases[] = {
      {TriggerSourceToSignal, 2, -2, {5}},
      {TriggerSourceToSignal, 3, -2, {5}},
      {TriggerSourceToSignal, 39, 3, {}},
      {AnySourceToSignal, 39, 3, {}},
  };
  Check(cases, std::size(cases), shown_);
}

TEST(SourceTables, GroupsFileKindsAndSignalIds) {
  const struct {
    int32_t index, group, fileKind, signal;
  } cases[] = {
      {0, 0, 1, 0},     {23, 23, 1, 23}, {24, 0, 1, 0},    {27, 3, 1, 3},    {31, 3, 1, 3},
      {32, 0, 1, 0},    {39, 7, 1, 7},   {40, 0, 1, 40},   {51, 3, 1, 51},   {52, 4, 1, 52},
      {53, 5, 6, 53},   {69, 5, 6, -1},  {70, 6, 1, -1},   {72, 4, 1, -1},   {73, 5, 0, -1},
      {99, 7, 0, -1},   {100, -1, 0, -1}, {-1, -1, 0, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SourceGroupIndex(c.index), c.group) << c.index;
    EXPECT_EQ(SourceFileKind(c.index), c.fileKind) << c.index;
    EXPECT_EQ(SourceIndexToSignalId(c.index), c.signal) << c.index;
  }
}

// The reply keyword of each kind of source, and what has none.
TEST_F(SourceMappers, EverySourceSignalHasTheKeywordThatSelectsIt) {
  const struct {
    int32_t signal;
    const char* keyword;  // null: none
  } cases[] = {
      {0, "CHANnel1"},   {3, "CHANnel4"},  {4, "DIGital0"},   {35, "DIGital31"},
      {36, "AUXiliary"}, {37, "LINE"},     {38, nullptr},     {39, "EXTernal"},
      {40, "WMEMory1"},  {43, "WMEMory4"}, {44, "CLOCk"},     {47, "MSPectrum"},
      {48, "FUNCtion1"}, {51, "FUNCtion4"}, {52, "HISTogram"}, {53, "CGRade"},
      {54, nullptr},     {-1, "NONE"},     {-2, nullptr},
  };
  for (const auto& c : cases) {
    const char* k = SignalSourceKeyword(c.signal);
    if (!c.keyword)
      EXPECT_EQ(k, nullptr) << c.signal;
    else
      EXPECT_STREQ(k, c.keyword) << c.signal;
  }
  Model(5);  // the fourth input is the external trigger input
  EXPECT_STREQ(SignalSourceKeyword(3), "EXTernal");
}

}  // namespace
