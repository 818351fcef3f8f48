#include "families/velmar/velmar_quillon_board.h"

#include "acquisition/acq_status.h"
#include "hardware/chips/ostrel/ostrel_mgr.h"
#include "hardware/chips/ostrel/ostrel_quillon_acquire.h"
#include "hardware/memctl/quillon_chip.h"

namespace Velmar {

cAcqStatus* cVelmarQuillonBoard::Status() const {
  return status_ ? status_ : dynamic_cast<cHSAcqStatus*>(g_pAcqStatus);
}

// The converter acquires and dumps the record's samples from the trigger on, at the decimation
// the timebase gave it, as the converters' own raw records do.
bool cVelmarQuillonBoard::PrepareConverterRecord(int32_t source, uint32_t samples) {
  cOstrelChip* adc = g_pOstrelMgr ? g_pOstrelMgr->GetChip(source) : nullptr;
  if (!adc) return true;
  if (!cOstrelQuillonAcquire::WindowHolds(samples)) return false;
  cOstrelQuillonAcquire::ProgramRecordWindow(*adc, static_cast<int32_t>(samples), 0, 0);
  return true;
}

uint32_t cVelmarQuillonBoard::ConverterRecordStart(int32_t source, const cQuillonChip& chip,
                                                   int32_t port, uint32_t points, uint32_t start) {
  if (!g_pOstrelMgr || !g_pOstrelMgr->GetChip(source)) return start;
  const int64_t landed = cOstrelQuillonAcquire::RecordStart(chip, port, points);
  return landed < 0 ? start : static_cast<uint32_t>(landed);
}

std::unique_ptr<cQuillonBoardNeighbours> MakeVelmarQuillonBoard() {
  return std::make_unique<cVelmarQuillonBoard>();
}

}  // namespace Velmar
