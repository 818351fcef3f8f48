/*
 * Exercises the calibration manager on memory: the block, the clock and termination cells and
 * their check cells belong to the fixture, and jitter-free switching is caught in a vector. The
 * tests follow the block on its ways in and out (raw bytes, framecal.dat, the text dump, the two
 * stored records), then check the registry that describes its bytes and the step lists. Fields are
 * overwritten between save and load, so that a value found afterwards must have come from storage.
 * Some results hang on the global g_CmdSwitches, which has to be set before the step that depends
 * on it.
 */
#include "families/tolvi/tolvi_cal_mgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "calibration/cal_layout.h"
#include "calibration/cal_step.h"
#include "core/options.h"
#include "core/user_messages.h"
#include "families/tolvi/tolvi_interp.h"
#include "families/velmar/cal_clock_record.h"
#include "platform/os/file.h"
#include "platform/os/vfs.h"
#include "testing/nvram_fake.h"
#include "testing/temp_root.h"

namespace {

using namespace Tolvi;

class TolviCalMgr : public ::testing::Test {
 protected:
  // The hardware table is filled before the manager is built on it. The callback keeps this, so it
  // also serves a second manager that a test builds from the same table.
  TolviCalMgr() : block(std::make_unique<sTolviCalBlock>()), termCells(128) {
    hw.clockNvram = &clockCells;
    hw.clockCheck = &clockCheck;
    hw.termNvram = &termCells;
    hw.termCheck = &termCheck;
    hw.setJitterFree = [this](int32_t on) { jitterFree.push_back(on); };
    mgr = std::make_unique<cTolviCalMgr>(block.get(), hw);
  }
  // Runs after a failed assertion too, so service mode does not reach the next test.
  ~TolviCalMgr() override { g_CmdSwitches.serviceMode = 0; }
  std::unique_ptr<sTolviCalBlock> block;
  fake::NvCells clockCells, termCells;
  fake::NvCell clockCheck, termCheck;
  std::vector<int32_t> jitterFree;
  sTolviCalHw hw;
  // Declared last and so destroyed first, while the block and the cells it was given still exist.
  std::unique_ptr<cTolviCalMgr> mgr;
};

TEST_F(TolviCalMgr, TakesOnlyABlockOfItsSizeAndRevision) {
  struct sCase {
    size_t length;
    uint8_t rev;
    int32_t accepted;
  };
  const sCase cases[] = {{kTolviCalBlockBytes, 2, 1},     {kTolviCalBlockBytes - 1, 2, 0},
                         {kTolviCalBlockBytes + 1, 2, 0}, {kTolviCalBlockBytes, 1, 0},
                         {kTolviCalBlockBytes, 3, 0}};
  for (const sCase& c : cases) {
    // The fill is nonzero so that a copy shows in hesitation. Only the revision byte is given a
    // proper value, so the other header fields play no part in the acceptance.
    std::vector<uint8_t> stored(c.length, 0x5A);
    stored[offsetof(sFrameCalHeader, rev)] = c.rev;
    block->hesitation = 0;
    EXPECT_EQ(mgr->Validate(stored.data(), static_cast<int32_t>(stored.size())), c.accepted)
        << c.length << " rev " << int(c.rev);
    EXPECT_EQ(block->hesitation != 0, c.accepted == 1) << "taken whole or not at all";
  }
}

// The block through framecal.dat: a saved block loads back without the not-calibrated message;
// no file, one changed byte, a byte more or a byte less bring the defaults and message 68.
TEST_F(TolviCalMgr, ASavedBlockLoadsBackAndASpoiltFileGivesTheDefaults) {
  vantor::testing::TempRoot root;
  InitUserMessages();
  auto shown68 = [] {
    const std::vector<int32_t> active = ActiveUserMessages();
    return std::find(active.begin(), active.end(), 68) != active.end();
  };
  // A missing or spoilt file also returns 1, with the defaults in the block; message 68 is what
  // tells these cases from a good load.
  EXPECT_EQ(mgr->LoadFrameCal(), 1);
  EXPECT_TRUE(shown68()) << "no file";
  const int32_t defaultHesitation = block->hesitation;
  ShowUserMessage(-68);
  // 21 above the default marks the saved block, so a real load can be told from a fall back to the
  // defaults.
  block->hesitation = defaultHesitation + 21;
  ASSERT_EQ(mgr->SaveFrameCal(), 1);
  std::string saved(kTolviCalBlockBytes, '\0');
  {
    plat::crt::File f;
    ASSERT_TRUE(f.Open(cCalMgr::kFrameCalFile, "rb"));
    ASSERT_EQ(f.Read(saved.data(), 1, saved.size()), saved.size());
  }
  block->hesitation = 1;
  EXPECT_EQ(mgr->LoadFrameCal(), 1);
  EXPECT_EQ(block->hesitation, defaultHesitation + 21);
  EXPECT_FALSE(shown68());
  struct sCase {
    const char* what;
    std::string bytes;
  };
  std::string changed = saved, longer = saved + '\0', shorter = saved.substr(0, saved.size() - 1);
  // One flipped bit deep inside the data leaves the length, the header and the hesitation as they
  // were, so the refusal has to come from a check over the contents. The other two spoilt files
  // differ from the saved one only at the end.
  changed[100000] ^= 1;
  for (const sCase& c : {sCase{"one byte changed", changed}, sCase{"a byte more", longer},
                         sCase{"a byte less", shorter}}) {
    ASSERT_TRUE(plat::vfs::ReplaceFileContents(cCalMgr::kFrameCalFile, c.bytes));
    block->hesitation = 1;
    EXPECT_EQ(mgr->LoadFrameCal(), 1);
    EXPECT_TRUE(shown68()) << c.what;
    EXPECT_EQ(block->hesitation, defaultHesitation) << c.what << ": the defaults";
    ShowUserMessage(-68);
  }
}

// framecal.txt holds the main block alone (the calibrator record block has no line in it), a line
// a field in the registry's order.
TEST_F(TolviCalMgr, TheTextDumpHoldsTheMainBlockAlone) {
  vantor::testing::TempRoot root;
  root.WriteFile("drives/c/scope/cal/placeholder", "");
  mgr->SetCalDefaults();
  ASSERT_EQ(mgr->WriteTextDump(), 1);
  std::vector<std::string> names;
  {
    plat::crt::File f;
    ASSERT_TRUE(f.Open(cCalMgr::kTextDumpFile, "r"));
    for (std::string line; f.GetLine(line);) {
      // The field's name follows the first separator, which is 4 characters long. A line without a
      // separator is kept whole and then fails the comparison of names.
      const size_t at = line.find(" :: ");
      names.push_back(at == std::string::npos ? line : line.substr(at + 4));
    }
  }
  const cCalLayout& layout = *mgr->GetLayout();
  // Equal counts show that no line was added for the record block, and they keep the index of the
  // loop below inside both lists.
  ASSERT_EQ(names.size(), layout.Entries().size());
  for (size_t i = 0; i < names.size(); ++i)
    ASSERT_EQ(names[i], layout.Entries()[i]->name) << "line " << i + 1;
  EXPECT_EQ(names.front(), "HDR: NBYTES");
}

TEST_F(TolviCalMgr, HeaderAndSecondaryTriggerDefaults) {
  mgr->SetCalDefaults();
  const sFrameCalHeader& h = block->header;
  EXPECT_EQ(h.nBytes, 191384);
  EXPECT_EQ(h.rev, 2);
  EXPECT_EQ(int32_t(h.status), 2);
  EXPECT_STREQ(h.swRev, "A.03.60");
  EXPECT_FLOAT_EQ(h.temperature, 30.0f);
  EXPECT_EQ(std::memcmp(&h.date, &kNeverCalibratedDate, sizeof h.date), 0);
  EXPECT_EQ(h.mainCalTime, 50);
  EXPECT_EQ(h.slotRefTime[3], 290);
  EXPECT_EQ(h.slotCalTime[0], 190);
  EXPECT_EQ(h.secondaryCalTime, 10);
  const sKrnCal& k = block->krn;
  EXPECT_EQ(k.osc1Tune, 8192);
  EXPECT_EQ(k.osc2Tune, 8192);
  EXPECT_DOUBLE_EQ(k.singleEdgeDelayRes, 2.3e-10);
  EXPECT_EQ(k.durationSubOscFactor[1][0], 30);
  EXPECT_EQ(k.clockAlignmentDelayFactor[1][0], 6);
}

// The clock record goes through three states: nothing stored, held in the block only, and stored
// with its check byte. A restore returns 1 only in the last, and only while the check byte fits
// the cells.
TEST_F(TolviCalMgr, CheckByteAndTheClockRecord) {
  EXPECT_EQ(Velmar::NvRecordCheckByte(70), 249);
  // Nothing stored yet: the never-calibrated date and temperature.
  sTimeStamp date{};
  mgr->GetNvCalDate(&date);
  EXPECT_EQ(std::memcmp(&date, &kNeverCalibratedDate, sizeof date), 0);
  EXPECT_FLOAT_EQ(mgr->GetNvCalTemperature(), 30.0f);
  // Outside service mode the record stays in the block.
  mgr->SaveClockRecord(9500);
  EXPECT_EQ(block->clock.refClockDac, 9500);
  EXPECT_EQ(clockCheck.value, 0);
  EXPECT_EQ(mgr->RestoreClockRecord(), 0);
  g_CmdSwitches.serviceMode = 1;
  mgr->SaveClockRecord(9600);
  // Zeroed so that the 9600 found after the restore can come only from the cells.
  block->clock.refClockDac = 0;
  EXPECT_EQ(mgr->RestoreClockRecord(), 1);
  EXPECT_EQ(block->clock.refClockDac, 9600);
  clockCells.cells[12] ^= 1;
  EXPECT_EQ(mgr->RestoreClockRecord(), 0) << "a record whose check byte does not match";
}

TEST_F(TolviCalMgr, TerminationsComeBackWhenTheirCheckByteMatches) {
  // Each value carries its place: channel 3, step 7 gets 3 * 10 + 7 = 37, so a mixed-up channel or
  // step would show.
  for (int32_t c = 0; c < kTolviChannels; ++c)
    for (int32_t a = 0; a < kTolviAttenSteps; ++a) block->chan[c].vert.attenTermAdj[a] = c * 10 + a;
  mgr->SaveTermAdjust();
  for (auto& c : block->chan) std::memset(c.vert.attenTermAdj, 0, sizeof c.vert.attenTermAdj);
  EXPECT_EQ(mgr->RestoreTermAdjust(), 1);
  EXPECT_EQ(block->chan[3].vert.attenTermAdj[7], 37);
  termCheck.value ^= 0xFF;
  // The cells still hold 37 here, so a restore that copied before it checked would bring that
  // value back.
  block->chan[3].vert.attenTermAdj[7] = 0;
  EXPECT_EQ(mgr->RestoreTermAdjust(), 0);
  EXPECT_EQ(block->chan[3].vert.attenTermAdj[7], 0);
}

TEST_F(TolviCalMgr, IdentityLineHesitationAndTheCalibrationBracket) {
  // Each hook returns something that can be recognised in the label: the board status appears in
  // hex, then the board revision, then one chip revision per channel, of which channel 2 alone
  // answers 1.
  hw.boardStatus = []() { return 0xAB12u; };
  hw.boardRevision = 3;
  hw.pellowRevision = [](int32_t c) { return c == 2 ? 1 : 2; };
  cTolviInterp interp(nullptr, nullptr, nullptr, nullptr);
  hw.interp = &interp;
  cTolviCalMgr m(block.get(), hw);
  m.WriteCalIdLine();
  EXPECT_STREQ(block->header.label, "AB12 : Fr 3 : 2 : 2 : 1 : 2");
  block->hesitation = 77;
  m.Apply();
  EXPECT_EQ(interp.GetHesitation(), 77);
  m.BeginCal();
  m.EndCal();
  // BeginCal switches jitter-free off and EndCal switches it on again. Exactly two entries also
  // mean that WriteCalIdLine and Apply leave it alone.
  EXPECT_EQ(jitterFree, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(m.GetJitterFreeRestore(), 1);
}

// The registry: the calibrator record block first (its own list, every byte once), the main
// block in its dump order with every byte described once; names and places as the stored files
// give them.
TEST_F(TolviCalMgr, EveryByteOfBothBlocksIsDescribedOnceInTheDumpsOrder) {
  cCalLayout* layout = mgr->GetLayout();
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->CheckCoverage(), 1);
  const auto* record = reinterpret_cast<const uint8_t*>(&g_TolviCalibratorRecord);
  // One counter per byte of the record. An entry raises the counter of each byte it covers, so a
  // gap leaves a 0 and an overlap a 2, and either lowers the count of ones.
  std::vector<int32_t> seen(kTolviCalRecordBytes, 0);
  for (const auto& e : layout->SecondEntries())
    for (int32_t i = 0; i < e->size; ++i)
      ++seen[static_cast<size_t>(static_cast<const uint8_t*>(e->address) - record + i)];
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(kTolviCalRecordBytes));
  const auto& second = layout->SecondEntries();
  ASSERT_FALSE(second.empty());
  EXPECT_STREQ(second.front()->name, "FtEnd: RunRAdjCal");
  // Registration order is not address order: the first entry lies at 320, which is 4 * 80, behind
  // the four channels' parts, while the last lies at 240 + 16 + 56 = 312, inside the fourth.
  EXPECT_EQ(static_cast<const uint8_t*>(second.front()->address) - record, 320);
  EXPECT_STREQ(second.back()->name, "Atten 7: Rin Value: Chan 4");
  EXPECT_EQ(static_cast<const uint8_t*>(second.back()->address) - record, 3 * 80 + 16 + 7 * 8);

