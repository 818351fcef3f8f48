/*
 * Checks the serial bus of the probe chip and the control groups that work over it, against the
 * simulated chip model. A BusBench plugs a smart probe into input 1 and publishes its chip and bus
 * through the process-wide pointers, because probe objects and control groups are handed neither.
 * Calls on the bus or a group travel through the latches into the model, and the checks compare
 * what comes back with the model's own registers and write records. Splitting addresses and
 * cutting names need no bench.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "probes/probe_ctrl_grp.h"
#include "probes/probe_globals.h"
#include "probes/tests/probe_bench.h"

using probe_test::ChipBench;

namespace probe_bus_test {

// The chip and the bus behind the process-wide pointers, a smart probe on input 1.
struct BusBench {
  // The members are built before this body runs, so both pointers refer to finished objects.
  BusBench() {
    g_pProbeInterface = &b.chip;
    g_pProbeI2CBus = &bus;
    b.model.Plug(1, {sim::eSimProbe::kSmart, 0});
  }
  // Both pointers are cleared while the members still exist, so no later test can reach a
  // destroyed bench through them.
  ~BusBench() {
    g_pProbeInterface = nullptr;
    g_pProbeI2CBus = nullptr;
  }
  ChipBench b;
  cProbeI2CBus bus{&b.chip};
};

TEST(ProbeBus, AddressesSendTheirSignificantBytes) {
  struct Case {
    uint32_t address;
    std::vector<uint8_t> bytes;
  };
  // The length steps up at 0x100, 0x10000 and 0x1000000. Zero bytes below the leading one are
  // still sent: 0x100 goes out as 01 00, not as 01.
  const Case cases[] = {{0x40, {0x40}},
                        {0xFF, {0xFF}},
                        {0x100, {0x01, 0x00}},
                        {0xA2F3, {0xA2, 0xF3}},
                        {0x10000, {0x01, 0x00, 0x00}},
                        {0x1000000, {0x01, 0x00, 0x00, 0x00}}};
  for (const Case& c : cases) {
    uint8_t out[4] = {};
    const int32_t n = cProbeI2CBus::AddressBytes(c.address, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.bytes) << std::hex << c.address;
  }
  EXPECT_TRUE(cProbeI2CBus::IsMemoryDevice(0xA2F3));
  EXPECT_FALSE(cProbeI2CBus::IsMemoryDevice(0x40));
}

TEST(ProbeBus, ReadsTheDescriptorMemoryAndCombinesValuesBigEndian) {
  BusBench t;
  auto memory = sim::BuildSmartProbeMemory();
  memory[0x10] = 0x12;
  memory[0x11] = 0x34;
  t.b.model.SetSmartMemory(1, memory);
  int32_t count = 2, ok = 0;
  // The byte at the lower address is the high one: 0x12 << 8 | 0x34 = 0x1234. `count` goes in as
  // the bytes wanted and comes back as the bytes read.
  EXPECT_EQ(t.bus.ReadValue(1, 0xA210, &count, &ok), 0x1234u);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(count, 2);
  uint8_t signature[12] = {};
  // Eleven characters and the terminator, so the buffer can be compared as a string.
  count = 12;
  ASSERT_NE(t.bus.ReadBytes(1, 0xA2F3, &count, signature), nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(signature), "Smart Probe");
  // The register device.
  count = 1;
  EXPECT_EQ(t.bus.ReadValue(1, 0x40, &count, &ok), t.b.model.ProbeRegister(1));
  EXPECT_EQ(ok, 1);
}

TEST(ProbeBus, ValueReadsOfMoreThanEightBytesAreRefused) {
  BusBench t;
  // Nine is the first count above the limit; zero and negative counts are refused the same way. A
  // refusal also sets `count` to 0, so it is set again before the float read.
  for (int32_t want : {9, 100, 0, -3}) {
    int32_t count = want, ok = 1;
    EXPECT_EQ(t.bus.ReadValue(1, 0xA200, &count, &ok), 0u) << want;
    EXPECT_EQ(ok, 0) << want;
    EXPECT_EQ(count, 0) << want;
    count = want;
    EXPECT_EQ(t.bus.ReadFloat(1, 0xA200, &count, &ok), 0.0f) << want;
  }
}

TEST(ProbeBus, PagedWritesStopAtEveryPageEnd) {
  struct Case {
    uint32_t address;
    int32_t count;
    std::vector<int32_t> chunks;
  };
  // Pages are 8 bytes long. Three bytes from 0x06 fill 0x06-0x07 and continue at 0x08, giving 2 +
  // 1; three from 0x09 end at 0x0B inside one page; ten from 0x00 split into 8 + 2.
  const Case cases[] = {{0xA206, 3, {2, 1}}, {0xA209, 3, {3}}, {0xA200, 10, {8, 2}}};
  for (const Case& c : cases) {
    BusBench t;
    std::vector<uint8_t> data(static_cast<size_t>(c.count));
    for (int32_t i = 0; i < c.count; ++i) data[i] = static_cast<uint8_t>(0x50 + i);
    EXPECT_EQ(t.bus.WriteBytes(1, c.address, c.count, data.data()), 1);
    EXPECT_EQ(t.b.model.MemoryWrites(1), c.chunks) << std::hex << c.address;
    // The bytes landed where they were meant to.
    for (int32_t i = 0; i < c.count; ++i) {
      int32_t one = 1, ok = 0;
      EXPECT_EQ(t.bus.ReadValue(1, c.address + i, &one, &ok), data[i]) << i;
    }
  }
}

TEST(ProbeBus, AStuckClockLineEndsTheTransfer) {
  BusBench t;
  t.b.model.HoldClockLow(1, true);
  // Both start nonzero, so the zeros checked below must have been written by the failing read.
  int32_t count = 2, ok = 1;
  EXPECT_EQ(t.bus.ReadValue(1, 0xA200, &count, &ok), 0u);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(count, 0);
  // A smart probe on a stuck bus is not identified.
  auto probe = CreateProbeObject(1, kProbeSmart, nullptr);
  EXPECT_EQ(probe->Identify(), 0);
}

TEST(ProbeBus, NoDeviceAtAnAddressReadsNothing) {
  BusBench t;
  int32_t count = 1, ok = 1;
  // Input 1 does hold a smart probe, but nothing on it answers to 0x60.
  EXPECT_EQ(t.bus.ReadValue(1, 0x60, &count, &ok), 0u);
  EXPECT_EQ(ok, 0);
  // Nothing plugged on input 3: no acknowledge.
  count = 1;
  EXPECT_EQ(t.bus.ReadValue(3, 0xA200, &count, &ok), 0u);
  EXPECT_EQ(ok, 0);
}

TEST(ProbeCtrlGrp, SwitchGroupsDriveAndDecodeTheTwoLines) {
  BusBench t;
  // The converter's attenuation: a setting of mask 2 leaves the clock line as it is.
  auto converter = CreateProbeObject(2, kProbeQ4897A, nullptr);
  ASSERT_EQ(converter->Identify(), 1);
  cProbeCtrlGrp* atten = converter->FindCtrlGrp(kGrpAtten);
  ASSERT_NE(atten, nullptr);
  t.b.chip.SetClockLevel(2, 1);
  t.b.chip.SetClockDrive(2);
  EXPECT_EQ(atten->Select(1), 1);  // "10:1": data high
  EXPECT_EQ(t.b.chip.ReadClockLine(2), 1);
  EXPECT_EQ(t.b.chip.ReadDataLine(2), 1);
  EXPECT_EQ(atten->ReadCurrent(), 1);  // write-only: the index selected
  // The clock now starts at the other level, so the two selections together show that it is left
  // alone both high and low.
  t.b.chip.SetClockLevel(2, 0);
  EXPECT_EQ(atten->Select(0), 1);  // "1:1": data low, the clock kept low
  EXPECT_EQ(t.b.chip.ReadClockLine(2), 0);
  EXPECT_EQ(t.b.chip.ReadDataLine(2), 0);

  // The telecom adapter's impedance is set on the adapter itself: read only.
  auto telecom = CreateProbeObject(3, kProbeQ4821A, nullptr);
  ASSERT_EQ(telecom->Identify(), 1);
  cProbeCtrlGrp* imp = telecom->FindCtrlGrp(kGrpImpedance);
  ASSERT_NE(imp, nullptr);
  // A refused selection must also leave the line drive as it was, not just return 0.
  const uint32_t before = t.b.model.LineRegister(2);
  EXPECT_EQ(imp->Select(1), 0);
  EXPECT_EQ(t.b.model.LineRegister(2), before);
  t.b.chip.SetClockLevel(3, 0);
  t.b.chip.SetClockDrive(3);  // clock low, data released (high)
  EXPECT_EQ(imp->ReadCurrent(), 0);
  EXPECT_STREQ(imp->GetSettingName(imp->ReadCurrent()), "100 Ohms");
  EXPECT_FLOAT_EQ(imp->GetCurrentValue(), 100.0f);
  int32_t code = 0;
  // The code is a value of its own, not the index: setting 0 reports code 2.
  EXPECT_EQ(telecom->GetImpedanceSetting(&code), 1);
  EXPECT_EQ(code, 2);
}

TEST(ProbeCtrlGrp, BusGroupsSetTheirBitsInTheProbeRegister) {
  BusBench t;
  const sProbeSettingDesc gain[] = {{"1:1", "", 1, 1, 1, 0, 1}, {"1:10", "", 10, 10, 1, 1, 3}};
  const sProbeCtrlGrpDesc desc = {2, "Gain", 0x40, kGrpGain, 0, gain};
  auto grp = MakeProbeCtrlGrp(desc, 1);
  const uint8_t before = t.b.model.ProbeRegister(1);
  EXPECT_EQ(grp->Select(1), 1);
  EXPECT_EQ(t.b.model.ProbeRegister(1), static_cast<uint8_t>(before | 1));
  EXPECT_EQ(grp->ReadCurrent(), 1);
  EXPECT_EQ(grp->Select(0), 1);
  // Bit 0 is compared as cleared rather than with `before` itself, so the check holds whatever
  // that bit was at the start, and the other bits must be unchanged.
  EXPECT_EQ(t.b.model.ProbeRegister(1), static_cast<uint8_t>(before & ~1));
  EXPECT_EQ(grp->ReadCurrent(), 0);
  // Index 5 lies past the two settings. The gain falls back to setting 0, selected just above,
  // while the code has no fallback and gives -1.
  EXPECT_FLOAT_EQ(grp->GetSettingGain(5), 1.0f);  // out of range: the current setting
  EXPECT_EQ(grp->GetSettingCode(5), -1);
}

TEST(ProbeCtrlGrp, LongNamesAreCutTo23Characters) {
  // This name has 31 characters and is cut to 23; group names have a limit of their own, 31, which
  // the 47-character name below reaches.
  const char* longName = "A setting name of thirty-one ch";
  const sProbeSettingDesc s[] = {{longName, "", 1, 1, 1, 0, 1}};
  const sProbeCtrlGrpDesc desc = {1, "A group name that is far longer than thirty-one", 0xFFFF,
                                  kGrpCoupling, 0, s};
  auto grp = MakeProbeCtrlGrp(desc, 0);
  EXPECT_EQ(std::strlen(grp->GetSettingName(0)), 23u);
  EXPECT_EQ(std::strncmp(grp->GetSettingName(0), longName, 23), 0);
  EXPECT_EQ(std::strlen(grp->GetName()), 31u);
  grp->Rename("Short");
  EXPECT_STREQ(grp->GetName(), "Short");
}

}  // namespace probe_bus_test
