/*
 * Exports scripted signals to text files in a temporary root, then checks the result codes, the
 * layout of the written lines and the numbers parsed back from them. The signals carry known
 * codes, so an expected value is the code times 1 mV plus the channel's offset. Reported events go
 * to one shared list through a neighbour object that SetUp installs after the base fixture is up
 * and TearDown removes before it goes down. One test puts its own neighbour in that place to feed
 * a digital pod's activity, and another reads an exported file back through the importer.
 */
#include "files/wfm_text_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/file_utils.h"
#include "core/signal_set.h"
#include "core/units.h"
#include "core/user_messages.h"
#include "display/display_manager.h"
#include "files/files_neighbours.h"
#include "files/tests/wfm_signal_fixture.h"
#include "files/tests/wfm_test_util.h"
#include "files/wfm_text_import.h"
#include "settings/control_db.h"
#include "signals/signal_buffer_mgr.h"
#include "platform/os/vfs.h"
#include "platform/os/wintypes.h"
#include "signals/signal_mgr.h"
#include "testing/temp_root.h"

namespace wfm_text_export_test {

// Held at namespace level because the installed recorder is handed over as a unique_ptr and the
// tests keep no pointer to it. SetUp empties it; a test that checks several cases must clear it
// between them.
std::vector<int32_t> g_events;

// Keeps the codes in the order they arrive, so comparing the whole vector also catches an extra or
// repeated report.
class RecordingNeighbours : public cFilesNeighbours {
 public:
  void ReportEvent(int32_t code) override { g_events.push_back(code); }
};

// Splits at line feeds and drops one carriage return from the end of a line, so CR LF and LF files
// compare alike. A line feed at the very end adds no empty last line, which lets the tests take
// lines.size() as the number of rows.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

class WfmTextExportTest : public WfmSignalTest {
 protected:
  void SetUp() override {
    WfmSignalTest::SetUp();
    InitUnitNames();
    g_events.clear();
    InstallFilesNeighbours(std::make_unique<RecordingNeighbours>());
  }
  void TearDown() override {
    InstallFilesNeighbours(nullptr);
    WfmSignalTest::TearDown();
  }
  // Channel `id`: `points` codes i * 100 - 500 at 1 mV a code, 1 ns a point.
  cScopeSignal* Script(int32_t id, int32_t points) {
    return WfmSignalTest::Script(id, points, {-500, 100, 1e-9});
  }
  // Takes the bare file name: the folder is the host side of C:\scope\data, the directory most
  // exports here name.
  std::string Read(const char* name) { return root.ReadFile(std::string("drives/c/scope/data/") + name); }
};

TEST_F(WfmTextExportTest, HeaderValuesStartInColumnTwentyOne) {
  Script(0, 10);
  ASSERT_EQ(ExportWaveformText(0, 0, true, 1, "C:\\scope\\data\\a.txt", false, -1, -1), kTextExportOk);
  const std::vector<std::string> lines = Lines(Read("a.txt"));
  size_t data = 0;
  // The rows before "Data:" are the header. Label and padding fill the first 20 characters, so
  // index 19 is a blank and index 20 the first character of the value.
  while (data < lines.size() && lines[data] != "Data:") {
    const std::string& l = lines[data];
    // Must end the test on failure, since the next two checks index characters 19 and 20.
    ASSERT_GT(l.size(), 20u) << l;
    EXPECT_EQ(l[19], ' ') << l;
    EXPECT_NE(l[20], ' ') << l;
    ++data;
  }
  // If no "Data:" row was found, data equals lines.size() and the index data + 1 below would run
  // past the end.
  ASSERT_LT(data, lines.size());
  EXPECT_EQ(lines.size() - data - 1, 10u);
  // Form 1 writes the value alone. Point 0 has code -500, which at 1 mV a code is -0.5.
  EXPECT_EQ(std::stod(lines[data + 1]), -0.5);
  EXPECT_EQ(lines[0].substr(0, 9), "Revision:");
}

TEST_F(WfmTextExportTest, CsvLinesCarryTheTimeAndStartSkips) {
  Script(0, 10);
  ASSERT_EQ(ExportWaveformText(0, 0, false, 2, "C:\\scope\\data\\a.csv", false, 1, 3), kTextExportOk);
  const std::vector<std::string> lines = Lines(Read("a.csv"));
  ASSERT_EQ(lines.size(), 3u);
  // Start 1 and count 3 select points 1 to 3. The first row is therefore point 1, at 1 ns with
  // code -400, or -0.4 V. stod stops at the comma, so the time needs no cutting out.
  EXPECT_NEAR(std::stod(lines[0]), 1e-9, 1e-18);
  EXPECT_EQ(std::stod(lines[0].substr(lines[0].find(',') + 1)), -0.4);
  ASSERT_EQ(ExportWaveformText(0, 0, false, 3, "C:\\scope\\data\\a.tsv", false, -1, -1), kTextExportOk);
  for (const std::string& l : Lines(Read("a.tsv"))) EXPECT_NE(l.find('\t'), std::string::npos) << l;
}

TEST_F(WfmTextExportTest, RefusalsAnswerTheirCodes) {
  Script(0, 10);
  struct Case {
    int32_t source, format, start, points;
    int16_t expected;
  };
  // A start or count of -1 means no limit was given. Start 0 and start -2 are both refused, start
  // 10 would leave nothing of a 10-point record, a count of 0 asks for no rows, and format 4 lies
  // outside the forms 1 to 3.
  for (const Case& c : {Case{-1, 1, -1, -1, 41}, Case{0, 1, 0, -1, -11}, Case{0, 1, -2, -1, -11},
                        Case{0, 1, -1, 0, -11}, Case{0, 1, 10, -1, -11}, Case{0, 4, -1, -1, -11}}) {
    EXPECT_EQ(ExportWaveformText(0, c.source, false, c.format, "C:\\scope\\data\\r.txt", false, c.start, c.points),
              c.expected)
        << c.source << " " << c.start << " " << c.points;
  }
  // The refused cases all name this one file, so a single read after the loop covers them
  // together.
  EXPECT_EQ(Read("r.txt"), "");
  // No digital channel holds data: 137, reported to the sessions.
  for (int32_t id = 4; id < 20; ++id) g_pSignalMgr->Signal(id)->SetAcquiredDataCount(0);
  EXPECT_EQ(ExportWaveformText(0, 11, false, 1, "C:\\scope\\data\\d.txt", false, -1, -1), kTextExportNoData);
  // The list was last emptied in SetUp, so this also shows that the six refusals above reported
  // nothing.
  EXPECT_EQ(g_events, std::vector<int32_t>{137});
  // A digital group exports its first channel with data.
  Script(13, 4);
  // Source numbers differ from signal ids here: source 19 is a digital group, which finds signal
  // 13 and writes its four points.
  EXPECT_EQ(ExportWaveformText(0, 19, false, 1, "C:\\scope\\data\\d.txt", false, -1, -1), kTextExportOk);
  EXPECT_EQ(Lines(Read("d.txt")).size(), 4u);
  // X-versus-Y: 1. A file that cannot be written: 1 and no file.
  g_pSignalMgr->Signal(1)->SetKind(4, kContextCurrent);
  Script(1, 4)->SetKind(4, kContextCurrent);
  EXPECT_EQ(ExportWaveformText(0, 1, false, 1, "C:\\scope\\data\\v.txt", false, -1, -1), kTextExportFailed);
  EXPECT_EQ(ExportWaveformText(0, 0, false, 1, "C:\\scope\\nowhere\\deep\\x.txt", false, -1, -1), kTextExportFailed);
}

TEST_F(WfmTextExportTest, ASingleSignalExportReadsBackWithItsUnits) {
  Script(0, 50);
  ASSERT_EQ(ExportWaveformText(0, 0, true, 2, "C:\\scope\\data\\rt.csv", false, -1, -1), kTextExportOk);
  ASSERT_EQ(ReadWaveformTextFile(2, "C:\\scope\\data\\rt.csv"), 0);
  const cScopeSignal* m = g_pSignalMgr->Signal(kFirstMemory + 2);
  EXPECT_EQ(m->GetVerticalUnits(kContextCurrent).firstUnit, kUnitVolt);
  EXPECT_EQ(m->GetLastIndex(kContextCurrent), 49);
  // The exact 1 mV shows that the scale came from the header. Scaled from the data alone, -0.5 V
  // to 4.4 V would give 4.9 / 63456, about 7.7e-5 V a code.
  EXPECT_DOUBLE_EQ(m->GetVerticalIncrement(kContextCurrent), 0.001);
  EXPECT_NEAR(m->GetSampleInterval(kContextWindow1), 1e-9, 1e-20);
  const auto* codes = reinterpret_cast<const int16_t*>(m->GetBufferMgr()->GetTypedBuffer(kMainRecord));
  // One code of slack covers the rounding between code, decimal text and code again.
  for (int32_t i = 0; i < 50; ++i) EXPECT_NEAR(codes[i], i * 100 - 500, 1) << i;
}

TEST_F(WfmTextExportTest, ColumnExportCoversTheReferenceSpanInEveryColumn) {
  // Channel 1 at 1 ns (1000 points) is the reference; channel 2 at 4 ns covers it in 250 points.
  cScopeSignal* ref = Script(0, 1000);
  cScopeSignal* slow = Script(1, 400);
  slow->SetSampleInterval(4e-9, kContextCurrent);
  for (cScopeSignal* s : {ref, slow}) {
    s->SetHorizontalUnits(sUnits{kUnitSecond, kUnitConstant, 1, 0}, kContextCurrent);
    // Source 55 gathers the signals that are displayed, so both channels must be switched on
    // before the export.
    SetDisplayFlags(s->GetId(), 0, 1);
  }
  ASSERT_EQ(ExportWaveformText(0, 55, true, 2, "C:\\scope\\data\\c.csv", false, -1, -1), kTextExportOk);
  const std::vector<std::string> lines = Lines(Read("c.csv"));
  // Header rows: the label padded to 20, then "," before every value.
  size_t at = 1;
  // The search for the "Time Pts:" row starts at row 1, so row 0 is not checked. Two commas from
  // character 20 on mean one in front of each channel's value.
  for (; at < lines.size() && lines[at].rfind("Time Pts:", 0) != 0; ++at) {
    ASSERT_GT(lines[at].size(), 20u) << lines[at];
    EXPECT_EQ(lines[at][20], ',') << lines[at];
    EXPECT_EQ(std::count(lines[at].begin() + 20, lines[at].end(), ','), 2) << lines[at];
  }
  ASSERT_LT(at, lines.size());
  // The row count follows the reference's 1000 points, not the 400 points the slower record holds.
  ASSERT_EQ(lines.size() - at - 1, 1000u);
  // Column 0 is the time. Each pass moves p just behind the next comma, and stod stops at the one
  // after. The line must hold at least n commas, because a failed find plus 1 wraps p back to 0.
  auto column = [](const std::string& line, int n) {
    size_t p = 0;
    for (int i = 0; i < n; ++i) p = line.find(',', p) + 1;
    return std::stod(line.substr(p));
  };
  // Row at + 1 is reference point 0, so this is point 4, at 4 ns.
  const std::string& k4 = lines[at + 1 + 4];
  EXPECT_NEAR(column(k4, 0), 4e-9, 1e-18);
  EXPECT_DOUBLE_EQ(column(k4, 1), (4 * 100 - 500) * 0.001);
  EXPECT_DOUBLE_EQ(column(k4, 2), (1 * 100 - 500) * 0.001);  // 4 ns: index 1
  // The last row lies at 999 ns, and 999 / 4 = 249.75 goes down to index 249: the slower channel's
  // point is held until its next one is due.
  EXPECT_DOUBLE_EQ(column(lines.back(), 2), (249 * 100 - 500) * 0.001);

  // A single displayed signal is no column export.
  SetDisplayFlags(1, 0, 0);
  EXPECT_EQ(ExportWaveformText(0, 55, true, 2, "C:\\scope\\data\\d.csv", false, -1, -1), kTextExportNoSource);
}

// The sources a client lists go side by side in their order, whether or not they are shown.
TEST_F(WfmTextExportTest, ListedSourcesGoSideBySideInTheirOrder) {
  for (int32_t id : {0, 1, 2}) {
    Script(id, 100)->SetHorizontalUnits(sUnits{kUnitSecond, kUnitConstant, 1, 0}, kContextCurrent);
    // The records hold the same codes, so an offset of as many volts as the id is what tells the
    // columns apart.
    g_pSignalMgr->Signal(id)->SetVerticalOffset(id, kContextCurrent);
  }
  ASSERT_EQ(ExportWaveformsText(0, {2, 0}, false, 2, "C:\\scope\\data\\l.csv", false, -1, -1), kTextExportOk);
  const std::vector<std::string> lines = Lines(Read("l.csv"));
  ASSERT_EQ(lines.size(), 100u);
  // Time, channel 3 (offset 2 V), channel 1 (offset 0 V).
  std::istringstream first(lines[0]);
  std::string t, a, b;
  std::getline(first, t, ',');
  std::getline(first, a, ',');
  std::getline(first, b, ',');
  EXPECT_DOUBLE_EQ(std::stod(a), -0.5 + 2);
  EXPECT_DOUBLE_EQ(std::stod(b), -0.5);
  const struct {
    std::vector<int32_t> sources;
    int32_t start, points;
    int16_t result;
  } refusals[] = {{{}, -1, -1, kTextExportNoSource}, {{0, 1}, 0, -1, kTextExportBadRange},
                  {{0, 1}, -1, 0, kTextExportBadRange}};
  for (const auto& r : refusals)
    EXPECT_EQ(ExportWaveformsText(0, r.sources, false, 2, "C:\\scope\\data\\m.csv", false, r.start, r.points),
              r.result);
  EXPECT_EQ(Read("m.csv"), "");
}

// A stand-in for the memory controller's debug panel: its activity word reads `word`.
struct sActivityPanel {
  // The members point at one another: value at limits and word, activity at value, list at both
  // controls. A copied panel would still point into the one it was copied from, so the test uses a
  // single object in place.
  uint32_t word = 0;
  sLimitsUInt limits{0, UINT32_MAX, 1, 1};
  sControlValue value{sContinuousValue{kSubtypeUInt, 0, 6, 0, nullptr, &limits, nullptr, &word,
                                       nullptr, nullptr, nullptr, nullptr}};
  sControl activity{kControlContinuous, 0, kGroupMemCtlDebug, 86, nullptr, &value, nullptr,
                    nullptr, 0, nullptr};
  sControl read{kControlMomentary, 0, kGroupMemCtlDebug, 97, nullptr, nullptr, nullptr,
                nullptr, 0, nullptr};
  // The null entry ends the list of controls, as GroupEnd ends the tags below.
  sControl* list[3] = {&activity, &read, nullptr};
  sGroupTag tags[2] = {GroupList(list), GroupEnd()};
};

// The panel shows another block's word until the activity preset turns it to the activity block.
class cActivityPreset final : public cFilesNeighbours {
 public:
  cActivityPreset(sActivityPanel* panel, uint32_t activity) : panel_(panel), activity_(activity) {}
  void SelectDigitalActivityAccess() override { panel_->word = activity_; }

