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
constexpr DWORD IOCTL_SCOPE_ALLOC_BLOCK = 0x222010;          // in 4: size, out 12
constexpr DWORD IOCTL_SCOPE_FREE_BLOCK = 0x222014;           // in 4: user address
constexpr DWORD IOCTL_SCOPE_GET_BLOCK = 0x222018;            // in 4, out 12
constexpr DWORD IOCTL_SCOPE_GET_DISPLAY_PAGE = 0x22201C;     // out 4
constexpr DWORD IOCTL_SCOPE_GET_BOARD_KIND = 0x222020;       // out 4
constexpr DWORD IOCTL_SCOPE_GET_BOARD_FLAGS = 0x222024;      // out 2
constexpr DWORD IOCTL_SCOPE_GET_INTERLEAVE_BUFFER = 0x222028;  // out 12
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

// The board drivers' own requests, which the scope driver sends them and user programs may send
// their devices ("\\.\velmacq0"). Configuration writes take {value, offset} (8 bytes), reads the
// offset (4 bytes) and give 1, 2 or 4 bytes.
constexpr DWORD IOCTL_LOWER_GET_RESOURCES = 0x223000;  // out 32: sSlotResource
constexpr DWORD IOCTL_LOWER_START = 0x223004;          // no data
constexpr DWORD IOCTL_LOWER_ALLOC_DMA = 0x223008;      // in 4: size, out 16: tAddressInfo
constexpr DWORD IOCTL_LOWER_FREE_DMA = 0x22300C;       // memory controller: in 4: kernel address
// The display board: in 4: the kernel address of its own window, as the scope driver learnt it.
constexpr DWORD IOCTL_LOWER_DISPLAY_WINDOW = 0x22300C;
// The acquisition board's configuration access (0x22300C is its byte write).
constexpr DWORD IOCTL_LOWER_ACQ_WRITE_REG8 = 0x22300C;
constexpr DWORD IOCTL_LOWER_ACQ_WRITE_REG16 = 0x223010;
constexpr DWORD IOCTL_LOWER_ACQ_WRITE_REG32 = 0x223014;
constexpr DWORD IOCTL_LOWER_ACQ_READ_REG8 = 0x223018;
constexpr DWORD IOCTL_LOWER_ACQ_READ_REG16 = 0x22301C;
constexpr DWORD IOCTL_LOWER_ACQ_READ_REG32 = 0x223020;
constexpr DWORD IOCTL_LOWER_MAP_WINDOW = 0x223400;       // out 4: user address of the window
constexpr DWORD IOCTL_ACQ_PANEL_DEBUG = 0x223404;        // acquisition board: no data
constexpr DWORD IOCTL_LOWER_ALLOC_USER_DMA = 0x223404;   // memory controller: in 4, out 16
constexpr DWORD IOCTL_LOWER_FREE_USER_DMA = 0x223408;    // in 4: user address
// The other boards' configuration access.
constexpr DWORD IOCTL_LOWER_WRITE_REG8 = 0x22340C;
constexpr DWORD IOCTL_LOWER_WRITE_REG16 = 0x223410;
constexpr DWORD IOCTL_LOWER_WRITE_REG32 = 0x223414;
constexpr DWORD IOCTL_LOWER_READ_REG8 = 0x223418;
constexpr DWORD IOCTL_LOWER_READ_REG16 = 0x22341C;
constexpr DWORD IOCTL_LOWER_READ_REG32 = 0x223420;

// A board's register window as its driver describes it (32 bytes): kernel address (0 without a
// window), length, the driver's own user mapping, physical address, the driver's mapping object.
// A receiver keeps the kernel address, the length and the physical address only.
#pragma pack(push, 1)
struct sSlotResource {
  uint32_t kernelAddress;
  uint32_t length;
  uint32_t userAddress;
  uint32_t pad0;
  uint64_t physicalAddress;
  uint32_t mappingObject;
  uint32_t pad1;
};
// A DMA block (16 bytes): kernel address, user address (or unused), physical address.
struct tAddressInfo {
  uint32_t kernelAddress;
  uint32_t userAddress;
  uint64_t physicalAddress;
};
#pragma pack(pop)
static_assert(sizeof(sSlotResource) == 32);
static_assert(sizeof(tAddressInfo) == 16);

// The byte of the display board's shared page that the application sets to 1 when it shuts down.
constexpr uint32_t kSharedPageShutdownOffset = 0x1C;
