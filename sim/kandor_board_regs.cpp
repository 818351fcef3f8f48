/*
 * Turns writes to the board's registers into the settings the simulated board holds, and answers
 * the read-back word from its models. Write decodes by offset; DacCode, CalLevelCode, RelayState
 * and SarrowBits give out the result, and Describe prints it. lock_ guards that state and is not
 * recursive, so Write runs the helpers that take it before it takes the lock itself, and the
 * trigger bus and the arm line are copied under it and called once it is released. Raised events
 * wait in pendingEvents_ until Poll puts them in the event byte.
 */
#include "sim/kandor_board_regs.h"

#include <cstdio>

#include "sim/hs_serial_bus.h"

namespace sim {

namespace kandor_board_regs {

using namespace kandor::board;

constexpr uint32_t kFrameBits = 20;
constexpr uint32_t kDataBits = 16;
constexpr uint32_t kSelectMask = 0xF;
// New bits enter here, at bit 19, and move down, so a frame arrives lowest bit first and its chip
// select last.
constexpr uint32_t kFrameTop = kFrameBits - 1;
constexpr uint32_t kAD7846Mask = 0xFFFF;
constexpr int32_t kAtten25 = 0, kImpSel = 1, kAcCoupling = 2, kAtten10 = 3;
const char* const kRelayNames[cKandorBoardRegs::kRelayKinds] = {"25x Atten", "Imp Sel",
                                                                 "AC Coupling", "10x Atten"};
constexpr unsigned short kSarrowClocks[cKandorBoardRegs::kSarrowChips] = {kFieldSarrowClock0,
                                                                          kFieldSarrowClock1};
constexpr unsigned short kSarrowLineFields[cKandorBoardRegs::kSarrowChips] = {kFieldSarrowLine0,
                                                                              kFieldSarrowLine1};

// The probe chip's lines in 0xA15940, and the latch word the probe model takes.
constexpr uint32_t kProbeData = kFieldProbeLines[1], kProbeStrobe = kFieldProbeLines[2],
                   kProbeClock = kFieldProbeLines[0];
// Boards of a revision with this bit carry the secondary trigger chip on the logic trigger's
// select.
constexpr int32_t kSecondaryChipRevisionBit = 0x4;

// Gives the shift that brings a field down to bit 0: 0x30 gives 4. An empty mask gives 0; without
// the test for it the loop would never end.
int32_t LowestBit(uint32_t mask) {
  int32_t n = 0;
  while (mask != 0 && (mask & 1u) == 0) {
    mask >>= 1;
    ++n;
  }
  return n;
}

}  // namespace kandor_board_regs


std::shared_ptr<cKandorBoardRegs> cKandorBoardRegs::AddTo(cAcquisitionBoard& board,
                                                          int32_t revision) {
  using namespace kandor_board_regs;
  auto regs = std::make_shared<cKandorBoardRegs>(revision);
  for (uint32_t reg : {kRegSerialData, kRegDacLoad, kRegAD7846Data, kRegSarrowData, kRegRelaysE,
                       kRegRelaysF, kRegCoilsG, kRegSelect, kRegStrobes, kRegProbeClock,
                       kRegReadBack, kRegControlFields})
    if (!board.AddHandler(reg, reg, regs)) return nullptr;
  for (uint32_t reg : kRegOverloadClear)
    if (!board.AddHandler(reg, reg, regs)) return nullptr;
  return regs;
}

uint32_t cKandorBoardRegs::Read(uint32_t offset, uint32_t stored, cBoardAccess& board) {
  using namespace kandor_board_regs;
  if (offset != kRegReadBack) return stored;
  uint32_t bits = probes_.ReadBit() ? kReadProbe : 0;
  std::shared_ptr<cHsSerialBus> bus;
  {
    std::lock_guard<std::mutex> hold(lock_);
    bits |= overloads_;
    bus = triggerBus_;
  }
  if (bus && (bus->Read(cHsSerialBus::kRegRead, 0, board) & cHsSerialBus::kSelectLogicTrigger))
    bits |= kReadLogicTrigger;
  // kReadModelBits, 0x1F8, is the four overload bits (0x1E0) with 0x10 and 0x8. The stored word's
  // own values there are dropped, so a model bit that is clear reads 0 whatever was stored.
  return (stored & ~kReadModelBits) | bits;
}

void cKandorBoardRegs::SetTriggerBus(std::shared_ptr<cHsSerialBus> bus) {
  std::lock_guard<std::mutex> hold(lock_);
  triggerBus_ = std::move(bus);
}

bool cKandorBoardRegs::RaiseOverload(int32_t channel) {
  if (channel < 0 || channel >= kChannels) return false;
  std::lock_guard<std::mutex> hold(lock_);
  overloads_ |= kReadOverloads[channel];
  pendingEvents_ |= kEventOverload;
  return true;
}

uint32_t cKandorBoardRegs::Overloads() const {
  std::lock_guard<std::mutex> hold(lock_);
  return overloads_;
}

// Translates the board's select bits into the bus's own select word and passes it on only when it
// differs from the last one, so rewriting the board's word for its other bits gives the bus no new
// select.
void cKandorBoardRegs::TriggerSelects(uint32_t select, cBoardAccess& board) {
  using namespace kandor_board_regs;
  std::shared_ptr<cHsSerialBus> bus;
  uint32_t old = 0, now = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    bus = triggerBus_;
    old = triggerSelect_;
    now = (select & kFieldPrimaryStrobeA) != 0 ? cHsSerialBus::kSelectPrimaryTrigger : 0;
    // With the secondary chip on the board this select is not the logic trigger's, so the bit is
    // dropped: revision 4 never selects the logic trigger here, revision 3 does.
    if ((revision_ & kSecondaryChipRevisionBit) == 0 && (select & kFieldKrnSelect) != 0)
      now |= cHsSerialBus::kSelectLogicTrigger;
    triggerSelect_ = now;
  }
  if (!bus || now == old) return;
  board.SetWord(cHsSerialBus::kRegSelect, now);
  bus->Write(cHsSerialBus::kRegSelect, now, old, board);
}

