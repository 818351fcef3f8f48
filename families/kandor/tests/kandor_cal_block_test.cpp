// The Kandor calibration block and its manager: the registry covers the block once, stored
// blocks of another length or revision are refused, the defaults, the lists by model, and the
// text dump of the default block (golden) read back into the block.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "calibration/cal_layout.h"
#include "calibration/cal_step.h"
#include "core/block_checksum.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "families/kandor/kandor_cal_mgr.h"
#include "families/kandor/tests/kandor_test_window.h"
#include "platform/os/file.h"
#include "testing/temp_root.h"

namespace kandor_cal_block_test {

using Kandor::cKandorCalMgr;
using Kandor::kKandorCalBlockBytes;
using Kandor::sKandorCalBlock;

// Selected for the whole fixture, and the same number the default block's header is expected to
// carry as frameModel.
constexpr int32_t kKandorModel = 11;

// The model is selected before the block and its manager exist. The manager keeps working on the
// fixture's block through a raw pointer, so a test may clear the block in place with `*block = {}`
// but must not replace it while a manager is alive.
class KandorCalBlock : public ::testing::Test {
 protected:
  KandorCalBlock() {
    kandor_test::SelectModel(kKandorModel);
    block = std::make_unique<sKandorCalBlock>();
  }
  // The krn switch and the selected model are globals, so they go back to 0 here; otherwise a test
  // that sets krn to 1 would change the step lists seen by later tests.
  ~KandorCalBlock() override {
    g_CmdSwitches.krn = 0;
    kandor_test::SelectModel(0);
  }
  cKandorCalMgr& Mgr() {
    // Built on first use, so that a test can set the krn switch first. After a change of the
    // switch, mgr.reset() makes the next call build a new manager.
    if (!mgr) mgr = std::make_unique<cKandorCalMgr>(block.get());
    return *mgr;
  }
  // Makes an image that is valid but for what the caller chooses. The nonzero filler lets a copied
  // image be told from a cleared block, and the checksum is set last so that it fits the final
  // revision byte. The length must be at least 11, since byte 10 is written.
  static std::vector<uint8_t> Stored(uint8_t rev, size_t length) {
    std::vector<uint8_t> image(length, 0x5A);
    image[10] = rev;
    SetBlockChecksum(image.data(), image.data() + 4, length);
    return image;
  }
  static std::vector<std::string> Names(const std::vector<sCalListEntry>& list) {
    std::vector<std::string> names;
    for (const auto& e : list) names.push_back(e.step->GetName());
    return names;
  }
  std::unique_ptr<sKandorCalBlock> block;
  // Declared after the block so that it is destroyed first, while the block it points to still
  // exists.
  std::unique_ptr<cKandorCalMgr> mgr;
};

TEST_F(KandorCalBlock, TheRegistryDescribesEveryByteOnceAndEndsAtTheBlocksEnd) {
  const cCalLayout& layout = *Mgr().GetLayout();
  EXPECT_EQ(layout.CheckCoverage(), 1);
  const auto* base = reinterpret_cast<const uint8_t*>(block.get());
  size_t familyEnd = 0;
  for (const auto& e : layout.Entries()) {
    const auto* at = static_cast<const uint8_t*>(e->address);
    // Entries whose names begin with CalStatus do not count towards the end. For the others the
    // end is offset plus size, so an entry of 4 bytes at offset 100 would raise the maximum to
    // 104.
    if (std::strncmp(e->name, "CalStatus", 9) != 0)
      familyEnd = std::max(familyEnd, static_cast<size_t>(at - base) + e->size);
  }
  EXPECT_EQ(familyEnd, kKandorCalBlockBytes);
}

TEST_F(KandorCalBlock, OnlyImagesOfTheLengthWithRevisionOneAreTaken) {
  struct Case {
    uint8_t rev;
    size_t length;
    int32_t taken;
  };
  // The refused lengths are one byte to either side of the right one, with a good revision, so
  // only the length can be the cause.
  const Case cases[] = {
      {1, kKandorCalBlockBytes, 1},
      {2, kKandorCalBlockBytes, 0},
      {0, kKandorCalBlockBytes, 0},
      {1, kKandorCalBlockBytes - 1, 0},
      {1, kKandorCalBlockBytes + 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rev " << int(c.rev) << " length " << c.length);
    *block = {};
    const std::vector<uint8_t> image = Stored(c.rev, c.length);
    EXPECT_EQ(Mgr().Validate(image.data(), static_cast<int32_t>(image.size())), c.taken);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(block.get());
    // The last byte shows that a taken image was copied to its very end, and that a refused one
    // left the cleared block alone.
    EXPECT_EQ(bytes[kKandorCalBlockBytes - 1], c.taken ? 0x5A : 0);
  }
}

TEST_F(KandorCalBlock, TheDefaultBlockSumsToZeroWithTheFamilysHeaderAndCalibrator) {
  Mgr().SetDefaultCalBlock();
  const sFrameCalHeader& h = block->header;
  EXPECT_TRUE(ChecksumIsZero(block.get(), kKandorCalBlockBytes));
  EXPECT_EQ(h.nBytes, static_cast<int32_t>(kKandorCalBlockBytes));
  EXPECT_EQ(int32_t(h.status), 2);
  EXPECT_EQ(h.rev, 1);
  EXPECT_EQ(h.edition, 0);
  EXPECT_EQ(h.frameModel, kKandorModel);
  EXPECT_STREQ(h.swRev, "A.03.60");
  EXPECT_EQ(h.temperature, 30.0f);
  EXPECT_EQ(h.date.years, 39);
  EXPECT_EQ(h.date.dayOfWeek, 5);
  EXPECT_EQ(h.mainCalTime, 202);
  EXPECT_EQ(h.slotRefTime[1], 503);
  EXPECT_EQ(h.slotCalTime[2], 1082);
  EXPECT_EQ(h.secondaryCalTime, 2);
  // The text dump labels these two x^0 and x^1. As a straight line, x = 2.5 gives 32767.5 + 32768
  // = 65535.5 and x = -2.5 gives -0.5.
  EXPECT_EQ(double(block->calibratorDacCoefs[0]), 32767.5);
  EXPECT_EQ(double(block->calibratorDacCoefs[1]), 13107.2);
  EXPECT_EQ(block->calibratorOffsetBwOff, 32767.5f);
  EXPECT_EQ(block->calibratorOffsetBwOn, 32767.5f);
  // The dump test looks for the line of this same input's slice 31, weight 12, which must read
  // 1024 there too.
  const Kandor::sSarrowInputCal& input = block->chan[3].sarrow[2];
  EXPECT_EQ(input.pipelineCoef[31][0], 3.0f);
  EXPECT_EQ(input.pipelineCoef[31][12], 1024.0f);
  EXPECT_EQ(input.sliceDacs[5].gainDac, 0);
  EXPECT_EQ(block->ltOscTune, 1280);
  EXPECT_EQ(block->krn.osc2Tune, 1280);
}

TEST_F(KandorCalBlock, TheSecondaryChipsStepsAndGroupsComeWithTheChip) {
  struct Case {
    int32_t krn;
    std::vector<std::string> channel;
    std::vector<std::string> groups;
  };
  const Case cases[] = {
      {0, {}, {}},
      {1,
       {"KrnOsc1TuneCal", "KrnOsc2TuneCal", "ClkAlignCal", "DigitalSkewCal", "KrnSEDResCal",
        "IntOscDurVex", "ExtOscDurVex", "IntOscDurKrn", "ExtOscDurKrn"},
       {"KrnOscDur(All)", "Krn(All)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.krn);
    g_CmdSwitches.krn = c.krn;
    // Without the reset, Mgr() would return the manager built under the previous switch value and
    // the lists would not change.
    mgr.reset();
    EXPECT_EQ(Names(Mgr().ChannelList()), c.channel);
    for (const auto& e : Mgr().ChannelList()) {
      EXPECT_EQ(e.flags, kCalFlagTrigger);
      EXPECT_EQ(e.allChannels, 1);
    }
    std::vector<std::string> groups;
    // A log entry counts as a group only with more than one step; single-step entries are passed
    // over, which is why the case without the chip expects an empty list.
    for (int32_t i = 0; i < Mgr().GetLogEntryCount(); ++i)
      if (Mgr().GetLogEntry(i)->steps.size() > 1) groups.push_back(Mgr().GetLogEntry(i)->name);
    EXPECT_EQ(groups, c.groups);
  }
}

// The text dump of the default block is golden: its line count, size and a hash of its text,
// with a few lines spelled out. Read back into a cleared block it gives the same bytes (the
// header's texts apart, which the dump shows only).
TEST_F(KandorCalBlock, TheDefaultTextDumpIsGoldenAndReadsBack) {
  vantor::testing::TempRoot root;
  // Writing this empty file brings its folder into being under the temporary root before the dump
  // is written.
  root.WriteFile("drives/c/scope/cal/placeholder", "");
  Mgr().SetDefaultCalBlock();
  ASSERT_EQ(Mgr().WriteTextDump(), 1);
  plat::crt::File f;
  ASSERT_TRUE(f.Open(cCalMgr::kTextDumpFile, "r"));
  std::vector<std::string> lines;
  size_t bytes = 0;
  // This is 64-bit FNV-1a: a byte is xored in, then the product wraps modulo 2^64, which is well
  // defined for unsigned arithmetic.
  uint64_t hash = 14695981039346656037ull;
  for (std::string line; f.GetLine(line);) {
    for (unsigned char ch : line) hash = (hash ^ ch) * 1099511628211ull;
    // The newline is hashed as well, so moving text from one line to the next changes the result:
    // "ab", "c" and "a", "bc" do not hash as the same bytes.
    hash = (hash ^ '\n') * 1099511628211ull;
    bytes += line.size() + 1;
    lines.push_back(line);
  }
  f.Close();
  ASSERT_EQ(lines.size(), Mgr().GetLayout()->Entries().size());
  const char* const spelled[] = {
      "3.276750e+004 :: Calibrator DAC Coefs(x^0)",
      "1.310720e+004 :: Calibrator DAC Coefs(x^1)",
      "0 :: LTrig - TiemoutPatDurDlySel",
      "1280 :: LTrig - Osc Tune",
      "1280 :: KRN - Osc2 Tune",
      "1.024000e+003 :: AcqCals Chan[3] - Sarrow Input[2] - Pipeline Coef Slice[31]Weight[12]",
      "0 :: EdgeTrig TLvlCal Chan[0]Chip[1] - FtEndRef Hyst[1]Imp[1]Slope[1]Pts[2](x^1)",
      "0 :: KRN - ClockAlignmentDelayFactor Path[1]Setting[2]",
  };
  for (const char* want : spelled) {
    bool found = false;
    // A substring match, so the wanted text may stand anywhere in a line.
    for (const std::string& line : lines) found = found || line.find(want) != std::string::npos;
    EXPECT_TRUE(found) << want;
  }
  // These three values belong together: adding an entry changes the count, while a new name, order
  // or number format can leave the count alone and still change the hash.
  EXPECT_EQ(lines.size(), 23293u);
  EXPECT_EQ(bytes, 2797210u);
  EXPECT_EQ(hash, 9569967499750192878ull);
  // The copy has to be taken before the block is cleared, since reading the dump back overwrites
  // the same memory.
  const std::vector<uint8_t> written(reinterpret_cast<uint8_t*>(block.get()),
                                     reinterpret_cast<uint8_t*>(block.get()) + kKandorCalBlockBytes);
  *block = {};
  ASSERT_EQ(Mgr().ReadTextDump(), 1);
  // The dump does not carry the header's texts back.
  std::memcpy(block->header.swRev, written.data() + offsetof(sFrameCalHeader, swRev),
              sizeof block->header.swRev);
  const uint8_t* read = reinterpret_cast<const uint8_t*>(block.get());
  // Counts the equal leading bytes. The bound is tested before the bytes are read, so a full match
  // stops at the block length and a mismatch leaves its own offset for the failure message.
  size_t differs = 0;
  while (differs < kKandorCalBlockBytes && read[differs] == written[differs]) ++differs;
  EXPECT_EQ(differs, kKandorCalBlockBytes) << "first differing byte";
}

// A stored file of another length, revision or sum loads the defaults; the block stays usable.
TEST_F(KandorCalBlock, ABadStoredImageLoadsTheDefaults) {
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
  };
  std::vector<uint8_t> badSum = Stored(1, kKandorCalBlockBytes);
  // Flipping one bit after the checksum was set leaves length and revision good and only the sum
  // wrong.
  badSum[100] ^= 1;
  const Case cases[] = {
      {"length", Stored(1, kKandorCalBlockBytes - 4)},
      {"revision", Stored(0, kKandorCalBlockBytes)},
      {"sum", badSum},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    *block = {};
    // The result is 0 even though the defaults were loaded: it tells whether the stored image was
    // taken, not whether the block is usable. The block was cleared just before, so the values
    // checked next can only come from this call.
    EXPECT_EQ(Mgr().LoadFrameCal(c.image.data(), c.image.size()), 0);
    EXPECT_STREQ(block->header.swRev, "A.03.60");
    EXPECT_EQ(double(block->calibratorDacCoefs[1]), 13107.2);
  }
  // The same manager must still take a good image after three refusals.
  const std::vector<uint8_t> good = Stored(1, kKandorCalBlockBytes);
  EXPECT_EQ(Mgr().LoadFrameCal(good.data(), good.size()), 1);
  EXPECT_EQ(block->calibratorOffsetBwOn, Mgr().Block().calibratorOffsetBwOn);
}

}  // namespace kandor_cal_block_test
