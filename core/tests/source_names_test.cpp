/*
 * Checks the names, labels, colours and lists of signal sources, which are looked up by source id.
 * The code under test works on global state: the selected instrument model, the phrase table and
 * the installed and external channel sets. A test therefore changes the model or the sets first,
 * then calls the matching rebuild function, and only then reads the results. The last test covers
 * the label record tables, which are installed by slot and looked up by label index.
 */
#include "core/source_names.h"

#include <gtest/gtest.h>

#include <string>

#include "core/instrument_info.h"
#include "core/options.h"
#include "core/phrases.h"

namespace {

class SourceNamesTest : public ::testing::Test {
 protected:
  // Puts the shared state back to a known start for each test. The forced model values are cleared
  // before SelectModel so that a model forced by an earlier test does not carry over, and the
  // channel sets then give four analog inputs and no external one.
  void SetUp() override {
    ResetPhraseTable();
    g_HwPresent = 0;
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SetForceTwoChannel(0);
    g_InstrumentInfo.SelectModel();
    SetSourceChannelSets(sSignalSet(kSignalCount, 0, 3), sSignalSet(kSignalCount));
  }
  // The flag is global, so it is set back to 1 for tests that run after this fixture.
  void TearDown() override { g_HwPresent = 1; }
};

TEST_F(SourceNamesTest, NamesAndColoursById) {
  uint8_t colour = 0;
  EXPECT_STREQ(GetSourceName(0, &colour, false), "channel 1");
  EXPECT_EQ(colour, 0x15);
  // Digital ids start at 4, so id 11 is digital 7. With the last argument true the same id names
  // its whole byte, D7-D0, and id 35, digital 31, names D31-D24.
  EXPECT_STREQ(GetSourceName(11, &colour, false), "digital 7");
  EXPECT_EQ(colour, 0x19);
  EXPECT_STREQ(GetSourceName(11, nullptr, true), "D7-D0");
  EXPECT_STREQ(GetSourceName(4, nullptr, true), "All Digital (D15-D0)");
  EXPECT_STREQ(GetSourceName(35, nullptr, true), "D31-D24");
  EXPECT_STREQ(GetSourceName(50, &colour, false), "function 3");
  EXPECT_EQ(colour, 0x17);
  EXPECT_STREQ(GetSourceName(53, &colour, true), "color grade");
  EXPECT_EQ(colour, 0x37);
  EXPECT_STREQ(GetSourceName(55, nullptr, false), "all waveforms");
  // A marker value: ids without a name give an empty text and must leave the caller's colour
  // alone.
  colour = 0x77;
  EXPECT_STREQ(GetSourceName(56, &colour, false), "");
  EXPECT_STREQ(GetSourceName(-1, &colour, true), "");
  EXPECT_EQ(colour, 0x77);
  EXPECT_STREQ(GetSourceNameById(45), "meas trend");
}

TEST_F(SourceNamesTest, TwoChannelModelsLabelTheFourthInputE) {
  // Built once for the four-channel model, so that the change of the label from 4 to E below is
  // seen to come from the new model and channel sets.
  RebuildChannelLabels();
  EXPECT_STREQ(GetSourceLabel(3, nullptr, false, false), "4");
  g_InstrumentInfo.SetForcedModelId(5);  // a two-channel Kandor model
  g_InstrumentInfo.SelectModel();
  sSignalSet external(kSignalCount);
  external.Add(3);
  SetSourceChannelSets(sSignalSet(kSignalCount, 0, 3), external);
  // The labels are kept in buffers, so they are rebuilt after the model and the sets have changed.
  RebuildChannelLabels();
  EXPECT_STREQ(GetSourceLabel(3, nullptr, false, false), "E");
  EXPECT_STREQ(GetSourceLabel(0, nullptr, false, false), "1");
  EXPECT_STREQ(GetSourceName(3, nullptr, false), "external");
  EXPECT_STREQ(GetSourceName(1, nullptr, false), "channel 2");
  // The name is followed at each use: the phrase entry is what changed.
  EXPECT_STREQ(GetPhrase(817), "external");
}

TEST_F(SourceNamesTest, LabelsOfEveryKind) {
  RebuildSourceNames();
  // The label is a std::string so that EXPECT_EQ compares the text and not two pointers.
  struct Case {
    int index;
    bool grouped, compact;
    std::string label;
  } cases[] = {
      {0, false, false, "1"},       {4, false, false, "D0"},
      {11, true, false, "D7-D0"},   {4, false, true, "D\xA5"},
      {36, false, false, "Bus 1"},  {40, false, false, "m1"},
      {44, false, false, "rc"},     {48, false, false, "f1"},
      {52, false, false, "h"},      {54, false, false, "dm"},
      {55, false, false, ""},       {-1, false, false, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetSourceLabel(c.index, nullptr, c.grouped, c.compact), c.label) << c.index;
  // This buffer is indexed by digital channel, so 0 is D0, while the source label buffer below is
  // indexed from the first analog input, so 2 is "3".
  EXPECT_STREQ(GetChannelLabelBuffer(0), "D0");
  EXPECT_STREQ(GetSourceLabelBuffer(2), "3");
  EXPECT_TRUE(IsChannelIndex(3));
  EXPECT_FALSE(IsChannelIndex(4));
  EXPECT_STREQ(GetSourceName(37, nullptr, false), "bus 2");
  EXPECT_STREQ(GetSourceName(43, nullptr, false), "memory 4");
  EXPECT_STREQ(GetSourceName(48, nullptr, false), "function 1");
  EXPECT_STREQ(GetSourceName(52, nullptr, false), "histogram");
}

TEST_F(SourceNamesTest, SourceListWithFourChannels) {
  RebuildSourceLists();
  const sSourceCounts& counts = GetSourceCounts();
  EXPECT_EQ(counts.analog, 4);
  EXPECT_EQ(counts.digital, 0);
  EXPECT_EQ(counts.buses, 0);
  EXPECT_EQ(counts.functions, 4);
  EXPECT_EQ(counts.analysis, 4);
  // Four analog inputs, four functions, four memories, the histogram, the colour grade database
  // and four analysis sources make 18. The closing entry for all waveforms comes after them and is
  // not counted.
  EXPECT_EQ(counts.total, 18);
  const int expected[] = {0, 1, 2, 3, 48, 49, 50, 51, 40, 41, 42, 43, 52, 53, 44, 45, 46, 47, 55};
  for (int i = 0; i < 19; ++i) EXPECT_EQ(GetRunTimeSource(i)->sourceId, expected[i]) << i;
  const sSourceEntry* closing = GetRunTimeSource(18);
  EXPECT_EQ(closing->colour, 0x1B);
  EXPECT_EQ(closing->style, 0x20);
  EXPECT_STREQ(*closing->name, "all waveforms");
  // The entry after the closing one exists but has id -1, whereas an index past the table gives
  // null.
  EXPECT_EQ(GetRunTimeSource(19)->sourceId, -1);
  EXPECT_EQ(GetRunTimeSource(56), nullptr);

  const sSignalSet m0 = GetSourceMask(0), m1 = GetSourceMask(1), m2 = GetSourceMask(2);
  EXPECT_FALSE(m0.Contains(45) || m1.Contains(45) || m2.Contains(45));  // listed, in no mask
  EXPECT_TRUE(m0.Contains(52) && m1.Contains(52) && !m2.Contains(52));
  EXPECT_TRUE(m0.Contains(53) && !m1.Contains(53));
  EXPECT_TRUE(m2.Contains(44) && m2.Contains(0) && m2.Contains(51));
  EXPECT_FALSE(m0.Contains(36));  // buses are not listed
}

TEST_F(SourceNamesTest, DigitalChannelsFollowTheAnalogOnes) {
  sSignalSet installed(kSignalCount, 0, 1);
  installed.Add(4).Add(5).Add(20);
  SetSourceChannelSets(installed, sSignalSet(kSignalCount));
  RebuildSourceLists();
  EXPECT_EQ(GetSourceCounts().analog, 2);
  EXPECT_EQ(GetSourceCounts().digital, 3);
  // Two analog and three digital channels, four functions, four memories, the histogram, the
  // database and four analysis sources make 19.
  EXPECT_EQ(GetSourceCounts().total, 19);
  const int expected[] = {0, 1, 4, 5, 20, 48};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(GetRunTimeSource(i)->sourceId, expected[i]) << i;
  // Colours come from the list.
  uint8_t colour = 0;
  GetSourceLabel(20, &colour, false, false);
  EXPECT_EQ(colour, 0x19);
}

TEST_F(SourceNamesTest, CountHighBytes) {
  sSignalSet set(128);
  EXPECT_EQ(CountHighBytes(set), 0);
  set.Add(7).Add(15).Add(14).Add(127).Add(39);
  // Ids 14 and 15 lie in the same byte and 14 adds nothing, so five members give 4.
  EXPECT_EQ(CountHighBytes(set), 4);
}

TEST_F(SourceNamesTest, LabelRecordTables) {
  // Static because installing keeps the pointer: GetRecordTable below returns this very address.
  // No length is passed along, so the row of zeros has to mark the end.
  static const sLabelRecord table[] = {
      {1, 3, 0, 873, 0, nullptr, {{9, 3}, {9, 255}}},
      {2, 5, 0, 875, 0, nullptr, {}},  // not active: not registered
      {1, 70, 0, 0, 0, nullptr, {}},   // label index out of range: ignored
      {0, 0, 0, 0, 0, nullptr, {}},
  };
  InitLabelTables();
  const sLabelRecord* defaults = GetRecordTable(1);
  ASSERT_NE(defaults, nullptr);
  EXPECT_EQ(defaults->active, 0);
  InstallRecordTable(1, table);
  EXPECT_EQ(GetRecordTable(1), table);
  EXPECT_EQ(GetLabelRecord(3), &table[0]);
  EXPECT_EQ(GetLabelRecord(5), nullptr);
  InstallRecordTable(14, table);  // no such slot
  EXPECT_EQ(GetRecordTable(14), nullptr);
  // Installing null brings back the default table of the slot instead of leaving it empty.
  InstallRecordTable(1, nullptr);
  EXPECT_EQ(GetRecordTable(1), defaults);
  InitLabelTables();
  // Initialising again drops the registered records as well, so index 3 no longer finds the row of
  // the test's table.
  EXPECT_EQ(GetLabelRecord(3), nullptr);
}

}  // namespace