void cKandorBoardRegs::TriggerClock(uint32_t bit, cBoardAccess& board) {
  std::shared_ptr<cHsSerialBus> bus;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (triggerSelect_ == 0) return;
    bus = triggerBus_;
  }
  if (!bus) return;
  // The bus clocks its data bit in on a rising clock bit.
  constexpr uint32_t kClockBit = 0x2;
  // One call makes a whole rising edge: the old value passed has the clock bit clear and the new
  // one has it set, with the data bit steady. A data bit of 1 goes out as old 1, new 3.
  bus->Write(cHsSerialBus::kRegClockData, bit | kClockBit, bit, board);
}

// The event shows once latched while enabled, and stays until the chip is re-armed: the driver
// switches the enable off when it takes the event, before the instrument reads the byte. Only
// the event the chip showed is taken away (RaiseEvent raises its own).
void cKandorBoardRegs::ShowProbeEvent(cBoardAccess& board) {
  using namespace kandor_board_regs;
  const bool latched = probes_.EventLatched();
  const bool enabled = (board.Word(kRegControlByte) & kEventProbe) != 0;
  std::lock_guard<std::mutex> hold(lock_);
  const uint32_t events = board.Word(kRegEventByte);
  // probeShown_ makes one latch show once: if the driver clears the byte while the chip is still
  // latched, the bit is not set again. A latch that comes with the enable off shows at the first
  // call that finds the enable on.
  if (latched && enabled && !probeShown_) {
    board.SetWord(kRegEventByte, events | kEventProbe);
    probeShown_ = true;
  } else if (!latched && probeShown_) {
    board.SetWord(kRegEventByte, events & ~kEventProbe);
    probeShown_ = false;
  }
}

void cKandorBoardRegs::RaiseEvent(uint32_t bits) {
  using namespace kandor_board_regs;
  std::lock_guard<std::mutex> hold(lock_);
  pendingEvents_ |= bits & kEventBits;
}

void cKandorBoardRegs::Poll(cBoardAccess& board) {
  using namespace kandor_board_regs;
  ShowProbeEvent(board);
  std::lock_guard<std::mutex> hold(lock_);
  if (pendingEvents_ == 0) return;
  // Added to the byte, so that events not taken yet stay set; the pending ones are then dropped so
  // that the next poll does not raise them again.
  board.SetWord(kRegEventByte, board.Word(kRegEventByte) | pendingEvents_);
  pendingEvents_ = 0;
}

void cKandorBoardRegs::SetArmLine(std::function<void(bool)> line) {
  std::lock_guard<std::mutex> hold(lock_);
  armLine_ = std::move(line);
}

