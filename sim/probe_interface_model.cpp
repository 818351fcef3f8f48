/*
 * Simulates the probe interface chip at the level of single bits. OnLatchWord turns rising edges
 * of the latch word into Clock and Strobe, and Strobe decodes the collected bits into the control,
 * line or DAC registers or samples a nibble for ReadBit. A line register write runs UpdateLines,
 * the state machine of the smart probe's two-wire slave, which can pull the data line in return.
 * Plug changes the same state from the probe side, with an id line computed by SimIdLine. The
 * mutex is not recursive: public methods take it and private helpers expect it held, so a helper
 * must not call a public method.
 */
#include "sim/probe_interface_model.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace sim {

namespace {

constexpr double kOverRange = 1.0e9;
constexpr int32_t kCompareChannel = 4, kIdCurrentChannel = 5;
constexpr double kFullCurrent = 65535.0;
// The id measurement: full current, then the second current of table A (R1 up to 246) or B.
constexpr double kSecondA = 0x9999 / kFullCurrent, kSecondB = 0x4000 / kFullCurrent;
constexpr double kMaxReading = 4095.0, kTableALimit = 246.0;
// Id i of a table covers the differences from threshold i-1 (0 for the first) up to threshold i,
// so each table has one id more than it has thresholds and its last id has no upper end.
constexpr int32_t kThrA[] = {16, 38, 58, 93, 109};
constexpr int32_t kIdsA[] = {15, 3, 19, 17, 4, 37};
constexpr int32_t kThrB[] = {175,  204,  224,  247,  530,  586,  860,  949,  1044, 1148, 1262,
                             1385, 1527, 1681, 1849, 2004, 2242, 2468, 2719, 2989, 3292};
constexpr int32_t kIdsB[] = {17, 4,  37, 38, 18, 5,  16, 6,  39, 40, 7,
                             8,  41, 42, 9,  10, 12, 13, 14, 20, 21, 22};

constexpr uint8_t kMemoryDevice = 0xA2, kRegisterDevice = 0x40, kOffsetLow = 0x42,
                  kOffsetHigh = 0x46;

// Shifting the value puts the most significant byte first whatever the host's byte order: 1.0f is
// stored as 3F 80 00 00.
void PutFloat(uint8_t* p, float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  p[0] = static_cast<uint8_t>(u >> 24);
  p[1] = static_cast<uint8_t>(u >> 16);
  p[2] = static_cast<uint8_t>(u >> 8);
  p[3] = static_cast<uint8_t>(u);
}

// The text in its field of `room` bytes, the rest of the field up to its last byte zeroed.
void PutText(uint8_t* p, const char* text, size_t room) {
  // Longer text is cut to room - 1 bytes. The field's last byte is not written, so the terminator
  // relies on a buffer that is already zero there; room must be at least 1.
  const size_t n = std::min(std::strlen(text), room - 1);
  std::memcpy(p, text, n);
  std::memset(p + n, 0, room - 1 - n);
}

}  // namespace

bool ParseSimProbe(const std::string& text, sSimProbeSpec* out, std::string* error) {
  sSimProbeSpec s;
  if (text == "none") {
    s.kind = eSimProbe::kNone;
  } else if (text == "1:1") {
    s.kind = eSimProbe::kOneToOne;
  } else if (text == "10:1") {
    s.kind = eSimProbe::kTenToOne;
  } else if (text == "smart") {
    s.kind = eSimProbe::kSmart;
  } else if (text.rfind("id:", 0) == 0) {
    char* end = nullptr;
    const long id = std::strtol(text.c_str() + 3, &end, 10);
    double v0, k;
    // The range check precedes the cast to int32_t. SimIdLine then refuses ids without a usable
    // line: 0 is in neither table, and 21 would need a first reading of about 4437, above 4095.
    if (end == text.c_str() + 3 || *end != 0 || id < 0 || id > 42 ||
        !SimIdLine(static_cast<int32_t>(id), &v0, &k)) {
      if (error) *error = "probe \"" + text + "\": no id line the simulated board can present";
      return false;
    }
    s.kind = eSimProbe::kId;
    s.id = static_cast<int32_t>(id);
  } else {
    if (error) *error = "probe \"" + text + "\": expected none, 1:1, 10:1, smart or id:<n>";
    return false;
  }
  // Reached only on success, so a failed parse leaves the caller's spec as it was.
  if (out) *out = s;
  return true;
}

