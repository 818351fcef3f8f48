// The instrument's display board for its diagnostics: the memories and registers of
// cMonolBoard reached through the graphics' board window (display/board_io.h has the map).
#pragma once
#include <cstdint>

#include "calibration/selftest/monol_board.h"

class cDisplayBoardIO;

class cMonolIoBoard final : public cMonolBoard {
 public:
  // `videoRamWords`: the words of each video RAM bank the memory test covers (the whole bank
  // unless a check of the board wants a part).
  explicit cMonolIoBoard(cDisplayBoardIO& io, uint32_t videoRamWords = kVideoRamBankWords);
  static constexpr uint32_t kVideoRamBankWords = 0x100000;

  uint32_t VideoRamWords() override { return videoRamWords_; }

  cMonolWords& BankA() override { return bankA_; }
  cMonolWords& BankB() override { return bankB_; }
  cMonolWords& Nvsram() override { return nvsram_; }
  cMonolWords& VideoSram() override { return sram_; }

  void WriteControl(uint32_t value) override;
  uint32_t ControlValue() override;
  uint32_t ReadStatus() override;
  void WriteDrawingMode(uint32_t mode) override;
  void WriteZeroRegister(uint32_t value) override;
  void WriteMask(uint32_t mask) override;
  void WriteSramAccess(uint8_t value) override;
  uint8_t SramAccessShadow() override;
  void WriteOutputEnable(uint8_t value) override;
  uint8_t OutputEnableShadow() override;
  uint8_t ReadRegA() override;
  void WriteRegA(uint8_t value) override;
  uint8_t ReadRegB() override;
  void WriteRegB(uint8_t value) override;
  uint32_t ReadBusy() override;
  void TimerStop() override;
  void TimerStart() override;
  void TimerLoad(uint32_t value) override;
  uint32_t TimerRead() override;
  void WaitReady() override;
  void ClearArea(uint32_t columns, uint32_t rows) override;
  void DecrementBlock() override;
  void FlashWrite() override;
  void VerticalLine(uint32_t x, uint32_t y, uint32_t points) override;

 private:
  // Words of one memory: word i at base + 4 i.
  class cWords final : public cMonolWords {
   public:
    cWords(cDisplayBoardIO& io, uint32_t base) : io_(io), base_(base) {}
    uint32_t Read(uint32_t index) override;
    void Write(uint32_t index, uint32_t value) override;

   private:
    cDisplayBoardIO& io_;
    uint32_t base_;
  };
  void Blit(uint8_t code, uint32_t x, uint32_t y, uint32_t rows);

  cDisplayBoardIO& io_;
  uint32_t videoRamWords_;
  cWords bankA_, bankB_, nvsram_, sram_;
};
