// The Kandor acquisition interface, sample-rate model, hardware variables and trigger-chip
// interfaces: panel codes, sensor ranges, the calibration-signal route, the rate codes and the
// allowed list, channel masks, the slot skew, depths and chip lists, and the serial transfers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "acquisition/hs/hs_smpl_rate.h"
#include "calibration/trig_cal_if.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "families/kandor/kandor_acq_hw_vars.h"
#include "families/kandor/kandor_acq_if.h"
#include "families/kandor/kandor_cal_block.h"
#include "families/kandor/kandor_trigger_if.h"
#include "families/kandor/tests/kandor_test_window.h"
#include "drivers/scope_device.h"
#include "hardware/memctl/quillon_regs.h"
#include "platform/device/mmio.h"
#include "signals/constant_sets.h"

namespace kandor_acq_if_test {

using namespace Kandor;

class KandorAcqIF : public ::testing::Test {
 protected:
  static void Select(int32_t model) { kandor_test::SelectModel(model); }
  void SetUp() override { Select(11); }
  void TearDown() override {
    g_CmdSwitches.kandorKeys = 1;
    g_FullRateOverride = 0;
    g_DoubleRateFlag = 0;
    Select(0);
  }
  cKandorAcqIF acq;
};

TEST_F(KandorAcqIF, PanelCodesAndSensorRanges) {
  for (uint32_t code : {31u, 64u, 527u}) EXPECT_TRUE(acq.IsValidPanelCode(code)) << code;
  for (uint32_t code : {32u, 63u, 256u, 528u}) EXPECT_FALSE(acq.IsValidPanelCode(code)) << code;
  struct Case {
    uint32_t code, mapped;
  };
  // Low rows folded (bit 3 up one, bit 2 becomes 0xC); row 0x10 into the 0x200 block.
  const Case cases[] = {{0x01, 0x01}, {0x08, 0x10}, {0x04, 0x0C}, {0x0D, 0x1D}, {0x15, 0x205},
                        {0x40, 0x40}};
  for (const Case& c : cases) {
    g_CmdSwitches.kandorKeys = 1;
    EXPECT_EQ(acq.MapPanelCode(c.code), c.mapped) << c.code;
    g_CmdSwitches.kandorKeys = 0;
    EXPECT_EQ(acq.MapPanelCode(c.code), c.code) << "nokandorkeys " << c.code;
  }
  EXPECT_EQ(acq.GetSensorLimitLow(0), 10e6);
  EXPECT_EQ(acq.GetSensorLimitHigh(2), 3e6);
  EXPECT_EQ(acq.GetSensorLimitLow(5), 0.0);
  EXPECT_EQ(acq.GetExtTrigCalValue(3, 0), 0.0);
}

// Modes 0-2 OR their bits into the route field, 3 and 4 write 1 and 0, 7 nothing; off writes 3,
// then ORs 9, then 5.
TEST_F(KandorAcqIF, TheCalibrationSignalRoute) {
  kandor_test::Map map(1);
  auto field = [&] { return (map.acq.U32(kRegAcqControlFields) & kFieldCalSignalRoute) >> 8; };
  struct Case {
    int32_t mode;
    uint32_t before, after;
  };
  const Case cases[] = {{0, 0x4, 0x7}, {1, 0x4, 0xD}, {2, 0x2, 0x7}, {3, 0xF, 0x1},
                        {4, 0xF, 0x0}, {7, 0x6, 0x6}};
  for (const Case& c : cases) {
    g_pAcqControlFields->calSignalRoute.Write(c.before);
    acq.SetCalSignalMode(c.mode);
    EXPECT_EQ(field(), c.after) << "mode " << c.mode;
  }
  g_pAcqControlFields->calSignalRoute.Write(0);
  acq.CalSignalOff();
  EXPECT_EQ(field(), 0xFu);
  // The four switches and the trigger path.
  acq.SetLatchA(1);
  acq.SetLatchD(1);
  EXPECT_EQ(map.acq.U32(kRegAcqControlFields) & (kFieldCalRouteA | kFieldTrigOutEnable),
            kFieldCalRouteA | kFieldTrigOutEnable);
  acq.SetTriggerPathLatch(0);
  EXPECT_EQ(map.acq.U32(kRegControlFields) & kFieldTrigPath, kFieldTrigPath);
  acq.SetTriggerPathLatch(1);
  EXPECT_EQ(map.acq.U32(kRegControlFields) & kFieldTrigPath, 0u);
}

// The register's writes, each as the word it stored.
class cWriteLog final : public plat::mmio::RegisterModel {
 public:
  uint8_t Read8(uint32_t) override { return 0; }
  uint16_t Read16(uint32_t) override { return 0; }
  uint32_t Read32(uint32_t) override { return 0; }
  void Write8(uint32_t, uint8_t) override {}
  void Write16(uint32_t, uint16_t) override {}
  void Write32(uint32_t, uint32_t value) override { words.push_back(value); }
  std::vector<uint32_t> words;
};

// Off writes 3 over whatever the route held, then ORs 9 into what it holds then, then 5: the
// three writes in that order, each on the one before.
TEST_F(KandorAcqIF, TheCalibrationSignalGoesOffInThreeWrites) {
  kandor_test::Map map(1);
  g_pAcqControlFields->calSignalRoute.Write(0x6);
  auto log = std::make_shared<cWriteLog>();
  const uint32_t window =
      plat::mmio::AddWindow(map.acq.bytes + kRegAcqControlFields, sizeof(uint32_t), log);
  ASSERT_NE(window, 0u);
  acq.CalSignalOff();
  EXPECT_TRUE(plat::mmio::RemoveWindow(window));
  std::vector<uint32_t> fields;
  for (uint32_t word : log->words) fields.push_back((word & kFieldCalSignalRoute) >> 8);
  EXPECT_EQ(fields, (std::vector<uint32_t>{0x3, 0xB, 0xF}));
}

// A model whose converters serve two of four channels tops at 47 / 48 with the pair flag clear,
// at 48 / 49 with it set; mode 1 at 47 whatever the rest.
TEST_F(KandorAcqIF, TheTopRateCode) {
  struct Case {
    int32_t model, fullRate, mode, doubled, code;
  };
  const Case cases[] = {{11, 0, 0, 0, 47}, {11, 0, 0, 1, 48}, {11, 1, 0, 0, 48},
                        {11, 1, 0, 1, 49}, {5, 0, 0, 0, 47},  {11, 1, 1, 1, 47}};
  for (const Case& c : cases) {
    Select(c.model);
    g_FullRateOverride = c.fullRate;
    EXPECT_EQ(KandorMaxRateCode(c.mode, c.doubled), c.code)
        << c.model << " " << c.fullRate << " " << c.mode << " " << c.doubled;
  }
  EXPECT_EQ(acq.GetSampleRateCode(0), KandorMaxRateCode(0, 0));
}

TEST_F(KandorAcqIF, TheRateModelRebuildsOnceAndNeverAllows400MSa) {
  cKandorAcqSmplRate rate(0);
  EXPECT_EQ(rate.MaxRateCode(), 47);
  EXPECT_EQ(rate.RebuildCount(), 1);
  rate.Rebuild(kPickMaxRateCode, 1);
  rate.Rebuild(kPickMaxRateCode, 1);
  EXPECT_EQ(rate.RebuildCount(), 1) << "the same arguments rebuild nothing";
  rate.SetFullRateOverride(1);
  EXPECT_EQ(rate.MaxRateCode(), 48);
  EXPECT_EQ(rate.RebuildCount(), 2);
  EXPECT_EQ(rate.FindRate(4e8, 0) == 45, false);
  EXPECT_EQ(rate.GetMaxRate(), 2e9);
  EXPECT_DOUBLE_EQ(rate.GetDecimationRatio(5e8), 4.0);
}

TEST_F(KandorAcqIF, ChannelMasksByModelWithAndWithoutHardware) {
  struct Case {
    int32_t model;
    bool hardware;
    std::vector<int32_t> channels;
    int32_t lastDigital;
  };
  // Without the board a two-channel model's external trigger is channel 4 (id 3); the set of
  // acquirable channels takes it on with the board too.
  const Case cases[] = {{11, false, {0, 1, 2, 3}, -1}, {7, false, {0, 1, 3}, -1},
                        {7, true, {0, 1}, -1},         {13, false, {0, 1, 3}, 19},
                        {19, true, {0, 1, 2, 3}, 19}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    Select(c.model);
    if (c.hardware) g_InstrumentInfo.SetHwPresent(cInstrumentInfo::kAllHwPresent);
    const sSignalSet saved = g_InstalledChannels, savedEver = g_EverInstalledChannels;
    g_InstalledChannels = sSignalSet(36);
    acq.BuildChannelMasks();
    std::vector<int32_t> analog;
    for (int32_t id = 0; id < 4; ++id)
      if (g_InstalledChannels.Test(id)) analog.push_back(id);
    EXPECT_EQ(analog, c.channels);
    EXPECT_EQ(g_InstalledChannels.Test(4), c.lastDigital > 0);
    EXPECT_EQ(g_InstalledChannels.Test(20), false);
    const bool ext = g_InstrumentInfo.HasExtTriggerChannel();
    for (int32_t id = 0; id < 36; ++id)
      EXPECT_EQ(g_EverInstalledChannels.Test(id), g_InstalledChannels.Test(id) || (ext && id == 3))
          << id;
    g_InstalledChannels = saved;
    g_EverInstalledChannels = savedEver;
    g_InstrumentInfo.ClearHwPresent();
  }
}

TEST_F(KandorAcqIF, TheChannelTimeOffsetAddsTheSlotSkew) {
  sKandorCalBlock& b = KandorCalBlock();
  const float saved = b.slotSkew[1];
  b.slotSkew[1] = 2.5e-10f;
  EXPECT_DOUBLE_EQ(acq.GetChannelTimeOffset(1), GetTrigSourceDelay(1) + 2.5e-10f);
  EXPECT_DOUBLE_EQ(acq.GetChannelTimeOffset(4), GetTrigSourceDelay(4));
  b.slotSkew[1] = saved;
}

TEST_F(KandorAcqIF, DepthsAndChipLists) {
  cKandorAcqHwVars vars;
  struct Depth {
    int32_t kind, mode, depth;
  };
  for (const Depth& d : {Depth{0, 1, 1048576}, Depth{0, 0, 8200000}, Depth{1, 1, 4100000}})
    EXPECT_EQ(vars.GetMaxMemoryDepth(d.kind, d.mode, 0), d.depth) << d.kind << d.mode;
  EXPECT_EQ(acq.GetMaxMemoryDepth(), 8200000);
  EXPECT_EQ(acq.GetFixedDigitalDepth(), 32768);
  cKandorQuillonHwVars q;
  int32_t out[2] = {-1, -1};
  EXPECT_EQ(q.GetChipsForSource(3, out, 0), 1);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(q.GetChipsForSource(3, out, 1), 1);
  EXPECT_EQ(out[0], 2);
  out[0] = -1;
  EXPECT_EQ(q.GetChipsForSource(9, out, 0), 1);
  EXPECT_EQ(out[0], -1) << "an unknown source writes nothing";
  Select(13);  // two-channel mixed-signal
  EXPECT_EQ(q.GetModelSource(1), 4);
  EXPECT_EQ(q.GetModelSource(7), 6);
  EXPECT_EQ(q.MuxingMode(), 1);
  EXPECT_EQ(q.GetChipWindow(0), nullptr) << "no window without the board";
}

// With the board the controllers' windows are found in slots 2-6 by the identity each reports,
// whatever slot the driver gave it; slot 1 (the display board) is never a controller's.
TEST_F(KandorAcqIF, ChipWindowsComeFromSlotsTwoToSixByTheirIdentity) {
  constexpr size_t kWindowBytes = 1024;
  struct Slot {
    int32_t slot;
    uint8_t id;  // the identity byte: controller index + 1
  };
  const Slot slots[] = {{1, 2}, {2, 4}, {3, 2}, {5, 5}, {6, 3}};
  std::vector<std::vector<uint8_t>> windows;
  uint8_t* saved[kScopeSlotCount];
  std::memcpy(saved, g_pSlotWindows, sizeof saved);
  for (const Slot& s : slots) {
    windows.emplace_back(kWindowBytes, 0);
    windows.back()[kQuillonChipIdOffset ^ 3u] = s.id;
    g_pSlotWindows[s.slot] = windows.back().data();
  }
  g_InstrumentInfo.SetHwPresent(cInstrumentInfo::kAllHwPresent);
  cKandorQuillonHwVars q;
  // Controller i lies in the slot whose identity is i + 1.
  const volatile void* expected[] = {nullptr, windows[2].data(), windows[4].data(),
                                     windows[1].data(), windows[3].data(), nullptr};
  for (int32_t chip = 0; chip < 6; ++chip) EXPECT_EQ(q.GetChipWindow(chip), expected[chip]) << chip;
  EXPECT_EQ(q.GetChipWindow(7), nullptr);
  g_InstrumentInfo.ClearHwPresent();
  std::memcpy(g_pSlotWindows, saved, sizeof saved);
}

// ---- the trigger chips' serial transfers, counted on recording registers

struct Bits : cHwReg<unsigned short> {
  Bits() : cHwReg<unsigned short>(&word, 0) {}
  unsigned short Write(unsigned short v) override {
    writes.push_back(v);
    return v;
  }
  unsigned short Read() override {
    const unsigned short v = reads < replies.size() ? replies[reads] : 0;
    ++reads;
    return v;
  }
  alignas(4) unsigned short word = 0;
  std::vector<unsigned short> writes, replies;
  size_t reads = 0;
};

struct Ports {
  Ports() {
    p.serialData = &data;
    p.readBack = &readBack;
    p.select = &select;
    p.strobe1 = &strobe1;
    p.strobe2 = &strobe2;
  }
  Bits data, readBack;
  unsigned short shadow = 0;
  alignas(4) unsigned short reg = 0;
  cLatchBits<unsigned short> select{&reg, &shadow, 0x1, 0}, strobe1{&reg, &shadow, 0x2, 0},
      strobe2{&reg, &shadow, 0x4, 0};
  sTrigSerialPorts p;
};

// The primary chip's option field takes source 37's flag from board revision 1; revision 0 has
// no such field and is never written.
TEST_F(KandorAcqIF, ThePrimaryChipsOptionFieldOnlyFromRevisionOne) {
  for (int32_t revision : {0, 1, 5}) {
    SCOPED_TRACE(revision);
    alignas(4) unsigned int reg = 0;
    unsigned int shadow = 0;
    cLatchBits<unsigned int> option(&reg, &shadow, 0x10, 0);
    cKandorVexIIPrimaryTrigger model(nullptr, nullptr, nullptr, sVexCalRecord{}, &option,
                                     revision);
    model.SourceHook(1);
    EXPECT_EQ(reg, revision >= 1 ? 0x10u : 0u);
    model.SourceHook(0);
    EXPECT_EQ(reg, 0u);
  }
}

TEST_F(KandorAcqIF, TheTriggerChipsSendOnlyWhatTheyMust) {
  Ports ports;
  cKandorVexIIIF vex(ports.p);
  vex.WriteReg(1, 0);
  EXPECT_TRUE(ports.data.writes.empty()) << "a first write of 0 is not sent";
  vex.WriteReg(1, 0x8001);
  ASSERT_EQ(ports.data.writes.size(), 18u);
  EXPECT_EQ(ports.data.writes[0], 1);
  EXPECT_EQ(ports.data.writes[15], 1);
  EXPECT_EQ(ports.data.writes[16], 1) << "bank bit 0";
  EXPECT_EQ(ports.data.writes[17], 0);

  Ports k;
  cKandorKrnIF krn(k.p);
  krn.WriteRegister(12, 0xABCD);
  krn.WriteRegister(12, 0xABCD);
  EXPECT_EQ(k.data.writes.size(), 39u) << "two equal writes send one transfer";
  EXPECT_EQ(k.data.writes[31], 0xD & 1);

  struct Logic : cKandorLogicTrigIF {
    using cKandorLogicTrigIF::cKandorLogicTrigIF;
    using cKandorLogicTrigIF::ReadRegister;
  };
  Ports l;
  Logic logic(l.p);
  logic.ReadRegister(0x45);
  ASSERT_GE(l.data.writes.size(), 8u);
  uint32_t address = 0;
  for (int32_t b = 0; b < 8; ++b) address |= (l.data.writes[b] & 1u) << b;
  EXPECT_EQ(address, 0x05u | 0x40u);
}

}  // namespace kandor_acq_if_test