int32_t SimProbeId(const sSimProbeSpec& spec) {
  switch (spec.kind) {
    case eSimProbe::kOneToOne:
      return 4;
    case eSimProbe::kTenToOne:
      return 6;
    case eSimProbe::kSmart:
      return 20;
    case eSimProbe::kId:
      return spec.id;
    default:
      return 0;
  }
}

double SimProbeAttenuation(const sSimProbeSpec& spec) {
  return spec.kind == eSimProbe::kTenToOne ? 10.0 : 1.0;
}

// Works the measurement backwards: the two readings differ by k x (1 - second current), so k is
// the wanted difference divided by that factor. Id 4 in table B has the window 175-204 with its
// middle at 189.5, which gives k of about 252.7 and, from v0 = 1000, a first reading of about
// 1252.7.
bool SimIdLine(int32_t id, double* v0, double* k) {
  // Table B first: the difference between the readings at the full and the second current lies
  // mid-window; the first reading stays within 247-4095.
  for (size_t i = 0; i < std::size(kIdsB); ++i) {
    if (kIdsB[i] != id) continue;
    const double lo = i == 0 ? 0 : kThrB[i - 1];
    // The last id has no upper threshold; its window is taken as 200 counts wide.
    const double hi = i < std::size(kThrB) ? kThrB[i] : lo + 200;
    const double d = (lo + hi) / 2;
    const double kk = d / (1 - kSecondB);
    // A steep line has to start lower: id 20 needs k of about 3805, which ends near 4055 from 250
    // but would pass 4095 from 1000.
    const double base = kk < 3000 ? 1000 : 250;
    if (base + kk > kMaxReading || base + kk < kTableALimit + 1) continue;
    *v0 = base;
    *k = kk;
    return true;
  }
  // Serves the ids table B lacks, such as 3: window 16-38, middle 27, divided by 0.4 gives k =
  // 67.5 and a first reading of 117.5, within this table's limit of 246.
  for (size_t i = 0; i < std::size(kIdsA); ++i) {
    if (kIdsA[i] != id || i >= std::size(kThrA)) continue;
    const double lo = i == 0 ? 0 : kThrA[i - 1];
    const double d = (lo + kThrA[i]) / 2;
    const double kk = d / (1 - kSecondA);
    *v0 = 50;
    *k = kk;
    return 50 + kk <= kTableALimit;
  }
  return false;
}

