// The Kandor acquisition board's register handlers on the simulated board (slot 0): the serial
// bus of the Fennick DACs, the AD7846 calibrator DAC, the front-end relays' coils and hold
// latches, and the Sarrow converters' serial lines. Each setting is decoded as the exact inverse
// of its nominal programming (drivers/kandor/kandor_board_map.h), so what the instrument asked is
// what the board holds:
//   - a word written to the serial data register 0xA15880 while the DAC strobe (0x400 of
//     0xA15800) is set shifts its bit 0 in; a 1 written to the load register 0xA14BC0 latches the
//     last 20 bits: the chip select in the top four, the code, of the width of that select's
//     channel, below them;
//   - a word written to 0xA11980 while the strobe is set is the AD7846's code;
//   - a pulse relay takes the state whose coil alone is driven; a hold relay is its latch bit;
//   - a word written to 0xA12880 while a converter's clock enable is set shifts its bit 0 into
//     the line its line select names (the chips themselves come later);
//   - an event raised here sets its bit in the event byte at the board's next poll;
//   - the trigger chips' serial lines reach the chips of an HS serial bus (sim/hs_serial_bus.h),
//     whose primary chip's banks and logic trigger's registers the simulated trigger reads: the
//     primary chip is selected while strobe A (0x100 of 0xA15800) is set, the logic trigger
//     while its select (0x200) is set on a board without the secondary chip (revision bit 2);
//     each word written to the serial data register 0xA15880 meanwhile clocks its bit 0 into the
//     selected chip, and the logic trigger's output reads at 0x10 of the read-back register;
//   - the probe interface chip (sim/probe_interface_model.h) takes its data, strobe and clock
//     from 0x20, 0x40 and 0x10 of 0xA15940 and answers at 0x8 of the read-back register; its
//     event shows at 0x10 of the event byte while latched and enabled (0x10 of the control byte
//     0xA50000);
//   - an input overload raised here sets the channel's bit of 0x1E0 in the read-back register and
//     0x40 of the event byte; a 1 written to the channel's overload-clear byte clears its bit, and
//     the event goes with the last one;
//   - the arm field of the control word (0x1 of 0xA15900) is the memory controllers' raw-run
//     line: while it is set a raw record ends at its time-out without a trigger.
// Any value at any of these offsets is taken: nothing indexes past a table.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/kandor/kandor_board_map.h"
#include "sim/acquisition_board.h"
#include "sim/probe_interface_model.h"

namespace sim {

class cHsSerialBus;

class cKandorBoardRegs final : public cBoardRegisterHandler {
 public:
  static constexpr int32_t kFennickSelects = kandor::board::kFennickSelects;
  static constexpr int32_t kChannels = kandor::board::kChannels;
  static constexpr int32_t kRelayKinds = 4;  // "25x Atten", "Imp Sel", AC coupling, "10x Atten"
  static constexpr int32_t kSarrowChips = 2, kSarrowLines = 8;
  // The bits a Sarrow line keeps (the oldest go first).
  static constexpr size_t kSarrowBitsKept = 4096;
  static constexpr int32_t kNoCode = -1;

  // The board's events (bits 3-6 of the event byte 0xA50004; 0x10 a probe event, 0x40 an input
  // overload), which the driver's interrupt routine delivers while their enables are set.
  static constexpr uint32_t kEventBits = 0x78;

  explicit cKandorBoardRegs(int32_t revision) : revision_(revision) {}
  static constexpr uint32_t kEventProbe = 0x10, kEventOverload = 0x40;
  static constexpr uint32_t kReadProbe = 0x8, kReadLogicTrigger = 0x10;
  static constexpr uint32_t kReadOverloads[kChannels] = {0x100, 0x80, 0x40, 0x20};
  // The bits the read-back register answers from the board's models.
  static constexpr uint32_t kReadModelBits = 0x1F8;

  // Raises events (bits outside kEventBits are dropped) at the board's next poll.
  void RaiseEvent(uint32_t bits);
  // Channel 0-3's input overload: false for another channel.
  bool RaiseOverload(int32_t channel);
  uint32_t Overloads() const;
  // The chips the trigger lines reach (none: the lines reach nothing).
  void SetTriggerBus(std::shared_ptr<cHsSerialBus> bus);
  // Where the arm field of the control word (0xA15900 bit 0x1) goes: the memory controllers'
  // raw-run line, which lets a raw record end at its time-out without a trigger.
  void SetArmLine(std::function<void(bool)> line);
  cProbeInterfaceModel& Probes() { return probes_; }
  // Adds the handlers to the board; null when a register is taken already.
  static std::shared_ptr<cKandorBoardRegs> AddTo(cAcquisitionBoard& board, int32_t revision);

  // The last code latched for a chip select (kNoCode before any); the AD7846's.
  int32_t DacCode(uint32_t chipSelect) const;
  int32_t CalLevelCode() const;
  // Relay kind (0 "25x Atten", 1 "Imp Sel", 2 AC coupling, 3 "10x Atten") of channel 0-3: 0, 1,
  // or -1 while it was never switched.
  int32_t RelayState(int32_t kind, int32_t channel) const;
  // The bits shifted into a Sarrow line, oldest first.
  std::vector<uint8_t> SarrowBits(int32_t chip, int32_t line) const;
  // One line per DAC channel written, the relays by channel, then the calibrator's fields as the
  // control word (0xA15900) and the strobe word (0xA15840) hold them.
  std::string Describe(uint32_t controlWord, uint32_t strobeWord) const;

  uint32_t Read(uint32_t offset, uint32_t stored, cBoardAccess& board) override;
  void Write(uint32_t offset, uint32_t value, uint32_t old, cBoardAccess& board) override;
  void Poll(cBoardAccess& board) override;

 private:
  void RelaysWritten();
  // The trigger chips' lines: the selects as the bus sees them, and a clock of the data bit.
  void TriggerSelects(uint32_t select, cBoardAccess& board);
  void TriggerClock(uint32_t bit, cBoardAccess& board);
  // The probe event as the probe chip and the control byte show it.
  void ShowProbeEvent(cBoardAccess& board);

  const int32_t revision_;
  cProbeInterfaceModel probes_;
  std::shared_ptr<cHsSerialBus> triggerBus_;
  std::function<void(bool)> armLine_;
  uint32_t triggerSelect_ = 0;
  uint32_t overloads_ = 0;
  bool probeShown_ = false;
  mutable std::mutex lock_;
  uint32_t shift_ = 0;
  uint32_t pendingEvents_ = 0;
  std::array<int32_t, kFennickSelects> codes_{};
  bool codesSet_ = false;
  int32_t calLevel_ = kNoCode;
  uint16_t relaysE_ = 0, relaysF_ = 0, coilsG_ = 0;
  std::array<std::array<int32_t, kChannels>, 2> pulseStates_{};
  std::array<std::array<std::vector<uint8_t>, kSarrowLines>, kSarrowChips> sarrow_;
};

}  // namespace sim
