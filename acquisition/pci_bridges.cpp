/*
 * Locates the PCI bridges of the acquisition and bridge boards and the memory controller cores,
 * writes the bridges' settings, and keeps a copy of configuration registers to compare or print
 * against the present values. FindBridges fills the records that the other methods share, so it
 * comes first. SaveBridgeConfig must then run before CompareBridgeConfig or the text methods,
 * which read the saved copies. Hardware access goes through a cPciConfigSpace, so another
 * implementation can take the place of the driver calls.
 */
#include "acquisition/pci_bridges.h"

#include <cstdio>
#include <utility>

#include "acquisition/board_id.h"
#include "core/instrument_info.h"
#include "drivers/scope_device.h"
#include "platform/os/vfs.h"

namespace {
// Configuration bytes of the bridges.
constexpr uint8_t kLinkReg = 0x18;         // of the acquisition board's bridge
constexpr uint8_t kBridgeBoardReg = 0x19;  // of the bridge board's: the same bus number
constexpr uint8_t k2031Control = 0x6C, k2031Extra = 0x76;
constexpr uint8_t k2050TimerLow = 0x68, k2050TimerHigh = 0x69, k2050Control = 0x66;
// The acquisition board's 2031 control byte by model.
constexpr uint8_t kTwoChannelBits = 0x2C, kFourChannelBits = 0x20, kAnalogOnlyBits = 0x10;
constexpr uint8_t kBridgeBoard2031Control = 0x3C, kAll = 0xFF, k2050ControlValue = 0xF0,
                  kBridgeBoardTimerLow = 0xF0, kBridgeBoardTimerHigh = 0x1F;
}  // namespace

bool cPciConfigSpace::Find(uint16_t vendor, uint16_t device, int32_t index, uint8_t* bus,
                           uint8_t* deviceFunction) {
  return PciFindDevice(vendor, device, index, bus, deviceFunction);
}
bool cPciConfigSpace::ReadByte(uint8_t bus, uint8_t df, uint8_t reg, uint8_t* value) {
  return PciReadConfigByte(bus, df, reg, value);
}
bool cPciConfigSpace::ReadDword(uint8_t bus, uint8_t df, uint8_t reg, uint32_t* value) {
  return PciReadConfigDword(bus, df, reg, value);
}
bool cPciConfigSpace::WriteByte(uint8_t bus, uint8_t df, uint8_t reg, uint8_t value) {
  return PciWriteConfigByte(bus, df, reg, value);
}

// An unmapped slot answers 0, which FindSlotCores takes as a slot without a core.
uint32_t cPciConfigSpace::SlotBaseAddress(int32_t slot) {
  return IsHwWindowMapped(slot) ? g_ScopeAddressTable[slot] : 0;
}

// On versions 5 and 6 FindBridges returns at once and leaves the records as they are.
bool cPciConfigSpace::SystemOwnsBridges() {
  const int32_t version = GetWindowsVersion();
  return version == 5 || version == 6;
}

// A null space selects the object's own driver-backed one. A space passed in is kept as a pointer,
// so it must stay alive while this object uses it.
cPciBridges::cPciBridges(cPciConfigSpace* space, uint16_t coreVendor, uint16_t coreDevice)
    : space_(space ? space : &driverSpace_), coreVendor_(coreVendor), coreDevice_(coreDevice) {}

// Takes the first bridge that fits, trying the 2031 before the 2050 at each index. A negative
// `bus` or `value` switches that test off, and a register that cannot be read counts as no match.
// `out` is written only on success.
bool cPciBridges::FindBridge(int32_t bus, uint8_t reg, int32_t value, sBridge* out) {
  for (int32_t i = 0; i < kSearchedIndices; ++i) {
    for (const auto& [device, kind] : {std::pair{kPci2031Device, kPci2031},
                                       std::pair{kPci2050Device, kPci2050}}) {
      uint8_t at = 0, df = 0, held = 0;
      // A miss skips just this device at this index, since the other kind may still be found.
      if (!space_->Find(kBridgeVendor, device, i, &at, &df)) continue;
      if (bus >= 0 && at != bus) continue;
      if (value >= 0 && (!space_->ReadByte(at, df, reg, &held) || held != value)) continue;
      out->kind = kind;
      out->bus = at;
      out->deviceFunction = df;
      return true;
    }
  }
  return false;
}

