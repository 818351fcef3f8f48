/*
 * Turns the diagnostics' requests into accesses on one cDisplayBoardIO, which all parts of the
 * class share. Memory words go through cWords objects that add a base address, and registers are
 * read and written at their own width. Values that have to be put back later come from the io
 * object's shadows instead of a read of the board. Block and line operations end in Blit, which
 * waits for the engine before loading its registers.
 */
#include "calibration/selftest/monol_io_board.h"

#include "display/board_io.h"

namespace monol_io_board {
// The diagnostics' control register is the board's 16-bit control register C.
constexpr uint32_t kControl = board::kControlC;
constexpr uint32_t kBankB = board::kPackedPort;  // with any raster operation but the port's copy
constexpr uint32_t kAllColumns = board::kColumns;
constexpr uint32_t kAreaRows = board::kRows;
}  // namespace monol_io_board

// The board and its four word views keep references to `io`, so it has to outlive this object.
cMonolIoBoard::cMonolIoBoard(cDisplayBoardIO& io, uint32_t videoRamWords)
    : io_(io),
      videoRamWords_(videoRamWords),
      bankA_(io, board::kFrameBuffer),
      bankB_(io, monol_io_board::kBankB),
      nvsram_(io, board::kNvsram),
      sram_(io, board::kVideoSram) {}

// Neither access checks `index` against the memory's size; the caller keeps it in range.
uint32_t cMonolIoBoard::cWords::Read(uint32_t index) { return io_.Read32(base_ + 4 * index); }
void cMonolIoBoard::cWords::Write(uint32_t index, uint32_t value) {
  io_.Write32(base_ + 4 * index, value);
}

// The cast keeps the low 16 bits: 0x12345 goes out as 0x2345.
void cMonolIoBoard::WriteControl(uint32_t value) {
  io_.Write16(monol_io_board::kControl, static_cast<uint16_t>(value));
}
uint32_t cMonolIoBoard::ControlValue() { return io_.Shadow(monol_io_board::kControl); }
uint32_t cMonolIoBoard::ReadStatus() { return io_.Read32(board::kBoardStatus); }
void cMonolIoBoard::WriteDrawingMode(uint32_t mode) {
  io_.Write8(board::kRasterOp, static_cast<uint8_t>(mode));
}
void cMonolIoBoard::WriteZeroRegister(uint32_t value) {
  io_.Write16(board::kValue, static_cast<uint16_t>(value));
}
void cMonolIoBoard::WriteMask(uint32_t mask) {
  io_.Write16(board::kProtect, static_cast<uint16_t>(mask));
}
void cMonolIoBoard::WriteSramAccess(uint8_t value) { io_.Write8(board::kSramAccess, value); }
uint8_t cMonolIoBoard::SramAccessShadow() {
  return static_cast<uint8_t>(io_.Shadow(board::kSramAccess));
}
void cMonolIoBoard::WriteOutputEnable(uint8_t value) { io_.Write8(board::kOutputEnable, value); }
uint8_t cMonolIoBoard::OutputEnableShadow() {
  return static_cast<uint8_t>(io_.Shadow(board::kOutputEnable));
}
uint8_t cMonolIoBoard::ReadRegA() { return io_.Read8(board::kControlA); }
void cMonolIoBoard::WriteRegA(uint8_t value) { io_.Write8(board::kControlA, value); }
uint8_t cMonolIoBoard::ReadRegB() { return io_.Read8(board::kControlB); }
void cMonolIoBoard::WriteRegB(uint8_t value) { io_.Write8(board::kControlB, value); }
uint32_t cMonolIoBoard::ReadBusy() { return io_.Read32(board::kBusy); }
void cMonolIoBoard::TimerStop() { io_.Write32(board::kTimerControl, board::kTimerStop); }
void cMonolIoBoard::TimerStart() { io_.Write32(board::kTimerControl, board::kTimerStart); }
void cMonolIoBoard::TimerLoad(uint32_t value) { io_.Write32(board::kTimerValue, value); }
uint32_t cMonolIoBoard::TimerRead() { return io_.Read32(board::kTimerValue); }
void cMonolIoBoard::WaitReady() { io_.WaitEngineIdle(); }

// The wait comes first so that a running operation's registers are not overwritten. The length
// register takes rows - 1: one row is written as 0, while zero rows would wrap to 0xFFFF, so
// `rows` must be at least 1. Completion is not awaited here; WaitReady does that.
void cMonolIoBoard::Blit(uint8_t code, uint32_t x, uint32_t y, uint32_t rows) {
  io_.WaitEngineIdle();
  io_.Write8(board::kBlitCode, code);
  io_.Write16(board::kBlitX, static_cast<uint16_t>(x));
  io_.Write16(board::kBlitWidth, 1);
  io_.Write16(board::kBlitY, static_cast<uint16_t>(y));
  io_.Write16(board::kBlitLength, static_cast<uint16_t>(rows - 1));
}

// Column after column, each as one span of processor writes.
void cMonolIoBoard::ClearArea(uint32_t columns, uint32_t rows) {
  // kWordsPerColumn counts 32-bit words, hence the factor 4 for the byte address of column x.
  for (uint32_t x = 0; x < columns; ++x)
    io_.FillFrameWords(board::kFrameBuffer + 4 * x * board::kWordsPerColumn, 0, rows, 1);
}

// The board decrements a block to nothing in one go: the whole area takes the value register
// where the mask lets it.
void cMonolIoBoard::DecrementBlock() {
  Blit(board::kBlitClear, 0, 0, monol_io_board::kAreaRows);
}
// Sends the same blit as DecrementBlock, so the outcome depends on the registers set beforehand.
void cMonolIoBoard::FlashWrite() { Blit(board::kBlitClear, 0, 0, monol_io_board::kAreaRows); }
void cMonolIoBoard::VerticalLine(uint32_t x, uint32_t y, uint32_t points) {
  // Zero points must not reach Blit, where the length would wrap. `y` and the line's end are not
  // checked.
  if (x < monol_io_board::kAllColumns && points > 0) Blit(board::kBlitLine, x, y, points);
}
