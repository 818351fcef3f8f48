// The Velmar calibration block and its manager: which stored blocks are taken, the defaults, the
// application to the hardware, and the clock record in NVRAM behind its check byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "acquisition/dac.h"
#include "acquisition/nvram.h"
#include "core/block_checksum.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "core/time_stamp.h"
#include "core/user_messages.h"
#include "calibration/cal_layout.h"
#include "families/velmar/velmar_cal_mgr.h"
#include "families/velmar/velmar_interp.h"
#include "platform/os/file.h"
#include "platform/os/vfs.h"
#include "testing/hw_reg_fake.h"
#include "testing/nvram_fake.h"
#include "testing/temp_root.h"

namespace velmar_cal_block_test {

using Velmar::cVelmarCalMgr;
using Velmar::sVelmarCalBlock;

using Cells = fake::NvCells;
using CheckByte = fake::NvCell;

// A DAC that keeps the codes it is given. Write returns the code unchanged, and the list keeps
// order and repeats, so a test can tell one write from two.
struct RecordingDac : cDac {
  RecordingDac() : cDac(sSignalSet(), 0, 0, 0x3FFF, 0) {}
  int32_t Write(int32_t code) override {
    writes.push_back(code);
    return code;
  }
  std::vector<int32_t> writes;
};

class VelmarCalBlock : public ::testing::Test {
 protected:
  // The DAC, NVRAM and board fields go into hw before the manager is made from it.
  // g_VelmarCalLoaded is a global shared by the tests in the process, so it starts from 0 here
  // instead of from what an earlier test left.
  VelmarCalBlock() {
    block = std::make_unique<sVelmarCalBlock>();
    hw.refClockDac = &refClock;
    hw.oscTuneDac = &oscTune;
    hw.clockNvram = &nvram;
    hw.clockCheck = &check;
    hw.boardRevision = 6;
    mgr = std::make_unique<cVelmarCalMgr>(block.get(), hw);
    Velmar::g_VelmarCalLoaded = 0;
  }
  // This also runs after a failed ASSERT, so service mode and the loaded flag do not leak into the
  // next test even when a body returns early.
  ~VelmarCalBlock() override {
    g_CmdSwitches.serviceMode = 0;
    Velmar::g_VelmarCalLoaded = 0;
  }
  // Builds a stored block as raw bytes: filler 0x5A, the revision at byte 10, then the checksum.
  // The checksum has to come last because it covers the revision; set the other way round, a
  // revision 1 block would be bad for two reasons at once.
  std::vector<uint8_t> Stored(uint8_t rev, size_t length = Velmar::kVelmarCalBlockBytes) {
    std::vector<uint8_t> image(length, 0x5A);
    // Byte 10 exists only from 11 bytes on. The length 0 case returns an empty vector and must not
    // be indexed.
    if (length > 10) image[10] = rev;
    // Stored blocks carry their checksum: the bytes sum to 0.
    if (length > 10) SetBlockChecksum(image.data(), image.data() + 4, length);
    return image;
  }
  std::unique_ptr<sVelmarCalBlock> block;
  RecordingDac refClock, oscTune;
  Cells nvram;
  CheckByte check;
  Velmar::sVelmarCalHw hw;
  // Declared last, so it is destroyed first, while the block, the DACs and the NVRAM cells it was
  // given pointers to still exist.
  std::unique_ptr<cVelmarCalMgr> mgr;
};

TEST_F(VelmarCalBlock, OnlyBlocksOfTheLengthWithRevisionZeroAreTaken) {
  const sVelmarCalBlock before = *block;
  // One byte under and one byte over the 37428 that the defaults put into nBytes, plus an empty
  // and a much shorter image. The revision is 0 in those that have a byte 10, so the length is
  // what refuses them.
  for (size_t length : {size_t{0}, size_t{37427}, size_t{37429}, size_t{208}}) {
    const auto image = Stored(0, length);
    EXPECT_EQ(mgr->Validate(image.data(), static_cast<int32_t>(image.size())), 0) << length;
  }
  // Right length and matching checksum, so the revision alone is the reason for the refusal.
  const auto rev1 = Stored(1);
  EXPECT_EQ(mgr->Validate(rev1.data(), static_cast<int32_t>(rev1.size())), 0);
  EXPECT_EQ(mgr->Validate(nullptr, static_cast<int32_t>(Velmar::kVelmarCalBlockBytes)), 0);
  // Compares the whole block with the copy taken before the refused calls, so a partial copy made
  // ahead of a failed check would show up too.
  EXPECT_EQ(std::memcmp(&before, block.get(), sizeof before), 0) << "nothing copied";
  EXPECT_EQ(Velmar::g_VelmarCalLoaded.load(), 0);
  const auto rev0 = Stored(0);
  EXPECT_EQ(mgr->Validate(rev0.data(), static_cast<int32_t>(rev0.size())), 1);
  // An accepted image is taken byte for byte, header and checksum included; nothing is recomputed
  // on the way in.
  EXPECT_EQ(std::memcmp(rev0.data(), block.get(), rev0.size()), 0);
  EXPECT_EQ(Velmar::g_VelmarCalLoaded.load(), 1);
}

TEST_F(VelmarCalBlock, HeaderAndLogicTriggerDefaults) {
  mgr->SetCalDefaults();
  const sFrameCalHeader& h = block->header;
  EXPECT_EQ(h.nBytes, 37428);
  EXPECT_EQ(h.status, 2);
  EXPECT_EQ(h.rev, 0);
  EXPECT_STREQ(h.swRev, "A.03.60");
  EXPECT_STREQ(mgr->GetRevisionText(), "A.03.60");
  EXPECT_EQ(h.frameModel, g_InstrumentInfo.GetModelId());
  EXPECT_FLOAT_EQ(h.temperature, 30.0f);
  // The date is compared as raw bytes, so each field of the time stamp has to match, not just the
  // ones a text form would show.
  EXPECT_EQ(std::memcmp(&h.date, &kNeverCalibratedDate, sizeof h.date), 0);
  EXPECT_EQ(h.mainCalTime, 50);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(h.slotRefTime[i], 290);
    EXPECT_EQ(h.slotCalTime[i], 190);
  }
  EXPECT_EQ(h.secondaryCalTime, 10);
  int32_t lt[10];
  // Reads ten 32-bit values at byte offset 576 instead of through field names, which pins the
  // position in the stored layout as well as the values. memcpy avoids an aliasing problem with
  // the cast pointer.
  std::memcpy(lt, reinterpret_cast<const uint8_t*>(block.get()) + 576, sizeof lt);
  const int32_t want[10] = {12368, 0, 1, 7, 0, 1, 7, 0, 1, 7};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(lt[i], want[i]) << i;
}

