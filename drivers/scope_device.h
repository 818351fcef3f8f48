// The scope device as the programs above the driver see it: its handle, the address table of its
// board-slot mappings, the mapped board window and the driver's shared page (or the heap blocks
// that stand in for them without hardware), and how its bring-up went. The timer thread opens
// and brings up the device; everyone else reads these.
#pragma once
#include <atomic>
#include <cstdint>

#include "drivers/scope_ioctl.h"
#include "platform/device/device.h"

// The scope device; null while not open.
extern plat::device::FileHandle g_hScopeDevice;
// The device's address table: the user addresses of the seven board-slot mappings; the second
// is the board window.
extern uint32_t g_ScopeAddressTable[7];
// The time the display board's tick counter showed when the device came up.
extern double g_HwStartSeconds;

// The mapped board window and the driver's shared page (or their stand-ins).
extern uint8_t* g_pBoardWindow;
// The other board-slot windows (slots 0 and 2-5: the acquisition board's register banks), or the
// plain-memory blocks that stand in for them without hardware; null where neither exists. Slot 1
// is g_pBoardWindow.
constexpr size_t kSlotWindowStandInBytes = 0x10000;
extern uint8_t* g_pSlotWindows[kScopeSlotCount];
extern uint8_t* g_pSharedPage;
// 0 none, 1 tick counter unreadable, 2 address table unreadable, 3 shared page or event hand-over
// failed, 4 tick counter did not advance.
extern std::atomic<int32_t> g_DeviceErrorCode;
// Set when the device could not be opened or started although hardware was expected.
extern std::atomic<int32_t> g_DeviceFailed;
