// The trigger section of the setup summary: the items of each layout, the source rows, the
// channel and pattern lines, and the bound of the caller's buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/source_names.h"
#include "settings/text_records.h"
#include "settings/channel_groups.h"
#include "settings/control_text.h"
#include "trigger/model/tests/model_fixture.h"
#include "trigger/model/trig_summary.h"

using namespace trigger_model_test;

namespace {

// Builds the summary section from the current controls and searches it for texts made by the
// control formatter, so most checks are about which items appear and in what order.
class TriggerSummary : public TriggerModel {
 protected:
  void TearDown() override {
    InstallTextRecordNeighbours(nullptr);
    TriggerModel::TearDown();
  }
  // The string ends at the returned pointer, not at the buffer's size, so the unused zero bytes do
  // not become part of it.
  static std::string Section() {
    std::vector<char> out(kTrigSummaryBytes, 0);
    char* end = FormatTrigSetupSummary(TrigSummaryRecord(), out.data(), out.size());
    return std::string(out.data(), end);
  }
  // Formats the control as it stands now. The text must be fetched again after the control
  // changes, or the search would look for the old value.
  static std::string Text(sControl* c) {
    char buffer[256];
    FormatControlText(c, buffer, sizeof buffer);
    return buffer;
  }
  void Advanced(int32_t sub) {
    Set(kTrigMode, 2);
    *TrigControl(kTrigAdvMode)->value->oneofn.allowed = sSignalSet(6, 0, 5);
    Set(kTrigAdvMode, sub);
  }
};

bool Has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

TEST_F(TriggerSummary, EdgeOnTheLineListsNoHoldoffAndNoCoupling) {
  Start(kKandorFourChannel);
  ASSERT_TRUE(g_InstrumentInfo.GetTriggerFeatureFlag());
  Set(kTrigMode, 0);
  Set(kTrigEdgeSource, 0);
  std::string s = Section();
  EXPECT_TRUE(Has(s, Text(TrigControl(kTrigHoldoffTime)))) << s;
  EXPECT_TRUE(Has(s, Text(TrigControl(kTrigEdgeCoupling)))) << s;
  EXPECT_TRUE(Has(s, Text(FindControl(ChannelGroup(0), kChLevel)))) << "the edge row";
  Set(kTrigEdgeSource, 37);
  s = Section();
  // The bare words are searched for here, because a control's full text would miss an item listed
  // with another value.
  EXPECT_FALSE(Has(s, "Holdoff")) << s;
  EXPECT_FALSE(Has(s, "Coupling")) << s;
  EXPECT_TRUE(Has(s, Text(TrigControl(kTrigEdgeSource)))) << s;
}

TEST_F(TriggerSummary, CouplingIsNotListedWithoutTheTriggerFeature) {
  Start(kVelmar);
  ASSERT_FALSE(g_InstrumentInfo.GetTriggerFeatureFlag());
  Set(kTrigMode, 0);
  EXPECT_FALSE(Has(Section(), "Coupling"));
}

TEST_F(TriggerSummary, GlitchOnADigitalSourceWritesNoRow) {
  Start(kKandorMixed);
  // Source 5 must be trigger-capable before it is chosen. The ASSERT below confirms that the
  // glitch source took it.
  g_TriggerCapableSources.Add(5);
  Set(kTrigMode, 1);
  Set(kTrigGlitchSource, 5);
  ASSERT_EQ(TrigInt(kTrigGlitchSource), 5);
  const std::string s = Section();
  const std::string source = Text(TrigControl(kTrigGlitchSource));
  ASSERT_TRUE(Has(s, source)) << s;
  // Only two blanks may follow the source's text. A glitch row would put its width and level
  // there, as it does for source 1 below.
  EXPECT_EQ(s.substr(s.find(source) + source.size()), "  ") << "the item's blank and the end";
  Set(kTrigGlitchSource, 1);
  EXPECT_TRUE(Has(Section(), Text(TrigControl(kTrigWidth)))) << "channel 2's glitch row";
}

TEST_F(TriggerSummary, PatternQualifiersEndTheirItem) {
  Start(kKandorFourChannel);
  Advanced(0);
  // Untimed: the item, its blank and a line feed; shorter than: the time's text follows.
  Set(kTrigPatternQual, 1);
  std::string s = Section();
  const std::string exited = Text(TrigControl(kTrigPatternQual));
  EXPECT_TRUE(Has(s, exited + " \n")) << s;
  // Qualifier 3 carries a time, so the line feed moves behind the time's text instead of following
  // the item's blank.
  Set(kTrigPatternQual, 3);
  s = Section();
  const std::string shorter = Text(TrigControl(kTrigPatternQual));
  EXPECT_TRUE(Has(s, shorter + "  " + Text(TrigControl(kTrigPatternLtTime)) + "\n")) << s;
}

TEST_F(TriggerSummary, PulseWidthWritesTheSourceRow) {
  Start(kVelmar);
  Advanced(3);
  Set(kTrigViolType, 3);
  Set(kTrigViolSource, 1);
  const std::string s = Section();
  // The expected row is channel 2's level, then the width polarity, then a blank and a line feed.
  // It must stand directly behind the source item.
  const std::string row = Text(FindControl(ChannelGroup(1), kChLevel)) + " " +
                          Text(TrigControl(kTrigWidthPolarity)) + " \n";
  EXPECT_TRUE(Has(s, Text(TrigControl(kTrigViolSource)) + " " + row)) << s;
}

TEST_F(TriggerSummary, TwoChannelModelsNameTheExternalInput) {
  Start(kKandorTwoChannel);
  Advanced(0);
  // Source 3 is the external input on this model, so its line must say "External" and never
  // "Channel 4".
  Set(kTrigFirstPattern + 3, 0);
  Set(kTrigFirstPattern, 1);
  const std::string s = Section();
  EXPECT_TRUE(Has(s, "External ")) << s;
  EXPECT_TRUE(Has(s, "Channel 1 ")) << s;
  EXPECT_FALSE(Has(s, "Channel 4")) << s;
}

TEST_F(TriggerSummary, PatternLinesNameEitherEdge) {
  Start(kKandorMixed);
  Advanced(1);
  *TrigControl(kTrigFirstPattern)->value->oneofn.current = 5;
  *TrigControl(kTrigClockSource)->value->oneofn.current = 0;
  // The two stores above skip the control handling, so pattern value 5 stays on source 0 with the
  // clock on the same source. The summary must write that value as "Both".
  const std::string s = Section();
  EXPECT_TRUE(Has(s, "Channel  1 Patn Both ")) << s;
  // Digital 15 was left untouched, so its line shows that sources still at don't care are listed
  // too.
  EXPECT_TRUE(Has(s, "  Digital  15 Patn X \n")) << s;
}

TEST_F(TriggerSummary, TheSectionStaysInsideTheBuffer) {
  Start(kKandorMixed);
  Advanced(1);
  const std::string whole = Section();
  // The text must be longer than 256 bytes, or that size below would not cut anything.
  ASSERT_GT(whole.size(), 256u) << "the mixed-signal pattern lines";
  // The terminator needs a byte of its own: a buffer of whole.size() is still one too small, and
  // whole.size() + 1 is the first that holds the full text.
  for (size_t size : {size_t(1), size_t(2), size_t(40), size_t(256), whole.size(), whole.size() + 1}) {
    SCOPED_TRACE(size);
    // Sixteen marked bytes lie behind the size that the formatter is told, so a write past the
    // bound changes one of them.
    std::vector<char> out(size + 16, '\x55');
    char* end = FormatTrigSetupSummary(TrigSummaryRecord(), out.data(), size);
    const size_t n = static_cast<size_t>(end - out.data());
    ASSERT_LT(n, size);
    EXPECT_EQ(out[n], '\0');
    for (size_t i = size; i < out.size(); ++i) ASSERT_EQ(out[i], '\x55') << "written past at " << i;
    if (size > whole.size()) {
      EXPECT_EQ(std::string(out.data(), n), whole);
    } else if (n > 0) {
      // A text that does not fit is cut after a complete line and stays a prefix of the whole.
      // Very small buffers may give an empty text, which has no last character to check.
      EXPECT_EQ(out[n - 1], '\n') << "cut at a line end";
      EXPECT_EQ(whole.compare(0, n, out.data(), n), 0);
    }
  }
}

}  // namespace