 private:
  // Borrowed, not owned: the panel must live as long as this object is installed.
  sActivityPanel* panel_;
  uint32_t activity_;
};

TEST_F(WfmTextExportTest, ADigitalExportNamesItsPodWithActivityAndEnabledChannels) {
  sActivityPanel panel;
  // Channels 8 and 10 were seen low and high, 9 only low; the panel's chosen block reads all ones.
  panel.word = UINT32_MAX;
  // This replaces the recorder, so g_events takes nothing in during this test. The upper half of
  // the word marks channels seen high (0x0500: 8 and 10), the lower half those seen low (0x0700:
  // 8, 9 and 10).
  InstallFilesNeighbours(std::make_unique<cActivityPreset>(&panel, (0x0500u << 16) | 0x0700u));
  ASSERT_TRUE(SetGroupDescriptor(kGroupMemCtlDebug, panel.tags));
  BuildControlGroup(kGroupMemCtlDebug);
  Script(13, 4)->SetKind(2, kContextCurrent);
  ASSERT_EQ(ExportWaveformText(0, 19, true, 1, "C:\\scope\\data\\d.txt", false, -1, -1), kTextExportOk);
  const std::vector<std::string> lines = Lines(Read("d.txt"));
  // Takes the label without its colon and gives the text from character 20, where values start.
  // "(none)" keeps a missing row apart from an empty value.
  auto row = [&lines](const std::string& label) -> std::string {
    for (const std::string& l : lines)
      if (l.rfind(label + ":", 0) == 0) return l.substr(20);
    return "(none)";
  };
  EXPECT_EQ(row("Digital Source"), "Digital Pod 2");
  // A channel counts as active when seen both high and low. For the pod's channels 8 to 15 that is
  // 0x05 & 0x07 = 0x05, written with the highest channel first. Taken before the preset, the
  // all-ones word would give 11111111.
  EXPECT_EQ(row("Digital Activity"), "00000101");
  EXPECT_EQ(row("Digital Enabled").size(), 8u);
  EXPECT_EQ(row("YInc"), "(none)");  // digital records have no Y axis rows
  // The panel is a local object, so its descriptor and the neighbour that points at it are
  // withdrawn before it goes out of scope.
  SetGroupDescriptor(kGroupMemCtlDebug, nullptr);
  InstallFilesNeighbours(nullptr);
}

}  // namespace wfm_text_export_test