void cPciBridges::FindSlotCores() {
  for (int32_t slot = kFirstMemCtlSlot; slot <= kLastMemCtlSlot; ++slot) {
    sSlotCore& core = slots_[slot - kFirstMemCtlSlot];
    // The reset drops what an earlier search found, so a core that has gone does not stay marked
    // present.
    core = sSlotCore{};
    core.base = space_->SlotBaseAddress(slot);
    // The slot number also picks the device, slot 1 taking index 0, so the cores are expected to
    // be enumerated in slot order.
    core.present = core.base != 0 && space_->Find(coreVendor_, coreDevice_, slot - 1, &core.bus,
                                                  &core.deviceFunction);
  }
}

void cPciBridges::FindBridges() {
  if (space_->SystemOwnsBridges()) return;
  bridgeBoard_ = sBridge{};
  acqBoard_ = sBridge{};
  // Done before the bridge lookups, which can return early, so the cores can be saved and printed
  // even when no bridge is found.
  FindSlotCores();
  uint8_t coreBus = 0, coreDf = 0;
  if (!space_->Find(coreVendor_, coreDevice_, 0, &coreBus, &coreDf)) return;
  // The acquisition board's bridge sits on the core's bus; the bridge board's bridge is the one
  // whose bus byte 0x19 holds the acquisition bridge's byte 0x18.
  if (!FindBridge(coreBus, 0, -1, &acqBoard_)) return;
  uint8_t link = 0;
  if (!space_->ReadByte(acqBoard_.bus, acqBoard_.deviceFunction, kLinkReg, &link)) return;
  // The result is not needed: without a match the bridge board's record stays as reset above.
  FindBridge(-1, kBridgeBoardReg, link, &bridgeBoard_);
}

// The board decides the values and the bridge kind decides the registers; a record of neither kind
// gets no writes.
void cPciBridges::Configure(const sBridge& b, bool acquisitionBoard) {
  auto write = [&](uint8_t reg, uint8_t value) {
    space_->WriteByte(b.bus, b.deviceFunction, reg, value);
  };
  if (b.kind == kPci2031) {
    if (!acquisitionBoard) {
      write(k2031Control, kBridgeBoard2031Control);
      return;
    }
    // The bits add up by model: two channels without mixed signal give 0x2C | 0x10 = 0x3C, four
    // channels with mixed signal give 0x20.
    uint8_t bits = 0;
    if (g_InstrumentInfo.IsTwoChannel()) bits |= kTwoChannelBits;
    if (g_InstrumentInfo.IsFourChannel()) bits |= kFourChannelBits;
    if (!g_InstrumentInfo.IsMixedSignal()) bits |= kAnalogOnlyBits;
    write(k2031Control, bits);
    write(k2031Extra, kAll);
  } else if (b.kind == kPci2050) {
    // The acquisition board's bridge gets 0 in both timer bytes, the bridge board's 0xF0 low and
    // 0x1F high, together 0x1FF0.
    write(k2050TimerLow, acquisitionBoard ? 0 : kBridgeBoardTimerLow);
    write(k2050TimerHigh, acquisitionBoard ? 0 : kBridgeBoardTimerHigh);
    write(k2050Control, k2050ControlValue);
  }
}

void cPciBridges::ConfigureBridges() {
  Configure(bridgeBoard_, false);
  Configure(acqBoard_, true);
}

// A register that cannot be read is saved as all ones, so that no value from an earlier save
// remains.
void cPciBridges::Save(sBridge* b) {
  if (b->kind == kNone) return;
  for (int32_t r = 0; r < kSavedRegisters; ++r)
    if (!space_->ReadDword(b->bus, b->deviceFunction, kSavedOffsets[r], &b->saved[r]))
      b->saved[r] = 0xFFFFFFFFu;
}

