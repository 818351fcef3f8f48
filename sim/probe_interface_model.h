// The simulated probe interface chip and the probes on its four inputs.
//
// The chip: the board's latch word carries serial data (0x1), strobe (0x2) and clock (0x4); bits
// shift in least significant first on the rising clock and latch on the strobe's rising edge, the
// count since the last strobe telling the frame: 8 (high nibble register, low nibble input bits),
// 24 or 25 in DAC mode (top nibble 1, channel, 16-bit value; 12-bit codes left-aligned), 4 (read
// address 8-11, whose nibble is then shifted out on the read bit, one bit per clock).
//
// Each input's id line: V(c) = V0 + K x c / 65535 compare counts for id-current code c, over range
// when nothing is plugged; address 8 bit n is 1 when V < the compare code. Address 9 bit n: offset
// code n above 0x8000. Addresses 10, 11: the clock and data lines, open drain with pull-ups,
// driven per registers 2-5 or pulled low by the probe.
//
// A smart probe is a two-wire slave with a 256-byte descriptor memory at 0xA2, a one-byte
// register at 0x40 and offset registers at 0x42 and 0x46 whose writes are recorded.
//
// Events: a presence change while control bit 2 is set latches one; a rising control bit 0
// re-arms.
//
// Thread-safe: every call takes the model's lock.
#pragma once
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

// The canned probes.
enum class eSimProbe { kNone, kOneToOne, kTenToOne, kSmart, kId };

struct sSimProbeSpec {
  eSimProbe kind = eSimProbe::kNone;
  int32_t id = 0;  // for kId
};

// Parses "none", "1:1", "10:1", "smart" or "id:<n>"; false with `error` for anything else.
bool ParseSimProbe(const std::string& text, sSimProbeSpec* out, std::string* error);
// The id a canned probe presents (1:1 is 4, 10:1 is 6, smart 20), 0 for none.
int32_t SimProbeId(const sSimProbeSpec& spec);
// The attenuation a canned probe puts before the input (10 for 10:1, else 1).
double SimProbeAttenuation(const sSimProbeSpec& spec);
// The id line of a type id: false for an id the model cannot present.
bool SimIdLine(int32_t id, double* v0, double* k);

// The descriptor image of the smart probe: format 2, model "7354A", impedance setting 0, byte
// sum 0, signature "Smart Probe" at 0xF3.
std::array<uint8_t, 256> BuildSmartProbeMemory(const char* serial = "SIM0001");

class cProbeInterfaceModel {
 public:
  static constexpr uint32_t kLatchData = 0x1, kLatchStrobe = 0x2, kLatchClock = 0x4;
  static constexpr int32_t kInputs = 4;

  cProbeInterfaceModel();

  // The board's latch word was written.
  void OnLatchWord(uint32_t word);
  // The chip's serial output bit.
  bool ReadBit() const;

  // Plugs a probe into an input (kNone: unplugs); a presence change latches an event while
  // events are enabled.
  void Plug(int32_t input, const sSimProbeSpec& spec);
  sSimProbeSpec ProbeOn(int32_t input) const;
  // An id line of the caller's (tests): V0 and K; plugged, no bus device.
  void PlugIdLine(int32_t input, double v0, double k);
  // The smart probe's memory of an input (tests may spoil it).
  void SetSmartMemory(int32_t input, const std::array<uint8_t, 256>& memory);
  // Holds an input's clock line low (a stuck line).
  void HoldClockLow(int32_t input, bool on);

  bool EventLatched() const;
  uint32_t Control() const;
  int32_t DacCode(int32_t channel) const;
  uint8_t ProbeRegister(int32_t input) const;
  // The bytes written to devices 0x42 and 0x46, in order ({device, byte}).
  std::vector<std::pair<uint8_t, uint8_t>> OffsetWrites(int32_t input) const;
  // The data bytes of each write transaction to the descriptor memory, in order.
  std::vector<int32_t> MemoryWrites(int32_t input) const;
  // Frames of an unknown length, for diagnostics.
  int32_t BadFrames() const;
  // Line registers 2-7 as last written.
  uint32_t LineRegister(int32_t reg) const;

 private:
  struct sSlave {
    enum eState { kIdle, kReceive, kAck, kTransmit, kMasterAck };
    eState state = kIdle;
    int32_t bits = 0;
    uint8_t shift = 0;
    bool firstByte = true;
    bool read = false;
    uint8_t device = 0;
    bool addressed = false;
    bool pointerSet = false;
    uint8_t pointer = 0;
    bool pullData = false;
    bool masterAcked = false;
    int32_t txBits = 0;
    uint8_t txByte = 0;
    int32_t written = 0;  // data bytes of the current memory write
  };
  struct sInput {
    sSimProbeSpec spec;
    bool plugged = false;
    double v0 = 0, k = 0;
    bool smart = false;
    std::array<uint8_t, 256> memory{};
    uint8_t reg40 = 0x22;
    std::vector<std::pair<uint8_t, uint8_t>> offsetWrites;
    std::vector<int32_t> memoryWrites;
    bool holdClock = false;
    bool scl = true, sda = true;
    sSlave slave;
  };

  void Strobe();
  void Clock();
  int32_t Nibble(int32_t address) const;
  bool ClockLine(int32_t n) const;
  bool DataLine(int32_t n) const;
  uint32_t PresenceMask() const;
  void UpdateLines(int32_t n);
  void SlaveByte(sInput& in);
  uint8_t SlaveTxByte(sInput& in);
  void SetEnabledPresence(uint32_t before);
  // A start or stop ends the transaction before it.
  void EndTransaction(sInput& in);

  mutable std::mutex lock_;
  // The chip idles with clock and strobe high, as every frame leaves them.
  uint32_t latch_ = kLatchClock | kLatchStrobe;
  std::vector<uint8_t> bits_;
  uint32_t control_ = 0;
  uint32_t lines_[6] = {};  // registers 2-7, low nibble
  int32_t dac_[8] = {};
  int32_t readValue_ = 0, readIndex_ = 4, readShifts_ = 0;
  bool event_ = false;
  int32_t badFrames_ = 0;
  sInput inputs_[kInputs];
};

}  // namespace sim
