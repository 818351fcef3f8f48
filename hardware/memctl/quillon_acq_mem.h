// Where samples go in the acquisition memory and when: the memory geometry shared by all chips,
// the acquisition-memory block (memory option and devices, read and write segment sizes, the
// port through which software reads and writes acquisition RAM), and the timer block
// (post-trigger delays as 40-bit counts, the acquisition time-out, hold-off).
#pragma once
#include <cstdint>
#include <memory>

#include "hardware/memctl/prbs_regs.h"
#include "hardware/memctl/quillon_counter_reg.h"
#include "hardware/memctl/quillon_regs.h"

class cQuillonHwVars;
class cQuillonChanCfg;

// The memory of all chips: filled once, by the first acquisition-memory reset.
struct sQuillonMemGeometry {
  int32_t option = 0;
  int32_t devices = 0;
  uint64_t words = 0;  // size[option] x devices
  int32_t initialised = 0;
  uint32_t lastPortAddress = 0;  // the last RAM port byte address used by any chip
};
sQuillonMemGeometry& QuillonMemGeometry();
// Words per device of a memory option 0-13 (0 outside).
uint64_t QuillonMemOptionWords(int32_t option);
constexpr int32_t kQuillonMemOptions = 14;

class cQuillonAcqMem {
 public:
  // The port wait the port operations use, and the page re-select value it gives.
  static constexpr uint32_t kPortWait = 400;
  static constexpr int32_t kDataRegisters = 14;

  cQuillonAcqMem(cQuillonHwVars* vars, const int32_t* kind, const int32_t* portMode,
                 const int32_t* master, const cQuillonHwObjs& regs);
  void Reset();
  void SetEnable(int32_t v) { enable->Write(v ? 1 : 0); }
  // Port divisor: 2 in a two-channel kind-1 chip or a digital chip, else 1.
  uint32_t PortDivisor() const;
  uint64_t PortWords() const;
  int32_t GetMaxSizeLog2() const;
  void SetSizeLog2(int32_t read, int32_t log2);
  void SetMaxSizes();
  int32_t GetSegmentLog2(int32_t read) const;
  uint64_t GetSegmentCount(int32_t read) const;
  bool IsSegmentIndexValid(int32_t read, uint64_t n) const { return n < GetSegmentCount(read); }
  bool IsSegmentLog2Valid(int32_t code) const;
  bool CheckWriteSegment(char* text) const;
  bool CheckReadSegment(char* text) const;
  cQuillonAcqMem& CopySegmentsFrom(const cQuillonAcqMem& other);
  cQuillonAcqMem& CopyFrom(const cQuillonAcqMem& other) { return CopySegmentsFrom(other); }
  void SetPortWait(uint32_t t);
  void SetPortRouting(int32_t mode);
  void SelectPortMode(int32_t command, uint32_t address);
  // Words through the RAM port; false on a port error (cleared) or without a buffer.
  bool ReadBlock(uint32_t* dst, uint32_t byteAddress, uint32_t count);
  bool WriteBlock(const uint32_t* src, uint32_t byteAddress, uint32_t count);
  bool ClearPortError();
  void ArmCapture() { captureArm->Write(1); }
  void SetWriteSegmentOption(int32_t on) { writeOption->Write(on ? 1 : 0); }

  cLatchBits<u8>* valueA;      // F8[292]/0x03
  cLatchBits<u8>* option;      // F8[292]/0x3C
  cLatchBits<u8>* readCode;    // F8[293]/0x1F
  cLatchBits<u8>* readFlag;    // F8[293]/0x20
  cLatchBits<u8>* writeCode;   // F8[294]/0x1F
  cLatchBits<u8>* writeFlag;   // F8[294]/0x20
  cLatchBits<u8>* writeOption; // F8[294]/0x80
  cLatchBits<u8>* devices;     // F8[295]/0x07
  cLatchBits<u8>* enable;      // F8[331]/0x01
  cLatchBits<u32>* portCommand;
  cLatchBits<u32>* port8, *port10, *port20, *portC0, *portErrorClear, *port200, *port400;
  cLatchBits<u8>* f451_01, *f451_08, *f451_10, *f304_01, *f304_02;
  cHwRegNoRd<u32>* writeCount;  // W32[256]
  cHwRegNoRd<u32>* readCount;   // W32[284]
  cHwRegNoRd<u8>* portTiming;   // W8[296]
  cHwRegNoRd<u8>* portTiming2;  // W8[297]
  std::unique_ptr<cLfsrCounterReg> lfsrCount;  // W16[298]
  cHwRegNoRd<u8>* captureArm;   // W8[323]
  cHwRegNoRd<u8>* portWait;     // W8[467]
  cHwRegNoRd<u8>* routeA;       // W8[535]
  cHwRegNoRd<u8>* routeB;       // W8[539]
  cHwReg<u8>* portStatus;       // R8[369]
  cHwReg<u32>* portControl;     // R32[384]
  cHwRegNoRd<u32>* portAddress; // W32[388]
  cHwRegNoRd<u8>* chipControl;  // W8[543]
  cHwReg<u32>* data[kDataRegisters];
  int32_t ringIndex = 0;

 private:
  void SetCommandShadowIdle();
  bool EndTransfer();

  cQuillonHwVars* vars_;
  const int32_t* kind_;
  const int32_t* portMode_;
  const int32_t* master_;
};

class cQuillonTimerBlock {
 public:
  cQuillonTimerBlock(cQuillonHwVars* vars, const int32_t* kind, const cQuillonChanCfg* compressor,
                     const cQuillonHwObjs& regs);
  // Counter period: 16 samples (8 on the digital chip) at the compressor's output rate.
  double CounterPeriod() const;
  void SetTime(int32_t channel1, double seconds);
  double GetMaxTime() const;
  void WriteCounter(int32_t channel1, uint32_t low, int32_t high);
  void WriteThirdCounter(uint32_t low) { counter[2]->Write(low, 0); }
  void ClearCounters();
  void Reset();
  cQuillonTimerBlock& CopyFrom(const cQuillonTimerBlock& other);
  void SetPow2Time(double seconds);
  // The exponent e the power-of-two time register holds (2^e x 16 ns).
  int32_t Pow2Exponent() const;
  void Enable() { enable->Write(1); }
  void SetLatch(int32_t v) { latch->Write(static_cast<u8>(v)); }
  // The time-out in 128 ns ticks (a partial tick counts whole) plus 5; the effective time kept.
  void SetTimeout(double seconds);
  double StoredTimeout() const { return timeout_; }
  // SetPow2Time counts that had to be clamped.
  static uint32_t Pow2Overflows();

  cLatchBits<u8>* latch;  // F8[324]/0x03
  cHwReg<u32>* intervalInterp;  // R32[80]
  cHwReg<u8>* crossInterp;      // R8[87]
  cHwReg<u16>* initialInterp;   // R16[88]
  cHwReg<u16>* residualInterp;  // R16[90]
  cHwReg<u32>* markAddress;     // R32[92]
  cHwReg<u32>* endAddress[2];   // R32[96], R32[100]
  cHwReg<u16>* r110;
  cHwReg<u32>* r104, *r112;
  cHwReg<u8>* r116;
  cHwRegNoRd<u32>* timeoutReg;  // W32[332]
  std::unique_ptr<cQuillonCounterReg> counter[3];
  cHwRegNoRd<u8>* enable;       // W8[325]
  cHwRegNoRd<u8>* pow2;         // W8[326]

 private:
  cQuillonHwVars* vars_;
  const int32_t* kind_;
  const cQuillonChanCfg* compressor_;
  double timeout_ = 0.0;
};
