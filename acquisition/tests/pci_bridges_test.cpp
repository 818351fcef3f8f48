/*
 * Runs cPciBridges against a PCI configuration space held in memory, so that finding, setting up,
 * saving and dumping the bridges needs no board. The fixture fills FakeSpace with a small bus tree
 * and hands it to the bridges object; FindBridges has to run before the bridges are configured,
 * saved or dumped. Results are checked through the log of writes that FakeSpace keeps, and through
 * the compare result and the text. A test saves first and changes a byte afterwards, as the
 * compare has to notice the change.
 */
#include "acquisition/pci_bridges.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/instrument_info.h"

namespace pci_bridges_test {

constexpr uint16_t kCoreVendor = 0x10B5, kCoreDevice = 0x9054;

// A configuration space of whole devices, 256 bytes each, found by ids in the order added.
class FakeSpace : public cPciConfigSpace {
 public:
  // The ids are kept beside the bytes, not in them: Find goes by these fields, while a read of
  // register 0 gives the fill pattern.
  struct sDevice {
    uint16_t vendor, device;
    uint8_t bus, deviceFunction;
    uint8_t bytes[256] = {};
  };
  bool SystemOwnsBridges() override { return systemOwns; }
  uint32_t SlotBaseAddress(int32_t slot) override {
    const auto at = slotBases.find(slot);
    return at == slotBases.end() ? 0 : at->second;
  }
  // Register r starts as r ^ 0x5A, so no two registers of a device hold the same byte and a wrong
  // offset shows.
  sDevice& Add(uint16_t vendor, uint16_t device, uint8_t bus, uint8_t df) {
    devices.push_back({vendor, device, bus, df});
    sDevice& d = devices.back();
    for (int r = 0; r < 256; ++r) d.bytes[r] = static_cast<uint8_t>(r ^ 0x5A);
    return d;
  }
  sDevice* At(uint8_t bus, uint8_t df) {
    for (sDevice& d : devices)
      if (d.bus == bus && d.deviceFunction == df) return &d;
    return nullptr;
  }
  // The index counts matches only: it goes down just where both ids agree, so index 1 gives the
  // second device with these ids. The outputs are left alone when nothing is found.
  bool Find(uint16_t vendor, uint16_t device, int32_t index, uint8_t* bus,
            uint8_t* df) override {
    for (const sDevice& d : devices)
      if (d.vendor == vendor && d.device == device && index-- == 0) {
        *bus = d.bus;
        *df = d.deviceFunction;
        return true;
      }
    return false;
  }
  bool ReadByte(uint8_t bus, uint8_t df, uint8_t reg, uint8_t* value) override {
    sDevice* d = At(bus, df);
    if (!d) return false;
    *value = d->bytes[reg];
    return true;
  }
  bool ReadDword(uint8_t bus, uint8_t df, uint8_t reg, uint32_t* value) override {
    sDevice* d = At(bus, df);
    // The last dword starts at 252 and takes bytes 252 to 255. The lowest register is the low
    // byte: a fresh device has 5A 5B 58 59 from register 0 on, which reads as 0x59585B5A.
    if (!d || reg > 252) return false;
    *value = d->bytes[reg] | d->bytes[reg + 1] << 8 | d->bytes[reg + 2] << 16 |
             static_cast<uint32_t>(d->bytes[reg + 3]) << 24;
    return true;
  }
  bool WriteByte(uint8_t bus, uint8_t df, uint8_t reg, uint8_t value) override {
    sDevice* d = At(bus, df);
    if (!d) return false;
    d->bytes[reg] = value;
    writes.push_back({bus, reg, value});
    return true;
  }
  struct sWrite {
    uint8_t bus, reg, value;
    bool operator==(const sWrite& o) const {
      return bus == o.bus && reg == o.reg && value == o.value;
    }
  };
  std::vector<sDevice> devices;
  std::vector<sWrite> writes;
  bool systemOwns = false;
  std::map<int32_t, uint32_t> slotBases;
};

class PciBridges : public ::testing::Test {
 protected:
  static constexpr uint8_t kCoreBus = 2, kUpstream = 1;
  void SetUp() override {
    // A decoy bridge on another bus first, so that the search has to pass it over.
    space.Add(cPciBridges::kBridgeVendor, cPciBridges::kPci2031Device, 7, 0x08);
    space.Add(kCoreVendor, kCoreDevice, kCoreBus, 0x20);
    auto& acq = space.Add(cPciBridges::kBridgeVendor, cPciBridges::kPci2031Device, kCoreBus,
                          0x18);
    // In a bridge's header, register 0x18 is the primary bus and 0x19 the secondary one. The
    // 2031's primary and the 2050's secondary bus are both 1, which ties the two together; the
    // decoy's secondary bus, 9, matches neither.
    acq.bytes[0x18] = kUpstream;
    auto& bridge = space.Add(cPciBridges::kBridgeVendor, cPciBridges::kPci2050Device, 0, 0x61);
    bridge.bytes[0x19] = kUpstream;
    space.At(7, 0x08)->bytes[0x19] = 9;
  }
  // The model is global and one test forces it, so it is put back here in the same order: first
  // the id, then the selection.
  void TearDown() override {
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
  }
  FakeSpace space;
  cPciBridges bridges{&space, kCoreVendor, kCoreDevice};
};

TEST_F(PciBridges, FindsTheAcquisitionBridgeOnTheCoresBusAndTheBridgeBoardsAboveIt) {
  bridges.FindBridges();
  EXPECT_EQ(bridges.AcqBoard().kind, cPciBridges::kPci2031);
  EXPECT_EQ(bridges.AcqBoard().bus, kCoreBus);
  EXPECT_EQ(bridges.AcqBoard().deviceFunction, 0x18);
  EXPECT_EQ(bridges.BridgeBoard().kind, cPciBridges::kPci2050);
  EXPECT_EQ(bridges.BridgeBoard().bus, 0);
  EXPECT_EQ(bridges.BridgeBoard().deviceFunction, 0x61);
}

// SetUp's devices are all still there, so the empty result comes from the answer of
// SystemOwnsBridges alone.
TEST_F(PciBridges, NothingIsSearchedWhereTheSystemSetsTheBridgesUp) {
  space.systemOwns = true;
  bridges.FindBridges();
  bridges.ConfigureBridges();
  EXPECT_EQ(bridges.AcqBoard().kind, cPciBridges::kNone);
  EXPECT_TRUE(space.writes.empty());
}

TEST_F(PciBridges, WithoutBridgesNothingIsFoundOrWritten) {
  for (auto& d : space.devices) d.vendor = 0x1234;  // the core too
  // Entry 1 is the core, the second device SetUp adds. It gets its vendor back, so the core is
  // there but no bridge matches; another order in SetUp would break this.
  space.devices[1].vendor = kCoreVendor;
  bridges.FindBridges();
  bridges.ConfigureBridges();
  bridges.SaveBridgeConfig();
  EXPECT_EQ(bridges.AcqBoard().kind, cPciBridges::kNone);
  EXPECT_EQ(bridges.BridgeBoard().kind, cPciBridges::kNone);
  EXPECT_TRUE(space.writes.empty());
  EXPECT_TRUE(bridges.CompareBridgeConfig());
  EXPECT_EQ(bridges.BridgeConfigText(), "");
}

TEST_F(PciBridges, ConfigurationBytesFollowTheBridgeKindAndTheModel) {
  g_InstrumentInfo.SetForcedModelId(21);  // four channels, no digital channels
  g_InstrumentInfo.SelectModel();
  ASSERT_TRUE(g_InstrumentInfo.IsFourChannel());
  ASSERT_FALSE(g_InstrumentInfo.IsMixedSignal());
  bridges.FindBridges();
  bridges.ConfigureBridges();
  using W = FakeSpace::sWrite;
  // The whole log is compared, so the order and number of writes count too: three bytes to the
  // 2050 on bus 0, then two to the 2031 on bus 2.
  EXPECT_EQ(space.writes, (std::vector<W>{{0, 0x68, 0xF0},
                                          {0, 0x69, 0x1F},
                                          {0, 0x66, 0xF0},  // the bridge board's 2050
                                          {kCoreBus, 0x6C, 0x30},
                                          {kCoreBus, 0x76, 0xFF}}));
}

TEST_F(PciBridges, TheDumpShowsTheSavedValueOnlyWhereItDiffers) {
  bridges.FindBridges();
  bridges.SaveBridgeConfig();
  EXPECT_TRUE(bridges.CompareBridgeConfig());
  space.At(kCoreBus, 0x18)->bytes[0x3C] = 0x0B;  // was 0x3C ^ 0x5A = 0x66
  EXPECT_FALSE(bridges.CompareBridgeConfig());
  const std::string text = bridges.BridgeConfigText();
  // The bridge board must open the text, at position 0. Its byte 0x61 splits into device 0x61 >> 3
  // = 0x0C and function 0x61 & 7 = 1.
  EXPECT_EQ(text.find("Bridge Bd. 2050 PCI Bridge Config Header Contents\n"
                      "Bus: 0x00  Device: 0x0C Function: 0x01\n\n"
                      "Reg    Value        Orig Value\n"
                      "____   __________   __________\n"
                      "0x00   0x"),
            0u)
      << text;
  EXPECT_NE(text.find("Acq Bd. 2031 PCI Bridge Config Header Contents\n"
                      "Bus: 0x02  Device: 0x03 Function: 0x00\n"),
            std::string::npos);
  // Only the changed register carries its saved value.
  size_t withSaved = 0, lines = 0;
  for (size_t at = text.find("\n0x"); at != std::string::npos; at = text.find("\n0x", at + 1)) {
    const std::string line = text.substr(at + 1, text.find('\n', at + 1) - at - 1);
    ++lines;
    // A row without a saved value has 17 characters: 4 for the register, 3 spaces and 10 for the
    // value.
    if (line.size() > 17) {
      ++withSaved;
      EXPECT_EQ(line, "0x3C   0x6564670B   0x65646766");
    }
  }
  // Both bridges list all their saved registers; no slot has a window in this test, so no core
  // adds rows.
  EXPECT_EQ(lines, 2u * cPciBridges::kSavedRegisters);
  EXPECT_EQ(withSaved, 1u);
}

// The memory-controller slots whose windows are mapped show their core's first five registers,
// each under its window's base address; a slot without a window, or without a core, shows
// nothing.
TEST_F(PciBridges, TheDumpShowsTheMappedMemoryControllerSlotsCores) {
  auto& slot2 = space.Add(kCoreVendor, kCoreDevice, 4, 0x00);  // index 1: slot 2
  space.Add(kCoreVendor, kCoreDevice, 5, 0x00);                // index 2: slot 3, not mapped
  space.slotBases = {{2, 0xE0100000u}, {4, 0xE0300000u}};      // slot 4 has no core
  bridges.FindBridges();
  bridges.SaveBridgeConfig();
  // Slot 3 has a core but no window, slot 4 a window but no core, and slots 5 and 6 have neither,
  // so only slot 2 meets both conditions.
  struct Case {
    int32_t slot;
    bool present;
  } cases[] = {{2, true}, {3, false}, {4, false}, {5, false}, {6, false}};
  for (const Case& c : cases) EXPECT_EQ(bridges.MemCtlSlot(c.slot).present, c.present) << c.slot;
  slot2.bytes[0x04] = 0x47;  // was 0x04 ^ 0x5A = 0x5E
  const std::string text = bridges.BridgeConfigText();
  const size_t at = text.find("Quillon At Base Addr 0xE0100000 PCI Core Config Header Contents\n\n"
                              "Reg    Value        Orig Value\n"
                              "____   __________   __________\n"
                              "0x00   0x59585B5A\n"
                              "0x04   0x5D5C5F47   0x5D5C5F5E\n"
                              "0x08   0x51505352\n"
                              "0x0C   0x55545756\n"
                              "0x10   0x49484B4A\n\n");
  EXPECT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.find("Quillon", at + 1), std::string::npos) << text;
}

}  // namespace pci_bridges_test