  // A sample of fields with their byte offsets from the start of the block. The offsets do not
  // rise steadily (187672 is followed by 648), so order and place are checked separately.
  struct sField {
    const char* name;
    long offset;
  };
  // In registration order.
  const sField fields[] = {
      {"HDR: NBYTES", 0},
      {"Vexitor: Clock Delay Dac [0]", 208},
      {"Vexitor: Trig Thresh Delay", 572},
      {"KRN:  Sigle Edge Delay Res", 592},
      {"KRN:  ClockAlignmentDelayFactor Path[1]Setting[2]", 636},
      {"FEDAC: Ft End DAC(x^1)", 187664},
      {"FEDAC: Offset Value", 187672},
      {"Ostrel: Ostrel Calibrator [Chan 0](x^1)", 648},
      {"Rostel: Term. Adj [Chan 0][Input 1]", 5900},
      {"Rostel: Thermal Tail [Chan 0][Input 1]", 5892},
      {"Ostrel: BIST [Chan 0][Byte 35]", 640 + 5264 + 35},
      {"Vert Chan[0]:  Scales to Use[127]", 46604},
      {"Vert Chan[0]:  Offset[7](x^0)", 46760},
      {"Vert Chan[0]:  Linearity(x^5)", 46816},
      {"Vert Chan[1]:  40Gsa At[7]:  g2[3] g3[3]  Sys Peaking", 92812},
      {"Ostrel40: Global Gain Dac 1 [Chan 2]", 99416},
      {"Ostrel40: Abs TimeDelay 20GSa[Chan 3][1]", 156556},
      {"Vert Chan[3]:  Offset 10P(x^1)", 187000},
      {"Trig Chan[3]:  TrigLvl Chip[1]Mode[1]Hyst[1]Slope[1](x^0)", 187488},
      {"Timebase: Interp Gain", 187520},
      {"Timebase: Hes Val", 187528},
      {"Skew Chan[3]: Trig[1]", 187620},
      {"AuxTrig: Aux Trig Lvl DAC Neg(x^0)", 187692},
      {"Clock: Temperature", 187716},
      {"Clock:DATE: DayOfWk", 187715},
      {"Clock: 10MHz Ref Clock DAC", 187720},
      {"CalStatus: Main [Cal 0]", 187724},
  };
  const auto* base = reinterpret_cast<const uint8_t*>(block.get());
  const auto& entries = layout->Entries();
  // Moves forward only, so a name registered earlier than the one before it in the table is not
  // found and the search runs to the end.
  size_t at = 0;
  for (const sField& f : fields) {
    SCOPED_TRACE(f.name);
    while (at < entries.size() && std::strcmp(entries[at]->name, f.name) != 0) ++at;
    ASSERT_LT(at, entries.size()) << "missing or out of order";
    EXPECT_EQ(static_cast<const uint8_t*>(entries[at]->address) - base, f.offset);
  }
}

}  // namespace

