// The Velmar acquisition board's registers with side effects, as handlers on the slot-0 board
// model: the DAC ports (sim/ad5532_ports.h), the Ostrel serial bus (sim/ostrel_bus.h), the board
// serial bus with its sensors and chips (sim/hs_serial_bus.h), and here the board's event
// interrupt, its enables and calibration-signal latches and the probe interface.
//
//   0x30    probe interface latches (0x1 data, 0x2 strobe, 0x4 clock), fed to the probe
//           interface model (sim/probe_interface_model.h) with its four inputs' probes
//   0x34    probe interface read register: the model's serial output on bit 0x2
//   0xF000  board enables (0x1, 0x200) and calibration-signal latches (0x10 enable, 0x20, 0x40,
//           0x80 routing): as written
//
// A probe event the model latched shows as status bit 3 while its interrupt enable, bit 3 of 0x0,
// is set (bits 0 and 1 of 0x0 are the front panel's transmit and key interrupts); its rise raises
// the board event like the others.
// Board events (probe, overload, fans) set their bits in the board status (0x8) and the event bit
// 9 of the interrupt status, which raises the board's interrupt line while its enable is set; the
// board's driver acknowledges it in the interrupt status register (a one clears it) and leaves
// 0xF000 alone, whose latches a write would change. No fan fails and no probe event comes unless
// raised.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>

#include "sim/ad5532_ports.h"
#include "sim/aux_out.h"
#include "sim/board_register_handler.h"
#include "sim/hs_serial_bus.h"
#include "sim/ostrel_bus.h"
#include "sim/probe_interface_model.h"

namespace sim {

class cAcquisitionBoard;

class cVelmarBoardRegs final : public cBoardRegisterHandler {
 public:
  static constexpr uint32_t kRegProbeRead = 0x34;
  static constexpr uint32_t kRegProbeLatches = 0x30;
  static constexpr uint32_t kProbeReadBit = 0x2;
  static constexpr uint32_t kProbeEventEnables = 1u << 3;
  static constexpr uint32_t kRegLatches = 0xF000;
  static constexpr uint32_t kRegBoardStatus = 0x8;
  static constexpr uint32_t kRegInterruptEnable = 0x0;
  static constexpr uint32_t kRegInterruptStatus = 0x4;
  static constexpr uint32_t kIrqBoardEvent = 1u << 9;
  static constexpr uint32_t kEventWord = 433;
  // Board status bits.
  static constexpr uint32_t kStatusProbeEvent = 1u << 3;
  static constexpr uint32_t kStatusOverloadMask = 0xF0;
  static constexpr uint32_t kStatusOneFanFailed = 1u << 8;
  static constexpr uint32_t kStatusFanFailure = 1u << 9;

  uint32_t Read(uint32_t offset, uint32_t stored, cBoardAccess& board) override;
  void Write(uint32_t offset, uint32_t value, uint32_t old, cBoardAccess& board) override;
  void Poll(cBoardAccess& board) override;

  // A board event: its board status bits are set at the board's next access or poll.
  void RaiseBoardEvent(uint32_t statusBits);
  // How often the interrupt path acknowledged an event.
  // The probe interface and the probes on the inputs.
  cProbeInterfaceModel& Probes() { return probes_; }

 private:
  mutable std::mutex lock_;
  uint32_t pendingStatus_ = 0;
  bool probeEventShown_ = false;
  cProbeInterfaceModel probes_;
};

// The Velmar board's handlers, for tests and the models that feed them.
struct sVelmarBoardModels {
  std::shared_ptr<cAd5532Ports> dacs;
  std::shared_ptr<cOstrelBus> ostrel;
  std::shared_ptr<cHsSerialBus> serial;
  std::shared_ptr<cVelmarBoardRegs> board;
  std::shared_ptr<cAuxOut> auxOut;
};

// Adds the Velmar handlers to the board; all null when the board refused one of them (ranges
// that meet other handlers' are a fault of the build).
sVelmarBoardModels AddVelmarBoardRegisters(cAcquisitionBoard& board, sOstrelChainShape shape = {});

}  // namespace sim
