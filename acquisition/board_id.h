// The acquisition board as the scope driver shows it: its identity (the board id of the flag
// word, plus 8 for a board of kind 0, and the board revision), register peeks and pokes through
// the driver, which board-slot windows the driver mapped, and PCI configuration access.
//
// All of it goes through the scope device the timer thread opened (g_hScopeDevice). Failures of
// the driver leave the cached identity as it was, so the next call asks again.
#pragma once
#include <cstdint>

// The board id: 64 while it has not been read (no device, a failed request, or a board kind
// other than 0, 1 and 2).
int32_t GetAcqBoardId();
// The board revision, bits 6 to 9 of the flag word: 16 while it has not been read.
int32_t GetAcqBoardRevision();
// The board revision on Velmar models, 0 on the others.
int32_t GetVelmarBoardRevision();
// Forgets what was read (a new device was opened).
void ResetAcqBoardIdentity();

// Register access through the driver in a board slot's window (slot 0 to 6). A slot whose window
// the driver has not mapped is refused without asking the driver; the driver refuses offsets
// outside the window. True on success (a peek then stores the value through `out`).
bool PeekByte(int32_t slot, uint32_t offset, uint8_t* out);
bool PeekWord(int32_t slot, uint32_t offset, uint16_t* out);
bool PeekDword(int32_t slot, uint32_t offset, uint32_t* out);
bool PokeByte(int32_t slot, uint32_t offset, uint8_t value);
bool PokeWord(int32_t slot, uint32_t offset, uint16_t value);
bool PokeDword(int32_t slot, uint32_t offset, uint32_t value);

// True when the driver mapped the slot's window (its address in the address table lies above
// 0x400000); false for a slot outside 0 to 6.
bool IsHwWindowMapped(int32_t slot);

// PCI configuration access. This platform has no PCI configuration mechanism for the program:
// every call answers "no device" (false; reads give all ones). The device and function numbers
// are packed as device << 3 | function.
bool PciFindDevice(uint16_t vendor, uint16_t device, int32_t index, uint8_t* bus,
                   uint8_t* deviceFunction);
bool PciReadConfigByte(uint8_t bus, uint8_t deviceFunction, uint8_t reg, uint8_t* value);
bool PciReadConfigDword(uint8_t bus, uint8_t deviceFunction, uint8_t reg, uint32_t* value);
bool PciWriteConfigByte(uint8_t bus, uint8_t deviceFunction, uint8_t reg, uint8_t value);