void cPciBridges::SaveBridgeConfig() {
  Save(&bridgeBoard_);
  Save(&acqBoard_);
  // The cores use the same offset table as the bridges, from its start, but with their own
  // register count.
  for (sSlotCore& core : slots_) {
    if (!core.present) continue;
    for (int32_t r = 0; r < kSlotSavedRegisters; ++r)
      if (!space_->ReadDword(core.bus, core.deviceFunction, kSavedOffsets[r], &core.saved[r]))
        core.saved[r] = 0xFFFFFFFFu;
  }
}

bool cPciBridges::Matches(const sBridge& b) {
  if (b.kind == kNone) return true;
  for (int32_t r = 0; r < kSavedRegisters; ++r) {
    // If a failed read leaves this untouched it equals what Save stores for a failure, so a
    // register unreadable both times counts as unchanged.
    uint32_t now = 0xFFFFFFFFu;
    space_->ReadDword(b.bus, b.deviceFunction, kSavedOffsets[r], &now);
    if (now != b.saved[r]) return false;
  }
  return true;
}

// Covers the two bridges only; differences in the cores show up just in the text. A board without
// a bridge counts as matching.
bool cPciBridges::CompareBridgeConfig() { return Matches(bridgeBoard_) && Matches(acqBoard_); }

void cPciBridges::AppendBridge(std::string* text, const sBridge& b, const char* board) {
  if (b.kind == kNone) return;
  char line[128];
  std::snprintf(line, sizeof line, "%s %s PCI Bridge Config Header Contents\n", board,
                b.kind == kPci2031 ? "2031" : "2050");
  *text += line;
  // The device number is in the upper five bits and the function in the lower three, so 0xF1
  // prints as device 0x1E, function 1.
  std::snprintf(line, sizeof line, "Bus: 0x%02X  Device: 0x%02X Function: 0x%02X\n\n", b.bus,
                b.deviceFunction >> 3, b.deviceFunction & 7);
  *text += line;
  AppendRegisters(text, b.bus, b.deviceFunction, b.saved, kSavedRegisters);
}

void cPciBridges::AppendRegisters(std::string* text, uint8_t bus, uint8_t deviceFunction,
                                  const uint32_t* saved, int32_t count) {
  char line[64];
  *text += "Reg    Value        Orig Value\n____   __________   __________\n";
  for (int32_t r = 0; r < count; ++r) {
    uint32_t now = 0xFFFFFFFFu;
    space_->ReadDword(bus, deviceFunction, kSavedOffsets[r], &now);
    std::snprintf(line, sizeof line, "0x%02X   0x%08X", kSavedOffsets[r], now);
    *text += line;
    // The saved value is printed only where it differs, so a line with one value means an
    // unchanged register.
    if (now != saved[r]) {
      std::snprintf(line, sizeof line, "   0x%08X", saved[r]);
      *text += line;
    }
    *text += "\n";
  }
  *text += "\n";
}

// The registers are read afresh for each call, so the text shows the hardware as it is now beside
// the last saved state.
std::string cPciBridges::BridgeConfigText() {
  std::string text;
  AppendBridge(&text, bridgeBoard_, "Bridge Bd.");
  AppendBridge(&text, acqBoard_, "Acq Bd.");
  for (const sSlotCore& core : slots_) {
    if (!core.present) continue;
    char heading[96];
    std::snprintf(heading, sizeof heading,
                  "Quillon At Base Addr 0x%08X PCI Core Config Header Contents\n\n", core.base);
    text += heading;
    AppendRegisters(&text, core.bus, core.deviceFunction, core.saved, kSlotSavedRegisters);
  }
  return text;
}

bool cPciBridges::DumpBridgeConfig(const char* path) {
  return plat::vfs::ReplaceFileContents(path, BridgeConfigText());
}

cPciBridges& PciBridges() {
  // Built on the first call and shared from then on, so found bridges and saved registers last
  // between callers.
  static cPciBridges bridges(nullptr, cPciBridges::kAcqCoreVendor, cPciBridges::kAcqCoreDevice);
  return bridges;
}