TEST_F(VelmarCalBlock, LoadingWithoutAStoredBlockTakesAndAppliesTheDefaults) {
  // The return value 0 says that no stored block was taken, yet the block is filled and the
  // hardware is written all the same. Callers cannot read 0 as "nothing happened".
  EXPECT_EQ(mgr->LoadFrameCal(nullptr, 0), 0);
  EXPECT_EQ(block->header.status, 2);
  // Spelled as a product to show its two factors; the value is 1.76.
  EXPECT_DOUBLE_EQ(block->vert[1].scale[4].maxRange, 1.1 * 1.6);
  EXPECT_EQ(block->vert[3].offsetNull, 8608);
  EXPECT_DOUBLE_EQ(block->vert[0].scale[6].offsetScale, -551);
  EXPECT_EQ(block->trigLvl[2].hyst10mV[1], 2048);
  EXPECT_DOUBLE_EQ(block->auxTrigLvlNeg[1], 810);
  EXPECT_EQ(block->hesitation, 108);
  EXPECT_EQ(block->clock.refClockDac, 9421);
  // The whole list is compared, so exactly one write is allowed to each DAC: the reference clock
  // code from the block and 12368, the first of the logic trigger defaults at offset 576.
  EXPECT_EQ(refClock.writes, std::vector<int32_t>{9421});
  EXPECT_EQ(oscTune.writes, std::vector<int32_t>{12368});
  const auto rev0 = Stored(0);
  EXPECT_EQ(mgr->LoadFrameCal(rev0.data(), rev0.size()), 1);
  // The status is now four filler bytes of the image, which shows that the stored block replaced
  // the defaults, header included.
  EXPECT_EQ(block->header.status, 0x5A5A5A5A);
}

