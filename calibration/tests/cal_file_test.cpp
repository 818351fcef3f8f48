// The frame calibration file: what a save writes (the block, its archive copy, the layout
// description and the text dump), what a load takes, and how bad files are refused.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "calibration/tests/cal_fixtures.h"
#include "core/block_checksum.h"
#include "core/user_messages.h"
#include "platform/os/file.h"
#include "platform/os/host_file.h"

namespace {

using caltest::CalTest;
using caltest::cDummyMgr;
using caltest::cScriptedStep;
using caltest::sDummyBlock;

// Returns the file's raw bytes, or an empty string when it cannot be opened. The string is sized
// to the file length and then cut to what was really read.
std::string ReadWin(const char* path) {
  plat::crt::File f;
  if (!f.Open(path, "rb")) return {};
  std::string s(static_cast<size_t>(f.Length()), '\0');
  s.resize(f.Read(s.data(), 1, s.size()));
  return s;
}

// A failed ASSERT leaves this helper but not the calling test, which goes on.
void WriteWin(const char* path, const std::string& bytes) {
  ASSERT_TRUE(plat::vfs::ReplaceFileContents(path, bytes));
}

// Splits at line feeds and drops a carriage return before them. A final line feed adds no empty
// line: "a\r\nb\r\n" gives two lines, and so does "a\r\nb".
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    at = end + 1;
  }
  return out;
}

// Message 68 is the one a load raises when it falls back to the defaults.
bool Message68Shown() {
  for (int32_t n : ActiveUserMessages())
    if (n == 68) return true;
  return false;
}

// Gives each test a manager that holds the family defaults and has its block described. The
// message state lives outside the fixture, so the destructor withdraws message 68 to keep it from
// reaching the next test.
class CalFile : public CalTest {
 protected:
  CalFile() {
    InitUserMessages();
    mgr.SetFamilyDefaults();
    mgr.DescribeCalBlock();
  }
  ~CalFile() override { ShowUserMessage(-68); }
  // The block's raw memory, so that a comparison with a file covers every byte, padding included.
  std::string Block() const {
    return std::string(reinterpret_cast<const char*>(&mgr.block), sizeof mgr.block);
  }
  cDummyMgr mgr;
};

TEST_F(CalFile, ASaveStampsTheHeaderAndArchivesTheBlock) {
  cScriptedStep step("Main");
  mgr.AddMainCal(&step, kCalFlagMain);
  step.RunStep(-1, 0, 0);
  uint8_t extra[5] = {1, 2, 3, 4, 5};
  mgr.SetExtraData(extra, sizeof extra);
  ASSERT_EQ(mgr.SaveFrameCal(), 1);
  const sFrameCalHeader& h = mgr.block.header;
  EXPECT_EQ(h.checkSum & 0xFF, 1);
  // The checksum field is part of the sum, so an intact block adds up to zero as a whole.
  EXPECT_TRUE(ChecksumIsZero(&mgr.block, sizeof mgr.block));
  EXPECT_EQ(h.status, 1);
  EXPECT_STREQ(h.swRev, "A.03.60");
  // SetCurrentCal has not been called yet, so the save stamps the never-calibrated date and a
  // temperature of 30.
  EXPECT_EQ(std::memcmp(&h.date, &kNeverCalibratedDate, sizeof h.date), 0);
  EXPECT_EQ(h.temperature, 30.0f);
  EXPECT_EQ(ReadWin(cCalMgr::kFrameCalFile), Block());

  std::vector<plat::vfs::FindData> found;
  // The archive is searched by pattern because its name goes on after the revision and computer
  // name with a part the test does not fix.
  ASSERT_TRUE(plat::vfs::FindAll("C:\\scope\\cal\\*.stat", found));
  ASSERT_EQ(found.size(), 1u);
  char computer[32] = {};
  g_InstrumentInfo.GetComputerName(computer);
  const std::string name = found[0].name;
  // Searching backwards from position 0 can match only at the start, so this checks the prefix.
  EXPECT_EQ(name.rfind(std::string("A.03.60 ") + computer + " ", 0), 0u) << name;
  const std::string archive = ReadWin((std::string("C:\\scope\\cal\\") + name).c_str());
  int32_t total = 0;
  ASSERT_GE(archive.size(), 4u);
  // The archive starts with a four-byte length that counts the block and the extra data but not
  // itself. The block follows at offset 4 and the five extra bytes come directly after it.
  std::memcpy(&total, archive.data(), 4);
  EXPECT_EQ(total, static_cast<int32_t>(sizeof mgr.block + sizeof extra));
  EXPECT_EQ(archive.substr(4, sizeof mgr.block), Block());
  EXPECT_EQ(archive.substr(4 + sizeof mgr.block), std::string("\1\2\3\4\5"));

  // A recorded date and temperature go into the next save.
  const sTimeStamp date = {0, 1, 2, 3, 4, 5, 64, 6};
  mgr.SetCurrentCal(date, 22.5f);
  ASSERT_EQ(mgr.SaveFrameCal(), 1);
  EXPECT_EQ(std::memcmp(&mgr.block.header.date, &date, sizeof date), 0);
  EXPECT_EQ(mgr.block.header.temperature, 22.5f);
}

