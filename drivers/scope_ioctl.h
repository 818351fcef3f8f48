// The device interface of the scope interface driver: its device name and the control codes the
// application sends to it. The driver answers some codes itself and hands the others on to the
// drivers of the acquisition board and the display board. A request that fails, or that returns
// fewer bytes than its output needs, is a failure for the caller.
#pragma once
#include <cstdint>

#include "platform/os/wintypes.h"

// The only device the application opens (read and write, shared for reading and writing).
constexpr const char* kScopeDeviceName = "\\\\.\\Scope0";

// A buffer as the driver describes it (12 bytes, little-endian): its user address (mapped into
// the caller), physical address and size in bytes.
#pragma pack(push, 1)
struct sBufferInfo {
  uint32_t userAddress;
  uint32_t physicalAddress;
  uint32_t size;
};
#pragma pack(pop)
static_assert(sizeof(sBufferInfo) == 12);

// Answered by the scope interface driver.
constexpr DWORD IOCTL_SCOPE_GET_VERSION = 0x222000;          // no data
constexpr DWORD IOCTL_SCOPE_GET_SLOT_ADDRESSES = 0x222004;   // out 28 bytes
constexpr DWORD IOCTL_SCOPE_START_ALL = 0x222008;            // no data
constexpr DWORD IOCTL_SCOPE_GET_CHANNEL_BUFFERS = 0x22200C;  // in 4, out >= 36
constexpr DWORD IOCTL_SCOPE_GET_BLOCK = 0x222018;            // in 4, out 12
constexpr DWORD IOCTL_SCOPE_GET_DISPLAY_PAGE = 0x22201C;     // out 4
constexpr DWORD IOCTL_SCOPE_GET_BOARD_KIND = 0x222020;       // out 4
constexpr DWORD IOCTL_SCOPE_GET_BOARD_FLAGS = 0x222024;      // out 2
constexpr DWORD IOCTL_SCOPE_GET_DISPLAY_BUFFER = 0x222028;   // out 12
constexpr DWORD IOCTL_SCOPE_GET_SLOT_MAPPINGS = 0x22202C;    // out 84: seven sSlotMapping
// Configuration space of the board in a slot: writes take {slot, offset, value} (12 bytes),
// reads {slot, offset} (8 bytes) and give 1, 2 or 4 bytes. Only the slot's low byte counts.
constexpr DWORD IOCTL_SCOPE_WRITE_REG8 = 0x222280;
constexpr DWORD IOCTL_SCOPE_WRITE_REG16 = 0x222284;
constexpr DWORD IOCTL_SCOPE_WRITE_REG32 = 0x222288;
constexpr DWORD IOCTL_SCOPE_READ_REG8 = 0x22228C;
constexpr DWORD IOCTL_SCOPE_READ_REG16 = 0x222290;
constexpr DWORD IOCTL_SCOPE_READ_REG32 = 0x222294;

// The board slots of the address table.
constexpr int kScopeSlotCount = 7;
constexpr int kScopeSlotAcquisition = 0;
constexpr int kScopeSlotDisplay = 1;
constexpr int kScopeSlotFirstMemoryController = 2;

// A slot's register window as the driver describes it (12 bytes): its user address (0 for an
// empty slot), length and physical address.
#pragma pack(push, 1)
struct sSlotMapping {
  uint32_t userAddress;
  uint32_t length;
  uint32_t physicalAddress;
};
#pragma pack(pop)
static_assert(sizeof(sSlotMapping) == 12);

// Handed on to the display board's driver.
constexpr DWORD IOCTL_DISPLAY_PERSISTENCE = 0x222400;  // in 4: command 1, 2, 4, 5; or 16: {3, ...}
constexpr DWORD IOCTL_DISPLAY_AREA = 0x222404;         // in 16: {0, height, 0, width}
constexpr DWORD IOCTL_DISPLAY_STOPPED = 0x22240C;     // no data
constexpr DWORD IOCTL_DISPLAY_RUNNING = 0x222410;     // no data
constexpr DWORD IOCTL_DISPLAY_READ_TICKS = 0x222414;  // out 4 (500 ns ticks)
constexpr DWORD IOCTL_DISPLAY_COLOUR = 0x222424;      // in 8: red, green, blue, 0, then 0
constexpr DWORD IOCTL_DISPLAY_READ_TIMER = 0x222428;  // out 4
constexpr DWORD IOCTL_DISPLAY_SET_EVENTS = 0x22242C;  // in 8: timer event, key event

// Handed on to the acquisition board's driver.
constexpr DWORD IOCTL_ACQ_SET_LED = 0x222800;       // in: LED index (low byte)
constexpr DWORD IOCTL_ACQ_CLEAR_LED = 0x222804;     // in: LED index (low byte)
constexpr DWORD IOCTL_ACQ_POP_TIMER = 0x222808;     // out 4
constexpr DWORD IOCTL_ACQ_POP_KEY = 0x22280C;       // out 4; fails when the queue is empty
constexpr DWORD IOCTL_ACQ_SET_EVENTS = 0x222810;    // in 8: timer event, key event
constexpr DWORD IOCTL_ACQ_SEND_PANEL_REVISION = 0x222814;     // no data
constexpr DWORD IOCTL_ACQ_SEND_PANEL_ID = 0x222818;           // no data
constexpr DWORD IOCTL_ACQ_SEND_PANEL_POWER_STATE = 0x22281C;  // no data
constexpr DWORD IOCTL_ACQ_PANEL_INIT = 0x222820;              // no data
constexpr DWORD IOCTL_ACQ_START_KEYS = 0x222824;              // no data
constexpr DWORD IOCTL_ACQ_DISABLE_KEYS = 0x222840;  // no data: locks the front panel
constexpr DWORD IOCTL_ACQ_ENABLE_KEYS = 0x222844;   // no data

// The byte of the display board's shared page that the application sets to 1 when it shuts down.
constexpr uint32_t kSharedPageShutdownOffset = 0x1C;