TEST_F(VelmarCalBlock, ABadCheckByteReadsAsNeverCalibrated) {
  const sTimeStamp date = {0, 10, 20, 8, 3, 4, 64, 2};
  // SetCurrentCal holds the date and temperature that the next StoreCalClock writes out together
  // with the DAC code. Service mode has to be on before the store, or NVRAM stays as it was.
  mgr->SetCurrentCal(date, 24.5f);
  g_CmdSwitches.serviceMode = 1;
  mgr->StoreCalClock(9500);
  sTimeStamp read = mgr->ReadNvCalDate();
  EXPECT_EQ(std::memcmp(&read, &date, sizeof date), 0);
  EXPECT_FLOAT_EQ(mgr->ReadNvCalTemperature(), 24.5f);
  // Flipping one bit of the check byte leaves the record itself intact but no longer matching, so
  // both readers fall back to the never-calibrated date and 30.0 degrees.
  check.value ^= 1;
  read = mgr->ReadNvCalDate();
  EXPECT_EQ(std::memcmp(&read, &kNeverCalibratedDate, sizeof read), 0);
  EXPECT_FLOAT_EQ(mgr->ReadNvCalTemperature(), 30.0f);
  // A marker that differs from the 9500 in NVRAM, so a load that copies first and checks
  // afterwards would be caught.
  block->clock.refClockDac = 1;
  EXPECT_EQ(mgr->LoadCalClockFromNvram(), 0);
  EXPECT_EQ(block->clock.refClockDac, 1) << "block unchanged";
  // The same XOR a second time restores the check byte. The record was not altered by the failed
  // reads, so it loads again with 9500.
  check.value ^= 1;
  EXPECT_EQ(mgr->LoadCalClockFromNvram(), 1);
  EXPECT_EQ(block->clock.refClockDac, 9500);
}

// The time-scale dialog's texts: 0.5 ppm a year since the calibration plus 0.1 ppm for the
// factors in use and 0.5 ppm for the factory's (NVRAM) ones; "10 ppm" for a date never set.
TEST_F(VelmarCalBlock, TheTimeScaleErrorsGrowWithTheAgeOfTheirDates) {
  const sTimeStamp calibrated = {0, 0, 0, 12, 1, 6, 64, 1};
  const int64_t day = 24 * 3600;
  // Worked rows: 730 days are 2 years, so 2 * 0.5 + 0.1 = 1.1 and 2 * 0.5 + 0.5 = 1.5. For 183
  // days the age part is about 0.2507, giving 0.3507 and 0.7507, which round to 0.4 and 0.8. One
  // day less would give 0.3493 and round to 0.3, which is why the row adds 1.
  const struct {
    int64_t ageDays;
    const char* existing;
    const char* factory;
  } cases[] = {{0, "0.1 ppm", "0.5 ppm"},
               {2 * 365, "1.1 ppm", "1.5 ppm"},
               {365 / 2 + 1, "0.4 ppm", "0.8 ppm"},
               {-30, "0.1 ppm", "0.5 ppm"}};  // the clock set back: calibrated now
  mgr->SetCurrentCal(calibrated, 24.0f);
  g_CmdSwitches.serviceMode = 1;
  // With service mode on, the store puts the date into NVRAM as well, so the existing and the
  // factory text count from the same day and differ only in their fixed part.
  mgr->StoreCalClock(9421);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ageDays);
    // The present time is passed in and computed from the calibration date, so the result does not
    // depend on the clock of the machine running the test.
    const sTimeStamp now = SecondsToTimeStamp(TimeStampToSeconds(calibrated) + c.ageDays * day);
    EXPECT_EQ(mgr->ExistingTimeScaleError(now), c.existing);
    EXPECT_EQ(mgr->FactoryTimeScaleError(now), c.factory);
  }
  // Never calibrated: neither date set (the NVRAM record not valid).
  block->clock.date = kNeverCalibratedDate;
  check.value ^= 1;
  // At 700 days, valid dates would give about 1.1 and 1.5 ppm, so "10 ppm" can only come from the
  // branch for a date not set.
  const sTimeStamp later = SecondsToTimeStamp(TimeStampToSeconds(calibrated) + 700 * day);
  EXPECT_EQ(mgr->ExistingTimeScaleError(later), "10 ppm");
  EXPECT_EQ(mgr->FactoryTimeScaleError(later), "10 ppm");
}

