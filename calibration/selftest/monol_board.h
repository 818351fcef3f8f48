// The display board as its diagnostics see it: four memories of 32-bit words (video RAM banks A
// and B, the non-volatile SRAM and the video SRAM) and the registers the tests drive. The family
// hands the tests the board of the instrument; the tests of the memory engine use their own.
#pragma once
#include <cstdint>

// One memory of the board, addressed by word index.
class cMonolWords {
 public:
  virtual ~cMonolWords() = default;
  virtual uint32_t Read(uint32_t index) = 0;
  virtual void Write(uint32_t index, uint32_t value) = 0;
};

class cMonolBoard {
 public:
  virtual ~cMonolBoard() = default;
  // The words of each video RAM bank the memory test covers.
  virtual uint32_t VideoRamWords() { return 0x100000; }
  virtual cMonolWords& BankA() = 0;
  virtual cMonolWords& BankB() = 0;
  virtual cMonolWords& Nvsram() = 0;
  virtual cMonolWords& VideoSram() = 0;

  // Control register (write-only: the board keeps its present value) and status register.
  virtual void WriteControl(uint32_t value) = 0;
  virtual uint32_t ControlValue() = 0;
  virtual uint32_t ReadStatus() = 0;
  virtual void WriteDrawingMode(uint32_t mode) = 0;
  virtual void WriteZeroRegister(uint32_t value) = 0;  // the 16-bit register set before drawing
  virtual void WriteMask(uint32_t mask) = 0;
  // SRAM access and output-enable registers (write-only; the shadow byte is the last value).
  virtual void WriteSramAccess(uint8_t value) = 0;
  virtual uint8_t SramAccessShadow() = 0;
  virtual void WriteOutputEnable(uint8_t value) = 0;
  virtual uint8_t OutputEnableShadow() = 0;
  // 8-bit board registers A and B.
  virtual uint8_t ReadRegA() = 0;
  virtual void WriteRegA(uint8_t value) = 0;
  virtual uint8_t ReadRegB() = 0;
  virtual void WriteRegB(uint8_t value) = 0;
  virtual uint32_t ReadBusy() = 0;
  // The board timer.
  virtual void TimerStop() = 0;
  virtual void TimerStart() = 0;
  virtual void TimerLoad(uint32_t value) = 0;
  virtual uint32_t TimerRead() = 0;
  // The drawing engine's block operations over the whole area, and the wait for it.
  virtual void WaitReady() {}
  // Processor writes of 0 into bank A's words (x, y), x < columns, y < rows (x * 1024 + y).
  virtual void ClearArea(uint32_t columns, uint32_t rows) {
    for (uint32_t x = 0; x < columns; ++x)
      for (uint32_t y = 0; y < rows; ++y) BankA().Write(x * 1024 + y, 0);
  }
  virtual void DecrementBlock() {}
  virtual void FlashWrite() {}
  virtual void VerticalLine(uint32_t /*x*/, uint32_t /*y*/, uint32_t /*points*/) {}
};

// The instrument's board, or null when there is none (the display-board tests then fail).
cMonolBoard* CurrentMonolBoard();
void SetCurrentMonolBoard(cMonolBoard* board);