namespace wfm_text_export_test {

// A file that cannot be written leaves the target as it was and no other file, and the sessions
// hear why (the system error's message); a full disk answers its own code before anything is
// written.
TEST_F(WfmTextExportTest, AFileThatCannotBeWrittenIsReportedAndLeavesTheFolderAsItWas) {
  Script(0, 10);
  root.WriteFile("drives/c/scope/data/kept.csv", "old");
  ASSERT_EQ(::chmod(root.Host("drives/c/scope/data/kept.csv").c_str(), S_IRUSR | S_IRGRP | S_IROTH), 0);
  struct Case {
    const char* path;
    bool fullDisk;
    int16_t result;
    std::vector<int32_t> events;
  };
  const Case cases[] = {
      {"C:\\scope\\data\\kept.csv", false, kTextExportFailed, {MapWin32Error(ERROR_ACCESS_DENIED)}},
      {"C:\\scope\\nowhere\\x.csv", false, kTextExportFailed, {MapWin32Error(ERROR_PATH_NOT_FOUND)}},
      {"C:\\scope\\data\\full.csv", true, kFileErrDiskFull, {}},
  };
  // Set back after the loop, so that the setting does not carry over into later tests.
  SuppressDiskMessageBoxes(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    g_events.clear();
    // A hook that answers with zeros makes the drive look full. The other cases pass nullptr, so
    // they fail for their own reason and not for lack of space. The std::function type is spelled
    // out because a lambda and nullptr have no common type in a conditional expression.
    plat::vfs::testhooks::SetFreeSpace(c.fullDisk ? std::function<bool(char, plat::vfs::FreeSpace&)>(
                                                        [](char, plat::vfs::FreeSpace& out) {
                                                          out = {};
                                                          return true;
                                                        })
                                                  : nullptr);
    EXPECT_EQ(ExportWaveformText(0, 0, false, 2, c.path, false, -1, -1), c.result);
    EXPECT_EQ(g_events, c.events);
  }
  SuppressDiskMessageBoxes(false);
  EXPECT_EQ(Read("kept.csv"), "old");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(root.Host("drives/c/scope/data")))
    names.push_back(e.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted before comparing. A leftover
  // temporary file or a full.csv would show up as an extra name.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".keep", "kept.csv"}));
}

}  // namespace wfm_text_export_test