TEST_F(CalFile, AReloadGivesTheSameBytesAndOneApply) {
  mgr.block.gain[1] = 2.25;
  ASSERT_EQ(mgr.SaveFrameCal(), 1);
  const std::string saved = Block();
  // Spoils the value in memory so that equal bytes after the load can only have come from the
  // file.
  mgr.block.gain[1] = 0;
  // Cleared here so that only the load's own apply is counted.
  mgr.applies = 0;
  EXPECT_EQ(mgr.LoadFrameCal(), 1);
  EXPECT_EQ(Block(), saved);
  EXPECT_EQ(mgr.applies, 1);
  EXPECT_FALSE(Message68Shown());
}

TEST_F(CalFile, BadFilesGiveTheDefaultsAndTheMessage) {
  mgr.block.count = 12;
  ASSERT_EQ(mgr.SaveFrameCal(), 1);
  const std::string good = Block();
  std::string wrongRev = good;
  wrongRev[10] = 0;
  // The checksum is made valid again after the edit. Otherwise the file would be refused for its
  // sum and the revision check would go untested.
  SetBlockChecksum(wrongRev.data(), wrongRev.data() + 4, wrongRev.size());
  std::string changed = good;
  // One flipped bit with the old checksum left in place, so here it is the sum that has to catch
  // the change.
  changed[300] ^= 0x10;
  const struct {
    const char* what;
    bool present;
    std::string bytes;
  } cases[] = {
      {"missing", false, {}},
      {"empty", true, {}},
      {"truncated", true, good.substr(0, good.size() / 2)},
      {"too long", true, good + std::string(8, '\0')},
      {"wrong revision", true, wrongRev},
      {"one byte changed", true, changed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts with the message withdrawn, the file gone, the counters cleared and a
    // count of 12, so nothing left by the previous case can satisfy the checks.
    ShowUserMessage(-68);
    plat::vfs::DeleteFile(cCalMgr::kFrameCalFile);
    if (c.present) WriteWin(cCalMgr::kFrameCalFile, c.bytes);
    mgr.familyDefaults = 0;
    mgr.applies = 0;
    mgr.block.count = 12;
    // A refused file is not a failed read: the result is still 1, because usable defaults have
    // been put in place and applied.
    EXPECT_EQ(mgr.ReadFrameCal(), 1);
    EXPECT_EQ(mgr.familyDefaults, 1);
    EXPECT_EQ(mgr.block.count, 7) << "the defaults";
    EXPECT_EQ(mgr.applies, 1);
    EXPECT_TRUE(Message68Shown());
  }
}

TEST_F(CalFile, AFailedSaveLeavesTheOldFileWhole) {
  mgr.block.count = 1;
  ASSERT_EQ(mgr.SaveFrameCal(), 1);
  const std::string old = ReadWin(cCalMgr::kFrameCalFile);
  // The new content differs from the saved one, so a replacement that got through, even partly,
  // would show in the comparison.
  mgr.block.count = 2;
  // The write and the rename are failed in turn, since either one could damage the old file if the
  // save wrote over it in place.
  for (auto step : {plat::testhooks::ReplaceStep::kWrite, plat::testhooks::ReplaceStep::kRename}) {
    plat::testhooks::FailReplaceAt(step, ENOSPC);
    EXPECT_EQ(mgr.SaveFrameCal(), 0);
    // Disarms the injected failure before anything else uses the file layer.
    plat::testhooks::FailReplaceAt(plat::testhooks::ReplaceStep::kNone, 0);
    EXPECT_EQ(ReadWin(cCalMgr::kFrameCalFile), old);
  }
}

TEST_F(CalFile, TheLayoutFileDescribesBothBlocks) {
  uint8_t extra[8] = {};
  mgr.SetExtraData(extra, sizeof extra);
  mgr.DescribeCalBlock();
  // The name is a format: "Extra %d" with 4 is stored as "Extra 4".
  mgr.GetLayout()->DescribeSecondField(&extra[4], kCalFieldInt32, "Extra %d", 4);
  mgr.ExportLayout();
  const std::string def = ReadWin("C:\\scope\\cal\\9 3.def");
  ASSERT_GT(def.size(), 6u);
  // The first two bytes hold the numbers 9 and 3 themselves, not the digits that appear in the
  // file name.
  EXPECT_EQ(def[0], 9);
  EXPECT_EQ(def[1], 3);
  // One field record: a four-byte offset, 120 bytes for the name and two more four-byte values.
  const size_t fieldBytes = 4 + 120 + 4 + 4;
  int32_t count = 0;
  std::memcpy(&count, def.data() + 2, 4);
  EXPECT_EQ(count, static_cast<int32_t>(mgr.GetLayout()->Entries().size()));
  // The second block's part begins after the two leading bytes, the four-byte count and the first
  // block's records, and has the same form: a count, then records.
  const size_t second = 2 + 4 + static_cast<size_t>(count) * fieldBytes;
  ASSERT_EQ(def.size(), second + 4 + fieldBytes);
  int32_t secondCount = 0, offset = 0;
  std::memcpy(&secondCount, def.data() + second, 4);
  std::memcpy(&offset, def.data() + second + 4, 4);
  EXPECT_EQ(secondCount, 1);
  // Offsets of the second block continue after the first one, so extra[4] lies at the size of the
  // first block plus 4.
  EXPECT_EQ(offset, static_cast<int32_t>(sizeof(sDummyBlock)) + 4);
  EXPECT_STREQ(def.data() + second + 8, "Extra 4");
  EXPECT_EQ(mgr.GetLayout()->CheckCoverage(), 1) << "every byte described once";
}

// A manager makes its field registry when it is first needed, not when it is built: each user
// of the registry on a manager that has not made it yet finds every field, as a manager that
// described its block at once does.
TEST_F(CalTest, TheFieldRegistryIsMadeByItsFirstUser) {
  cDummyMgr described;
  described.DescribeCalBlock();
  const size_t fields = described.GetLayout()->Entries().size();
  ASSERT_GT(fields, 2u);
  struct sCase {
    const char* user;
    void (*use)(cDummyMgr&);
  };
  const sCase cases[] = {
      {"layout export", [](cDummyMgr& m) { m.ExportLayout(); }},
      {"text dump", [](cDummyMgr& m) { EXPECT_EQ(m.WriteTextDump(), 1); }},
      {"text dump read back", [](cDummyMgr& m) {
         // Another manager writes the dump, so that reading it is the first thing that needs m's
         // registry.
         cDummyMgr writer;
         ASSERT_EQ(writer.WriteTextDump(), 1);
         EXPECT_EQ(m.ReadTextDump(), 1);
       }},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.user);
    cDummyMgr fresh;
    c.use(fresh);
    cCalLayout* layout = fresh.GetLayout();
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->Entries().size(), fields);
    // Rules out a registry that was filled twice as well as one with gaps.
    EXPECT_EQ(layout->CheckCoverage(), 1);
    EXPECT_EQ(fresh.GetLayout(), layout) << "made once";
  }
  cDummyMgr exporter;
  exporter.SetFamilyDefaults();  // the header's revision and edition name the file
  exporter.ExportLayout();
  int32_t count = 0;
  const std::string def = ReadWin("C:\\scope\\cal\\9 3.def");
  ASSERT_GT(def.size(), 6u);
  std::memcpy(&count, def.data() + 2, 4);
  EXPECT_EQ(count, static_cast<int32_t>(fields)) << "the exported layout lists every field";
}

