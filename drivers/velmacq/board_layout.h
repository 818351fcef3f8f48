// The two builds of the acquisition-board driver: Velmacq for the Velmar family's board and
// Terrazo for the Kandor family's, each with its device name, interface class, hardware id and
// the offsets of its interrupt, timer and front-panel registers.
#pragma once
#include <cstdint>

namespace velmacq {

struct sBoardLayout {
  const char* deviceName;     // the device is <name><unit>
  const char* driverName;     // the service whose Parameters key the driver reads
  const char* interfaceGuid;
  const char* hardwareId;
  bool wideRegisters;         // 32-bit interrupt and panel registers (else bytes)
  uint32_t regEnable;
  uint32_t regStatus;
  uint32_t regPanelOut;
  uint32_t regPanelIn;
  uint32_t regTimerValue;     // 32-bit
  uint32_t regTimerLatch;     // 32-bit
  uint32_t timerLatchBefore;  // written before the timer is read, and after
  uint32_t timerLatchAfter;
  // The board's event interrupt is always enabled and its enable bit is never cleared: a board
  // whose causes each have their own enable in the control register (the TolviAcq board, whose
  // bit 9 there enables the fan-failure cause, not the event) gates its events itself.
  bool eventsGatedByBoard;
};

inline constexpr sBoardLayout kVelmacqLayout = {
    "Velmacq", "Velmacq", "{BE615BFE-49C5-4758-952A-34F788B07131}", "PCI\\VEN_1C6E&DEV_0A18",
    true, 0x0, 0x4, 0x10, 0x14, 0x24, 0x28, 0, 1, false};
inline constexpr sBoardLayout kTerrazoLayout = {
    "Terrazo", "Terrazo", "{5E0B7C41-2D93-4A6F-8C17-93B2D40E6A58}", "PCI\\VEN_1C6E&DEV_0A20",
    false, 0xA50000, 0xA50004, 0xA58010, 0xA58010, 0xA58000, 0xA58008, 0, 0x10000, false};

}  // namespace velmacq
