// The display board's register set: register objects over the mapped display board window, made
// once at start-up (after the window is mapped) and deleted at exit. Several offsets have both a
// readable object and a write-only one that keeps the last value written. Every member is null
// while the set does not exist, and all of them without a mapped window.
#pragma once
#include <cstdint>
#include <memory>

#include "acquisition/hw_reg.h"

struct sDisplayBoardRegs {
  std::unique_ptr<cHwRegNoRd<uint8_t>> w800000;
  std::unique_ptr<cHwReg<uint8_t>> r800000;
  std::unique_ptr<cHwRegNoRd<uint8_t>> w800004;
  std::unique_ptr<cHwRegNoRd<uint8_t>> w800008;
  std::unique_ptr<cHwReg<uint8_t>> r800008;
  // Made and stored by the acquisition cycle itself.
  std::unique_ptr<cHwReg<uint16_t>> cycle;
  std::unique_ptr<cHwReg<uint16_t>> r900000;
  volatile uint8_t* cellA48000 = nullptr;  // an address, not a register object
  std::unique_ptr<cHwReg<uint16_t>> rA4C000;
  std::unique_ptr<cHwReg<uint8_t>> rA50000;
  std::unique_ptr<cHwRegNoRd<uint8_t>> wA50004;
  std::unique_ptr<cHwReg<uint8_t>> rA50004;
  std::unique_ptr<cHwRegNoRd<uint8_t>> wA50008;
  std::unique_ptr<cHwRegNoRd<uint8_t>> wA5000C;
  std::unique_ptr<cHwRegNoRd<uint16_t>> wA50010;
  std::unique_ptr<cHwReg<uint16_t>> rA50010;
  std::unique_ptr<cHwRegNoRd<uint16_t>> wA50014;
  std::unique_ptr<cHwRegNoRd<uint16_t>> wA50018;
  std::unique_ptr<cHwRegNoRd<uint8_t>> wA5001C;
  std::unique_ptr<cHwRegNoRd<uint8_t>> wA5C000;
  std::unique_ptr<cHwRegNoRd<uint16_t>> wA5C004;
  std::unique_ptr<cHwRegNoRd<uint16_t>> wA5C006;
  std::unique_ptr<cHwRegNoRd<uint16_t>> wA5C008;
  std::unique_ptr<cHwRegNoRd<uint16_t>> wA5C00A;
};
sDisplayBoardRegs& DisplayBoardRegs();

// The mapped display board window plus 0x8E0000 (null without a window).
uint8_t* GetDisplayMemoryBase();
// Makes the set over the mapped window; nothing without one.
void CreateDisplayBoardRegs();
// Deletes every member in the order of creation and leaves them null.
void DeleteDisplayBoardRegs();