TEST_F(CalFile, TheTextDumpWritesEveryFieldAndReadsItBack) {
  mgr.block.gain[0] = 1.0 / 3.0;
  mgr.block.gain[1] = -2.5;
  mgr.block.header.temperature = 24.5f;
  // The dump prints the checksum in decimal, so this value is expected as 65025.
  mgr.block.header.checkSum = 0xFE01;
  std::strcpy(mgr.block.header.label, "bench 4");
  EXPECT_EQ(mgr.WriteTextDump(), 1);
  const auto lines = TextLines(ReadWin(cCalMgr::kTextDumpFile));
  ASSERT_EQ(lines.size(), mgr.GetLayout()->Entries().size());
  char want[200];
  // Numbers are right-aligned in 40 columns and strings in 80, followed by the separator and the
  // field name.
  std::snprintf(want, sizeof want, "%40d :: %s", static_cast<int>(sizeof(sDummyBlock)),
                "HDR: NBYTES");
  EXPECT_EQ(lines[0], want);
  std::snprintf(want, sizeof want, "%40d :: HDR: CheckSum", 0xFE01);
  EXPECT_EQ(lines[1], want);
  std::snprintf(want, sizeof want, "%80s :: HDR: Label", "bench 4");
  EXPECT_EQ(lines[16], want);
  // A linear row: Gain(x^1) first, then Gain(x^0).
  size_t gain = 0;
  while (gain < lines.size() && lines[gain].find(":: Gain(x^1)") == std::string::npos) ++gain;
  ASSERT_LT(gain + 1, lines.size());
  EXPECT_NE(lines[gain + 1].find(":: Gain(x^0)"), std::string::npos);
  // Powers run downwards, so this line holds gain[1], which is -2.5 and is printed with an
  // exponent; the next line holds gain[0].
  EXPECT_NE(lines[gain].find("e+"), std::string::npos) << lines[gain];

  // The first 40 characters are the value column.
  const std::string text = lines[gain + 1].substr(0, 40);
  sDummyBlock before = mgr.block;
  mgr.block.gain[0] = 0;
  std::strcpy(mgr.block.header.label, "changed");
  EXPECT_EQ(mgr.ReadTextDump(), 1);
  // The text holds a rounded value. The field must equal exactly what the text converts to, and is
  // merely close to 1/3.
  EXPECT_EQ(mgr.block.gain[0], std::strtod(text.c_str(), nullptr)) << "read as a double";
  EXPECT_NEAR(mgr.block.gain[0], 1.0 / 3.0, 1e-6);
  EXPECT_STREQ(mgr.block.header.label, "changed") << "strings are not read back";
  EXPECT_EQ(mgr.block.count, before.count);
  EXPECT_EQ(mgr.block.header.temperature, 24.5f);
}