namespace {

std::vector<std::string> StepNames(const std::vector<sCalListEntry>& list) {
  std::vector<std::string> names;
  for (const auto& e : list) names.push_back(e.step->GetName());
  return names;
}

// The lists hold the family's steps in run order; the secondary trigger chip's steps and their
// group come with the chip.
TEST_F(TolviCalMgr, TheListsAndGroupsHoldTheStepsThatExistInRunOrder) {
  const std::vector<std::string> krn = {"KrnOsc1TuneCal", "KrnOsc2TuneCal", "ClkAlignCal",
                                        "DigitalSkewCal", "KrnSEDResCal",   "IntOscDurVex",
                                        "ExtOscDurVex",   "IntOscDurKrn",   "ExtOscDurKrn"};
  // The family's own channel steps; the calibrator's run for all channels at the reference pass,
  // the converters' per channel.
  const std::vector<std::string> own = {"Calibrator (Ref Slot)", "OstrVert20", "OstrVert40",
                                        "Cal DutyCycle",         "Ostr20",     "Ostr40",
                                        "Cal Risetime"};
  const std::vector<int32_t> ownAllChannels = {1, 0, 0, 1, 0, 0, 1};
  for (const int32_t chip : {0, 1}) {
    SCOPED_TRACE(chip);
    // The switch is set first and a new manager built for each value, because the lists are
    // expected to follow it.
    g_CmdSwitches.krn = chip;
    mgr = std::make_unique<cTolviCalMgr>(block.get(), hw);
    EXPECT_EQ(StepNames(mgr->MainList()),
              (std::vector<std::string>{"FrntEnd DAC", "Calibrator (Main)"}));
    EXPECT_EQ(mgr->MainList()[0].flags, kCalFlagMain | kCalFlagVertical | kCalFlagTrigger);
    std::vector<std::string> channel = own;
    if (chip) channel.insert(channel.end(), krn.begin(), krn.end());
    EXPECT_EQ(StepNames(mgr->ChannelList()), channel);
    for (size_t i = 0; i < mgr->ChannelList().size(); ++i) {
      // The family's own seven steps are vertical ones; the chip's nine, when present, follow from
      // index 7 as trigger steps run for all channels.
      EXPECT_EQ(mgr->ChannelList()[i].flags, i < own.size() ? kCalFlagVertical : kCalFlagTrigger);
      EXPECT_EQ(mgr->ChannelList()[i].allChannels, i < own.size() ? ownAllChannels[i] : 1);
    }
    // After the lists' own entries: the family's entries in their order.
    const size_t listed =
        mgr->MainList().size() + mgr->ChannelList().size() + mgr->SecondaryList().size();
    std::vector<std::string> entries;
    std::vector<std::vector<std::string>> entrySteps;
    // Without the chip the main and channel lists put 2 + 7 = 9 entries ahead of the groups, with
    // it 2 + 16 = 18; the secondary list adds its own.
    for (int32_t i = static_cast<int32_t>(listed); i < mgr->GetLogEntryCount(); ++i) {
      const sCalLogEntry* e = mgr->GetLogEntry(i);
      entries.push_back(e->name);
      std::vector<std::string> steps;
      for (const cCal* st : e->steps) steps.push_back(st->GetName());
      entrySteps.push_back(steps);
    }
    std::vector<std::string> wanted = {"Ostr20", "Ostrel Test Cal", "VertCals"};
    std::vector<std::vector<std::string>> wantedSteps = {
        {"Ostr20"}, {"Ostrel Test Cal"}, {"Ostr20", "Ostr40"}};
    if (chip) {
      wanted.insert(wanted.begin(), "KRN ALL");
      wantedSteps.insert(wantedSteps.begin(), krn);
    }
    EXPECT_EQ(entries, wanted);
    EXPECT_EQ(entrySteps, wantedSteps);
    // The chip's extra entries shift the numbering, so each index is checked by the name it leads
    // to.
    EXPECT_EQ(mgr->GetLogEntry(mgr->GetOstrelCalLogIndex())->name, std::string("Ostr20"));
    EXPECT_EQ(mgr->GetLogEntry(mgr->GetOstrelTestCalLogIndex())->name,
              std::string("Ostrel Test Cal"));
  }
  // The fixture's destructor puts back serviceMode only, so this switch is cleared here for the
  // tests that follow.
  g_CmdSwitches.krn = 0;
}

}  // namespace
