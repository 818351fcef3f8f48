/*
 * Checks the probe page's text builders by comparing the lines they return, formatting codes
 * included, with literal strings. A test builds a ManagerBench, plugs a simulated probe where one
 * is needed, runs DetectAll, then edits the record from ProbeCurrentRecord(0) and asks for the
 * text of input 0. The page builders take input numbers rather than a manager, so bench and record
 * reach them through shared state, and the edits have to come after detection. AccessoryProbe
 * prepares the head and adapter lists for the later tests.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "probes/probe_page_texts.h"
#include "probes/tests/probe_bench.h"

using probe_test::ManagerBench;
using sim::eSimProbe;

namespace probe_page_texts_test {

// Matches whole lines, so a text that merely contains the wanted words does not count.
bool Holds(const ProbeTextLines& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

// Text for failure messages; the bar after each line makes empty lines visible.
std::string Joined(const ProbeTextLines& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "|";
  return all;
}

TEST(ProbePageTexts, AttenuationsAreRightAlignedInEightCharacters) {
  struct Case {
    float attenuation;
    const char* text;
  };
  // The number fills eight characters before ":1": 0.5 gives the six of 0.5000 after two spaces,
  // 10 gives the four of 10.0 after four.
  const Case cases[] = {{0.5f, "  0.5000:1"}, {10.0f, "    10.0:1"}, {1.0f, "     1.0:1"},
                        {1000.0f, "  1000.0:1"}};
  for (const Case& c : cases) EXPECT_EQ(FormatPageAttenuation(c.attenuation), c.text);
}

TEST(ProbePageTexts, TheCalibrationStatusFollowsTheRecord) {
  struct Case {
    const char* what;
    uint32_t status;
    uint32_t inUse;
    std::string line;
  };
  const Case cases[] = {
      {"calibrated and in use", kCalStatusDone, kUseCalibrated,
       "&C0&   Calibrated Atten\t     10.3:1\t02 MAR 2026 09:05"},
      {"calibrated, defaults in use", kCalStatusDone, kUseDefault,
       "&C0&   Calibrated Atten\t Using default values"},
      {"not calibrated, calibrated chosen", kCalStatusNone, kUseCalibrated,
       "&C0&   Calibrated Atten\t Not Calibrated (Using default values)"},
      {"not calibrated", kCalStatusNone, kUseDefault, "&C0&   Calibrated Atten\t Not Calibrated"},
  };
  for (const Case& c : cases) {
    ManagerBench m;
    m.Plug(0, eSimProbe::kTenToOne);
    ASSERT_EQ(m.manager->DetectAll(), 1);
    sProbeSettings& r = ProbeCurrentRecord(0);
    r.attenRatio = 10.0f;
    // The gain is the reciprocal of the attenuation, so 1/10.3 has to appear as 10.3:1, distinct
    // from the default 10.0:1.
    r.calGain = 1.0f / 10.3f;
    r.attenStatus = c.status;
    r.attenInUse = c.inUse;
    // Read against the expected date, 5 and 9 are minute and hour, 2 and 3 day and month, and 66
    // counts years from 1960, giving 2026.
    r.attenDate = sTimeStamp{0, 0, 5, 9, 2, 3, 66, 1};
    const ProbeTextLines lines = ProbeCalStatusText(0);
    EXPECT_TRUE(Holds(lines, "&C0&&BAtten/Offset Calibration Status")) << Joined(lines);
    EXPECT_TRUE(Holds(lines, "&C0&   Default Atten\t     10.0:1")) << Joined(lines);
    EXPECT_TRUE(Holds(lines, c.line)) << c.what << ": " << Joined(lines);
  }
}

TEST(ProbePageTexts, AProbeWithoutCalibrationNeedsNone) {
  // No Plug call: input 0 stays empty, which replaces the attenuation heading by the plain one and
  // puts the user-defined entry first in the system text.
  ManagerBench m;
  ASSERT_EQ(m.manager->DetectAll(), 1);
  const ProbeTextLines lines = ProbeCalStatusText(0);
  EXPECT_TRUE(Holds(lines, "&C0&&BCalibration Status")) << Joined(lines);
  EXPECT_TRUE(Holds(lines, "&C0&   No cal required")) << Joined(lines);
  EXPECT_FALSE(Holds(lines, "&C0&&BAtten/Offset Calibration Status")) << Joined(lines);
  EXPECT_EQ(ProbeSetupHeaderText(0), ProbeTextLines{"&BNo Probe Detected&E"});
  EXPECT_EQ(ProbeSystemText(0).front(), "&C0&&BAdd a user defined");
}

TEST(ProbePageTexts, ModelAndDescriptionShareALineUpToTwentyFourCharacters) {
  struct Case {
    const char* description;
    size_t lines;
  };
  // The model has 14 characters: with 9 more the text stays on one line, with 10 it takes two,
  // which fits a limit of 24 once a separator is counted. An empty description adds no line.
  const Case cases[] = {{"123456789", 1}, {"1234567890", 2}, {"", 1}};
  for (const Case& c : cases) {
    ManagerBench m;
    m.Plug(0, eSimProbe::kTenToOne);
    ASSERT_EQ(m.manager->DetectAll(), 1);
    cProbe* p = m.manager->GetProbe(0);
    sProbeTextBlock text{};
    std::snprintf(text.model, sizeof text.model, "ABCDEFGHIJKLMN");
    std::snprintf(text.description, sizeof text.description, "%s", c.description);
    p->SetTextBlock(&text);
    const ProbeTextLines header = ProbeSetupHeaderText(0);
    EXPECT_EQ(header.size(), c.lines) << c.description << ": " << Joined(header);
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    EXPECT_EQ(header[0].rfind("ABCDEFGHIJKLMN", 0), 0u);
  }
}

TEST(ProbePageTexts, TheProbeSystemTextShowsTheStatusesAndTheAttenuation) {
  struct Case {
    uint32_t status;
    uint32_t inUse;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {kCalStatusDone, kUseCalibrated, {"&C0&Atten Cal: Calibrated"}},
      {kCalStatusDone, kUseDefault, {"&C0&Atten Cal: Using default values"}},
      {kCalStatusNone, kUseDefault, {"&C0&Atten Cal: Uncalibrated"}},
      {kCalStatusAccepted, kUseCalibrated, {"&C0&Atten Cal: Out of Spec: ", "&C0&\t- Calibrated"}},
  };
  for (const Case& c : cases) {
    ManagerBench m;
    m.Plug(0, eSimProbe::kTenToOne);
    ASSERT_EQ(m.manager->DetectAll(), 1);
    sProbeSettings& r = ProbeCurrentRecord(0);
    r.attenRatio = 10.0f;
    r.attenStatus = c.status;
    r.attenInUse = c.inUse;
    const ProbeTextLines lines = ProbeSystemText(0);
    for (const std::string& l : c.lines) EXPECT_TRUE(Holds(lines, l)) << l << ": " << Joined(lines);
    EXPECT_EQ(lines.back().rfind("&C0&Attenuation: ", 0), 0u) << Joined(lines);
  }
}

}  // namespace probe_page_texts_test

namespace probe_page_texts_test {

// A probe on input 0 with heads 1 (single-ended browser) and 4 (differential browser) and
// adapters 0 and 2 (none, 10:1), heads in use, entry 0 holding the second head labelled "Tip".
struct AccessoryProbe {
  explicit AccessoryProbe(ManagerBench& m) {
    m.Plug(0, eSimProbe::kOneToOne);
    m.manager->DetectAll();
    probe = m.manager->GetProbe(0);
    refs[0] = {1, {{1e9f, 1e-12f, 1e5f}, {1e9f, 1e-12f, 1e5f}}};
    // The two triples belong to input kinds 0 and 1; they differ in bandwidth, 2 GHz against 3
    // GHz, so the text shows which one was taken.
    refs[1] = {4, {{2e9f, 2e-12f, 5e4f}, {3e9f, 2e-12f, 5e4f}}};
    const sProbeAccessoryList list{2, adapters, 0, 2, refs, 0, 2};
    probe->SetAccessories(&list);
    sProbeSettings& r = ProbeCurrentRecord(0);
    r.headInUse = 1;
    for (sProbeHeadRecord& h : r.heads) h.type = -1;
    // A type is an index into refs, not a head number: 1 means refs[1], which is head 4. The other
    // entries stay at -1, the mark of an empty one.
    r.heads[0].type = 1;
    std::snprintf(r.heads[0].label, sizeof r.heads[0].label, "Tip");
    r.selectedHead = 0;
  }
  const int32_t adapters[2] = {0, 2};
  sProbeHeadRef refs[2];
  cProbe* probe;
};

TEST(ProbePageTexts, TheHeadModelLineNamesTheSelectedHead) {
  ManagerBench m;
  AccessoryProbe a(m);
  EXPECT_EQ(ProbeHeadModelLines(0), (ProbeTextLines{"&BTip", "&BModel:  Diff Browser", "&BDF Brwsr"}));
  // Without heads in use the attached head (control 14) is the one shown, without a label.
  ProbeCurrentRecord(0).headInUse = 0;
  // Index 0 is refs[0], the single-ended browser; 7 below lies past the two heads and reads as no
  // selection.
  ProbeCurrentRecord(0).headType = 0;
  EXPECT_EQ(ProbeHeadModelLines(0), (ProbeTextLines{"&BModel:  SE Browser", "&BSE Brwsr"}));
  ProbeCurrentRecord(0).headType = 7;
  EXPECT_EQ(ProbeHeadModelLines(0), ProbeTextLines{"&BNo Head Selected"});
}

TEST(ProbePageTexts, AnAdapterSlotShowsItsDescriptionOneWordALine) {
  ManagerBench m;
  AccessoryProbe a(m);
  sProbeSettings& r = ProbeCurrentRecord(0);
  // Selection 1 is adapters[1], that is adapter 2, whose description splits at the space.
  r.adapters[2].selection = 1;
  EXPECT_EQ(ProbeAdapterLines(0, 2), (ProbeTextLines{"&B10:1", "&BAtten"}));
  EXPECT_TRUE(ProbeAdapterLines(0, 0).empty());
  // A selection past the probe's list and slots outside the five show nothing.
  r.adapters[1].selection = 9;
  EXPECT_TRUE(ProbeAdapterLines(0, 1).empty());
  EXPECT_TRUE(ProbeAdapterLines(0, 5).empty());
  EXPECT_TRUE(ProbeAdapterLines(0, -1).empty());
}

TEST(ProbePageTexts, TheCharacteristicsFollowTheSelectedHeadAndTheInputKind) {
  ManagerBench m;
  AccessoryProbe a(m);
  sProbeSettings& r = ProbeCurrentRecord(0);
  r.inputKind = 1;
  ProbeTextLines lines = ProbeCharacteristicsText(0);
  ASSERT_GE(lines.size(), 2u) << Joined(lines);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "&C0&&UCharacteristics");
  EXPECT_TRUE(Holds(lines, "&C0&Max bandwidth: 3.0 GHz")) << Joined(lines);
  EXPECT_TRUE(Holds(lines, "&C0&Resistance: 50.0 k\xCD")) << Joined(lines);
  r.inputKind = 0;
  lines = ProbeCharacteristicsText(0);
  EXPECT_TRUE(Holds(lines, "&C0&Max bandwidth: 2.0 GHz")) << Joined(lines);
  // No probe: no characteristics at all.
  ManagerBench empty;
  // Detection on the second bench takes over input 0, though the first one still exists.
  ASSERT_EQ(empty.manager->DetectAll(), 1);
  EXPECT_TRUE(ProbeCharacteristicsText(0).empty());
}

}  // namespace probe_page_texts_test
