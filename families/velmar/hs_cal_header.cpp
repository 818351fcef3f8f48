#include "families/velmar/hs_cal_header.h"

#include <cstring>

#include "core/instrument_info.h"

namespace Velmar {

namespace hs_cal_header {
constexpr int32_t kDefaultStatus = 2;
constexpr int32_t kMainCalTime = 50, kSlotRefTime = 290, kSlotCalTime = 190, kSecondaryCalTime = 10;
}  // namespace hs_cal_header

void SetHsCalHeaderDefaults(sFrameCalHeader& h, int32_t blockBytes, uint8_t rev,
                            const char* swRev) {
  using namespace hs_cal_header;
  h = {};
  h.nBytes = blockBytes;
  h.status = kDefaultStatus;
  h.rev = rev;
  std::strncpy(h.swRev, swRev, sizeof h.swRev);
  h.temperature = kNeverCalibratedTemperature;
  h.date = kNeverCalibratedDate;
  h.mainCalTime = kMainCalTime;
  for (int32_t& t : h.slotRefTime) t = kSlotRefTime;
  for (int32_t& t : h.slotCalTime) t = kSlotCalTime;
  h.secondaryCalTime = kSecondaryCalTime;
  h.frameModel = g_InstrumentInfo.GetModelId();
}

}  // namespace Velmar
