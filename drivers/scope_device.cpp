/*
 * Starting values of the device globals: pointers null, address table zeroed, error code and
 * failure flag clear.
 */
#include "drivers/scope_device.h"

plat::device::FileHandle g_hScopeDevice;
uint32_t g_ScopeAddressTable[7] = {};
double g_HwStartSeconds = 0.0;
uint8_t* g_pBoardWindow = nullptr;
uint8_t* g_pSlotWindows[kScopeSlotCount] = {};
uint8_t* g_pSharedPage = nullptr;
std::atomic<int32_t> g_DeviceErrorCode{0};
std::atomic<int32_t> g_DeviceFailed{0};