std::array<uint8_t, 256> BuildSmartProbeMemory(const char* serial) {
  std::array<uint8_t, 256> m{};
  constexpr uint8_t kLength = 0xE0;
  m[0] = 0;
  m[1] = kLength;
  m[0x07] = 2;
  m[0x08] = 0;
  m[0x09] = 0x5B;  // flags 0, A, 3, range mode; offset-gain calibration
  m[0x0A] = 0;
  m[0x0B] = 0x0E;  // 50 ohm, coupling 1, the impedance and coupling apply
  m[0x0C] = 1;     // volts
  m[0x0D] = 16;
  m[0x0E] = 1;
  PutFloat(&m[0x0F], 1.5e9f);
  PutFloat(&m[0x13], 50000.0f);
  PutFloat(&m[0x17], 6.5e-13f);
  PutFloat(&m[0x1B], 5.0f);
  const float ranges[6] = {1.0f, 0.8f, 5.0f, 1.0f, 1.0f, 1.0f};
  // Six pairs of a value and its negative, eight bytes a pair, fill 0x1F-0x4E without a gap.
  for (int32_t k = 0; k < 6; ++k) {
    PutFloat(&m[0x1F + 8 * k], ranges[k]);
    PutFloat(&m[0x23 + 8 * k], -ranges[k]);
  }
  PutFloat(&m[0x4F], 0.1f);
  PutFloat(&m[0x53], 0.0f);
  PutFloat(&m[0x57], 1.0f);
  PutFloat(&m[0x5B], 5.5e-9f);
  PutFloat(&m[0x5F], 0.0f);
  m[0x63] = 1;
  // The four text fields adjoin (0x7C + 25 is 0x95, and so on up to 0xDB), so none can grow
  // without moving the next.
  PutText(&m[0x7C], "Corvane Technologies", 25);
  PutText(&m[0x95], "7354A", 17);
  PutText(&m[0xA6], "Differential Probe", 35);
  PutText(&m[0xC9], serial ? serial : "", 19);
  uint32_t sum = 0;
  // Byte 0x06 is still 0 here, so storing the complement there brings the sum of bytes 0x00-0xDF
  // to 0 modulo 256: a low byte of 0x34 gives 0xCC. Changes to these bytes must come before this
  // step; the signature lies beyond them and may follow.
  for (int32_t i = 0; i < kLength; ++i) sum += m[i];
  m[0x06] = static_cast<uint8_t>(0x100 - (sum & 0xFF));
  PutText(&m[0xF3], "Smart Probe", 12);
  return m;
}

// ---- Model

cProbeInterfaceModel::cProbeInterfaceModel() = default;

void cProbeInterfaceModel::OnLatchWord(uint32_t word) {
  std::lock_guard<std::mutex> hold(lock_);
  const uint32_t old = latch_;
  // Stored before the edges are handled because Clock takes its data bit from latch_. If one write
  // raises both clock and strobe, the bit still joins the frame being latched.
  latch_ = word;
  if (!(old & kLatchClock) && (word & kLatchClock)) Clock();
  if (!(old & kLatchStrobe) && (word & kLatchStrobe)) Strobe();
}

// Bit 0 is visible right after the strobe, before any clock; after the fourth clock the output
// stays 0.
bool cProbeInterfaceModel::ReadBit() const {
  std::lock_guard<std::mutex> hold(lock_);
  return readIndex_ < 4 && ((readValue_ >> readIndex_) & 1);
}

void cProbeInterfaceModel::Clock() {
  // The four clocks after a read frame only advance the output and add nothing to the next frame.
  if (readShifts_ > 0) {
    --readShifts_;
    ++readIndex_;
    return;
  }
  bits_.push_back((latch_ & kLatchData) ? 1 : 0);
  // Bounds the buffer when no strobe comes. A count of 64 still matches no known frame, so it ends
  // up among the bad ones.
  if (bits_.size() > 64) bits_.erase(bits_.begin());
}

void cProbeInterfaceModel::Strobe() {
  const size_t n = bits_.size();
  auto field = [&](size_t from, size_t count) {
    uint32_t v = 0;
    for (size_t i = 0; i < count; ++i) v |= static_cast<uint32_t>(bits_[from + i]) << i;
    return v;
  };
  if (n == 8) {
    const uint32_t v = field(0, 8);
    // For example 0x35 writes 5 to register 3, which is kept in lines_[1].
    const uint32_t reg = v >> 4, low = v & 0xF;
    if (reg == 0) {
      const uint32_t old = control_;
      control_ = low;
      if (!(old & 1) && (low & 1)) event_ = false;
    } else if (reg >= 2 && reg <= 7) {
      lines_[reg - 2] = low;
      // A line register holds one bit per input, so a single write can move the lines of several
      // inputs.
      for (int32_t i = 0; i < kInputs; ++i) UpdateLines(i);
    }
  } else if ((n == 24 || n == 25) && (control_ & 2)) {
    const size_t off = n - 24;
    const uint32_t value = field(off, 16), channel = field(off + 16, 4) & 7,
                   reg = field(off + 20, 4);
    if (reg == 1) {
      // The left-aligned 12-bit codes are stored right-aligned: 0x8000 becomes 0x800.
      const bool twelve = channel == kCompareChannel || channel == 7;
      dac_[channel] = static_cast<int32_t>(twelve ? value >> 4 : value);
    }
  } else if (n == 4) {
    // The inputs are sampled once, at the strobe, so later changes do not alter the nibble being
    // read out.
    readValue_ = Nibble(static_cast<int32_t>(field(0, 4)));
    readIndex_ = 0;
    readShifts_ = 4;
  } else if (n > 0) {
    ++badFrames_;
  }
  bits_.clear();
}