TEST_F(CalFile, ABadTextDumpChangesNothing) {
  ASSERT_EQ(mgr.WriteTextDump(), 1);
  const auto lines = TextLines(ReadWin(cCalMgr::kTextDumpFile));
  size_t count = 0;
  while (lines[count].find(":: Count") == std::string::npos) ++count;
  // Rebuilds the file with plain line feeds; the helper after it replaces one line, so a case
  // differs from a good dump in that line alone.
  auto join = [](const std::vector<std::string>& l) {
    std::string s;
    for (const auto& x : l) s += x + "\n";
    return s;
  };
  auto with = [&](size_t i, const std::string& line) {
    auto l = lines;
    l[i] = line;
    return join(l);
  };
  // Most cases damage one line of a valid dump. 99999999999 exceeds a 32-bit integer, and 300
  // exceeds a byte; the over-long line ends in a valid number, so its length is the reason to
  // refuse it.
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"a missing line", join(std::vector<std::string>(lines.begin(), lines.begin() + 5))},
      {"an empty file", ""},
      {"not a number", with(count, "                                    abc :: Count")},
      {"a number and more", with(count, "                                    12x :: Count")},
      {"out of range", with(count, "                            99999999999 :: Count")},
      {"no separator", with(count, "12")},
      {"an over-long line", with(count, std::string(300, ' ') + "12 :: Count")},
      {"a byte out of range", with(3, "300 :: HDR: Rev")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteWin(cCalMgr::kTextDumpFile, c.text);
    // The whole block is compared afterwards, so a read that stored some fields before meeting the
    // bad line would be noticed.
    mgr.block.count = 5;
    const std::string before = Block();
    EXPECT_EQ(mgr.ReadTextDump(), 0);
    EXPECT_EQ(Block(), before);
  }
  plat::vfs::DeleteFile(cCalMgr::kTextDumpFile);
  EXPECT_EQ(mgr.ReadTextDump(), 0) << "no file";
}

TEST(CalLayout, HeaderAccessorsAndFieldsOutsideTheBlock) {
  sDummyBlock block{};
  block.header.status = 1;
  EXPECT_EQ(GetHeaderStatus(&block), 1);
  SetLabel(&block, "bench");
  EXPECT_STREQ(GetLabelAddress(&block), "bench");
  // A label that is too long is refused as a whole; the old text stays, not a shortened new one.
  SetLabel(&block, std::string(128, 'x').c_str());
  EXPECT_STREQ(GetLabelAddress(&block), "bench") << "128 characters do not fit";
  cCalLayout layout(&block, sizeof block);
  double outside = 0;
  layout.DescribeField(&outside, kCalFieldDouble, "Outside");
  // Starts two bytes before the end, so a four-byte integer would reach two bytes past the block.
  // Both this field and the one outside are dropped without an entry.
  layout.DescribeField(reinterpret_cast<uint8_t*>(&block) + sizeof block - 2, kCalFieldInt32,
                       "Straddles the end");
  EXPECT_TRUE(layout.Entries().empty());
  // The limit is the block, not the array: four doubles take 32 bytes, of which gain holds 16. The
  // entries run from x^3 down to x^0.
  layout.DescribeCubicCoefs(block.gain, "Short");  // needs 4 doubles: only 2 lie in gain,
  EXPECT_EQ(layout.Entries().size(), 4u);          // but all four lie inside the block
  EXPECT_STREQ(layout.Entries()[0]->name, "Short(x^3)");
  // Four coefficients leave the header and other bytes undescribed, so the coverage check fails.
  EXPECT_EQ(layout.CheckCoverage(), 0);
}

}  // namespace
