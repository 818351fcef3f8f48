// Serial outputs: how a shift register's bits are clocked into a chip (and read back) over the
// board's registers and latches. The base sends and receives bit by bit through Begin, WriteBit,
// End (BeginRead, ReadBit, EndRead), which do nothing in the base.
//
//   cHSSerialOut          a clock/data register with a chip-select latch
//   cOstrelSlowSerialOut  four latches (select, data, clock, enable), bit by bit, highest first
//   cOstrelSerialOut      the Ostrel shifter: 32-bit words with a bit count and a start pulse;
//                         what falls out of the chip comes back in the second register
//   cOstrelAddrSerialOut  the same inside an address latch
//
// The outputs refer to registers and latches of the board's register map; they own none.
#pragma once
#include <cstdint>

template <class T>
class cHwReg;
template <class T>
class cLatchBits;

class cHWSerialOut {
 public:
  virtual ~cHWSerialOut() = default;
  // `count` bits of `data`, bit i from bit (i mod 8) of byte i / 8, lowest first or (msbFirst)
  // highest first. Answers 1 when they went out, 0 when the device did not take them.
  virtual int32_t Send(const uint8_t* data, int32_t count, int32_t msbFirst);
  // Reads `count` bits into `buffer` in the same order. Answers 1.
  virtual int32_t Receive(uint8_t* buffer, int32_t count, int32_t msbFirst);
  virtual void Begin() {}
  virtual void WriteBit(int32_t /*bit*/) {}
  virtual void End() {}
  virtual void BeginRead() {}
  virtual int32_t ReadBit() { return 0; }
  virtual void EndRead() {}
};

class cHSSerialOut : public cHWSerialOut {
 public:
  // Bit 0 of the register carries the data, bit 1 the clock.
  cHSSerialOut(cHwReg<unsigned int>* reg, cHwReg<unsigned int>* readReg,
               cLatchBits<unsigned int>* chipSelect, int32_t readDelay, uint32_t readMask);
  void Begin() override;
  void WriteBit(int32_t bit) override;
  void End() override;
  void BeginRead() override { Begin(); }
  int32_t ReadBit() override;
  void EndRead() override { End(); }

 private:
  cHwReg<unsigned int>* reg_;
  cHwReg<unsigned int>* readReg_;
  cLatchBits<unsigned int>* chipSelect_;
  int32_t readDelay_;
  uint32_t readMask_;
};

class cOstrelSlowSerialOut : public cHWSerialOut {
 public:
  cOstrelSlowSerialOut(cLatchBits<unsigned int>* select, cLatchBits<unsigned int>* data,
                       cLatchBits<unsigned int>* clock, cLatchBits<unsigned int>* enable);
  // Always the highest bit first, whatever the order asked.
  int32_t Send(const uint8_t* data, int32_t count, int32_t msbFirst) override;
  void Begin() override;
  void WriteBit(int32_t bit) override;
  void End() override;

 private:
  cLatchBits<unsigned int>* select_;
  cLatchBits<unsigned int>* data_;
  cLatchBits<unsigned int>* clock_;
  cLatchBits<unsigned int>* enable_;
};

class cOstrelSerialOut : public cHWSerialOut {
 public:
  // Without the scope hardware a busy shifter is polled this often and then ignored; with it, a
  // shifter still busy after kBusyPolls polls is a stuck device: the transfer is abandoned,
  // reported and counted (eHwTimeout::kOstrelShifter), and Send answers 0.
  static constexpr int32_t kBusyPollsWithoutHardware = 100;
  static constexpr int32_t kBusyPolls = 0xFFFF;

  // Bit 0 of the status register is the shifter's busy bit.
  cOstrelSerialOut(cHwReg<unsigned int>* data, cHwReg<unsigned int>* second,
                   cHwReg<unsigned int>* status, cLatchBits<unsigned int>* bitCount,
                   cLatchBits<unsigned int>* start, cLatchBits<unsigned int>* frame);
  // The highest partial 32-bit word first (when the count is not a multiple of 32), then the full
  // words from the highest down.
  int32_t Send(const uint8_t* data, int32_t count, int32_t msbFirst) override;
  // The read-back: the buffer goes out word by word as Send sends it, and after each word the
  // second register holds the bits that fell out of the chip's chain, the first bit out highest;
  // they replace the word's bits in the buffer, so a chain of the count's length comes back as it
  // stood. Without a second register (or when the shifter stayed busy) the bits not read come
  // back 0 and the answer is 0.
  int32_t Receive(uint8_t* buffer, int32_t count, int32_t msbFirst) override;

 protected:
  // False when the shifter stayed busy (reported).
  bool WaitNotBusy();
  // Sends `count` bits of `data`; with `capture`, stores what came back in it (it may be `data`).
  int32_t Transfer(const uint8_t* data, int32_t count, uint8_t* capture = nullptr);

 private:
  void StartPulse();
  bool ShiftWord(const uint8_t* data, int32_t count, int32_t k, int32_t bits, uint8_t* capture);

  cHwReg<unsigned int>* data_;
  cHwReg<unsigned int>* second_;
  cHwReg<unsigned int>* status_;
  cLatchBits<unsigned int>* bitCount_;
  cLatchBits<unsigned int>* start_;
  cLatchBits<unsigned int>* frame_;
};

class cOstrelAddrSerialOut : public cOstrelSerialOut {
 public:
  cOstrelAddrSerialOut(cHwReg<unsigned int>* data, cHwReg<unsigned int>* second,
                       cHwReg<unsigned int>* status, cLatchBits<unsigned int>* bitCount,
                       cLatchBits<unsigned int>* start, cLatchBits<unsigned int>* frame,
                       cLatchBits<unsigned int>* address);
  int32_t Send(const uint8_t* data, int32_t count, int32_t msbFirst) override;

 private:
  cLatchBits<unsigned int>* address_;
};