bool cProbeInterfaceModel::ClockLine(int32_t n) const {
  const bool driven = (lines_[0] >> n) & 1, level = (lines_[1] >> n) & 1;
  if (inputs_[n].holdClock) return false;
  // Driving a 1 equals not driving at all; only a driven 0 or the probe's own pull makes the line
  // low.
  return !(driven && !level);
}

bool cProbeInterfaceModel::DataLine(int32_t n) const {
  const bool driven = (lines_[2] >> n) & 1, level = (lines_[3] >> n) & 1;
  if (inputs_[n].slave.pullData) return false;
  return !(driven && !level);
}

int32_t cProbeInterfaceModel::Nibble(int32_t address) const {
  int32_t v = 0;
  for (int32_t n = 0; n < kInputs; ++n) {
    const sInput& in = inputs_[n];
    bool bit = false;
    switch (address) {
      case 8: {
        const double volts =
            in.plugged ? in.v0 + in.k * dac_[kIdCurrentChannel] / kFullCurrent : kOverRange;
        // With the 1:1 probe at full current the reading is about 1252.7, so the bit is 0 at
        // compare code 1252 and 1 at 1253.
        bit = volts < dac_[kCompareChannel];
        break;
      }
      case 9:
        bit = dac_[n] > 0x8000;
        break;
      case 10:
        bit = ClockLine(n);
        break;
      case 11:
        bit = DataLine(n);
        break;
      default:
        break;
    }
    if (bit) v |= 1 << n;
  }
  return v;
}

uint32_t cProbeInterfaceModel::PresenceMask() const {
  uint32_t m = 0;
  for (int32_t n = 0; n < kInputs; ++n)
    if (inputs_[n].plugged) m |= 1u << n;
  return m;
}

// Callers take the mask before touching the input and call this once its new state is complete, so
// swapping one plugged probe for another latches nothing.
void cProbeInterfaceModel::SetEnabledPresence(uint32_t before) {
  if (PresenceMask() != before && (control_ & 4)) event_ = true;
}

void cProbeInterfaceModel::EndTransaction(sInput& in) {
  if (in.slave.written > 0) in.memoryWrites.push_back(in.slave.written);
  in.slave.written = 0;
}

uint8_t cProbeInterfaceModel::SlaveTxByte(sInput& in) {
  // The 8-bit pointer wraps from 0xFF to 0, which keeps it inside the 256-byte memory.
  if (in.slave.device == kMemoryDevice) return in.memory[in.slave.pointer++];
  if (in.slave.device == kRegisterDevice) return in.reg40;
  return 0xFF;
}

void cProbeInterfaceModel::SlaveByte(sInput& in) {
  sSlave& s = in.slave;
  const uint8_t b = s.shift;
  // The first byte after a start carries the address and, in bit 0, the direction: 0xA3 is a read
  // from 0xA2. An unknown address gets no acknowledge and leaves the slave idle until the next
  // start.
  if (s.firstByte) {
    s.firstByte = false;
    s.device = b & 0xFE;
    s.read = (b & 1) != 0;
    s.addressed = s.device == kMemoryDevice || s.device == kRegisterDevice ||
                  s.device == kOffsetLow || s.device == kOffsetHigh;
  } else if (s.device == kMemoryDevice) {
    if (!s.pointerSet) {
      s.pointer = b;
      s.pointerSet = true;
    } else {
      in.memory[s.pointer++] = b;
      ++s.written;
    }
  } else if (s.device == kRegisterDevice) {
    in.reg40 = b;
  } else {
    in.offsetWrites.emplace_back(s.device, b);
  }
  if (s.addressed) {
    s.pullData = true;
    s.state = sSlave::kAck;
  } else {
    s.state = sSlave::kIdle;
  }
}