TEST_F(VelmarCalBlock, StoreCalClockWritesNvramOnlyInServiceMode) {
  g_CmdSwitches.serviceMode = 0;
  // A copy of all cells from before the store; comparing against it catches a write to any one of
  // them.
  const std::vector<uint8_t> old = nvram.cells;
  mgr->SetCurrentCal({0, 0, 0, 12, 1, 6, 65, 1}, 22.0f);
  mgr->StoreCalClock(9000);
  EXPECT_EQ(nvram.cells, old);
  EXPECT_EQ(check.value, 0);
  EXPECT_EQ(block->clock.refClockDac, 9000) << "the block takes it in every mode";
  EXPECT_FLOAT_EQ(mgr->GetCalTemperature(), 22.0f);
  // Drops the held date and temperature. The next store therefore writes the default 30.0 degrees
  // rather than the 22.0 set above.
  mgr->ClearCurrentCal();
  g_CmdSwitches.serviceMode = 1;
  mgr->StoreCalClock(9100);
  EXPECT_FLOAT_EQ(mgr->ReadNvCalTemperature(), 30.0f);
  // The sum wraps at 8 bits, and the cells plus the check byte come to 63 modulo 256. If the cells
  // sum to 100, the check byte is 63 - 100 = -37, stored as 219, and 100 + 219 = 319 = 256 + 63.
  // All-zero cells need 63, so a check byte of 0 does not match them.
  uint8_t sum = 0;
  for (uint8_t c : nvram.cells) sum = static_cast<uint8_t>(sum + c);
  EXPECT_EQ(check.value, static_cast<uint8_t>(63 - sum));
}

// The block through the frame calibration file: a saved block loads without the not-calibrated
// message; one changed byte brings the defaults and the message back.
TEST_F(VelmarCalBlock, ASavedBlockLoadsBackFromTheFile) {
  // Has to exist before the first load and last until the end, because the calibration file is
  // written and read below this temporary root.
  vantor::testing::TempRoot root;
  InitUserMessages();
  auto shown68 = [] {
    for (int32_t n : ActiveUserMessages())
      if (n == 68) return true;
    return false;
  };
  // Unlike the overload taking a buffer, this one returns 1 even when it falls back to the
  // defaults. Message 68 and the block's contents are what tell the two outcomes apart.
  EXPECT_EQ(mgr->LoadFrameCal(), 1);
  EXPECT_TRUE(shown68()) << "no file";
  EXPECT_EQ(block->header.status, 2);
  // The negative number takes the message down, so the check after the reload sees only what that
  // reload raised.
  ShowUserMessage(-68);
  // 99 goes into the file and 1 is left in memory. Reading 99 afterwards can then come only from
  // the file, not from the old contents or from the default 108.
  block->hesitation = 99;
  ASSERT_EQ(mgr->SaveFrameCal(), 1);
  block->hesitation = 1;
  EXPECT_EQ(mgr->LoadFrameCal(), 1);
  EXPECT_EQ(block->hesitation, 99);
  EXPECT_FALSE(shown68());
  std::string bytes(Velmar::kVelmarCalBlockBytes, '\0');
  {
    // The inner braces end the file object's life before the same file is replaced below.
    plat::crt::File f;
    ASSERT_TRUE(f.Open(cCalMgr::kFrameCalFile, "rb"));
    ASSERT_EQ(f.Read(bytes.data(), 1, bytes.size()), bytes.size());
  }
  // Flipping the lowest bit changes the byte by exactly one, so the bytes can no longer sum to 0.
  // The file keeps its full length.
  bytes[1000] ^= 1;
  ASSERT_TRUE(plat::vfs::ReplaceFileContents(cCalMgr::kFrameCalFile, bytes));
  EXPECT_EQ(mgr->LoadFrameCal(), 1);
  EXPECT_TRUE(shown68());
  EXPECT_EQ(block->hesitation, 108) << "the defaults";
  // Takes the message down again so that it is not left active for a test that runs later.
  ShowUserMessage(-68);
}