void cKandorBoardRegs::Write(uint32_t offset, uint32_t value, uint32_t old, cBoardAccess& board) {
  using namespace kandor_board_regs;
  if (offset == kRegControlFields) {
    if (((value ^ old) & kFieldArm) == 0) return;
    std::function<void(bool)> line;
    {
      std::lock_guard<std::mutex> hold(lock_);
      line = armLine_;
    }
    if (line) line((value & kFieldArm) != 0);
    return;
  }
  const uint32_t select = board.Word(kRegSelect);
  const bool strobe = (select & kFieldDacStrobe) != 0;
  if (offset == kRegSelect) TriggerSelects(value, board);
  if (offset == kRegSerialData) TriggerClock(value & 1u, board);
  if (offset == kRegReadBack) board.SetWord(offset, old);  // read only
  if (offset == kRegProbeClock) {
    uint32_t word = 0;
    if (value & kProbeData) word |= cProbeInterfaceModel::kLatchData;
    if (value & kProbeStrobe) word |= cProbeInterfaceModel::kLatchStrobe;
    if (value & kProbeClock) word |= cProbeInterfaceModel::kLatchClock;
    probes_.OnLatchWord(word);
    // The word just clocked in may have changed the chip's latch, so the event byte follows at
    // once instead of at the next poll.
    ShowProbeEvent(board);
    return;
  }
  for (int32_t c = 0; c < kChannels; ++c) {
    if (offset != kRegOverloadClear[c]) continue;
    if ((value & 1u) == 0) return;
    std::lock_guard<std::mutex> hold(lock_);
    overloads_ &= ~kReadOverloads[c];
    // The channels share one event bit: with 0x180 set, clearing channel 0 leaves 0x80 and the
    // event stays; clearing channel 1 then takes it away.
    if (overloads_ == 0) board.SetWord(kRegEventByte, board.Word(kRegEventByte) & ~kEventOverload);
    return;
  }
  std::lock_guard<std::mutex> hold(lock_);
  if (offset == kRegSerialData && strobe) {
    shift_ = (shift_ >> 1) | ((value & 1u) << kFrameTop);
  } else if (offset == kRegDacLoad && (value & 1u) != 0) {
    const uint32_t cs = (shift_ >> kDataBits) & kSelectMask;
    const int32_t bits = FennickRow(cs, revision_).bits;
    // codes_ starts out as zeros, and 0 is a valid code. The first load therefore marks all
    // selects as unwritten, and until then DacCode goes by codesSet_.
    if (!codesSet_) {
      codes_.fill(kNoCode);
      codesSet_ = true;
    }
    // The code lies against the top of the 16 data bits, with a narrower channel's padding below
    // it: for a 12-bit row, 0x3ABC0 latches code 0xABC for chip select 3. The load does not clear
    // the frame.
    codes_[cs] = static_cast<int32_t>((shift_ >> (kDataBits - bits)) & ((1u << bits) - 1u));
  } else if (offset == kRegAD7846Data && strobe) {
    calLevel_ = static_cast<int32_t>(value & kAD7846Mask);
  } else if (offset == kRegSarrowData) {
    const uint32_t lines = board.Word(kRegStrobes);
    for (int32_t chip = 0; chip < kSarrowChips; ++chip) {
      // Each chip whose clock enable is set takes the bit, so one write can feed both converters,
      // each on the line its own field selects.
      if ((select & kSarrowClocks[chip]) == 0) continue;
      const uint32_t field = kSarrowLineFields[chip];
      const uint32_t line = (lines & field) >> LowestBit(field);
      std::vector<uint8_t>& bits = sarrow_[chip][line % kSarrowLines];
      if (bits.size() >= kSarrowBitsKept) bits.erase(bits.begin());
      bits.push_back(static_cast<uint8_t>(value & 1u));
    }
  } else if (offset == kRegRelaysE || offset == kRegRelaysF || offset == kRegCoilsG) {
    const uint16_t v = static_cast<uint16_t>(value);
    (offset == kRegRelaysE ? relaysE_ : offset == kRegRelaysF ? relaysF_ : coilsG_) = v;
    RelaysWritten();
  }
}