// Compares the lines with their stored levels to find edges. The slave samples on a rising clock
// and changes its own pull on a falling one, so its data is steady while the clock is high.
void cProbeInterfaceModel::UpdateLines(int32_t n) {
  sInput& in = inputs_[n];
  const bool scl = ClockLine(n), sda = DataLine(n);
  const bool sclRise = scl && !in.scl, sclFall = !scl && in.scl;
  const bool sdaRise = sda && !in.sda, sdaFall = !sda && in.sda;
  in.scl = scl;
  in.sda = sda;
  if (!in.smart) return;
  sSlave& s = in.slave;
  // Data moving while the clock stays high is a start or a stop; an update in which the clock
  // itself rose is a normal bit.
  if (scl && !sclRise && sdaFall) {  // start (or repeated start)
    EndTransaction(in);
    s.state = sSlave::kReceive;
    s.bits = 0;
    s.shift = 0;
    s.firstByte = true;
    s.pointerSet = s.pointerSet && s.device == kMemoryDevice;
    s.pullData = false;
    return;
  }
  if (scl && !sclRise && sdaRise) {  // stop
    EndTransaction(in);
    s.state = sSlave::kIdle;
    s.pullData = false;
    s.pointerSet = false;
    in.sda = DataLine(n);
    return;
  }
  if (sclRise) {
    if (s.state == sSlave::kReceive) {
      s.shift = static_cast<uint8_t>(s.shift << 1 | (sda ? 1 : 0));
      ++s.bits;
    } else if (s.state == sSlave::kMasterAck) {
      s.masterAcked = !sda;
    }
    return;
  }
  if (!sclFall) return;
  switch (s.state) {
    case sSlave::kReceive:
      if (s.bits == 8) SlaveByte(in);
      break;
    case sSlave::kAck:
      s.pullData = false;
      // For a read the first bit must go out now, while the clock is low, as the master samples it
      // on the next rise. A 0 bit pulls the line, a 1 bit releases it.
      if (s.read) {
        s.txByte = SlaveTxByte(in);
        s.pullData = !(s.txByte & 0x80);
        s.txBits = 1;
        s.state = sSlave::kTransmit;
      } else {
        s.state = sSlave::kReceive;
        s.bits = 0;
        s.shift = 0;
      }
      break;
    case sSlave::kTransmit:
      // txBits counts the bits already presented, the top one included, so a value of 1 selects
      // bit 6.
      if (s.txBits < 8) {
        s.pullData = !((s.txByte >> (7 - s.txBits)) & 1);
        ++s.txBits;
      } else {
        s.pullData = false;
        s.state = sSlave::kMasterAck;
      }
      break;
    case sSlave::kMasterAck:
      if (s.masterAcked) {
        s.txByte = SlaveTxByte(in);
        s.pullData = !(s.txByte & 0x80);
        s.txBits = 1;
        s.state = sSlave::kTransmit;
      } else {
        s.pullData = false;
        s.state = sSlave::kIdle;
      }
      break;
    default:
      break;
  }
  // The slave may just have changed its pull; storing the resulting level keeps the next call from
  // taking that for an edge of the master's.
  in.sda = DataLine(n);
}

