// The PCI-to-PCI bridges of the bridge board and of the acquisition board: found at start-up
// below the acquisition board's PCI core, given a few configuration bytes, their configuration
// headers saved, and later compared with what they hold or dumped to a text file.
//
// Every configuration access goes through a cPciConfigSpace: the driver's by default (which
// on this platform finds no device), a fake in tests.
#pragma once
#include <cstdint>
#include <string>

class cPciConfigSpace {
 public:
  virtual ~cPciConfigSpace() = default;
  // The index-th device of the ids: its bus and device << 3 | function.
  virtual bool Find(uint16_t vendor, uint16_t device, int32_t index, uint8_t* bus,
                    uint8_t* deviceFunction);
  virtual bool ReadByte(uint8_t bus, uint8_t deviceFunction, uint8_t reg, uint8_t* value);
  virtual bool ReadDword(uint8_t bus, uint8_t deviceFunction, uint8_t reg, uint32_t* value);
  virtual bool WriteByte(uint8_t bus, uint8_t deviceFunction, uint8_t reg, uint8_t value);
  // The systems of version classes 5 and 6 set the bridges up themselves: nothing is searched.
  virtual bool SystemOwnsBridges();
  // The base address of a board slot's mapped window; 0 when the driver has not mapped it.
  virtual uint32_t SlotBaseAddress(int32_t slot);
};

class cPciBridges {
 public:
  enum eKind : int32_t { kNone = 0, kPci2031 = 1, kPci2050 = 2 };
  static constexpr uint16_t kBridgeVendor = 0x104C;
  static constexpr uint16_t kPci2031Device = 0xAC21;
  static constexpr uint16_t kPci2050Device = 0xAC28;
  // The configuration registers saved, compared and dumped.
  static constexpr int32_t kSavedRegisters = 22;
  static constexpr uint8_t kSavedOffsets[kSavedRegisters] = {
      0x00, 0x04, 0x08, 0x0C, 0x10, 0x14, 0x18, 0x1C, 0x20, 0x24, 0x28,
      0x2C, 0x30, 0x34, 0x38, 0x3C, 0x40, 0x64, 0x68, 0xDC, 0xE0, 0xE4};
  // The acquisition board's PCI core (its maker's ids).
  static constexpr uint16_t kAcqCoreVendor = 0x10B5;
  static constexpr uint16_t kAcqCoreDevice = 0x9054;
  // The devices searched for each bridge.
  static constexpr int32_t kSearchedIndices = 5;
  static constexpr const char* kDumpPath = "c:\\scope\\debug\\PCICfg.txt";

  // The memory-controller slots: slot k's PCI core is the device of the core's ids at index
  // k - 1 (index 0 is the acquisition board's own); the first registers of the saved list.
  static constexpr int32_t kFirstMemCtlSlot = 2, kLastMemCtlSlot = 6;
  static constexpr int32_t kMemCtlSlots = kLastMemCtlSlot - kFirstMemCtlSlot + 1;
  static constexpr int32_t kSlotSavedRegisters = 5;

  struct sSlotCore {
    bool present = false;
    uint32_t base = 0;
    uint8_t bus = 0;
    uint8_t deviceFunction = 0;
    uint32_t saved[kSlotSavedRegisters] = {};
  };

  struct sBridge {
    eKind kind = kNone;
    uint8_t bus = 0;
    uint8_t deviceFunction = 0;
    uint32_t saved[kSavedRegisters] = {};
  };

  // `space` null: the driver's configuration access. `coreVendor` and `coreDevice` name the
  // acquisition board's PCI core.
  cPciBridges(cPciConfigSpace* space, uint16_t coreVendor, uint16_t coreDevice);

  void FindBridges();
  void ConfigureBridges();
  void SaveBridgeConfig();
  // False at the first register that no longer holds its saved value.
  bool CompareBridgeConfig();
  // The dump's text; DumpBridgeConfig writes it to `path` (false when it cannot be written).
  std::string BridgeConfigText();
  bool DumpBridgeConfig(const char* path = kDumpPath);

  const sBridge& BridgeBoard() const { return bridgeBoard_; }
  const sBridge& AcqBoard() const { return acqBoard_; }
  const sSlotCore& MemCtlSlot(int32_t slot) const { return slots_[slot - kFirstMemCtlSlot]; }

 private:
  // The first 2031 or 2050 bridge of indices 0-4 on `bus` (any bus when negative) whose
  // configuration byte `reg` holds `value` (any when negative).
  bool FindBridge(int32_t bus, uint8_t reg, int32_t value, sBridge* out);
  void Configure(const sBridge& b, bool acquisitionBoard);
  void Save(sBridge* b);
  bool Matches(const sBridge& b);
  void AppendBridge(std::string* text, const sBridge& b, const char* board);
  void FindSlotCores();
  // The registers' lines of a dump: the current value, and the saved one where it differs.
  void AppendRegisters(std::string* text, uint8_t bus, uint8_t deviceFunction,
                       const uint32_t* saved, int32_t count);

  cPciConfigSpace driverSpace_;
  cPciConfigSpace* space_;
  uint16_t coreVendor_, coreDevice_;
  sBridge bridgeBoard_;
  sBridge acqBoard_;
  sSlotCore slots_[kMemCtlSlots];
};

// The process's bridges over the driver's configuration access (start-up fills them).
cPciBridges& PciBridges();