// Works out the pulse relays from all three words after a write to any one of them, as the field
// layout says which word holds a coil. The caller holds lock_.
void cKandorBoardRegs::RelaysWritten() {
  using namespace kandor_board_regs;
  auto driven = [this](const sFieldSpot& s) {
    const uint16_t word = s.reg == kRegRelaysE ? relaysE_ : s.reg == kRegRelaysF ? relaysF_ : coilsG_;
    return (word & s.mask) != 0;
  };
  for (int32_t c = 0; c < kChannels; ++c) {
    const sChannelFields& f = ChannelFieldLayout(revision_, c);
    const std::pair<sFieldSpot, sFieldSpot> coils[2] = {{f.atten25Coil0, f.atten25Coil1},
                                                        {f.impSelCoil0, f.impSelCoil1}};
    for (int32_t k = 0; k < 2; ++k) {
      // Both coils off, as when a pulse has ended, or both on leaves the last state: driving coil
      // 1 alone stores 2, and releasing it keeps 2.
      const bool to0 = driven(coils[k].first), to1 = driven(coils[k].second);
      // Stored as state + 1: 0 is a relay never switched.
      if (to0 != to1) pulseStates_[k][c] = to1 ? 2 : 1;
    }
  }
}

int32_t cKandorBoardRegs::DacCode(uint32_t chipSelect) const {
  using namespace kandor_board_regs;
  std::lock_guard<std::mutex> hold(lock_);
  if (!codesSet_ || chipSelect >= static_cast<uint32_t>(kFennickSelects)) return kNoCode;
  return codes_[chipSelect];
}

int32_t cKandorBoardRegs::CalLevelCode() const {
  using namespace kandor_board_regs;
  std::lock_guard<std::mutex> hold(lock_);
  return calLevel_;
}

int32_t cKandorBoardRegs::RelayState(int32_t kind, int32_t channel) const {
  using namespace kandor_board_regs;
  if (kind < 0 || kind >= kRelayKinds || channel < 0 || channel >= kChannels) return kNoCode;
  std::lock_guard<std::mutex> hold(lock_);
  const sChannelFields& f = ChannelFieldLayout(revision_, channel);
  if (kind == kAtten25 || kind == kImpSel) {
    const int32_t s = pulseStates_[kind == kAtten25 ? 0 : 1][channel];
    return s - 1;
  }
  const sFieldSpot& spot = kind == kAcCoupling ? f.acCoupling : f.atten10;
  const uint16_t word = spot.reg == kRegRelaysE ? relaysE_ : relaysF_;
  // A hold relay follows its latch bit directly and has no unknown state: it reads 0 before the
  // first write.
  return (word & spot.mask) != 0 ? 1 : 0;
}

std::vector<uint8_t> cKandorBoardRegs::SarrowBits(int32_t chip, int32_t line) const {
  using namespace kandor_board_regs;
  if (chip < 0 || chip >= kSarrowChips || line < 0 || line >= kSarrowLines) return {};
  std::lock_guard<std::mutex> hold(lock_);
  return sarrow_[chip][line];
}

// The getters called here take lock_ themselves, so this must not hold it. A write that falls
// between two of them may show only in the later lines.
std::string cKandorBoardRegs::Describe(uint32_t controlWord, uint32_t strobeWord) const {
  using namespace kandor_board_regs;
  std::string out;
  char line[96];
  for (uint32_t cs = 0; cs < static_cast<uint32_t>(kFennickSelects); ++cs) {
    const int32_t code = DacCode(cs);
    if (code == kNoCode) continue;
    std::snprintf(line, sizeof line, "dac %2u %-14s 0x%X\n", cs, FennickRow(cs, revision_).name,
                  static_cast<unsigned>(code));
    out += line;
  }
  if (const int32_t level = CalLevelCode(); level != kNoCode) {
    std::snprintf(line, sizeof line, "dac AD7846 CalLevel    0x%X\n", static_cast<unsigned>(level));
    out += line;
  }
  for (int32_t c = 0; c < kChannels; ++c) {
    std::snprintf(line, sizeof line, "relays ch%d", c + 1);
    out += line;
    for (int32_t k = 0; k < kRelayKinds; ++k) {
      const int32_t s = RelayState(k, c);
      out += std::string(" ") + kRelayNames[k] + "=" + (s < 0 ? "-" : std::to_string(s));
    }
    out += "\n";
  }
  std::snprintf(line, sizeof line, "calibrator mode-field=%u route=%u trigger-route=%u\n",
                static_cast<unsigned>((controlWord & kFieldCalMode) >> LowestBit(kFieldCalMode)),
                (controlWord & kFieldCalRoute) != 0 ? 1u : 0u,
                (strobeWord & kFieldCalTrigRoute) != 0 ? 1u : 0u);
  out += line;
  return out;
}

}  // namespace sim