void cProbeInterfaceModel::Plug(int32_t input, const sSimProbeSpec& spec) {
  if (input < 0 || input >= kInputs) return;
  std::lock_guard<std::mutex> hold(lock_);
  const uint32_t before = PresenceMask();
  sInput& in = inputs_[input];
  in.spec = spec;
  in.slave = sSlave{};
  in.smart = spec.kind == eSimProbe::kSmart;
  in.plugged = false;
  const int32_t id = SimProbeId(spec);
  double v0 = 0, k = 0;
  // When the id has no line, plugged stays false although spec is kept, so ProbeOn still returns
  // the spec.
  if (id != 0 && SimIdLine(id, &v0, &k)) {
    in.plugged = true;
    in.v0 = v0;
    in.k = k;
  }
  // Replaces whatever SetSmartMemory stored, so a custom image has to be set after plugging.
  if (in.smart) in.memory = BuildSmartProbeMemory();
  SetEnabledPresence(before);
  UpdateLines(input);
}

void cProbeInterfaceModel::PlugIdLine(int32_t input, double v0, double k) {
  if (input < 0 || input >= kInputs) return;
  std::lock_guard<std::mutex> hold(lock_);
  const uint32_t before = PresenceMask();
  sInput& in = inputs_[input];
  in.spec = {eSimProbe::kId, 0};
  in.smart = false;
  in.plugged = true;
  in.v0 = v0;
  in.k = k;
  SetEnabledPresence(before);
}

sSimProbeSpec cProbeInterfaceModel::ProbeOn(int32_t input) const {
  std::lock_guard<std::mutex> hold(lock_);
  return input >= 0 && input < kInputs ? inputs_[input].spec : sSimProbeSpec{};
}

void cProbeInterfaceModel::SetSmartMemory(int32_t input, const std::array<uint8_t, 256>& memory) {
  if (input < 0 || input >= kInputs) return;
  std::lock_guard<std::mutex> hold(lock_);
  inputs_[input].memory = memory;
}

void cProbeInterfaceModel::HoldClockLow(int32_t input, bool on) {
  if (input < 0 || input >= kInputs) return;
  std::lock_guard<std::mutex> hold(lock_);
  inputs_[input].holdClock = on;
  // Lets the slave see the clock edge now instead of at the next line register write.
  UpdateLines(input);
}

bool cProbeInterfaceModel::EventLatched() const {
  std::lock_guard<std::mutex> hold(lock_);
  return event_;
}
uint32_t cProbeInterfaceModel::Control() const {
  std::lock_guard<std::mutex> hold(lock_);
  return control_;
}
int32_t cProbeInterfaceModel::DacCode(int32_t channel) const {
  std::lock_guard<std::mutex> hold(lock_);
  return channel >= 0 && channel < 8 ? dac_[channel] : 0;
}
uint8_t cProbeInterfaceModel::ProbeRegister(int32_t input) const {
  std::lock_guard<std::mutex> hold(lock_);
  return input >= 0 && input < kInputs ? inputs_[input].reg40 : 0;
}
// Returns a copy made under the lock; an input out of range gives an empty list.
std::vector<std::pair<uint8_t, uint8_t>> cProbeInterfaceModel::OffsetWrites(int32_t input) const {
  std::lock_guard<std::mutex> hold(lock_);
  return input >= 0 && input < kInputs ? inputs_[input].offsetWrites
                                       : std::vector<std::pair<uint8_t, uint8_t>>{};
}
std::vector<int32_t> cProbeInterfaceModel::MemoryWrites(int32_t input) const {
  std::lock_guard<std::mutex> hold(lock_);
  return input >= 0 && input < kInputs ? inputs_[input].memoryWrites : std::vector<int32_t>{};
}
int32_t cProbeInterfaceModel::BadFrames() const {
  std::lock_guard<std::mutex> hold(lock_);
  return badFrames_;
}
uint32_t cProbeInterfaceModel::LineRegister(int32_t reg) const {
  std::lock_guard<std::mutex> hold(lock_);
  return reg >= 2 && reg <= 7 ? lines_[reg - 2] : 0;
}

}  // namespace sim