// Every byte of the block is claimed once, and the fields follow the dump order the stored text
// files have (a subsequence of the registry's names, each after the one before).
TEST_F(VelmarCalBlock, TheRegistryClaimsEveryByteOnceInDumpOrder) {
  const cCalLayout& layout = *mgr->GetLayout();
  EXPECT_EQ(layout.CheckCoverage(), 1);
  // The sum alone would not be enough, since a gap and an overlap of equal size cancel out. It
  // adds to CheckCoverage that the entries' sizes come to the full block length.
  size_t bytes = 0;
  for (const auto& e : layout.Entries()) bytes += static_cast<size_t>(e->size);
  EXPECT_EQ(bytes, Velmar::kVelmarCalBlockBytes);
  const char* const order[] = {
      "HDR: SecondaryCalTime",
      "Vexitor: Clock Delay Dac [0]",
      "Vexitor: Data Delay Dac [44]",
      "Vexitor: Trig Thresh Delay",
      "LTrig: Osc Tune",
      "LTrig: TimeoutPatDurDlySel",
      "EdgeTrig: Threshold Eq [Chan 0][Chip 0][Scale 0][Hyst 0][Slope 0](x^3)",
      "EdgeTrig: Threshold Eq [Chan 0][Chip 0][Scale 0][Hyst 1][Slope 1](x^0)",
      "EdgeTrig: Threshold Eq [Chan 0][Chip 0][Scale 6][Hyst 1][Slope 1](x^0)",
      "EdgeTrig: Hyst Setting [Chan 0][Chip 0]",
      "EdgeTrig: Hyst Setting (10mV) [Chan 0][Chip 0]",
      "EdgeTrig: Threshold Eq [Chan 0][Chip 1][Scale 0][Hyst 0][Slope 0](x^3)",
      "EdgeTrig: Hyst Setting [Chan 3][Chip 1]",
      "Vert: MaxDAC Code 1dB [Chan 0]",
      "Vert: MaxDAC Code 6dB [Chan 0]",
      "Vert: Offset Null     [Chan 0]",
      "Vert: 20dB Setting    [Chan 0][Scale 0]",
      "Vert: 15dB Attenuator [Chan 0][Scale 0]",
      "Vert: 6dB Setting     [Chan 0][Scale 0]",
      "Vert: 1dB Setting     [Chan 0][Scale 0]",
      "Vert: 4dB Setting     [Chan 0][Scale 0]",
      "Vert: 3dB Setting     [Chan 0][Scale 0]",
      "Vert: BW  Setting     [Chan 0][Scale 0]",
      "Vert: Offset Value     [Chan 0][Scale 0](x^3)",
      "Vert: Offset Scale  [Chan 0][Scale 0]",
      "Vert: Range     [Chan 0][Scale 0](x^0)",
      "Vert: Max Range  [Chan 0][Scale 0]",
      "Vert: Min Range  [Chan 0][Scale 0]",
      "Vert: Linearity   [Chan 0][Scale 0](x^3)",
      "Vert: Linearity   [Chan 0][Scale 6](x^0)",
      "Ostrel: Ostrel Calibrator [Chan 0](x^1)",
      "FEDAC: Ft End DAC [Chan 0](x^0)",
      "FEDAC: Offset Value [Chan 0]",
      "Ostrel: Global Gain Dac [Chan 0][Dac 3]",
      "Ostrel: Global Gain Dac [Chan 0]",
      "Ostrel: Gain   Dac [Chan 0][Slice 0]",
      "Ostrel: Offset Dac [Chan 0][Slice 0]",
      "Ostrel: Gain   Dac [Chan 0][Slice 1]",
      "Ostrel: Is12Bit Data [Chan 0]",
      "Ostrel: Slice Weight [Chan 0][Slice 0][Bit 11]",
      "Ostrel: Slice Offset [Chan 0][Slice 0]",
      "Ostrel: Main  Timing Vern [Chan 0][Vern 19]",
      "Ostrel: Minor Timing Vern [Chan 0][Vern 79]",
      "Rostel: Peaking Dacs [Chan 0][Input 1]",
      "Rostel: Term. Adj [Chan 0][Input 0]",
      "Rostel: Thermal Tail [Chan 0][Input 0]",
      "Rostel: Term. Adj [Chan 0][Input 1]",
      "Ostrel: BIST [Chan 0][Byte 35]",
      "Vert: MaxDAC Code 1dB [Chan 1]",
      "Ostrel: BIST [Chan 3][Byte 35]",
      "Interp: Gain",
      "Interp: Hesitation Value",
      "Skew: Trig Path Skew [Chan 0][Hyst 1]",
      "Skew: Analog Path Skew [Chan 0][Scale 6]",
      "Skew: Trig Path Skew [Chan 1][Hyst 0]",
      "Skew: Aux Trig Skew",
      "Calibrator: DC Level DAC(x^1)",
      "Calibrator: DC Level DAC(x^0)",
      "Calibrator: Duty Cycle Setting",
      "AuxTrig: Aux Trig Lvl DAC Pos(x^1)",
      "AuxTrig: Aux Trig Lvl DAC Neg(x^0)",
      "Clock: Temperature",
      "Clock:DATE: TenMilli",
      "Clock:DATE: DayOfWk",
      "Clock: 10MHz Ref Clock DAC",
      "CalStatus: Main [Cal 0]",
  };
  // The search starts just behind the previous match. If one name is found at entry 5, the next is
  // looked for from entry 6 on, so a field that moved ahead of its predecessor is reported as
  // missing or out of order.
  size_t at = 0;
  for (const char* name : order) {
    // Names are compared exactly, runs of spaces included, because they are part of the text the
    // dump writes.
    size_t k = at;
    while (k < layout.Entries().size() && std::strcmp(layout.Entries()[k]->name, name) != 0) ++k;
    // Stops at the first failure; going on from the end of the list would report each later name
    // as missing too.
    ASSERT_LT(k, layout.Entries().size()) << name << " missing or out of order";
    at = k + 1;
  }
}

