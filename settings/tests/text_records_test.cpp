// Building the control groups installs every subsystem's text records, in one order.
#include "settings/text_records.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "acquisition/acq_text.h"
#include "core/source_names.h"
#include "settings/channel_sets.h"
#include "settings/neighbours.h"
#include "settings/tests/control_test_kit.h"

using namespace settings_test;

namespace text_records_test {

std::string g_calls;

class RecordingInstallers : public cTextRecordNeighbours {
 public:
  void InstallCalTextRecords() override { g_calls += "cal "; }
  void InstallTriggerTextRecords() override { g_calls += "trigger "; }
  void InstallMathTextRecords() override { g_calls += "math "; }
  void InstallFileTextRecords() override { g_calls += "file "; }
  void InstallGuiTextRecords() override { g_calls += "gui "; }
};

const sLabelRecord kStale[2] = {{1, 5, 0, 0, 0, nullptr, {}}, {}};

class TextRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    InstallTextRecordNeighbours(std::make_unique<RecordingInstallers>());
  }
  void TearDown() override { InstallTextRecordNeighbours(nullptr); }
};

TEST_F(TextRecords, BuildingTheGroupsInstallsEverySlotAfresh) {
  InstallRecordTable(12, kStale);
  StartDatabase();
  // The neighbours' installers run once each, in their slots' order.
  EXPECT_EQ(g_calls, "cal trigger math file gui ");
  // Slot 1 holds the acquisition header first and the five channel summaries after it.
  const sLabelRecord* slot1 = GetRecordTable(1);
  ASSERT_NE(slot1, nullptr);
  EXPECT_EQ(slot1[0].labelIndex, AcqHeaderRecord()->labelIndex);
  EXPECT_EQ(slot1[0].format, AcqHeaderRecord()->format);
  for (int32_t i = 0; i <= kChannelSummaryEntries; ++i) EXPECT_EQ(slot1[i].active, 1) << i;
  EXPECT_EQ(slot1[kChannelSummaryEntries + 1].active, 0);
  // What a slot held before the groups were built is gone.
  EXPECT_NE(GetRecordTable(12), kStale);
  EXPECT_EQ(GetRecordTable(12)->active, 0);
  // The digital summary takes slot 8 only on a model with digital channels.
  EXPECT_EQ(GetRecordTable(8)->active == 1, ModelHasDigitalChannels());
}

TEST_F(TextRecords, WithoutOwnersTheirSlotsStayEmpty) {
  InstallTextRecordNeighbours(nullptr);
  InstallAllTextRecords(0);
  for (int32_t slot : {6, 7, 11, 12, 13}) EXPECT_EQ(GetRecordTable(slot)->active, 0) << slot;
  EXPECT_EQ(g_calls, "");
}

}  // namespace text_records_test
