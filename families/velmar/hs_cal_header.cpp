/*
 * Fills the calibration header's defaults from the caller's block size and revisions plus fixed
 * time estimates.
 */
#include "families/velmar/hs_cal_header.h"

namespace Velmar {

namespace hs_cal_header {
constexpr int32_t kMainCalTime = 50, kSlotRefTime = 290, kSlotCalTime = 190, kSecondaryCalTime = 10;
}  // namespace hs_cal_header

sCalHeaderDefaults HsCalHeaderDefaults(int32_t blockBytes, uint8_t rev, const char* swRev) {
  using namespace hs_cal_header;
  sCalHeaderDefaults d;
  d.nBytes = blockBytes;
  d.rev = rev;
  d.swRev = swRev;
  d.mainCalTime = kMainCalTime;
  // The loop runs by reference over the array's own length, so each slot gets the same estimate
  // however many the structure has.
  for (int32_t& t : d.slotRefTime) t = kSlotRefTime;
  for (int32_t& t : d.slotCalTime) t = kSlotCalTime;
  d.secondaryCalTime = kSecondaryCalTime;
  return d;
}

}  // namespace Velmar