// framecal.txt carries a cubic as four lines, highest power first, each with its own value.
TEST_F(VelmarCalBlock, TheTextDumpWritesACubicHighestPowerFirst) {
  vantor::testing::TempRoot root;
  // The placeholder is there to make the cal directory exist before the dump is written.
  root.WriteFile("drives/c/scope/cal/placeholder", "");
  auto& lin = block->vert[1].scale[2].linearity;
  // The index is the power of x: lin[0] is the constant and lin[3] the cubic term. Four different
  // values make a reversed order visible in the dump.
  lin[0] = 0.5;
  lin[1] = 0.25;
  lin[2] = -2.0;
  lin[3] = 3.0;
  ASSERT_EQ(mgr->WriteTextDump(), 1);
  plat::crt::File f;
  ASSERT_TRUE(f.Open(cCalMgr::kTextDumpFile, "r"));
  std::vector<std::string> lines;
  for (std::string line; f.GetLine(line);) lines.push_back(line);
  // One line for each registry entry, with no heading or blank lines.
  ASSERT_EQ(lines.size(), mgr->GetLayout()->Entries().size());
  size_t k = 0;
  while (k < lines.size() && lines[k].find("Vert: Linearity   [Chan 1][Scale 2](x^3)") ==
                                 std::string::npos)
    ++k;
  // If the name was not found, k equals the line count and this fails, which keeps lines[k + i]
  // below inside the vector.
  ASSERT_LE(k + 4, lines.size());
  // The exponent has three digits, in the style of older Windows C runtimes. A printf that writes
  // the minimum of two digits would give 3.000000e+00 and fail here.
  const char* const expected[] = {
      "3.000000e+000 :: Vert: Linearity   [Chan 1][Scale 2](x^3)",
      "-2.000000e+000 :: Vert: Linearity   [Chan 1][Scale 2](x^2)",
      "2.500000e-001 :: Vert: Linearity   [Chan 1][Scale 2](x^1)",
      "5.000000e-001 :: Vert: Linearity   [Chan 1][Scale 2](x^0)",
  };
  // Looks for the text inside the line, so padding in front of the value is allowed.
  for (size_t i = 0; i < 4; ++i)
    EXPECT_NE(lines[k + i].find(expected[i]), std::string::npos) << lines[k + i];
}

}  // namespace velmar_cal_block_test
