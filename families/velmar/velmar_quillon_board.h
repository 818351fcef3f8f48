// The memory-controller code's view of the Velmar board: the acquisition status over the board's
// status and control registers (0x1000, 0x1004), the Ostrel converter's window of a raw record
// (source n's chip takes converter n's dump), the cancel box (none yet: nothing is ever
// cancelled), the critical-error box and the shared flags word. The application installs it.
#pragma once
#include <memory>

#include "hardware/memctl/quillon_status_board.h"

class cHSAcqStatus;

namespace Velmar {

class cVelmarQuillonBoard : public cQuillonStatusBoard {
 public:
  // The status the board's acquisitions are read through; without one (null) the
  // framework's status is taken at each call.
  explicit cVelmarQuillonBoard(cHSAcqStatus* status = nullptr) : status_(status) {}

  bool PrepareConverterRecord(int32_t source, uint32_t samples) override;
  uint32_t ConverterRecordStart(int32_t source, const cQuillonChip& chip, int32_t port,
                                uint32_t points, uint32_t start) override;

 protected:
  cAcqStatus* Status() const override;

 private:
  cHSAcqStatus* status_;
};

std::unique_ptr<cQuillonBoardNeighbours> MakeVelmarQuillonBoard();

}  // namespace Velmar
